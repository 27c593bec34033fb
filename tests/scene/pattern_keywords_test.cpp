// The binding of the colour patterns to the scene language: every keyword that chooses a pattern
// has exactly one row, each row names a pattern the textures have, and every keyword parses with
// its arguments into the pattern's number. The keywords and numbers below are the documented
// ones, written out by hand rather than taken from the tables under test.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "base/fatal_error.h"
#include "scene/keywords.h"
#include "scene/parser.h"
#include "scene/pattern_keywords.h"
#include "scene/scene_settings.h"
#include "scene/tokenizer.h"
#include "tests/scene/picture_files.h"
#include "tests/support/expect_fatal.h"
#include "tests/support/run_program.h"
#include "textures/patterns.h"
#include "textures/texture.h"
#include "trace/scene_model.h"

namespace {

struct Pattern_Keyword {
    const char* Keyword;
    int Kind;               // the layer's Colour_Kind after it
    const char* Arguments;  // what the pattern reads after its keyword
};

// d.dis is the two-pixel dump picture the fixture writes.
const Pattern_Keyword pattern_keywords[] = {
    {"COLOR", 1, "RED 0.5"},
    {"COLOUR", 1, "GREEN 0.5 ALPHA 0.5"},
    {"BOZO", 2, ""},
    {"MARBLE", 3, ""},
    {"WOOD", 4, ""},
    {"CHECKER", 5, "COLOUR RED 1 COLOUR BLUE 1"},
    {"CHECKER_TEXTURE", 6,
     "TEXTURE AMBIENT 0.1 END_TEXTURE TILE2 TEXTURE AMBIENT 0.2 END_TEXTURE END_CHECKER_TEXTURE"},
    {"SPOTTED", 7, ""},
    {"AGATE", 8, ""},
    {"GRANITE", 9, ""},
    {"GRADIENT", 10, "< 0 1 0 >"},
    {"IMAGEMAP", 11, "DUMP \"d.dis\" END_MAP"},
    {"PAINTED1", 12, ""},
    {"PAINTED2", 13, ""},
    {"PAINTED3", 13, ""},
    {"ONION", 15, ""},
    {"LEOPARD", 16, ""},
    {"MATERIAL_MAP", 99, "DUMP \"d.dis\" TEXTURE AMBIENT 0.1 END_TEXTURE END_MATERIAL_MAP"},
};

const Pattern_Keyword* Documented(const char* keyword) {
    for (const Pattern_Keyword& entry : pattern_keywords)
        if (std::strcmp(entry.Keyword, keyword) == 0) return &entry;
    return nullptr;
}

int Rows_For(int token) {
    int rows = 0;
    for (size_t i = 0; i < PATTERN_KEYWORD_ROW_COUNT; ++i)
        if (Pattern_Keyword_Rows[i].Keyword == token) ++rows;
    return rows;
}

}  // namespace

TEST(Pattern_Keywords, EveryPatternKeywordOfTheTokenizerHasExactlyOneRow) {
    for (const Pattern_Keyword& entry : pattern_keywords) {
        SCOPED_TRACE(entry.Keyword);
        EXPECT_NE(Find_Keyword(entry.Keyword, false), -1);
    }
    for (const Keyword& word : Keyword_Table) {
        SCOPED_TRACE(word.Text);
        const Pattern_Keyword* documented = Documented(word.Text);
        ASSERT_EQ(Rows_For(word.Token_Number), documented != nullptr ? 1 : 0);
        if (documented == nullptr) continue;
        const Pattern_Keyword_Row* row = Pattern_Row_For_Keyword(word.Token_Number);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->Kind, documented->Kind);
    }
    // And no row for a token that no pattern keyword spells.
    for (size_t i = 0; i < PATTERN_KEYWORD_ROW_COUNT; ++i) {
        const int token = Pattern_Keyword_Rows[i].Keyword;
        SCOPED_TRACE(Token_Name(token));
        bool spelt = false;
        for (const Keyword& word : Keyword_Table)
            spelt = spelt || (word.Token_Number == token && Documented(word.Text) != nullptr);
        EXPECT_TRUE(spelt);
    }
}

