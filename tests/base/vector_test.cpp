// The vector arithmetic and the transformations kept with their exact inverses.

#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "base/vector.h"

namespace {

// With the default tolerance of 0 each component has to equal the expected one exactly, though -0
// still passes for 0. Tests whose numbers come out exact in doubles use that default; those that
// round pass a tolerance.
void Expect_Vector(const Vector& actual, const Vector& expected, double tolerance = 0) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

Vector Transformed(const Vector& p, const Transformation& t) {
    Vector result;
    Transform_Point(result, p, t);
    return result;
}

Vector Inverse_Transformed(const Vector& p, const Transformation& t) {
    Vector result;
    Inverse_Transform_Point(result, p, t);
    return result;
}

// Sets both matrices, so the pair agrees from the start and Compose_Transformation can build on
// it. A test that then overwrites only the matrix breaks that agreement and may check the forward
// direction alone.
Transformation Identity() {
    Transformation t;
    Make_Identity_Matrix(t.matrix);
    Make_Identity_Matrix(t.inverse);
    return t;
}

// Counts up along the rows and negates the odd columns: (1, 1) begins 1 -2 3 -4, then 5 -6 7 -8.
// For the arguments used here all sixteen entries differ, so a swapped index or a transposed
// operand shows in the result.
Matrix Numbered_Matrix(double first, double step) {
    Matrix m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m.m[i][j] = (first + step * (i * 4 + j)) * (j % 2 ? -1 : 1);
    return m;
}

// Compares without tolerance: entries 0 and -0 count as the same, and a matrix holding a NaN
// differs even from itself.
bool Same(const Matrix& a, const Matrix& b) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (a.m[i][j] != b.m[i][j]) return false;
    return true;
}

}  // namespace

TEST(Vector_Test, OperationsFollowTheirFormulas) {
    const Vector a{1, 2, 3}, b{4, 5, 6};
    Expect_Vector(Vector_Add(a, b), {5, 7, 9});
    Expect_Vector(Vector_Sub(a, b), {-3, -3, -3});
    Expect_Vector(Vector_Scale(a, 0.5), {0.5, 1, 1.5});
    Expect_Vector(Vector_Multiply(a, b), {4, 10, 18});
    EXPECT_EQ(Dot(a, b), 32);
    Expect_Vector(Cross(a, b), {-3, 6, -3});
    Expect_Vector(Cross({1, 0, 0}, {0, 1, 0}), {0, 0, 1});
    EXPECT_EQ(Vector_Length({3, 0, 4}), 5);
    // Checked without tolerance, so the rounding matters: 3 / 5 gives the double 0.6, but 3 times
    // a rounded 1 / 5 gives 0.6000000000000001 and would fail.
    Expect_Vector(Normalise({3, 0, -4}), {0.6, 0, -0.8});
}

TEST(Matrix_Test, MultiplyFormsTheProductEvenIntoAnOperand) {
    const Matrix a = Numbered_Matrix(1, 1), b = Numbered_Matrix(-2, 0.5);
    // The product by its definition, in a matrix apart from both operands. The entries are small
    // multiples of 0.5, so nothing rounds and the order of summing is free; the first is 1 x -2 +
    // -2 x 0 + 3 x 2 + -4 x 4 = -12.
    Matrix expected;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            expected.m[i][j] = 0;
            for (int k = 0; k < 4; ++k) expected.m[i][j] += a.m[i][k] * b.m[k][j];
        }
    Matrix separate;
    Matrix_Multiply(separate, a, b);
    EXPECT_TRUE(Same(separate, expected));

    // A product written straight into its operand would go wrong from the second entry on: the -12
    // just stored would be read where a's 1 is still needed.
    Matrix into_first = a;
    Matrix_Multiply(into_first, into_first, b);
    EXPECT_TRUE(Same(into_first, expected));
    Matrix into_second = b;
    Matrix_Multiply(into_second, a, into_second);
    EXPECT_TRUE(Same(into_second, expected));
    Matrix squared = a, square_expected;
    Matrix_Multiply(square_expected, a, a);
    Matrix_Multiply(squared, squared, squared);
    EXPECT_TRUE(Same(squared, square_expected));
}

// Copying entry by entry in place would lose one of each pair: once -5 at [0][1] is overwritten by
// the 11 from [1][0], there is nothing left to put there. The untouched m holds the values to
// compare with.
TEST(Matrix_Test, TransposeMayWorkInPlace) {
    Matrix m = Numbered_Matrix(3, 2), t = m;
    Matrix_Transpose(t, t);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(t.m[i][j], m.m[j][i]);
}

