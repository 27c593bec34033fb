// Statements inside statements: the deepest nesting the parser takes is read, and rendered by the
// real program on one thread and on several; one level more ends in a parse error at the token
// that goes too deep, before the stack can run out, however deep the text goes on.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "scene/parser.h"
#include "scene/scene_settings.h"
#include "scene/tokenizer.h"
#include "tests/support/error_text.h"
#include "tests/support/run_program.h"
#include "trace/scene_model.h"

namespace {

using test_support::Program_Result;
using test_support::Program_Run;
using test_support::Read_File;
using test_support::Run_Program;
using test_support::Temporary_Directory;
using test_support::Write_File;

constexpr int LIMIT = 4000;  // levels of nesting the parser takes
const std::string TOO_DEEP = "Too deeply nested: at most 4000 levels\n";

std::string Repeat(const std::string& text, int count) {
    std::string result;
    for (int i = 0; i < count; ++i) result += text;
    return result;
}

const std::string BALL = "SPHERE <0 0 0> 1.5 END_SPHERE ";
const std::string RED = "COLOUR RED 1 AMBIENT 1 DIFFUSE 0 ";

// An object whose sphere lies inside `unions` unions: the object, each union and the sphere are
// a level each, so 3998 unions reach the limit with the sphere. `before_ball` goes right in front
// of the sphere (a line feed there moves the sphere to line 1).
std::string Nested_Unions(int unions, const std::string& before_ball = "") {
    return "OBJECT " + Repeat("UNION ", unions) + before_ball + BALL +
           Repeat("END_UNION ", unions) + "TEXTURE " + RED + "END_TEXTURE END_OBJECT\n";
}

// The object lies inside `composites` composites; with its sphere it is two levels more.
std::string Nested_Composites(int composites, const std::string& before_ball = "") {
    return Repeat("COMPOSITE ", composites) + "OBJECT " + before_ball + BALL + "TEXTURE " + RED +
           "END_TEXTURE END_OBJECT " + Repeat("END_COMPOSITE ", composites) + "\n";
}

// An object (level 1) whose TEXTURE (level 2) is a material map whose one material holds one
// again, `maps` times over, each material's TEXTURE a level. `before_last` goes in front of the
// innermost TEXTURE.
std::string Nested_Materials(int maps, const std::string& before_last = "") {
    std::string opening = Repeat("MATERIAL_MAP DUMP \"p.dis\" TEXTURE ", maps);
    if (maps > 0) opening.insert(opening.size() - std::string("TEXTURE ").size(), before_last);
    return "OBJECT " + BALL + "TEXTURE " + opening + RED +
           Repeat("END_TEXTURE END_MATERIAL_MAP ", maps) + "END_TEXTURE END_OBJECT\n";
}

// An object (level 1) whose TEXTURE (level 2) is a checker of textures whose first tile holds
// one again, `checkers` times over, each tile's TEXTURE a level; the innermost is plain red. The
// second tiles are empty. `before_last` goes in front of the innermost TEXTURE.
std::string Nested_Tiles(int checkers, const std::string& before_last = "") {
    std::string opening = Repeat("CHECKER_TEXTURE TEXTURE ", checkers);
    if (checkers > 0) opening.insert(opening.size() - std::string("TEXTURE ").size(), before_last);
    return "OBJECT " + BALL + "TEXTURE " + opening + RED +
           Repeat("END_TEXTURE TILE2 END_CHECKER_TEXTURE ", checkers) + "END_TEXTURE END_OBJECT\n";
}

const std::string VIEW =
    "VIEW_POINT LOCATION <0 0 -5> DIRECTION <0 0 1> UP <0 1 0> RIGHT <1.333 0 0> "
    "END_VIEW_POINT\n";

// A picture of one pixel for the material maps, found along the library path.
struct Picture_Directory {
    Picture_Directory() {
        Write_File(directory.File("p.dis"), std::string("\1\0\1\0\0\0\x10\x20\x30", 9));
    }
    Temporary_Directory directory;
};

std::string Parse_Error_Of(const std::string& text) {
    static const Picture_Directory pictures;
    Scene_Settings settings;
    settings.Library_Paths = {pictures.directory.Path()};
    Tokenizer tokenizer(settings);
    tokenizer.Open_Scene_Text("t.dat", text);
    Frame frame;
    try {
        Parse_Scene(tokenizer, frame, settings);
    } catch (const Fatal_Error& error) {
        return test_support::Without_Source_Line(error.Text);
    }
    return "(no error)";
}

std::string At_Line(int line, const std::string& message) {
    return "Error in file t.dat line " + std::to_string(line) + "\n" + message;
}

struct Case {
    const char* Name;
    std::string Scene;
    std::string Error;  // "(no error)" for a scene that is read to its end
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.Name;
}

// Each rule that nests, at the limit and one level beyond it. The token one level too deep
// always stands alone on line 1, so the message names the place it is at.
std::vector<Case> Cases() {
    const std::string deep_union = "DECLARE U = " + Repeat("UNION ", 3998) + BALL +
                                   Repeat("END_UNION ", 3998) + "\n";  // 3999 levels
    const std::string deep_tiles =
        "DECLARE T = TEXTURE " + Repeat("CHECKER_TEXTURE TEXTURE ", 3998) + RED +
        Repeat("END_TEXTURE TILE2 END_CHECKER_TEXTURE ", 3998) + "END_TEXTURE\n";  // 3999 levels
    return {
        {"unions at the limit", Nested_Unions(LIMIT - 2), "(no error)"},
        {"unions one too deep", Nested_Unions(LIMIT - 1, "\n"), At_Line(1, TOO_DEEP)},
        // Far deeper than any stack could hold if each level were read before the limit acts.
        {"120000 unclosed unions",
         "OBJECT " + Repeat("UNION ", LIMIT - 1) + "\n" + Repeat("UNION ", 120000),
         At_Line(1, TOO_DEEP)},
        {"bounds inside unions",
         "OBJECT " + BALL + "BOUNDED_BY " + Repeat("UNION ", LIMIT - 1) + "\n" + BALL,
         At_Line(1, TOO_DEEP)},
        {"composites at the limit", Nested_Composites(LIMIT - 2), "(no error)"},
        {"composites one too deep", Nested_Composites(LIMIT - 1, "\n"), At_Line(1, TOO_DEEP)},
        {"1000000 unclosed composites",
         Repeat("COMPOSITE ", LIMIT) + "\n" + Repeat("COMPOSITE ", 1000000), At_Line(1, TOO_DEEP)},
        {"tiles at the limit", Nested_Tiles(LIMIT - 2), "(no error)"},
        {"tiles one too deep", Nested_Tiles(LIMIT - 1, "\n"), At_Line(1, TOO_DEEP)},
        {"200000 unclosed tiles",
         "OBJECT " + BALL + "TEXTURE " + Repeat("CHECKER_TEXTURE TEXTURE ", LIMIT - 2) +
             "CHECKER_TEXTURE\n" + Repeat("TEXTURE CHECKER_TEXTURE ", 200000),
         At_Line(1, TOO_DEEP)},
        {"materials at the limit", Nested_Materials(LIMIT - 2), "(no error)"},
        {"materials one too deep", Nested_Materials(LIMIT - 1, "\n"), At_Line(1, TOO_DEEP)},
        // A declared value is as deep as it was built, counted from where it is used: in place
        // of the object's union (level 2), U reaches 1 + 3999 levels; one union more is too deep.
        // Copying and moving it walk every level.
        {"declared union at the limit",
         deep_union + "OBJECT UNION U END_UNION ROTATE <0 0 10> END_OBJECT\n", "(no error)"},
        {"declared union one too deep",
         deep_union + "OBJECT UNION UNION\nU END_UNION END_UNION END_OBJECT\n",
         At_Line(2, TOO_DEEP)},
        {"declared tiles at the limit",
         deep_tiles + "OBJECT " + BALL + "TEXTURE T END_TEXTURE TRANSLATE <1 0 0> END_OBJECT\n",
         "(no error)"},
        {"declared tiles one too deep",
         deep_tiles + "OBJECT " + BALL + "TEXTURE CHECKER_TEXTURE TEXTURE\nT END_TEXTURE TILE2 " +
             "END_CHECKER_TEXTURE END_TEXTURE END_OBJECT\n",
         At_Line(2, TOO_DEEP)},
        // Declared values built on declared values add up, however many are chained.
        // Declared values built on declared values add up, however many are chained: V is U one
        // level deeper, 4000 levels, so it fits nowhere but in place of a top-level shape.
        {"chained declarations",
         deep_union + "DECLARE V = UNION UNION U END_UNION END_UNION\nOBJECT UNION\n" +
             "V END_UNION END_OBJECT\n",
         At_Line(3, TOO_DEEP)},
    };
}

class Nesting : public ::testing::TestWithParam<Case> {};

TEST_P(Nesting, DeepestIsReadOneMoreIsRefused) {
    EXPECT_EQ(Parse_Error_Of(GetParam().Scene), GetParam().Error);
}

INSTANTIATE_TEST_SUITE_P(Rules, Nesting, ::testing::ValuesIn(Cases()));

// The deepest scenes through the real program, as a user would render them, on one thread and on
// several: the deep union gives the very bytes of the same sphere written flat, moved after it
// was built (moving walks every level); the deep tiles those of a single checker of the same
// tiles, since every level looks at the same point and so takes its first tile wherever the
// first checker does. Composites hold a queue of the 32 in the pool per level, so the deepest
// composite ends the render with the pool's message instead.
class Deep_Render : public ::testing::Test {
  protected:
    Temporary_Directory directory;

