// The root solvers of the polynomial surfaces. The closed formulas are the classical ones (the
// trigonometric form of the cubic, the resolvent cubic of the quartic); the Sturm solver counts
// the roots in an interval from the sign changes of a Sturm sequence, halves intervals until each
// holds one root, and then refines that root by regula falsi, or by further halving where regula
// falsi cannot be trusted.

#include "shapes/roots.h"

#include <cmath>

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double SMALL_ENOUGH = 1e-10;  // remainder coefficients below this are taken as zero
constexpr double RELATIVE_ERROR = 1e-10;
constexpr int MAX_ITERATIONS = 50;
constexpr int MAX_POWERS_OF_TEN = 32;  // the search for an upper bound stops at 1e32

// A member of a Sturm sequence, lowest power first.
struct Sturm_Polynomial {
    int Order = 0;
    double Coef[MAX_POLY_ORDER + 1] = {};
};

struct Sturm_Sequence {
    Sturm_Polynomial Member[MAX_POLY_ORDER + 1];
    int Last = 0;  // index of the final, constant member
};

double Evaluate(const Sturm_Polynomial& p, double x) {
    double value = p.Coef[p.Order];
    for (int i = p.Order - 1; i >= 0; --i) value = value * x + p.Coef[i];
    return value;
}

// The remainder of u divided by v, whose leading coefficient is +1 or -1. When it is -1 the
// quotient's terms alternate in sign, which the first loop and the negated subtraction take care
// of. Trailing coefficients below SMALL_ENOUGH are cleared, so a remainder that is zero up to
// rounding ends the sequence.
void Remainder(const Sturm_Polynomial& u, const Sturm_Polynomial& v, Sturm_Polynomial& r) {
    r = u;
    const int du = u.Order, dv = v.Order;
    if (v.Coef[dv] < 0) {
        for (int k = du - dv - 1; k >= 0; k -= 2) r.Coef[k] = -r.Coef[k];
        for (int k = du - dv; k >= 0; --k)
            for (int j = dv + k - 1; j >= k; --j)
                r.Coef[j] = -r.Coef[j] - r.Coef[dv + k] * v.Coef[j - k];
    } else {
        for (int k = du - dv; k >= 0; --k)
            for (int j = dv + k - 1; j >= k; --j) r.Coef[j] -= r.Coef[dv + k] * v.Coef[j - k];
    }
    int k = dv - 1;
    while (k >= 0 && std::fabs(r.Coef[k]) < SMALL_ENOUGH) {
        r.Coef[k] = 0;
        --k;
    }
    r.Order = k < 0 ? 0 : k;
}

// p, p' scaled to a leading coefficient of magnitude 1, then the negated remainders, each scaled
// the same way, down to a constant.
void Build_Sequence(int degree, const double c[], Sturm_Sequence& s) {
    Sturm_Polynomial& p0 = s.Member[0];
    p0.Order = degree;
    for (int k = 0; k <= degree; ++k) p0.Coef[k] = c[degree - k];

    Sturm_Polynomial& p1 = s.Member[1];
    p1.Order = degree - 1;
    const double scale = std::fabs(degree * p0.Coef[degree]);
    for (int k = 1; k <= degree; ++k) p1.Coef[k - 1] = k * p0.Coef[k] / scale;

    for (int k = 2;; ++k) {
        Sturm_Polynomial& r = s.Member[k];
        Remainder(s.Member[k - 2], s.Member[k - 1], r);
        if (r.Order == 0) {
            r.Coef[0] = -r.Coef[0];
            s.Last = k;
            return;
        }
        const double divisor = -std::fabs(r.Coef[r.Order]);
        for (int i = 0; i <= r.Order; ++i) r.Coef[i] /= divisor;
    }
}

// Sign changes along a list of values. A value of exactly 0 counts as a change towards whatever
// follows it, so a zero between two members of opposite sign counts once, and a root of p itself
// at the point is counted with the interval that starts there.
int Changes(const double values[], int count) {
    int changes = 0;
    for (int i = 1; i < count; ++i)
        if (values[i - 1] == 0 || values[i - 1] * values[i] < 0) ++changes;
    return changes;
}

int Sign_Changes(const Sturm_Sequence& s, double x) {
    double values[MAX_POLY_ORDER + 1];
    for (int i = 0; i <= s.Last; ++i) values[i] = Evaluate(s.Member[i], x);
    return Changes(values, s.Last + 1);
}