TEST(Transformation_Test, PointsAreRowVectorsAndTheFourthColumnIsUnused) {
    Transformation t = Identity();
    t.matrix = Numbered_Matrix(1, 1);  // rows (1 -2 3 -4), (5 -6 7 -8), (9 -10 11 -12), (13 ...)
    Vector p{1, 2, 3};
    // x = 1*1 + 2*5 + 3*9 + 13, y = -(1*2 + 2*6 + 3*10 + 14), z = 1*3 + 2*7 + 3*11 + 15
    Expect_Vector(Transformed(p, t), {51, -58, 65});
    // Huge numbers in the fourth column would change the result at once if it were added in or
    // used as a divisor.
    for (int i = 0; i < 4; ++i) t.matrix.m[i][3] = 1e9;
    Expect_Vector(Transformed(p, t), {51, -58, 65});
    // Here x must not be stored before y and z are worked out: with 51 in place of 1, y would come
    // out as -158 instead of -58.
    Transform_Point(p, p, t);  // the result may be the point itself
    Expect_Vector(p, {51, -58, 65});
}

TEST(Transformation_Test, ScalingAndTranslationCarryTheirInverses) {
    Transformation s, t;
    // Factors that are powers of two have exact reciprocals (0.5, 0.25, -2), so the way back can
    // be checked without tolerance.
    Make_Scaling(s, {2, 4, -0.5});
    Expect_Vector(Transformed({1, 1, 1}, s), {2, 4, -0.5});
    Expect_Vector(Inverse_Transformed({2, 4, -0.5}, s), {1, 1, 1});
    EXPECT_EQ(s.inverse.m[1][1], 0.25);
    EXPECT_EQ(s.matrix.m[3][0], 0);

    Make_Translation(t, {1, -2, 3});
    Expect_Vector(Transformed({0, 0, 0}, t), {1, -2, 3});
    Expect_Vector(Inverse_Transformed({1, -2, 3}, t), {0, 0, 0});
    // The offset stands in the fourth row, as points are row vectors, and the inverse holds it
    // negated: -2 becomes 2.
    EXPECT_EQ(t.inverse.m[3][1], 2);
    EXPECT_EQ(t.inverse.m[3][3], 1);
}

