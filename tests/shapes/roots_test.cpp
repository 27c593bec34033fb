// The root solvers on polynomials whose roots are known: each polynomial is multiplied out here
// from its roots, so the expected values are the roots themselves.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "shapes/roots.h"

namespace {

// lead x the product of (t - root), highest power first.
std::vector<double> From_Roots(const std::vector<double>& roots, double lead = 1) {
    std::vector<double> c = {lead};
    for (double root : roots) {
        std::vector<double> next(c.size() + 1, 0.0);
        for (size_t i = 0; i < c.size(); ++i) {
            next[i] += c[i];
            next[i + 1] -= c[i] * root;
        }
        c = next;
    }
    return c;
}

// Multiplies two polynomials, highest power first.
std::vector<double> Times(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> c(a.size() + b.size() - 1, 0.0);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j) c[i + j] += a[i] * b[j];
    return c;
}

std::vector<double> Sorted(const double* roots, int count) {
    std::vector<double> sorted(roots, roots + count);
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

void Expect_Roots(const std::vector<double>& actual, std::vector<double> expected,
                  double tolerance) {
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance * std::max(1.0, std::fabs(expected[i])))
            << "root " << i;
}

struct Solver_Case {
    const char* Name;
    std::vector<double> Coefficients;  // highest power first
    std::vector<double> Roots;         // as the solver returns them, in any order
};

class Quadratic : public ::testing::TestWithParam<Solver_Case> {};
class Cubic : public ::testing::TestWithParam<Solver_Case> {};
class Quartic : public ::testing::TestWithParam<Solver_Case> {};