// Regula falsi with the Illinois change (the value kept at an end that stays twice is halved), on
// an interval the counts say holds exactly one root. An end can be the root only where the
// counts put it: a value of exactly 0 counts as a root of the interval that starts there, so
// the lower end is taken when p is 0 there. A value at either end that is merely small belongs
// to a root within rounding of that end, which may lie just outside the interval (a ray that
// starts on the surface meets it at a depth of about 0, just below or above), and taking the end
// would hide the root the interval does hold; the halving by counts decides then.
bool Regula_Falsi(const Sturm_Polynomial& p, double a, double b, double& root) {
    double fa = Evaluate(p, a), fb = Evaluate(p, b);
    if (fa * fb > 0) return false;
    if (fa == 0) {
        root = a;
        return true;
    }
    if (std::fabs(fa) < RELATIVE_ERROR || std::fabs(fb) < RELATIVE_ERROR) return false;
    double last = fa;
    for (int i = 0; i < MAX_ITERATIONS; ++i) {
        const double x = (fb * a - fa * b) / (fb - fa);
        const double fx = Evaluate(p, x);
        if (std::fabs(x) > RELATIVE_ERROR ? std::fabs(fx / x) < RELATIVE_ERROR
                                          : std::fabs(fx) < RELATIVE_ERROR) {
            root = x;
            return true;
        }
        if (fa * fx < 0) {
            b = x;
            fb = fx;
            if (last * fx > 0) fa /= 2;
        } else {
            a = x;
            fa = fx;
            if (last * fx > 0) fb /= 2;
        }
        last = fx;
        if (std::fabs(b - a) < RELATIVE_ERROR) {
            root = x;
            return true;
        }
    }
    return false;
}

bool Close_Enough(double min, double max, double mid) {
    return std::fabs(mid) > RELATIVE_ERROR ? std::fabs((max - min) / mid) < RELATIVE_ERROR
                                           : std::fabs(max - min) < RELATIVE_ERROR;
}

// Writes the at_min - at_max roots the counts give to the interval from min to max into roots,
// in increasing order.
void Isolate_Roots(const Sturm_Sequence& s, double min, double max, int at_min, int at_max,
                   double roots[]) {
    double mid = min;
    if (at_min - at_max == 1) {
        if (Regula_Falsi(s.Member[0], min, max, roots[0])) return;
        for (int i = 0; i < MAX_ITERATIONS; ++i) {
            mid = (min + max) / 2;
            if (Close_Enough(min, max, mid)) break;
            if (Sign_Changes(s, mid) == at_min)
                min = mid;
            else
                max = mid;
        }
        roots[0] = mid;
        return;
    }
    for (int i = 0; i < MAX_ITERATIONS; ++i) {
        mid = (min + max) / 2;
        const int at_mid = Sign_Changes(s, mid);
        const int left = at_min - at_mid, right = at_mid - at_max;
        // Counts that rounding made inconsistent never split, so no part is given more roots
        // than the whole holds.
        if (left > 0 && right > 0) {
            Isolate_Roots(s, min, mid, at_min, at_mid, roots);
            Isolate_Roots(s, mid, max, at_mid, at_max, roots + left);
            return;
        }
        if (left <= 0)
            min = mid;
        else
            max = mid;
    }
    // Roots closer together than the halvings can tell apart.
    for (int i = 0; i < at_min - at_max; ++i) roots[i] = mid;
}

}  // namespace

int Roots_Of_Quadratic(const double c[3], double roots[2]) {
    const double a = c[0], b = c[1], k = c[2];
    if (a == 0) {
        if (b == 0) return 0;
        roots[0] = -k / b;
        return 1;
    }
    const double discriminant = b * b - 4 * a * k;
    if (discriminant < 0) return 0;
    const double s = std::sqrt(discriminant);
    roots[0] = (-b + s) / (2 * a);
    roots[1] = (-b - s) / (2 * a);
    return 2;
}

