// The locks a run holds on its output files: each way of locking keeps a second holder out, the
// run's lock takes every regular file of the picture, creates those still to be written, passes
// over what is no regular file without opening it, and gives everything up when one file is held
// by another. Two opens of one file in one process are two holders, as two runs are.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "imagefiles/output_lock.h"
#include "tests/support/run_program.h"

namespace {

using test_support::File_Exists;
using test_support::Temporary_Directory;
using test_support::Write_File;

// A descriptor of the file for the test's own locks, closed with the object.
struct Descriptor {
    explicit Descriptor(const std::string& path) : Fd(open(path.c_str(), O_RDWR | O_CLOEXEC)) {}
    ~Descriptor() {
        if (Fd >= 0) close(Fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Fd;
};

TEST(Output_Lock, EachWayKeepsASecondHolderOut) {
    Temporary_Directory directory;
    const std::string name = directory.File("picture.tga");
    Write_File(name, "picture");
    for (Lock_Way way : {Lock_Way::Flock, Lock_Way::Fcntl}) {
        SCOPED_TRACE(way == Lock_Way::Flock ? "flock" : "fcntl");
        Descriptor second(name);
        {
            Descriptor first(name);
            ASSERT_GE(first.Fd, 0);
            EXPECT_EQ(Lock_File(first.Fd, way), Lock_Result::Locked);
            EXPECT_EQ(Lock_File(second.Fd, way), Lock_Result::Busy);
            // Another descriptor of the file, opened and closed, leaves the lock in place.
            { Descriptor third(name); }
            EXPECT_EQ(Lock_File(second.Fd, way), Lock_Result::Busy);
        }
        EXPECT_EQ(Lock_File(second.Fd, way), Lock_Result::Locked);
    }
}

// Whether another holder could lock the file with flock now.
bool Free(const std::string& name) {
    Descriptor probe(name);
    if (probe.Fd < 0) return false;
    return Lock_File(probe.Fd, Lock_Way::Flock) == Lock_Result::Locked;
}

TEST(Output_Lock, TakesEveryRegularFileOfThePicture) {
    Temporary_Directory directory;
    const std::string planes = directory.File("planes");
    const std::vector<std::string> names = {planes + ".r8", planes + ".g8", planes + ".b8"};
    Write_File(names[0], "red");
    Output_Lock lock;
    std::string busy;
    // Resuming creates nothing: a plane that is not there is for the open to report.
    ASSERT_TRUE(lock.Take(names, false, busy));
    EXPECT_FALSE(File_Exists(names[1]));
    EXPECT_FALSE(Free(names[0]));
    lock.Release();
    EXPECT_TRUE(Free(names[0]));
    // A new picture's files are made, empty, and locked; the one there keeps its bytes.
    ASSERT_TRUE(lock.Take(names, true, busy));
    for (const std::string& name : names) {
        EXPECT_TRUE(File_Exists(name)) << name;
        EXPECT_FALSE(Free(name)) << name;
    }
    EXPECT_EQ(test_support::Read_File(names[0]), "red");
    EXPECT_EQ(test_support::Read_File(names[1]), "");
    EXPECT_EQ(busy, "");
}

// /dev/null takes any number of writers, and a FIFO opened for writing would wait for a reader:
// neither is opened, and a missing folder is for the open to report.
TEST(Output_Lock, PassesOverWhatIsNoRegularFile) {
    Temporary_Directory directory;
    const std::string fifo = directory.File("fifo.tga");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Output_Lock lock;
    std::string busy;
    EXPECT_TRUE(lock.Take({"/dev/null", fifo, directory.File("none/x.tga")}, true, busy));
    EXPECT_EQ(busy, "");
    EXPECT_FALSE(std::filesystem::exists(directory.File("none")));
    Output_Lock other;
    EXPECT_TRUE(other.Take({"/dev/null"}, true, busy));
}

// A file another holds refuses the whole picture, naming that file, and nothing stays locked.
TEST(Output_Lock, AFileHeldByAnotherRefusesThePicture) {
    Temporary_Directory directory;
    const std::string planes = directory.File("planes");
    const std::vector<std::string> names = {planes + ".r8", planes + ".g8", planes + ".b8"};
    for (const std::string& name : names) Write_File(name, "plane");
    Descriptor held(names[1]);
    ASSERT_EQ(Lock_File(held.Fd, Lock_Way::Flock), Lock_Result::Locked);
    for (bool create : {false, true}) {
        Output_Lock lock;
        std::string busy;
        EXPECT_FALSE(lock.Take(names, create, busy));
        EXPECT_EQ(busy, names[1]);
        EXPECT_TRUE(Free(names[0]));
        EXPECT_TRUE(Free(names[2]));
    }
    for (const std::string& name : names) EXPECT_EQ(test_support::Read_File(name), "plane");
}

}  // namespace
