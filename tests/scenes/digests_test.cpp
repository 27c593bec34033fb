// The example scenes of scenes/ rendered by the real program and held to the reviewed digests of
// tests/scenes/digests.txt, so that any change to a picture, meant or not, shows. The pictures
// the digests stand for are kept beside them (tests/scenes/pictures/, PNG), to be looked at; an
// outside decoder (netpbm) checks that each is the render its digest was taken from. After a
// change meant to change a picture, refresh the scenes it changed with scripts/refresh-digests
// NAME... and look at the pictures it writes before committing them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/find_program.h"
#include "tests/support/render_picture.h"
#include "tests/support/run_program.h"
#include "tests/support/sha256.h"

namespace {

using test_support::File_Exists;
using test_support::Find_On_Path;
using test_support::Program_Result;
using test_support::Program_Run;
using test_support::Read_File;
using test_support::Render_Picture;
using test_support::Rendered_Picture;
using test_support::Run_Program;
using test_support::Sha256_Hex;
using test_support::Temporary_Directory;

const std::string DIGESTS = HALVO_SOURCE_DIR "/tests/scenes/digests.txt";
const std::string PICTURES = HALVO_SOURCE_DIR "/tests/scenes/pictures";

struct Reviewed_Render {
    std::string Scene;
    std::vector<std::string> Options;
    std::string Digest;
    std::string Picture;  // the reviewed picture's name: the scene, the options' letters and digits
    std::string Name;     // the test's: the picture's name and the line's number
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
        render.Picture = name + ".png";
        render.Name = name + "_" + std::to_string(renders.size());
        renders.push_back(render);
    }
    return renders;
}

class Reviewed_Digest : public ::testing::TestWithParam<Reviewed_Render> {};

// The red, green and blue bytes of a 24-bit Targa file stored top line first, in that order.
std::string Targa_Rgb(const std::string& targa) {
    std::string rgb;
    for (size_t at = 18; at + 2 < targa.size(); at += 3)
        rgb += {targa[at + 2], targa[at + 1], targa[at]};
    return rgb;
}

// Each example renders without an error or a missing colour, to a lit picture (not black or
// empty) whose digest is the reviewed one, and the reviewed picture kept for it is that render.
TEST_P(Reviewed_Digest, MatchesTheRender) {
    const Reviewed_Render& render = GetParam();
    Temporary_Directory directory;
    Program_Run run;
    run.Directory = HALVO_SOURCE_DIR;
    run.Arguments = {"-iscenes/" + render.Scene, "-lscenes/include", "+ft",
                     "-o" + directory.File("out.tga")};
    run.Arguments.insert(run.Arguments.end(), render.Options.begin(), render.Options.end());
    const Rendered_Picture result = Render_Picture(HALVO_BINARY, run, {directory.File("out.tga")});
    ASSERT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(result.Err.find("Error"), std::string::npos) << result.Err;
    EXPECT_EQ(result.Out.find("No colour"), std::string::npos) << result.Out;
    EXPECT_EQ(Sha256_Hex(result.Picture), render.Digest)
        << "the render of " << render.Scene << " changed: if that was meant, run "
        << "scripts/refresh-digests " << render.Scene << " and look at its pictures";
    ASSERT_GT(result.Picture.size(), 18u);
    const int width =
        static_cast<uint8_t>(result.Picture[12]) | static_cast<uint8_t>(result.Picture[13]) << 8;
    const int height =
        static_cast<uint8_t>(result.Picture[14]) | static_cast<uint8_t>(result.Picture[15]) << 8;
    ASSERT_EQ(result.Picture.size(), 18u + 3u * width * height);
    const std::string rgb = Targa_Rgb(result.Picture);
    int bright = 0;
    for (char byte : rgb) bright += static_cast<uint8_t>(byte) > 64;
    EXPECT_GT(bright, width * height / 3) << "a lit scene, not a black or empty picture";

    const std::string picture = PICTURES + "/" + render.Picture;
    ASSERT_TRUE(File_Exists(picture))
        << picture << " is missing: run scripts/refresh-digests " << render.Scene;
    const std::string pngtopnm = Find_On_Path("pngtopnm");
    if (pngtopnm.empty()) GTEST_SKIP() << "pngtopnm is not on PATH: run scripts/install-deps";
    Program_Run decode;
    decode.Arguments = {picture};
    const Program_Result ppm = Run_Program(pngtopnm, decode);
    ASSERT_EQ(ppm.Exit_Status, 0) << ppm.Err;
    const std::string header =
        "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    EXPECT_EQ(ppm.Out.substr(0, header.size()), header);
    EXPECT_TRUE(ppm.Out.substr(std::min(header.size(), ppm.Out.size())) == rgb)
        << render.Picture << " is not the render its digest stands for";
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
            << entry.path().filename() << " has no reviewed digest: run scripts/refresh-digests "
            << entry.path().filename().string();
    }
    EXPECT_GT(scenes, 0);
}

// Every reviewed picture kept stands for a line of the digests: none is left from a line gone.
TEST(Reviewed_Digests, EveryPictureKeptHasItsLine) {
    std::set<std::string> named;
    for (const Reviewed_Render& render : Read_Digests()) {
        EXPECT_TRUE(named.insert(render.Picture).second) << "two lines make " << render.Picture;
    }
    for (const auto& entry : std::filesystem::directory_iterator(PICTURES)) {
        EXPECT_EQ(named.count(entry.path().filename().string()), 1u)
            << entry.path().filename() << " stands for no line of digests.txt";
    }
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
