// What processes under mpirun compare before they start: every file the scene read, by its bytes
// (a 64-bit FNV-1a hash, checked against the published values of the hash), in the order read,
// and the options that shape the picture. Files of the same bytes under other names agree; a
// changed byte, a file read by one and not the other, or other options are named.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/library_path.h"
#include "driver/options.h"
#include "driver/scene_digest.h"
#include "tests/support/run_program.h"

namespace {

using test_support::Temporary_Directory;
using test_support::Write_File;

// The files named, recorded as the scene's opener records them.
Files_Read Read(const std::vector<std::string>& paths) {
    Files_Read files;
    for (const std::string& path : paths) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        EXPECT_NE(file, nullptr) << path;
        if (file == nullptr) continue;
        files.Record(path, file);
        std::fclose(file);
    }
    return files;
}

Options Default_Options() {
    Options options;
    Set_Default_Options(options);
    return options;
}

TEST(Scene_Digest, FilesByTheirBytes) {
    Temporary_Directory directory;
    const struct {
        const char* Bytes;
        uint64_t Hash;
    } known[] = {
        {"", 0xcbf29ce484222325ull}, {"a", 0xaf63dc4c8601ec8cull}, {"foobar", 0x85944171f73967e8ull}};
    std::vector<std::string> paths;
    for (const auto& k : known) {
        paths.push_back(directory.File("f" + std::to_string(paths.size())));
        Write_File(paths.back(), k.Bytes);
    }
    const Scene_Digest digest = Scene_Digest_Of(Read(paths), Default_Options());
    ASSERT_EQ(digest.Files.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(digest.Files[i].Name, paths[i]);
        EXPECT_TRUE(digest.Files[i].Checked);
        EXPECT_EQ(digest.Files[i].Content, known[i].Hash) << known[i].Bytes;
    }
    EXPECT_EQ(digest.Options, "-a -q9 -w100 -h100 -to");
}

TEST(Scene_Digest, TheFirstDifferenceIsNamed) {
    Temporary_Directory zero_dir, other_dir;
    auto write = [](const Temporary_Directory& dir, const char* name, const char* bytes) {
        Write_File(dir.File(name), bytes);
        return dir.File(name);
    };
    const std::string scene = write(zero_dir, "scene.dat", "OBJECT ... END_OBJECT\n");
    const std::string include = write(zero_dir, "colours.inc", "DECLARE Red = COLOUR RED 1\n");
    const std::string same_scene = write(other_dir, "scene.dat", "OBJECT ... END_OBJECT\n");
    const std::string same_include =
        write(other_dir, "elsewhere.inc", "DECLARE Red = COLOUR RED 1\n");
    const std::string new_include = write(other_dir, "colours.inc", "DECLARE Red = COLOUR RED 0.9\n");
    const std::string extra = write(other_dir, "extra.inc", "\n");
    const Options options = Default_Options();
    const Scene_Digest zero = Scene_Digest_Of(Read({scene, include}), options);

    Options smaller = options;
    smaller.Screen_Width = 80;
    Options antialiased = options;
    antialiased.Switches |= SW_ANTIALIAS;
    antialiased.Antialias_Threshold = 0.25;
    Options exact_case = options;
    exact_case.Case_Sensitivity = CASE_SENSITIVE_YES;
    struct Case {
        const char* Name;
        std::vector<std::string> Files;
        const Options* With;
        std::string Difference;
    };
    const Case cases[] = {
        {"the same bytes under other names", {same_scene, same_include}, &options, ""},
        {"an include changed", {same_scene, new_include}, &options, include + " differs\n"},
        {"an include missing", {same_scene}, &options, include + " differs\n"},
        {"a file more", {same_scene, same_include, extra}, &options, extra + " differs\n"},
        {"the files in another order", {same_include, same_scene}, &options,
         scene + " differs\n"},
        {"another width", {same_scene, same_include}, &smaller,
         "its options -a -q9 -w80 -h100 -to are not -a -q9 -w100 -h100 -to\n"},
        {"antialiasing", {same_scene, same_include}, &antialiased,
         "its options +a0.250000 -q9 -w100 -h100 -to are not -a -q9 -w100 -h100 -to\n"},
        {"another case mode", {same_scene, same_include}, &exact_case,
         "its options -a -q9 -w100 -h100 -ty are not -a -q9 -w100 -h100 -to\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Scene_Difference(zero, Scene_Digest_Of(Read(c.Files), *c.With)), c.Difference);
    }
}

// A file that cannot be read again (a FIFO the scene came through) is taken on trust, as long as
// the other process could not read its file again either.
TEST(Scene_Digest, AFileThatCannotBeReadAgainIsTakenOnTrust) {
    Temporary_Directory directory;
    const std::string fifo = directory.File("scene.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opened for reading and writing, a FIFO opens without a writer at the other end.
    std::FILE* file = std::fopen(fifo.c_str(), "r+");
    ASSERT_NE(file, nullptr);
    Files_Read files;
    files.Record(fifo, file);
    const Scene_Digest zero = Scene_Digest_Of(files, Default_Options());
    std::fclose(file);
    ASSERT_EQ(zero.Files.size(), 1u);
    EXPECT_FALSE(zero.Files[0].Checked);
    Scene_Digest other = zero;
    EXPECT_EQ(Scene_Difference(zero, other), "");
    other.Files[0] = {fifo, 5, true};
    EXPECT_EQ(Scene_Difference(zero, other), fifo + " differs\n");
}

}  // namespace