    Program_Result Render(const std::string& scene, const std::string& picture,
                          const std::string& threads) {
        Write_File(directory.File("scene.dat"), scene);
        Program_Run run;
        run.Arguments = {"-iscene.dat", "+ft", "-o" + picture, "+w8", "+h6", "+a", threads};
        run.Directory = directory.Path();
        run.Unset = {"HALVOOPT"};
        return Run_Program(HALVO_BINARY, run);
    }
    std::string Picture(const std::string& name) { return Read_File(directory.File(name)); }
};

TEST_F(Deep_Render, DeepestUnionAndTilesRenderAsTheirFlatForms) {
    const std::string moved = "TRANSLATE <0.25 0 0> ROTATE <0 0 10> ";
    std::string unions = VIEW + Nested_Unions(LIMIT - 2);
    unions.insert(unions.rfind("END_OBJECT"), moved);
    std::string flat = VIEW + Nested_Unions(0);
    flat.insert(flat.rfind("END_OBJECT"), moved);
    ASSERT_EQ(Render(flat, "flat.tga", "+n1").Exit_Status, 0);
    ASSERT_EQ(Render(VIEW + Nested_Tiles(1), "one_checker.tga", "+n1").Exit_Status, 0);
    const std::string flat_ball = Picture("flat.tga");
    const std::string one_checker = Picture("one_checker.tga");
    ASSERT_EQ(flat_ball.size(), 18u + 8 * 6 * 3);
    ASSERT_EQ(one_checker.size(), 18u + 8 * 6 * 3);
    for (const char* threads : {"+n1", "+n2"}) {
        SCOPED_TRACE(threads);
        Program_Result deep_unions = Render(unions, "unions.tga", threads);
        EXPECT_EQ(deep_unions.Exit_Status, 0) << deep_unions.Err;
        EXPECT_EQ(Picture("unions.tga"), flat_ball);
        Program_Result deep_tiles = Render(VIEW + Nested_Tiles(LIMIT - 2), "tiles.tga", threads);
        EXPECT_EQ(deep_tiles.Exit_Status, 0) << deep_tiles.Err;
        EXPECT_EQ(Picture("tiles.tga"), one_checker);
    }
}

TEST_F(Deep_Render, DeepestCompositeEndsWithThePoolsMessage) {
    Program_Result result = Render(VIEW + Nested_Composites(LIMIT - 2), "composite.tga", "+n2");
    EXPECT_EQ(result.Exit_Status, 1);
    const std::string message = "\nOut of prioqs";
    ASSERT_GE(result.Err.size(), message.size());
    EXPECT_NE(result.Err.find(message), std::string::npos) << result.Err;
}

}  // namespace
