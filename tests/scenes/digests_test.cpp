// The example scenes of scenes/ rendered by the real program and held to the reviewed digests of
// tests/scenes/digests.txt, so that any change to a picture, meant or not, shows. After a change
// meant to change a picture, look at the new pictures and then rewrite the file with
// scripts/refresh-digests.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/sha256.h"

namespace {

using test_support::Program_Result;
using test_support::Program_Run;
using test_support::Read_File;
using test_support::Run_Program;
using test_support::Sha256_Hex;
using test_support::Temporary_Directory;

const std::string DIGESTS = HALVO_SOURCE_DIR "/tests/scenes/digests.txt";

struct Reviewed_Render {
    std::string Scene;
    std::vector<std::string> Options;
    std::string Digest;
    std::string Name;  // the test's: the scene, the options' letters and digits, the line's number
};

void PrintTo(const Reviewed_Render& render, std::ostream* os) {
    *os << render.Name;
}

// The lines of the file: scene, options, digest; blank lines and lines starting with # are
// comments.
std::vector<Reviewed_Render> Read_Digests() {
    std::vector<Reviewed_Render> renders;
    std::ifstream file(DIGESTS);
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string word; words >> word;) fields.push_back(word);
        if (fields.size() < 2) continue;
        Reviewed_Render render;
        render.Scene = fields.front();
        render.Digest = fields.back();
        render.Options.assign(fields.begin() + 1, fields.end() - 1);
        std::string name = render.Scene.substr(0, render.Scene.find('.'));
        for (const std::string& option : render.Options) {
            name += "_";
            for (char c : option)
                if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        }
        render.Name = name + "_" + std::to_string(renders.size());
        renders.push_back(render);
    }
    return renders;
}

class Reviewed_Digest : public ::testing::TestWithParam<Reviewed_Render> {};

TEST_P(Reviewed_Digest, MatchesTheRender) {
    const Reviewed_Render& render = GetParam();
    Temporary_Directory directory;
    Program_Run run;
    run.Directory = HALVO_SOURCE_DIR;
    run.Unset = {"HALVOOPT"};
    run.Arguments = {"-iscenes/" + render.Scene, "-lscenes/include", "+ft",
                     "-o" + directory.File("out.tga")};
    run.Arguments.insert(run.Arguments.end(), render.Options.begin(), render.Options.end());
    const Program_Result result = Run_Program(HALVO_BINARY, run);
    ASSERT_EQ(result.Exit_Status, 0) << result.Err;
    EXPECT_EQ(Sha256_Hex(Read_File(directory.File("out.tga"))), render.Digest)
        << "the render of " << render.Scene << " changed: if that was meant, look at the "
        << "pictures, then run scripts/refresh-digests";
}

INSTANTIATE_TEST_SUITE_P(Scenes, Reviewed_Digest, ::testing::ValuesIn(Read_Digests()),
                         [](const ::testing::TestParamInfo<Reviewed_Render>& info) {
                             return info.param.Name;
                         });

TEST(Reviewed_Digests, EveryExampleSceneHasOne) {
    std::set<std::string> reviewed;
    for (const Reviewed_Render& render : Read_Digests()) reviewed.insert(render.Scene);
    int scenes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(HALVO_SOURCE_DIR "/scenes")) {
        if (entry.path().extension() != ".dat") continue;
        ++scenes;
        EXPECT_EQ(reviewed.count(entry.path().filename().string()), 1u)
            << entry.path().filename() << " has no reviewed digest: run scripts/refresh-digests";
    }
    EXPECT_GT(scenes, 0);
}

// The standard examples of the algorithm, and lengths either side of a block's padding.
TEST(Sha256, GivesTheStandardDigests) {
    const struct {
        std::string Bytes;
        const char* Digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {std::string(64, 'x'), "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
        {std::string(55, 'y'), "fb66d40c3bfff05b0d5af8612d0abfbfacc6f5f26c330bc7ad634f1f44bc20ad"},
    };
    for (const auto& c : cases) EXPECT_EQ(Sha256_Hex(c.Bytes), c.Digest) << c.Bytes.size();
}

}  // namespace
