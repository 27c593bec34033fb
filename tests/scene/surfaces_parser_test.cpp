// The statements TRIANGLE, SMOOTH_TRIANGLE, QUADRIC, CUBIC, QUARTIC and POLY on scenes held in
// memory: what each stores, what it computes while reading, and the degenerate triangles. Their
// other errors are rows of parse_errors_test.cpp.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <string>

#include "base/fatal_error.h"
#include "scene/parser.h"
#include "scene/parser_internal.h"
#include "scene/scene_settings.h"
#include "scene/tokenizer.h"
#include "shapes/poly.h"
#include "shapes/quadric.h"
#include "shapes/triangle.h"
#include "tests/support/error_text.h"
#include "tests/support/expect_fatal.h"
#include "textures/texture.h"
#include "trace/scene_model.h"

namespace {

// Scenes end with a line feed: a keyword or number right at the end of the file is a lexical
// error of its own.
struct Scene_Text {
    explicit Scene_Text(const std::string& text) {
        tokenizer.Open_Scene_Text("t.dat", text + "\n");
    }
    Scene_Settings settings;
    Tokenizer tokenizer{settings};
    Frame frame;
};

struct Outcome {
    std::string Error = "(no error)";  // the text of the error that ended the parse
    std::string Err;                   // what the parser wrote on the error stream meanwhile
};

Outcome Parse(Scene_Text& scene) {
    Outcome outcome;
    testing::internal::CaptureStderr();
    const std::optional<Fatal_Error> error =
        test_support::Fatal_Of([&] { Parse_Scene(scene.tokenizer, scene.frame, scene.settings); });
    if (error) {
        EXPECT_EQ(error->Status, 1);
        EXPECT_EQ(error->Stream, Message_Stream::Error);
        outcome.Error = test_support::Without_Source_Line(error->Text);
    }
    outcome.Err = testing::internal::GetCapturedStderr();
    return outcome;
}

std::string At_Line(int line, const std::string& message) {
    return "Error in file t.dat line " + std::to_string(line) + "\n" + message;
}

// The shape of the scene's only object.
template <class T>
T* Only_Shape(Scene_Text& scene, Shape_Kind kind) {
    const Outcome outcome = Parse(scene);
    EXPECT_EQ(outcome.Error, "(no error)");
    EXPECT_EQ(outcome.Err, "");
    if (scene.frame.Objects == nullptr || scene.frame.Objects->Kind != OBJECT_KIND) {
        ADD_FAILURE() << "no object";
        return nullptr;
    }
    Object* object = static_cast<Object*>(scene.frame.Objects);
    EXPECT_EQ(object->Shape->Kind, kind);
    EXPECT_EQ(object->Shape->Parent, object);
    return static_cast<T*>(object->Shape);
}

// n numbers 1, 2, ..., n, separated by blanks.
std::string Numbers(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += std::to_string(i) + " ";
    return text;
}

void Expect_Vector(const Vector& v, double x, double y, double z) {
    EXPECT_NEAR(v.x, x, 1e-12);
    EXPECT_NEAR(v.y, y, 1e-12);
    EXPECT_NEAR(v.z, z, 1e-12);
}

TEST(TriangleStatement, StoresTheCornersAndDerivesThePlane) {
    Scene_Text scene("OBJECT TRIANGLE < 0 0 2 > < 1 0 2 > < 0 1 2 > END_TRIANGLE END_OBJECT");
    Triangle* triangle = Only_Shape<Triangle>(scene, TRIANGLE_KIND);
    ASSERT_NE(triangle, nullptr);
    Expect_Vector(triangle->P1, 0, 0, 2);
    Expect_Vector(triangle->P2, 1, 0, 2);
    Expect_Vector(triangle->P3, 0, 1, 2);
    // Cross(P1 - P2, P3 - P2) = (0, 0, -1); Distance = -Dot(Normal, P1) = 2.
    Expect_Vector(triangle->Normal, 0, 0, -1);
    EXPECT_EQ(triangle->Distance, 2);
    EXPECT_EQ(triangle->Dominant_Axis, 2);
}

// Each vertex normal is made unit length as it is read; END_TRIANGLE closes the statement too.
TEST(SmoothTriangleStatement, NormalisesTheVertexNormals) {
    Scene_Text scene(
        "OBJECT SMOOTH_TRIANGLE < 0 0 0 > < 0 0 5 > < 1 0 0 > < 3 0 4 > < 0 1 0 > < 0 -2 0 >"
        " END_TRIANGLE END_OBJECT");
    Smooth_Triangle* triangle = Only_Shape<Smooth_Triangle>(scene, SMOOTH_TRIANGLE_KIND);
    ASSERT_NE(triangle, nullptr);
    Expect_Vector(triangle->N1, 0, 0, 1);
    Expect_Vector(triangle->N2, 0.6, 0, 0.8);
    Expect_Vector(triangle->N3, 0, -1, 0);
    // The interpolation terms: P3 - P2 = (-1, 1, 0), its largest component is y (a tie goes to
    // the later axis), spanning 1; the gradient from P1 to the edge is (1, 1, 0) / 1.
    EXPECT_EQ(triangle->Edge_Axis, 1);
    EXPECT_EQ(triangle->Edge_Span, 1);
    Expect_Vector(triangle->Edge_Gradient, 1, 1, 0);
}

TEST(QuadricStatement, StoresTheTenCoefficients) {
    Scene_Text scene("OBJECT QUADRIC < 1 2 3 > < 4 5 6 > < 7 8 9 > -10 END_QUADRIC END_OBJECT");
    Quadric* quadric = Only_Shape<Quadric>(scene, QUADRIC_KIND);
    ASSERT_NE(quadric, nullptr);
    Expect_Vector(quadric->Square_Terms, 1, 2, 3);
    Expect_Vector(quadric->Mixed_Terms, 4, 5, 6);
    Expect_Vector(quadric->Linear_Terms, 7, 8, 9);
    EXPECT_EQ(quadric->Constant_Term, -10);
    EXPECT_EQ(quadric->Has_Square_Terms, 1);
}

// Only the first six coefficients count: a quadric with only linear terms is flat.
TEST(QuadricStatement, SquareTermsFromTheFirstTwoVectors) {
    const struct {
        const char* Coefficients;
        int Has_Square_Terms;
    } cases[] = {{"< 0 0 0 > < 0 0 0 > < 0 1 0 > 0", 0},
                 {"< 0 0 0 > < 0 0 1 > < 0 0 0 > 0", 1},
                 {"< 0 -1 0 > < 0 0 0 > < 0 0 0 > 0", 1}};
    for (const auto& c : cases) {
        Scene_Text scene(std::string("OBJECT QUADRIC ") + c.Coefficients +
                         " END_QUADRIC END_OBJECT");
        Quadric* quadric = Only_Shape<Quadric>(scene, QUADRIC_KIND);
        ASSERT_NE(quadric, nullptr);
        EXPECT_EQ(quadric->Has_Square_Terms, c.Has_Square_Terms) << c.Coefficients;
    }
}

struct Poly_Case {
    const char* Name;
    std::string Head;  // the statement up to its coefficients
    int Order;
    std::string End;
    bool Sturm;
};

void PrintTo(const Poly_Case& c, std::ostream* os) {
    *os << c.Name;
}

class Poly_Statement : public testing::TestWithParam<Poly_Case> {};

// The coefficients 1, 2, ... land in term order; any END keyword of the three closes any of the
// three statements.
TEST_P(Poly_Statement, ReadsItsOrderAndCoefficients) {
    const Poly_Case& c = GetParam();
    Scene_Text scene("OBJECT " + c.Head + " < " + Numbers(Term_Count(c.Order)) + "> " +
                     (c.Sturm ? "STURM " : "") + c.End + " END_OBJECT");
    Poly* poly = Only_Shape<Poly>(scene, POLY_KIND);
    ASSERT_NE(poly, nullptr);
    EXPECT_EQ(poly->Order, c.Order);
    EXPECT_EQ(poly->Sturm, c.Sturm ? 1 : 0);
    for (int i = 0; i < Term_Count(c.Order); ++i) EXPECT_EQ(poly->Coefficients[i], i + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Statements, Poly_Statement,
    testing::Values(Poly_Case{"Cubic", "CUBIC", 3, "END_CUBIC", false},
                    Poly_Case{"Quartic", "QUARTIC", 4, "END_QUARTIC", true},
                    Poly_Case{"QuarticClosedByEndPoly", "QUARTIC", 4, "END_POLY", false},
                    Poly_Case{"CubicClosedByEndQuartic", "CUBIC", 3, "END_QUARTIC", false},
                    Poly_Case{"OrderTwo", "POLY 2", 2, "END_POLY", false},
                    // 4.9 is truncated to 4: 35 numbers.
                    Poly_Case{"OrderTruncated", "POLY 4.9", 4, "END_CUBIC", true},
                    Poly_Case{"OrderWithPlus", "POLY + 5", 5, "END_POLY", false},
                    Poly_Case{"OrderSix", "POLY 6", 6, "END_POLY", false},
                    Poly_Case{"OrderSeven", "POLY 7", 7, "END_POLY", true}),
    [](const testing::TestParamInfo<Poly_Case>& info) { return std::string(info.param.Name); });

// A declared polynomial of any order stands for the whole head, STURM and all.
TEST(PolyStatement, DeclaredPolyIsCopied) {
    Scene_Text scene("DECLARE Q = QUARTIC < " + Numbers(35) +
                     "> STURM END_QUARTIC\n"
                     "OBJECT CUBIC Q TRANSLATE < 0 0 0 > END_CUBIC END_OBJECT");
    Poly* poly = Only_Shape<Poly>(scene, POLY_KIND);
    ASSERT_NE(poly, nullptr);
    EXPECT_EQ(poly->Order, 4);
    EXPECT_EQ(poly->Sturm, 1);
    EXPECT_EQ(poly->Coefficients[34], 35);
}

TEST(TriangleStatement, DeclaredTrianglesAreCopied) {
    Scene_Text scene(
        "DECLARE T = SMOOTH_TRIANGLE < 0 0 0 > < 0 0 1 > < 1 0 0 > < 0 0 1 > < 0 1 0 > < 0 0 1 >"
        " END_SMOOTH_TRIANGLE\n"
        "OBJECT SMOOTH_TRIANGLE T TRANSLATE < 1 2 3 > END_SMOOTH_TRIANGLE END_OBJECT");
    Smooth_Triangle* triangle = Only_Shape<Smooth_Triangle>(scene, SMOOTH_TRIANGLE_KIND);
    ASSERT_NE(triangle, nullptr);
    Expect_Vector(triangle->P1, 1, 2, 3);
    Expect_Vector(triangle->N1, 0, 0, 1);
}

// Each degenerate triangle is reported with the line of the token that ends its corners (lines
// count from 0), and reading goes on; the scene is refused once it has been read to its end.
TEST(DegenerateTriangles, AreReportedThenTheSceneIsRefused) {
    Scene_Text scene(
        "OBJECT TRIANGLE < 0 0 0 > < 1 1 1 >\n"
        "  < 2 2 2 > END_TRIANGLE END_OBJECT\n"
        "OBJECT SPHERE < 0 0 0 > 1 END_SPHERE END_OBJECT\n"
        "OBJECT SMOOTH_TRIANGLE < 0 0 0 > < 0 0 1 > < 0 0 0 > < 0 0 1 > < 0 1 0 > < 0 0 1 >\n"
        "  END_SMOOTH_TRIANGLE END_OBJECT\n");
    const Outcome outcome = Parse(scene);
    EXPECT_EQ(outcome.Err,
              "Degenerate triangle on line 1.  Please remove.\n"
              "Degenerate triangle on line 3.  Please remove.\n");
    EXPECT_EQ(outcome.Error, "Cannot continue due to degenerate triangles.\n");
    // The whole scene was read: all three objects are in the frame.
    int objects = 0;
    for (Frame_Entry* entry = scene.frame.Objects; entry != nullptr; entry = entry->Next) ++objects;
    EXPECT_EQ(objects, 3);
}

// An error after a degenerate triangle ends the run at once, with that error.
TEST(DegenerateTriangles, LaterErrorStillEndsTheRun) {
    Scene_Text scene(
        "DECLARE T = TRIANGLE < 0 0 0 > < 0 0 0 > < 0 0 0 > END_TRIANGLE\n"
        "OBJECT TRIANGLE T END_TRIANGLE END_OBJECT\n"
        "OBJECT END_OBJECT\n");
    const Outcome outcome = Parse(scene);
    // A copy of the declared triangle is not reported again.
    EXPECT_EQ(outcome.Err, "Degenerate triangle on line 0.  Please remove.\n");
    EXPECT_EQ(outcome.Error, At_Line(2, "QUADRIC expected but END_OBJECT found instead\n"));
}

}  // namespace