TEST_P(Quadratic, GivesItsRealRoots) {
    double roots[2];
    const int count = Roots_Of_Quadratic(GetParam().Coefficients.data(), roots);
    Expect_Roots(Sorted(roots, count), GetParam().Roots, 1e-14);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Quadratic,
    ::testing::Values(Solver_Case{"TwoRoots", From_Roots({1, 2}), {1, 2}},
                      Solver_Case{"DoubleRootTwice", From_Roots({1, 1}, 2), {1, 1}},
                      Solver_Case{"NegativeLead", From_Roots({-2, 2}, -1), {-2, 2}},
                      // 2 t - 4 = 0.
                      Solver_Case{"Linear", {0, 2, -4}, {2}},
                      Solver_Case{"Constant", {0, 0, 1}, {}},
                      // t^2 + 1.
                      Solver_Case{"Complex", {1, 0, 1}, {}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_P(Cubic, GivesItsRealRoots) {
    double roots[3];
    const int count = Roots_Of_Cubic(GetParam().Coefficients.data(), roots);
    Expect_Roots(Sorted(roots, count), GetParam().Roots, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Cubic,
    ::testing::Values(Solver_Case{"ThreeRoots", From_Roots({1, 2, 3}), {1, 2, 3}},
                      Solver_Case{"ScaledLead", From_Roots({-1, 0.5, 4}, 3), {-1, 0.5, 4}},
                      // Q = 1, R = -1: Q^3 - R^2 is exactly 0 and the angle is pi / 3.
                      Solver_Case{"DoubleRoot", From_Roots({1, 1, 4}), {1, 1, 4}},
                      // (t - 2)^3: Q = R = 0, where the angle is 0 / 0.
                      Solver_Case{"TripleRoot", From_Roots({2, 2, 2}), {2, 2, 2}},
                      // (t - 2)(t^2 + 1), with R < 0, and (t + 2)(t^2 + 1), with R > 0.
                      Solver_Case{"OneRootNegativeR", Times(From_Roots({2}), {1, 0, 1}), {2}},
                      Solver_Case{"OneRootPositiveR", Times(From_Roots({-2}), {1, 0, 1}), {-2}},
                      Solver_Case{"LeadingZero", {0, 1, -3, 2}, {1, 2}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_P(Quartic, GivesItsRealRoots) {
    double roots[4];
    const int count = Roots_Of_Quartic(GetParam().Coefficients.data(), roots);
    Expect_Roots(Sorted(roots, count), GetParam().Roots, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Quartic,
    ::testing::Values(
        Solver_Case{"FourRoots", From_Roots({1, 2, 3, 4}), {1, 2, 3, 4}},
        Solver_Case{"ScaledLead", From_Roots({-1.5, -0.5, 0.5, 2.5}, -2), {-1.5, -0.5, 0.5, 2.5}},
        Solver_Case{"TwoRoots", Times(From_Roots({1, 3}), {1, 0, 1}), {1, 3}},
        Solver_Case{"NoRoots", Times({1, 0, 1}, {1, 0, 4}), {}},
        // A constant of 0: the root 0 and the cubic's three.
        Solver_Case{"ZeroConstant", From_Roots({0, 1, 2, 3}), {0, 1, 2, 3}},
        Solver_Case{"LeadingZero", {0, 1, -6, 11, -6}, {1, 2, 3}}),
    [](const auto& info) { return std::string(info.param.Name); });

struct Sturm_Case {
    const char* Name;
    std::vector<double> Coefficients;
    std::vector<double> Roots;  // the distinct roots in (0, infinity)
    double Tolerance;           // relative
};

class Sturm : public ::testing::TestWithParam<Sturm_Case> {};

TEST_P(Sturm, FindsTheDistinctPositiveRoots) {
    const Sturm_Case& c = GetParam();
    double roots[MAX_POLY_ORDER];
    const int degree = static_cast<int>(c.Coefficients.size()) - 1;
    const int count = Sturm_Roots(degree, c.Coefficients.data(), roots);
    Expect_Roots(Sorted(roots, count), c.Roots, c.Tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Sturm,
    ::testing::Values(
        Sturm_Case{"Order2", From_Roots({1, 3}), {1, 3}, 1e-9},
        Sturm_Case{"Order3", From_Roots({0.5, 2, 7}), {0.5, 2, 7}, 1e-9},
        Sturm_Case{"Order3NegativeLead", From_Roots({-1, 2, 3}, -4), {2, 3}, 1e-9},
        Sturm_Case{"Order4", From_Roots({1.5, 2.5, 3.5, 4.5}), {1.5, 2.5, 3.5, 4.5}, 1e-9},
        // A double root is found once; the polynomial keeps its sign across it.
        Sturm_Case{"Order4DoubleRoot", From_Roots({2, 2, 5, -1}), {2, 5}, 1e-8},
        // Roots 0.001 apart are told apart. Regula falsi stops on the value of p (below 1e-10
        // relative to t), and p' is only about 6e-6 there, so each root is good to about 2e-5.
        Sturm_Case{"Order5CloseTogether",
                   From_Roots({1, 1.001, 1.002, 3, -2}),
                   {1, 1.001, 1.002, 3},
                   5e-5},
        Sturm_Case{"Order6FarApart",
                   From_Roots({0.01, 1, 100, 1000, -5, -50}),
                   {0.01, 1, 100, 1000},
                   1e-8},
        Sturm_Case{"Order7",
                   From_Roots({0.5, 1, 1.5, 2, 2.5, 3, 3.5}),
                   {0.5, 1, 1.5, 2, 2.5, 3, 3.5},
                   1e-8},
        // p changes sign across a triple root, so regula falsi finds it; with p about
        // 84 (t - 1)^3 there, a value below 1e-10 leaves t within about 1e-4 of 1.
        Sturm_Case{"Order7TripleRoot", From_Roots({1, 1, 1, 2, 4, -3, -6}), {1, 2, 4}, 2e-4},
        Sturm_Case{
            "ComplexPairs", Times(From_Roots({2, 4}), Times({1, 0, 1}, {1, 2, 5})), {2, 4}, 1e-9},
        Sturm_Case{"NonePositive", From_Roots({-1, -2, -3}), {}, 0},
        // A root at exactly 0 is reported.
        Sturm_Case{"RootAtZero", From_Roots({0, 2, 3}), {0, 2, 3}, 1e-9},
        // A ray starting on the surface: rounding puts a root just below 0, and the value at 0,
        // -2.4e-11, is tiny. The roots further along must all be found.
        Sturm_Case{"RoundingRootBelowZero", From_Roots({-1e-12, 2, 3, 4}), {2, 3, 4}, 1e-9},
        // Just above 0 it is counted, as a root of about 0, and the others are found too.
        Sturm_Case{"RoundingRootAboveZero", From_Roots({1e-12, 2, 3}), {0, 2, 3}, 1e-9},
        // Roots beyond 1e6 need the upper bound searched by powers of ten.
        Sturm_Case{"FarRoot", From_Roots({3, 2.5e6, -1}), {3, 2.5e6}, 1e-9}),
    [](const auto& info) { return std::string(info.param.Name); });

// The roots between two bisection points: every root below 1 is isolated by halving from the
// interval (0, 1], including one sitting exactly on a halving point.
TEST(SturmRoots, RootOnAHalvingPointIsFoundOnce) {
    const std::vector<double> c = From_Roots({0.25, 0.5, 0.75});
    double roots[3];
    const int count = Sturm_Roots(3, c.data(), roots);
    Expect_Roots(Sorted(roots, count), {0.25, 0.5, 0.75}, 1e-9);
}

// Leading zeros lower the degree; a constant has no roots.
TEST(SturmRoots, LeadingZerosLowerTheDegree) {
    double roots[4];
    const std::vector<double> quadratic = {0, 0, 1, -3, 2};
    int count = Sturm_Roots(4, quadratic.data(), roots);
    Expect_Roots(Sorted(roots, count), {1, 2}, 1e-9);
    const std::vector<double> constant = {0, 0, 0, 5};
    EXPECT_EQ(Sturm_Roots(3, constant.data(), roots), 0);
}

}  // namespace
