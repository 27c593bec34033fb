// scripts/make-poly writes the statement of a polynomial surface. Its numbers are checked by an
// independent computation: the polynomial they stand for, evaluated term by term at sample points
// (each number placed by the documented index of its term), against the formula it was made
// from, evaluated directly. The statements are read and traced by the real program.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace {

using test_support::Program_Result;
using test_support::Program_Run;
using test_support::Run_Program;
using test_support::Temporary_Directory;
using test_support::Write_File;

const std::string SCRIPT = std::string(HALVO_SOURCE_DIR) + "/scripts/make-poly";

Program_Result Make_Poly(const std::vector<std::string>& arguments) {
    Program_Run run;
    run.Arguments = arguments;
    return Run_Program(SCRIPT, run);
}

// The keyword and the numbers between "<" and ">" of the statement written, comments aside.
struct Statement {
    std::string Keyword;
    std::vector<double> Numbers;
};

Statement Read_Statement(const std::string& text) {
    Statement statement;
    std::istringstream lines(text);
    std::string body;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("//", 0) != 0) body += line + "\n";
    std::istringstream words(body);
    std::string word;
    while (words >> word && word != "<") {
        if (word == "CUBIC" || word == "QUARTIC" || word == "POLY") statement.Keyword = word;
    }
    // "-" before a number is a sign of its own in the scene language, as in "- 2".
    double sign = 1;
    while (words >> word && word != ">") {
        if (word == "-") {
            sign = -1;
            continue;
        }
        statement.Numbers.push_back(sign * std::stod(word));
        sign = 1;
    }
    return statement;
}

long Choose(long n, long k) {
    if (k < 0 || n < k) return 0;
    long result = 1;
    for (long i = 1; i <= k; ++i) result = result * (n - k + i) / i;
    return result;
}

// The place of the term x^i y^j z^k among the numbers of order n, as the language reference
// gives it: C(n - i + 2, 3) + C(n - i - j + 1, 2) + (n - i - j - k).
long Term_Index(int n, int i, int j, int k) {
    return Choose(n - i + 2, 3) + Choose(n - i - j + 1, 2) + (n - i - j - k);
}

// The polynomial of the numbers at (x, y, z): every term i + j + k <= n, each coefficient taken
// from its index.
double Value(const std::vector<double>& numbers, int n, double x, double y, double z) {
    double sum = 0;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; i + j <= n; ++j)
            for (int k = 0; i + j + k <= n; ++k)
                sum += numbers.at(static_cast<size_t>(Term_Index(n, i, j, k))) * std::pow(x, i) *
                       std::pow(y, j) * std::pow(z, k);
    return sum;
}

// Points spread through the box from -2.5 to 2.5, none of them special.
std::vector<std::vector<double>> Sample_Points() {
    std::vector<std::vector<double>> points;
    for (int a = 0; a < 27; ++a) {
        points.push_back({-2.5 + 5.0 * std::fmod(0.37 * a + 0.11, 1.0),
                          -2.5 + 5.0 * std::fmod(0.61 * a + 0.29, 1.0),
                          -2.5 + 5.0 * std::fmod(0.83 * a + 0.53, 1.0)});
    }
    return points;
}

struct Poly_Case {
    std::vector<std::string> Arguments;
    std::string Keyword;
    int Order;
    std::function<double(double, double, double)> Formula;
};