// With t = x - a1/3 the cubic loses its square term. Three real roots (Q^3 >= R^2) lie on a
// circle: x = -2 sqrt(Q) cos(theta + 2 pi k / 3) - a1/3 with cos(3 theta) = R / sqrt(Q^3). The
// cosine is held to [-1, 1], so rounding past the end of the range for a double root cannot lose
// all three; Q = 0 (then R = 0 too) is the triple root -a1/3 whatever the angle.
int Roots_Of_Cubic(const double c[4], double roots[3]) {
    if (c[0] == 0) return Roots_Of_Quadratic(c + 1, roots);
    double a1 = c[1], a2 = c[2], a3 = c[3];
    if (c[0] != 1) {
        a1 /= c[0];
        a2 /= c[0];
        a3 /= c[0];
    }
    const double q = (a1 * a1 - 3 * a2) / 9;
    const double r = (2 * a1 * a1 * a1 - 9 * a1 * a2 + 27 * a3) / 54;
    const double q3 = q * q * q;
    const double d = q3 - r * r;
    const double shift = a1 / 3;
    if (d >= 0) {
        const double root_q3 = std::sqrt(q3);
        double ratio = 0;
        if (root_q3 > 0) {
            ratio = r / root_q3;
            if (ratio > 1) ratio = 1;
            if (ratio < -1) ratio = -1;
        }
        const double theta = std::acos(ratio) / 3;
        const double scale = -2 * std::sqrt(q);
        roots[0] = scale * std::cos(theta) - shift;
        roots[1] = scale * std::cos(theta + 2 * PI / 3) - shift;
        roots[2] = scale * std::cos(theta + 4 * PI / 3) - shift;
        return 3;
    }
    const double a = std::pow(std::fabs(r) + std::sqrt(-d), 1.0 / 3.0);
    roots[0] = r < 0 ? (a + q / a) - shift : -(a + q / a) - shift;
    return 1;
}

// t^4 + a t^3 + b t^2 + c t + d splits into two quadratics t^2 - u t + v once a root y of the
// resolvent cubic is known; the largest root keeps the square root below real where it can.
int Roots_Of_Quartic(const double c[5], double roots[4]) {
    if (c[0] == 0) return Roots_Of_Cubic(c + 1, roots);
    if (c[4] == 0) {
        roots[0] = 0;
        return 1 + Roots_Of_Cubic(c, roots + 1);
    }
    double a = c[1], b = c[2], k = c[3], d = c[4];
    if (c[0] != 1) {
        a /= c[0];
        b /= c[0];
        k /= c[0];
        d /= c[0];
    }
    const double resolvent[4] = {1, -b, a * k - 4 * d, 4 * b * d - a * a * d - k * k};
    double cubic_roots[3];
    double y;
    if (Roots_Of_Cubic(resolvent, cubic_roots) == 3) {
        y = cubic_roots[0];
        if (cubic_roots[1] > y) y = cubic_roots[1];
        if (cubic_roots[2] > y) y = cubic_roots[2];
    } else {
        y = cubic_roots[0];
    }

    const double h = a / 2, g = y / 2;
    double r = h * h - b + y;
    if (r < 0) {
        if (r > -SMALL_ENOUGH)
            r = 0;
        else
            return 0;
    }
    double p, q;
    if (r == 0) {
        const double discriminant = g * g - d;
        if (discriminant < 0) return 0;
        p = 0;
        q = std::sqrt(discriminant);
    } else {
        p = std::sqrt(r);
        q = (h * y - k) / (2 * p);
    }

    int count = 0;
    const double pairs[2][2] = {{-h - p, g + q}, {-h + p, g - q}};
    for (const auto& pair : pairs) {
        const double u = pair[0], v = pair[1];
        const double discriminant = u * u - 4 * v;
        if (discriminant < 0) continue;
        const double s = std::sqrt(discriminant);
        roots[count++] = (u + s) / 2;
        roots[count++] = (u - s) / 2;
    }
    return count;
}

int Sturm_Roots(int degree, const double c[], double roots[]) {
    // A leading zero would make the derivative's scale zero: the polynomial is of lower degree.
    while (degree > 0 && c[0] == 0) {
        ++c;
        --degree;
    }
    if (degree < 1 || degree > MAX_POLY_ORDER) return 0;

    Sturm_Sequence s;
    Build_Sequence(degree, c, s);

    double values[MAX_POLY_ORDER + 1];
    for (int i = 0; i <= s.Last; ++i) values[i] = s.Member[i].Coef[0];
    const int at_zero = Changes(values, s.Last + 1);
    for (int i = 0; i <= s.Last; ++i) values[i] = s.Member[i].Coef[s.Member[i].Order];
    const int at_infinity = Changes(values, s.Last + 1);
    if (at_zero - at_infinity <= 0) return 0;

    // An upper bound: the first power of ten beyond which no sign changes are lost.
    double max = 1;
    int at_max = Sign_Changes(s, max);
    for (int i = 0; i < MAX_POWERS_OF_TEN && at_max != at_infinity; ++i) {
        max *= 10;
        at_max = Sign_Changes(s, max);
    }
    const int count = at_zero - at_max;
    if (count <= 0) return 0;
    Isolate_Roots(s, 0, max, at_zero, at_max, roots);
    return count;
}