// The rows on either side meet: every keyword's number is a pattern of the textures, and every
// pattern but "no pattern" has a keyword that chooses it.
TEST(Pattern_Keywords, EveryRowNamesAPatternAndEveryPatternHasAKeyword) {
    for (size_t i = 0; i < PATTERN_KEYWORD_ROW_COUNT; ++i) {
        const Pattern_Keyword_Row& row = Pattern_Keyword_Rows[i];
        SCOPED_TRACE(Token_Name(row.Keyword));
        const Colour_Pattern* pattern = Find_Colour_Pattern(row.Kind);
        ASSERT_NE(pattern, nullptr);
        EXPECT_EQ(pattern->Kind, row.Kind);
    }
    for (int kind = INT16_MIN; kind <= INT16_MAX; ++kind) {
        if (Find_Colour_Pattern(kind) == nullptr || kind == 0) continue;
        SCOPED_TRACE(kind);
        bool chosen = false;
        for (size_t i = 0; i < PATTERN_KEYWORD_ROW_COUNT; ++i)
            chosen = chosen || Pattern_Keyword_Rows[i].Kind == kind;
        EXPECT_TRUE(chosen);
    }
}

namespace {

class Pattern_Keyword_Parse : public ::testing::Test {
  protected:
    void SetUp() override {
        test_support::Write_File(directory.File("d.dis"),
                                 picture_files::Dump_File(2, 1, {{10, 20, 30}, {40, 50, 60}}));
        settings.Library_Paths = {directory.Path()};
    }

    // The texture of the one object, made from the TEXTURE block items given, or null with the
    // error that ended the parse.
    Texture* Texture_Of(const std::string& items) {
        Tokenizer tokenizer(settings);
        tokenizer.Open_Scene_Text("t.dat", "OBJECT PLANE <0 1 0> 0 END_PLANE TEXTURE " + items +
                                               " END_TEXTURE END_OBJECT\n");
        const std::optional<Fatal_Error> error =
            test_support::Fatal_Of([&] { Parse_Scene(tokenizer, frame, settings); });
        EXPECT_EQ(error ? error->Text : "", "");
        if (error) return nullptr;
        return static_cast<Object*>(frame.Objects)->Texture;
    }

    test_support::Temporary_Directory directory;
    Scene_Settings settings;
    Frame frame;
};

}  // namespace

// Each keyword with its arguments, then an item of the block: the item is still read, so the
// pattern took its arguments and nothing more.
TEST_F(Pattern_Keyword_Parse, EveryPatternKeywordParsesWithItsArguments) {
    for (const Pattern_Keyword& entry : pattern_keywords) {
        SCOPED_TRACE(entry.Keyword);
        Texture* layer =
            Texture_Of(std::string(entry.Keyword) + " " + entry.Arguments + " AMBIENT 0.25");
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->Colour_Kind, entry.Kind);
        EXPECT_EQ(layer->Ambient, 0.25);
        // One keyword after another: the last one counts.
        layer = Texture_Of(std::string("LEOPARD ") + entry.Keyword + " " + entry.Arguments);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->Colour_Kind, entry.Kind);
    }
}

// A checker of textures adds its tiles in front of the ones the layer holds as a checker of
// textures already; coming from any other pattern, whose slots hold colours or nothing, its
// tiles start empty.
TEST_F(Pattern_Keyword_Parse, ACheckerOfTexturesKeepsOnlyTheTilesOfAnEarlierOne) {
    const std::string tiles =
        " CHECKER_TEXTURE TEXTURE AMBIENT 0.2 END_TEXTURE TILE2 END_CHECKER_TEXTURE";
    const struct {
        const char* Before;
        int First_Tile_Layers;  // ambient 0.2 and then, if 2, the earlier tile's 0.1
    } cases[] = {
        {"CHECKER_TEXTURE TEXTURE AMBIENT 0.1 END_TEXTURE TILE2 END_CHECKER_TEXTURE", 2},
        {"CHECKER COLOUR RED 1 COLOUR BLUE 1", 1},
        {"COLOUR RED 1", 1},
        {"BOZO", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Before);
        Texture* layer = Texture_Of(c.Before + tiles);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->Colour_Kind, 6);
        EXPECT_EQ(layer->Colour2.Tiles, nullptr);
        const Texture* tile = layer->Colour1.Tiles;
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->Ambient, 0.2);
        if (c.First_Tile_Layers == 2) {
            ASSERT_NE(tile->Next, nullptr);
            EXPECT_EQ(tile->Next->Ambient, 0.1);
            EXPECT_EQ(tile->Next->Next, nullptr);
        } else {
            EXPECT_EQ(tile->Next, nullptr);
        }
    }
}