TEST(Transformation_Test, RotationsTurnXThenYThenZ) {
    const struct {
        Vector angles, point, expected;
    } cases[] = {
        {{90, 0, 0}, {0, 1, 0}, {0, 0, 1}},   // y towards z
        {{0, 90, 0}, {0, 0, 1}, {1, 0, 0}},   // z towards x
        {{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},   // x towards y
        {{90, 90, 0}, {0, 1, 0}, {1, 0, 0}},  // x first: to (0, 0, 1), then to (1, 0, 0)
        {{90, 0, 90}, {0, 1, 0}, {0, 0, 1}},  // z last leaves (0, 0, 1); z first would give -x
        {{0, 90, 90}, {0, 0, 1}, {0, 1, 0}},  // y before z
        {{0, 0, 30}, {1, 0, 0}, {std::sqrt(3.0) / 2, 0.5, 0}},
        {{-90, 0, 0}, {0, 1, 0}, {0, 0, -1}},
    };
    // The angles are in degrees. The cosine of 90 degrees, taken in radians, comes out near 6e-17
    // rather than 0, hence the small tolerance. Turning the expected point back also checks that
    // the inverse undoes the three turns in reverse order.
    for (const auto& c : cases) {
        Transformation t;
        Make_Rotation(t, c.angles);
        Expect_Vector(Transformed(c.point, t), c.expected, 1e-15);
        Expect_Vector(Inverse_Transformed(c.expected, t), c.point, 1e-15);
    }
}

TEST(Transformation_Test, RotationInverseIsTheExactTranspose) {
    // The fixed seed repeats the same angles on every run with a given standard library; the
    // distributions may draw differently under another.
    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> angle(-360, 360);
    for (int n = 0; n < 20; ++n) {
        Transformation t;
        Make_Rotation(t, {angle(random), angle(random), angle(random)});
        Matrix transposed;
        Matrix_Transpose(transposed, t.matrix);
        // Exact equality means the inverse must hold the very same rounded numbers as the matrix;
        // one rounded on its own could differ in the last bit.
        EXPECT_TRUE(Same(t.inverse, transposed));
    }
}

TEST(Transformation_Test, ComposeAppliesTheOldTransformationFirst) {
    Transformation t, step;
    Make_Translation(t, {1, 0, 0});
    Make_Scaling(step, {2, 2, 2});
    // Moving first and doubling after takes the origin to (1, 0, 0) and then (2, 0, 0); the other
    // order would leave it at (1, 0, 0). The inverse has to halve first and then move back.
    Compose_Transformation(t, step);
    Expect_Vector(Transformed({0, 0, 0}, t), {2, 0, 0});
    Expect_Vector(Inverse_Transformed({2, 0, 0}, t), {0, 0, 0});
}

TEST(Transformation_Test, RandomCompositionsReturnToTheStart) {
    std::mt19937 random(1990);
    std::uniform_real_distribution<double> coordinate(-10, 10), angle(-180, 180), factor(0.5, 3);
    std::uniform_int_distribution<int> kind(0, 2), count(1, 6);
    for (int n = 0; n < 100; ++n) {
        Transformation t = Identity();
        // Room for the largest count drawn below; raising that limit means enlarging this array
        // too.
        Transformation steps[6];
        int steps_made = count(random);
        for (int s = 0; s < steps_made; ++s) {
            Vector v{coordinate(random), coordinate(random), coordinate(random)};
            switch (kind(random)) {
                case 0:
                    Make_Translation(steps[s], v);
                    break;
                case 1:
                    Make_Rotation(steps[s], {angle(random), angle(random), angle(random)});
                    break;
                default: {
                    // Mirrors about half of the axes while keeping each factor's size between 0.5
                    // and 3, so no scaling comes near zero and every step can be undone.
                    auto signed_factor = [&] {
                        double f = factor(random);
                        return coordinate(random) < 0 ? -f : f;
                    };
                    Make_Scaling(steps[s], {signed_factor(), signed_factor(), signed_factor()});
                }
            }
            Compose_Transformation(t, steps[s]);
        }
        Vector start{coordinate(random), coordinate(random), coordinate(random)};
        Vector step_by_step = start;
        for (int s = 0; s < steps_made; ++s) Transform_Point(step_by_step, step_by_step, steps[s]);
        Vector moved = Transformed(start, t);
        // Rounding errors grow with the coordinates, so the tolerance does too; the 1 keeps it
        // from vanishing when the point lands near the origin.
        double size = 1 + Vector_Length(moved);
        Expect_Vector(moved, step_by_step, 1e-11 * size);
        Expect_Vector(Inverse_Transformed(moved, t), start, 1e-11 * size);
    }
}

TEST(Transformation_Test, NewTransformationIsTheIdentity) {
    Transformation* t = New_Transformation();
    Matrix identity;
    Make_Identity_Matrix(identity);
    EXPECT_TRUE(Same(t->matrix, identity));
    EXPECT_TRUE(Same(t->inverse, identity));
    // Made outside any scene, it belongs to the program's arena, freed when the program ends.
}

// Clipping holds each component to [0, 1] and leaves everything else as the comparisons
// c > 1 ? 1 : (c < 0 ? 0 : c) leave it: a number that is not one stays one, -0 keeps its sign.
TEST(Colour_Test, ClipHoldsComponentsToTheUnitRange) {
    const double nan = std::nan("");
    struct Case {
        double in, out;
    };
    const Case cases[] = {
        {0.25, 0.25},
        {0, 0},
        {1, 1},
        {1.5, 1},
        {-0.5, 0},
        {-0.0, -0.0},
        {1e300, 1},
        {-1e300, 0},
        {HUGE_VAL, 1},
        {-HUGE_VAL, 0},
        {1e-310, 1e-310},
        {-1e-310, 0},
        {std::nextafter(1.0, 2.0), 1},
    };
    for (const Case& c : cases) {
        const double clipped = Clip_Component(c.in);
        EXPECT_EQ(clipped, c.out) << c.in;
        // EXPECT_EQ takes -0 and 0 as equal, so the sign is compared separately: -0.0 must stay
        // negative, while -0.5 and -1e-310 must become a positive 0.
        EXPECT_EQ(std::signbit(clipped), std::signbit(c.out)) << c.in;
    }
    // Kept out of the table because a NaN equals nothing, itself included.
    EXPECT_TRUE(std::isnan(Clip_Component(nan)));

    // One component for each outcome: above the range, below it, inside it and not a number.
    Colour colour{2, -1, 0.5, nan}, clipped;
    Clip_Colour(clipped, colour);
    EXPECT_EQ(clipped.red, 1);
    EXPECT_EQ(clipped.green, 0);
    EXPECT_EQ(clipped.blue, 0.5);
    EXPECT_TRUE(std::isnan(clipped.alpha));
    Clip_Colour(colour, colour);  // in place
    EXPECT_EQ(colour.red, 1);
    EXPECT_EQ(colour.green, 0);
}
