// The language reference, docs/language.md, held to the scene reader: every word of the keyword
// table appears in it as code (`SPHERE`), and every example (a ```dat block) is a scene the parser
// reads to its end, with the include files and pictures of scenes/include on the library path.

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "scene/keywords.h"
#include "scene/parser.h"
#include "scene/scene_settings.h"
#include "scene/tokenizer.h"
#include "tests/support/expect_fatal.h"
#include "tests/support/run_program.h"
#include "trace/scene_model.h"

namespace {

const std::string SOURCE = HALVO_SOURCE_DIR;

std::string Reference() {
    return test_support::Read_File(SOURCE + "/docs/language.md");
}

struct Example {
    int Line;  // of the opening fence, counted from 1
    std::string Text;
};

// The text of every block fenced by ```dat and ```.
std::vector<Example> Examples(const std::string& document) {
    std::vector<Example> examples;
    size_t at = 0;
    int line = 1;
    bool inside = false;
    Example current;
    while (at < document.size()) {
        size_t end = document.find('\n', at);
        if (end == std::string::npos) end = document.size();
        const std::string text = document.substr(at, end - at);
        if (!inside && text == "```dat") {
            inside = true;
            current = Example{line, ""};
        } else if (inside && text == "```") {
            inside = false;
            examples.push_back(current);
        } else if (inside) {
            current.Text += text + "\n";
        }
        at = end + 1;
        ++line;
    }
    EXPECT_FALSE(inside) << "an example is not closed";
    return examples;
}

TEST(Language_Reference, NamesEveryKeywordOfTheTable) {
    const std::string document = Reference();
    int keywords = 0;
    for (const Keyword& keyword : Keyword_Table) {
        const std::string text = keyword.Text;
        // The words of the language; punctuation and the names of kinds (IDENTIFIER, FLOAT,
        // STRING, End of File) are no keywords.
        if (text.empty() || !std::isupper(static_cast<unsigned char>(text[0]))) continue;
        if (Find_Keyword(text.c_str(), false) != keyword.Token_Number) continue;
        ++keywords;
        EXPECT_NE(document.find("`" + text + "`"), std::string::npos) << text;
    }
    EXPECT_EQ(keywords, 136);  // every entry of the table but the 27 marks and the 4 kind names
    for (const char* directive : {"CASE_SENSITIVE_YES", "CASE_SENSITIVE_NO", "CASE_SENSITIVE_OPT"})
        EXPECT_NE(document.find(std::string("`") + directive + "`"), std::string::npos);
}

TEST(Language_Reference, EveryExampleIsASceneThatReads) {
    const std::vector<Example> examples = Examples(Reference());
    EXPECT_GE(examples.size(), 20u);
    Scene_Settings settings;
    settings.Library_Paths = {SOURCE + "/scenes/include"};
    for (const Example& example : examples) {
        SCOPED_TRACE("the example at line " + std::to_string(example.Line));
        Tokenizer tokenizer(settings);
        Frame frame;
        testing::internal::CaptureStdout();  // the line end of a scene read to its end
        testing::internal::CaptureStderr();  // the progress dots of a long one
        const std::optional<Fatal_Error> error = test_support::Fatal_Of([&] {
            tokenizer.Open_Scene_Text("example.dat", example.Text);
            Parse_Scene(tokenizer, frame, settings);
        });
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(error) << error->Text << "\n" << example.Text;
        EXPECT_EQ(err.find("Error"), std::string::npos) << err;
        EXPECT_TRUE(frame.Objects != nullptr || example.Text.find("OBJECT") == std::string::npos);
    }
}

}  // namespace
