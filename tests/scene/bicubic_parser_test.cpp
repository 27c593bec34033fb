// The BICUBIC_PATCH statement on scenes held in memory: what it stores in the patch and what it
// makes ready for tracing. Its errors are rows of parse_errors_test.cpp.

#include <gtest/gtest.h>

#include <string>

#include "base/fatal_error.h"
#include "scene/parser.h"
#include "scene/scene_settings.h"
#include "scene/tokenizer.h"
#include "shapes/bicubic_patch.h"
#include "tests/support/expect_fatal.h"
#include "textures/noise.h"
#include "trace/prioq.h"
#include "trace/ray.h"
#include "trace/render_context.h"
#include "trace/scene_model.h"

namespace {

// Sixteen control points, < i j 0 > in row i and column j, for the statements below.
std::string Grid_Points() {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j)
            text += "<" + std::to_string(j) + " " + std::to_string(i) + " 0> ";
        text += "\n";
    }
    return text;
}

// A parsed scene; its records go with its frame. Scenes end with a line feed, since a number
// right at the end of the file is a lexical error of its own.
struct Parsed_Scene {
    explicit Parsed_Scene(const std::string& text) {
        tokenizer.Open_Scene_Text("t.dat", text + "\n");
        Parse_Scene(tokenizer, frame, settings);
    }
    Object* First_Object() const {
        EXPECT_NE(frame.Objects, nullptr);
        EXPECT_EQ(frame.Objects->Kind, OBJECT_KIND);
        return static_cast<Object*>(frame.Objects);
    }
    Bicubic_Patch* Patch() const {
        Shape* shape = First_Object()->Shape;
        EXPECT_EQ(shape->Kind, BICUBIC_PATCH_KIND);
        EXPECT_EQ(shape->Methods, &Bicubic_Patch_Methods);
        return static_cast<Bicubic_Patch*>(shape);
    }
    Scene_Settings settings;
    Tokenizer tokenizer{settings};
    Frame frame;
};

std::string Object_With(const std::string& head, const std::string& items = "") {
    return "OBJECT BICUBIC_PATCH " + head + "\n" + Grid_Points() + items +
           " END_BICUBIC END_OBJECT";
}

// Type 1 reads no flatness, so 0.1 stands; the counts come next and the points fill the rows
// in order. The grid is ready: (4 + 1) x (5 + 1) points, the last one S(1, 1) = [3][3].
TEST(Parse_Bicubic_Patch, StoresTypeCountsAndRowsOfPoints) {
    Parsed_Scene scene(Object_With("1 4 5"));
    Bicubic_Patch* patch = scene.Patch();
    EXPECT_EQ(patch->Patch_Type, 1);
    EXPECT_EQ(patch->Flatness, 0.1);
    EXPECT_EQ(patch->U_Steps, 4);
    EXPECT_EQ(patch->V_Steps, 5);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(patch->Control_Points[i][j].x, j);
            EXPECT_EQ(patch->Control_Points[i][j].y, i);
        }
    EXPECT_EQ(patch->Parent, scene.First_Object());
    ASSERT_EQ(patch->Interpolated_Grid.size(), 30u);
    EXPECT_NEAR(patch->Interpolated_Grid.back().x, 3, 1e-12);
    EXPECT_NEAR(patch->Interpolated_Grid.back().y, 3, 1e-12);
    // The points' mean is (1.5, 1.5, 0), the corners lie 1.5^2 + 1.5^2 from it.
    EXPECT_NEAR(patch->Bounding_Center.x, 1.5, 1e-15);
    EXPECT_NEAR(patch->Bounding_Radius_Squared, 4.5, 1e-12);
}

struct Head_Case {
    const char* Name;
    const char* Head;
    int Type, U_Steps, V_Steps;
    double Flatness;
};

class Bicubic_Head : public ::testing::TestWithParam<Head_Case> {};

// Numbers are truncated toward zero; types 2 and 3 read a flatness before the counts.
TEST_P(Bicubic_Head, ReadsTheNumbersOfItsType) {
    const Head_Case& c = GetParam();
    Parsed_Scene scene(Object_With(c.Head));
    Bicubic_Patch* patch = scene.Patch();
    EXPECT_EQ(patch->Patch_Type, c.Type);
    EXPECT_EQ(patch->U_Steps, c.U_Steps);
    EXPECT_EQ(patch->V_Steps, c.V_Steps);
    EXPECT_EQ(patch->Flatness, c.Flatness);
    EXPECT_EQ(patch->Patch_Tree.Nodes.empty(), c.Type != 3);
}

INSTANTIATE_TEST_SUITE_P(Heads, Bicubic_Head,
                         ::testing::Values(Head_Case{"Grid", "0 3 3", 0, 3, 3, 0.1},
                                           Head_Case{"Subdivided", "2 0.25 2 3", 2, 2, 3, 0.25},
                                           Head_Case{"Tree", "3 0.05 1 2", 3, 1, 2, 0.05},
                                           Head_Case{"Truncated", "4.9 2.7 3.2", 4, 2, 3, 0.1},
                                           Head_Case{"Signed", "+1 +2 3", 1, 2, 3, 0.1},
                                           Head_Case{"NegativeFraction", "-0.5 1 1", 0, 1, 1, 0.1}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A declared patch is copied where it is used: moving the copy moves its own grid and leaves the
// declared one where it was. Texture and colour items give the patch its own surface.
TEST(Parse_Bicubic_Patch, DeclaredPatchIsCopiedWithItsOwnGrid) {
    Parsed_Scene scene("DECLARE Sheet = BICUBIC_PATCH 1 2 2\n" + Grid_Points() +
                       "END_BICUBIC\n"
                       "OBJECT BICUBIC_PATCH Sheet TRANSLATE <0 0 5>\n"
                       "  TEXTURE COLOUR RED 1 END_TEXTURE COLOUR GREEN 1 END_BICUBIC\n"
                       "END_OBJECT");
    Bicubic_Patch* patch = scene.Patch();
    EXPECT_EQ(patch->Control_Points[2][1].z, 5);
    EXPECT_NEAR(patch->Interpolated_Grid[patch->Grid_Index(1, 1)].z, 5, 1e-12);
    EXPECT_NEAR(patch->Bounding_Center.z, 5, 1e-12);
    ASSERT_NE(patch->Texture, nullptr);
    ASSERT_NE(patch->Colour, nullptr);
    EXPECT_EQ(patch->Colour->green, 1);
    EXPECT_EQ(patch->Parent, scene.First_Object());
}

// A type outside 0 to 4 is read without complaint; tracing the patch then ends the run, pointing
// at the statement.
TEST(Parse_Bicubic_Patch, BadTypeIsRefusedAtTheFirstCollect) {
    Parsed_Scene scene("\n\n" + Object_With("5 1 1"));
    Bicubic_Patch* patch = scene.Patch();
    EXPECT_EQ(patch->Patch_Type, 5);
    Render_Context context(scene.frame, Noise_Setup(), Render_Settings{});
    Initialise_Queues(context.Queues);
    Ray ray;
    ray.Origin = {1.5, 1.5, -1};
    ray.Direction = {0, 0, 1};
    Intersection hit;
    test_support::Expect_Fatal(
        [&] { Nearest_Intersection(scene.frame.Objects, ray, hit, context); },
        "Error in file t.dat line 2\nBad patch type\n");
}

}  // namespace