TEST(Make_Poly, WritesTheCoefficientsOfThePolynomialInTermOrder) {
    const auto torus = [](double R, double r, char axis) {
        return [=](double x, double y, double z) {
            const double s = x * x + y * y + z * z + R * R - r * r;
            const double across = axis == 'x'   ? y * y + z * z
                                  : axis == 'y' ? x * x + z * z
                                                : x * x + y * y;
            return s * s - 4 * R * R * across;
        };
    };
    const Poly_Case cases[] = {
        {{"torus", "1", "0.3"}, "QUARTIC", 4, torus(1, 0.3, 'y')},
        {{"torus", "2", "0.5", "--axis", "z"}, "QUARTIC", 4, torus(2, 0.5, 'z')},
        {{"torus", "3.25", "1.5", "--axis", "x"}, "QUARTIC", 4, torus(3.25, 1.5, 'x')},
        {{"expression", "x^2 + z^2 - y^2*(1-y)"},
         "CUBIC",
         3,
         [](double x, double y, double z) { return x * x + z * z - y * y * (1 - y); }},
        {{"expression", "(x^2 + y^2 + z^2 - 1)^2 - x*y*z + 0.5*(x - 2*y)^3"},
         "QUARTIC",
         4,
         [](double x, double y, double z) {
             const double s = x * x + y * y + z * z - 1;
             return s * s - x * y * z + 0.5 * std::pow(x - 2 * y, 3);
         }},
        {{"expression", "x^2 - y*z + 3", "--order", "6"},
         "POLY",
         6,
         [](double x, double y, double z) { return x * x - y * z + 3; }},
        {{"expression", "-(x - 1)^7 + z"},
         "POLY",
         7,
         [](double x, double, double z) { return -std::pow(x - 1, 7) + z; }},
    };
    for (const Poly_Case& c : cases) {
        SCOPED_TRACE(c.Arguments[1]);
        const Program_Result result = Make_Poly(c.Arguments);
        ASSERT_EQ(result.Exit_Status, 0) << result.Err;
        const Statement statement = Read_Statement(result.Out);
        EXPECT_EQ(statement.Keyword, c.Keyword);
        const int n = c.Order;
        ASSERT_EQ(statement.Numbers.size(), static_cast<size_t>((n + 1) * (n + 2) * (n + 3) / 6));
        for (const auto& p : Sample_Points()) {
            const double expected = c.Formula(p[0], p[1], p[2]);
            EXPECT_NEAR(Value(statement.Numbers, n, p[0], p[1], p[2]), expected,
                        1e-9 * (1 + std::fabs(expected)))
                << p[0] << " " << p[1] << " " << p[2];
        }
    }
}

TEST(Make_Poly, RefusesWhatIsNoPolynomialOfOrderTwoToSeven) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"expression", "x^8 - 1"},
          {"expression", "x + y"},
          {"expression", "x^2 +"},
          {"expression", "x^2 / y"},
          {"expression", "x^3", "--order", "2"}}) {
        SCOPED_TRACE(arguments[1]);
        const Program_Result result = Make_Poly(arguments);
        EXPECT_EQ(result.Exit_Status, 1);
        EXPECT_EQ(result.Out, "");
        EXPECT_EQ(result.Err.rfind("make-poly: ", 0), 0u) << result.Err;
    }
}

// A declared torus from the script, placed in a scene: the program reads it and traces it, and
// the ring is seen where it stands (the centre pixel looks through its hole at the black sky,
// the pixels on the tube are lit).
TEST(Make_Poly, DeclarationIsReadAndTracedByTheProgram) {
    const Program_Result made = Make_Poly({"torus", "1", "0.3", "--name", "Ring"});
    ASSERT_EQ(made.Exit_Status, 0) << made.Err;
    Temporary_Directory directory;
    Write_File(directory.File("ring.dat"),
               made.Out +
                   "VIEW_POINT LOCATION <0 0 -5> LOOK_AT <0 0 0> END_VIEW_POINT\n"
                   "OBJECT QUARTIC Ring ROTATE <90 0 0> END_QUARTIC\n"
                   "  TEXTURE COLOUR RED 1 GREEN 1 BLUE 1 AMBIENT 1 DIFFUSE 0 END_TEXTURE\n"
                   "END_OBJECT\n");
    Program_Run run;
    run.Arguments = {"-iring.dat", "+w9", "+h9", "+fd", "-oring.dis"};
    run.Directory = directory.Path();
    run.Unset = {"HALVOOPT"};
    const Program_Result traced = Run_Program(HALVO_BINARY, run);
    ASSERT_EQ(traced.Exit_Status, 0) << traced.Err;
    // The dump: width, height (two bytes each), then per line its number and red, green, blue.
    const std::string dump = test_support::Read_File(directory.File("ring.dis"));
    ASSERT_EQ(dump.size(), 4u + 9u * (2u + 3u * 9u));
    const auto red = [&](int x, int y) {
        return static_cast<unsigned char>(dump[4 + static_cast<size_t>(y) * (2 + 27) + 2 + x]);
    };
    // The picture plane at distance 1 spans one unit, so at the ring's distance, 5, the nine
    // pixels span five units: column x looks at (x - 4.5) / 9 * 5 across, line y at
    // (3.5 - y) / 9 * 5 up. The ring (radius 1, rotated to face the camera) covers the distances
    // 0.7 to 1.3 from the middle: (3, 4) and (4, 2) lie at 0.88, on the tube; (4, 4) and (5, 4)
    // at 0.39, in the hole; (2, 4) at 1.42, outside; (0, 0) far outside.
    EXPECT_EQ(red(3, 4), 255);
    EXPECT_EQ(red(4, 2), 255);
    EXPECT_EQ(red(4, 4), 0);
    EXPECT_EQ(red(5, 4), 0);
    EXPECT_EQ(red(2, 4), 0);
    EXPECT_EQ(red(0, 0), 0);
}

}  // namespace
