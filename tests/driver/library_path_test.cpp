// Opening files along the library path: the name as given first, then each path in order joined
// with "/", and no combined name longer than 149 characters.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>
#include <utility>
#include <vector>

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/library_path.h"
#include "driver/options.h"
#include "tests/support/run_program.h"

namespace {

using test_support::Temporary_Directory;
using test_support::Write_File;

// The contents of the file that opens, "none" when nothing does.
std::string Opened(const Options& options, const std::string& name, const char* mode = "r") {
    std::FILE* file = Open_On_Library_Path(options.Library_Paths, name, mode);
    if (file == nullptr) return "none";
    std::string contents;
    for (int c = std::getc(file); c != EOF; c = std::getc(file)) contents += static_cast<char>(c);
    std::fclose(file);
    return contents;
}

class Library_Path : public testing::Test {
  protected:
    // A directory under the temporary one, made with its parents.
    std::string Directory(const std::string& relative) {
        std::string path = directory_.File(relative);
        std::filesystem::create_directories(path);
        return path;
    }

    Temporary_Directory directory_;
    Options options_;
};

TEST_F(Library_Path, NameAsGivenComesFirst) {
    std::string name = directory_.File("scene.dat");
    // The same name under a library path: the path, "/", then the name as it stands.
    std::string library = Directory("lib");
    std::filesystem::create_directories(library + "/" + directory_.Path());
    Write_File(library + "/" + name, "from the library");
    options_.Library_Paths = {library};

    Write_File(name, "as given");
    EXPECT_EQ(Opened(options_, name), "as given");
    std::filesystem::remove(name);
    EXPECT_EQ(Opened(options_, name), "from the library");
}

TEST_F(Library_Path, PathsAreTriedInOrder) {
    std::string first = Directory("first"), second = Directory("second");
    Write_File(first + "/map.gif", "first");
    Write_File(second + "/map.gif", "second");
    Write_File(second + "/only.gif", "only second");
    std::string missing = directory_.File("missing");

    options_.Library_Paths = {first, second};
    EXPECT_EQ(Opened(options_, "map.gif"), "first");
    EXPECT_EQ(Opened(options_, "only.gif"), "only second");
    options_.Library_Paths = {second, first};
    EXPECT_EQ(Opened(options_, "map.gif"), "second");
    options_.Library_Paths = {missing, second};
    EXPECT_EQ(Opened(options_, "map.gif"), "second");
    EXPECT_EQ(Opened(options_, "nowhere.gif"), "none");
    options_.Library_Paths.clear();
    EXPECT_EQ(Opened(options_, "map.gif"), "none");
}

// "/" always goes between path and name: "dir" and "f" never make "dirf".
TEST_F(Library_Path, SeparatorIsInserted) {
    std::string include = Directory("include");
    Write_File(include + "/f", "inside");
    Write_File(include + "f", "beside");
    options_.Library_Paths = {include};
    EXPECT_EQ(Opened(options_, "f"), "inside");
    options_.Library_Paths = {include + "/"};  // "include//f" is the same file
    EXPECT_EQ(Opened(options_, "f"), "inside");
}

// Path + "/" + "f" of 149 characters is tried; one of 150 is not, even though the file exists.
// A path ending in "/" still gets its own "/", which counts.
TEST_F(Library_Path, CombinedNamesOverTheLimitAreNotTried) {
    auto path_of_length = [&](std::size_t length) {
        std::string prefix = directory_.Path() + "/";
        std::string path = prefix + std::string(length - prefix.size(), 'p');
        std::filesystem::create_directories(path);
        Write_File(path + "/f", "found");
        return path;
    };
    std::string fits = path_of_length(147), too_long = path_of_length(148);
    ASSERT_EQ((fits + "/f").size(), 149u);

    options_.Library_Paths = {fits};
    EXPECT_EQ(Opened(options_, "f"), "found");
    options_.Library_Paths = {too_long};
    EXPECT_EQ(Opened(options_, "f"), "none");
    std::FILE* direct = std::fopen((too_long + "/f").c_str(), "r");  // the file is there
    EXPECT_NE(direct, nullptr);
    if (direct != nullptr) std::fclose(direct);
    options_.Library_Paths = {fits + "/"};  // 150 with the inserted "/"
    EXPECT_EQ(Opened(options_, "f"), "none");
    // A name too long under one path does not stop the next.
    options_.Library_Paths = {too_long, fits};
    EXPECT_EQ(Opened(options_, "f"), "found");
}

// A directory opens for reading like a file and reads as nothing, so it would pass for an empty
// scene: it is skipped like a name that does not open, and the library paths are tried on.
TEST_F(Library_Path, DirectoriesAreNotFiles) {
    std::string lib = Directory("lib");
    Directory("scene.dat");
    Directory("lib/part.inc");
    Write_File(lib + "/scene.dat", "from the library");
    options_.Library_Paths = {directory_.Path(), lib};
    EXPECT_EQ(Opened(options_, "scene.dat"), "from the library");
    EXPECT_EQ(Opened(options_, "part.inc"), "none");
    options_.Library_Paths.clear();
    EXPECT_EQ(Opened(options_, directory_.File("scene.dat")), "none");
}

// A device other than a terminal is no file either: /dev/zero would be read for ever, and a
// block device is a disk. It is passed over like a directory, and when nothing opens the refusal
// names the first device met and what it is, while a file found after it opens; a FIFO, which
// its writer ends, opens as it always did. A file that does not open for another reason leaves the
// refusal empty.
TEST_F(Library_Path, DevicesAreNotFilesButFifosAre) {
    std::string lib = Directory("lib");
    std::filesystem::create_symlink("/dev/zero", lib + "/zero.dat");
    std::filesystem::create_symlink("/dev/null", directory_.File("null.gif"));
    Write_File(lib + "/null.gif", "from the library");
    const std::string fifo = directory_.File("fifo.dat");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The FIFO's writer, which ends its input once a reader has opened it.
    std::thread writer([&] { Write_File(fifo, "through a fifo"); });
    struct Case {
        std::string Name;
        std::vector<std::string> Paths;
        std::string Contents;  // of the file that opens, "none" when none does
        std::string Refusal;
    };
    const Case cases[] = {
        {"/dev/zero", {}, "none", "/dev/zero: a character device, not a file"},
        {"zero.dat", {lib}, "none", lib + "/zero.dat: a character device, not a file"},
        {directory_.File("null.gif"),
         {},
         "none",
         directory_.File("null.gif") + ": a character device, not a file"},
        {"null.gif", {directory_.Path(), lib}, "from the library", ""},
        {directory_.File("null.gif"),
         {lib},
         "none",
         directory_.File("null.gif") + ": a character device, not a file"},
        {"missing.dat", {lib}, "none", ""},
        {fifo, {}, "through a fifo", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string refusal = "not emptied";
        std::FILE* file = Open_On_Library_Path(c.Paths, c.Name, "r", &refusal);
        std::string contents = "none";
        if (file != nullptr) {
            contents.clear();
            for (int ch = std::getc(file); ch != EOF; ch = std::getc(file))
                contents += static_cast<char>(ch);
            std::fclose(file);
        }
        EXPECT_EQ(contents, c.Contents);
        EXPECT_EQ(refusal, c.Refusal);
    }
    writer.join();
    // A block device, where the system lets this user open one.
    for (const char* disk : {"/dev/loop0", "/dev/sda", "/dev/vda", "/dev/nvme0n1"}) {
        std::FILE* raw = std::fopen(disk, "rb");
        if (raw == nullptr) continue;
        std::fclose(raw);
        std::string refusal;
        EXPECT_EQ(Open_On_Library_Path(std::vector<std::string>{}, disk, "rb", &refusal), nullptr);
        EXPECT_EQ(refusal, std::string(disk) + ": a block device, not a file");
        break;
    }
}

// Every file opened along a library path is recorded once, under the name it opened by; a second
// name for the same file (a symbolic or hard link) adds nothing. Without a record nothing is kept.
TEST_F(Library_Path, TheFilesOpenedAreRecordedOnce) {
    std::string lib = Directory("lib");
    Write_File(directory_.File("scene.dat"), "scene");
    Write_File(lib + "/part.inc", "part");
    std::filesystem::create_symlink(directory_.File("scene.dat"), lib + "/alias.dat");
    std::filesystem::create_hard_link(lib + "/part.inc", directory_.File("hard.inc"));
    Files_Read record;
    const std::vector<std::string> paths = {lib};
    for (const std::string& name :
         {directory_.File("scene.dat"), std::string("part.inc"), std::string("alias.dat"),
          directory_.File("hard.inc"), std::string("missing.inc")}) {
        std::FILE* file = Open_On_Library_Path({paths, &record}, name, "r");
        if (file != nullptr) std::fclose(file);
    }
    auto identity = [](const std::string& path) {
        struct stat status {};
        EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
        return std::make_pair(static_cast<uint64_t>(status.st_dev),
                              static_cast<uint64_t>(status.st_ino));
    };
    ASSERT_EQ(record.Files().size(), 2u);
    EXPECT_EQ(record.Files()[0].Path, directory_.File("scene.dat"));
    EXPECT_EQ(record.Files()[1].Path, lib + "/part.inc");
    for (const File_Read& file : record.Files()) {
        EXPECT_EQ(std::make_pair(file.Device, file.Inode), identity(file.Path));
    }
    const auto [device, inode] = identity(lib + "/alias.dat");
    ASSERT_NE(record.Find(device, inode), nullptr);
    EXPECT_EQ(record.Find(device, inode)->Path, directory_.File("scene.dat"));
    const auto [other_device, other_inode] = identity(lib);
    EXPECT_EQ(record.Find(other_device, other_inode), nullptr);
}

TEST_F(Library_Path, ModeIsPassedOn) {
    std::string lib = Directory("lib");
    options_.Library_Paths = {lib};
    std::string name = directory_.File("new.tga");
    std::FILE* file = Open_On_Library_Path(options_.Library_Paths, name, "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("written", file);
    std::fclose(file);
    EXPECT_EQ(test_support::Read_File(name), "written");
    Write_File(lib + "/binary", std::string("\0\r\n", 3));
    EXPECT_EQ(Opened(options_, "binary", "rb"), std::string("\0\r\n", 3));
}

}  // namespace
