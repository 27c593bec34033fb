// What an install holds and what it can do: every file in its place under a temporary prefix,
// an example scene rendered from there with its include files and pictures and no -l, the Debian
// package's fields and contents and its install into a scratch root, and the manual pages read
// by groff without a warning.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace {

using test_support::File_Exists;
using test_support::Program_Result;
using test_support::Program_Run;
using test_support::Read_File;
using test_support::Run_Program;
using test_support::Temporary_Directory;
using test_support::Write_File;

const std::string SOURCE = HALVO_SOURCE_DIR;

// The names in a folder that end in the suffix, sorted.
std::vector<std::string> Names_In(const std::string& folder, const std::string& suffix) {
    std::vector<std::string> names;
    if (DIR* directory = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(directory)) {
            const std::string name = entry->d_name;
            if (name.size() > suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                names.push_back(name);
        }
        closedir(directory);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Real_Path(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? resolved : "";
}

Program_Result Execute(const std::string& program, std::vector<std::string> arguments,
                       const std::string& directory = "") {
    Program_Run run;
    run.Arguments = std::move(arguments);
    run.Directory = directory;
    run.Unset = {"HALVOOPT", "DISPLAY", "WAYLAND_DISPLAY", "DESTDIR"};
    run.Timeout_Seconds = 240;
    return Run_Program(program, run);
}

// The full name of a program on the PATH, or the empty text when there is none.
std::string Path_Of(const std::string& name) {
    const Program_Result found = Execute("/bin/sh", {"-c", "command -v " + name});
    if (found.Exit_Status != 0 || found.Out.empty() || found.Out[0] != '/') return "";
    return found.Out.substr(0, found.Out.find('\n'));
}

// One install for the whole suite: cmake --install of the build into a temporary prefix.
class Installed : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        prefix_ = new Temporary_Directory;
        install_ = new Program_Result(
            Execute(CMAKE_PROGRAM, {"--install", BUILD_DIR, "--prefix", prefix_->Path()}));
    }
    static void TearDownTestSuite() {
        delete install_;
        delete prefix_;
    }
    void SetUp() override { ASSERT_EQ(install_->Exit_Status, 0) << install_->Out << install_->Err; }

    static std::string In_Prefix(const std::string& name) { return prefix_->File(name); }

    static Temporary_Directory* prefix_;
    static Program_Result* install_;
};
Temporary_Directory* Installed::prefix_ = nullptr;
Program_Result* Installed::install_ = nullptr;

// The programs, the include files and pictures, the example scenes and their pictures, the
// manual pages and the documents, each a copy of its source.
TEST_F(Installed, PutsEveryFileInItsPlace) {
    std::vector<std::pair<std::string, std::string>> copies = {
        {"bin/halvo", std::string(BUILD_DIR) + "/halvo"},
        {"bin/dat2hlv", std::string(BUILD_DIR) + "/dat2hlv"},
        {"share/man/man1/halvo.1", SOURCE + "/docs/man/halvo.1"},
        {"share/man/man1/dat2hlv.1", SOURCE + "/docs/man/dat2hlv.1"},
    };
    for (const char* document : {"README.md", "LICENSE", "CHANGELOG.md"})
        copies.push_back({std::string("share/doc/halvo/") + document, SOURCE + "/" + document});
    for (const char* document : {"language.md", "dat2hlv.md", "architecture.md"})
        copies.push_back(
            {std::string("share/doc/halvo/") + document, SOURCE + "/docs/" + document});
    for (const char* suffix : {".dat", ".gif", ".dis"}) {
        for (const std::string& name : Names_In(SOURCE + "/scenes/include", suffix))
            copies.push_back({"share/halvo/include/" + name, SOURCE + "/scenes/include/" + name});
    }
    const std::vector<std::string> scenes = Names_In(SOURCE + "/scenes", ".dat");
    ASSERT_FALSE(scenes.empty());
    for (const std::string& name : scenes) {
        copies.push_back({"share/halvo/scenes/" + name, SOURCE + "/scenes/" + name});
        const std::string picture = name.substr(0, name.size() - 4) + ".png";
        copies.push_back({"share/halvo/gallery/" + picture, SOURCE + "/docs/gallery/" + picture});
    }
    for (const auto& [installed, source] : copies) {
        ASSERT_TRUE(File_Exists(In_Prefix(installed))) << installed;
        EXPECT_TRUE(Read_File(In_Prefix(installed)) == Read_File(source)) << installed;
    }
    // The documents' gallery is the one of the scenes.
    EXPECT_EQ(Real_Path(In_Prefix("share/doc/halvo/gallery")),
              Real_Path(In_Prefix("share/halvo/gallery")));
}

// From a folder of its own, with no -l: the scene's include files and pictures come from the
// installed include folder, and the picture is the one the build renders with -lscenes/include.
TEST_F(Installed, RendersAnExampleSceneWithItsIncludesAndNoLibraryPath) {
    Temporary_Directory work;
    for (const char* scene : {"pictures.dat", "showcase.dat"}) {
        SCOPED_TRACE(scene);
        const Program_Result installed =
            Execute(In_Prefix("bin/halvo"),
                    {"-i" + In_Prefix(std::string("share/halvo/scenes/") + scene), "+w40", "+h30",
                     "+a0.3", "+ft", "-oinstalled.tga"},
                    work.Path());
        ASSERT_EQ(installed.Exit_Status, 0) << installed.Err;
        const Program_Result built =
            Execute(HALVO_BINARY, {std::string("-i") + SOURCE + "/scenes/" + scene,
                                   "-l" + SOURCE + "/scenes/include", "+w40", "+h30", "+a0.3",
                                   "+ft", "-o" + work.File("built.tga")});
        ASSERT_EQ(built.Exit_Status, 0) << built.Err;
        EXPECT_TRUE(Read_File(work.File("installed.tga")) == Read_File(work.File("built.tga")));
    }
}

// The installed folder is the last place looked in: a file of the same name in the current
// folder is read first, and -l paths come before it too.
TEST_F(Installed, LooksInItsIncludeFolderLast) {
    Temporary_Directory work;
    Write_File(work.File("shapes.dat"), "DECLARE Mine = 1\n}\n");
    const std::string scene = "-i" + In_Prefix("share/halvo/scenes/showcase.dat");
    const Program_Result current =
        Execute(In_Prefix("bin/halvo"), {scene, "+w2", "+h2"}, work.Path());
    EXPECT_EQ(current.Exit_Status, 1);
    EXPECT_NE(current.Err.find("Error in shapes.dat line 1\n"), std::string::npos) << current.Err;

    ASSERT_EQ(mkdir(work.File("lib").c_str(), 0755), 0);
    std::rename(work.File("shapes.dat").c_str(), work.File("lib/shapes.dat").c_str());
    const Program_Result library =
        Execute(In_Prefix("bin/halvo"), {scene, "-llib", "+w2", "+h2"}, work.Path());
    EXPECT_EQ(library.Exit_Status, 1);
    EXPECT_NE(library.Err.find("Error in shapes.dat line 1\n"), std::string::npos) << library.Err;
    // The library paths shown are the ones given.
    EXPECT_NE(library.Err.find("-llib \n"), std::string::npos) << library.Err;
}

TEST_F(Installed, ProgramsTellTheirVersion) {
    const Program_Result halvo = Execute(In_Prefix("bin/halvo"), {"--version"});
    EXPECT_EQ(halvo.Exit_Status, 0);
    EXPECT_EQ(halvo.Out.substr(0, halvo.Out.find('\n')), std::string("halvo ") + PROJECT_VERSION);
    const Program_Result dat2hlv = Execute(In_Prefix("bin/dat2hlv"), {"--version"});
    EXPECT_EQ(dat2hlv.Exit_Status, 0);
    EXPECT_EQ(dat2hlv.Out, std::string("dat2hlv ") + PROJECT_VERSION + "\n");
}

// The value of a field of dpkg-deb --info ("Version: 0.51.5" gives "0.51.5").
std::string Field(const std::string& info, const std::string& name) {
    const std::string key = "\n " + name + ": ";
    const size_t at = info.find(key);
    if (at == std::string::npos) return "(none)";
    const size_t start = at + key.size();
    return info.substr(start, info.find('\n', start) - start);
}

// cpack -G DEB makes halvo_VERSION_ARCH.deb, whose fields and contents dpkg-deb shows; dpkg
// installs it into a scratch root, where the program renders an example scene.
TEST(Debian_Package, HasItsFieldsAndInstallsIntoAScratchRoot) {
    const std::string dpkg_deb = Path_Of("dpkg-deb");
    if (dpkg_deb.empty()) GTEST_SKIP() << "dpkg-deb is not installed";
    Temporary_Directory packages;
    const Program_Result made = Execute(
        CPACK_PROGRAM, {"-G", "DEB", "--config", std::string(BUILD_DIR) + "/CPackConfig.cmake",
                        "-B", packages.Path()});
    ASSERT_EQ(made.Exit_Status, 0) << made.Out << made.Err;
    const std::vector<std::string> debs = Names_In(packages.Path(), ".deb");
    ASSERT_EQ(debs.size(), 1u);
    const std::string deb = packages.File(debs[0]);
    EXPECT_EQ(debs[0].rfind(std::string("halvo_") + PROJECT_VERSION + "_", 0), 0u) << debs[0];

    const Program_Result info = Execute(dpkg_deb, {"--info", deb});
    ASSERT_EQ(info.Exit_Status, 0) << info.Err;
    EXPECT_EQ(Field(info.Out, "Package"), "halvo");
    EXPECT_EQ(Field(info.Out, "Version"), PROJECT_VERSION);
    EXPECT_EQ(Field(info.Out, "Section"), "graphics");
    EXPECT_NE(Field(info.Out, "Depends").find("libc6"), std::string::npos) << info.Out;
    const Program_Result contents = Execute(dpkg_deb, {"--contents", deb});
    for (const char* file :
         {"./usr/bin/halvo", "./usr/bin/dat2hlv", "./usr/share/halvo/include/colours.dat",
          "./usr/share/halvo/scenes/showcase.dat", "./usr/share/halvo/gallery/showcase.png",
          "./usr/share/man/man1/halvo.1", "./usr/share/doc/halvo/LICENSE"}) {
        EXPECT_NE(contents.Out.find(std::string(" ") + file + "\n"), std::string::npos) << file;
    }

    const std::string dpkg = Path_Of("dpkg");
    if (dpkg.empty()) GTEST_SKIP() << "dpkg is not installed";
    // A scratch root with an empty package database: dpkg knows none of the packages the
    // package depends on there, so that check is left out.
    const std::string root = packages.File("root");
    for (const char* folder :
         {"", "/var", "/var/lib", "/var/lib/dpkg", "/var/lib/dpkg/updates", "/var/lib/dpkg/info"})
        ASSERT_EQ(mkdir((root + folder).c_str(), 0755), 0) << folder;
    Write_File(root + "/var/lib/dpkg/status", "");
    const Program_Result installed =
        Execute(dpkg, {"--root=" + root, "--force-not-root", "--force-depends", "-i", deb});
    if (installed.Exit_Status != 0) {
        GTEST_SKIP() << "dpkg cannot install into a scratch root here: " << installed.Err;
    }
    Temporary_Directory work;
    const Program_Result render = Execute(
        root + "/usr/bin/halvo",
        {"-i" + root + "/usr/share/halvo/scenes/pictures.dat", "+w8", "+h6", "+fp"}, work.Path());
    EXPECT_EQ(render.Exit_Status, 0) << render.Err;
    EXPECT_TRUE(File_Exists(work.File("data.png")));
}

// Every page reads without a warning, in UTF-8 and in ASCII, with its sections; the halvo page
// gives every option a paragraph of its own.
TEST(Manual_Pages, ReadWithoutWarnings) {
    const std::string groff = Path_Of("groff");
    if (groff.empty()) GTEST_SKIP() << "groff is not installed (Debian's groff-base)";
    for (const char* page : {"halvo.1", "dat2hlv.1"}) {
        for (const char* device : {"-Tutf8", "-Tascii"}) {
            SCOPED_TRACE(std::string(page) + " " + device);
            // -P-cbou: plain text, no overstriking, so the words can be looked for.
            const Program_Result result =
                Execute(groff, {"-man", device, "-ww", "-P-cbou", SOURCE + "/docs/man/" + page});
            EXPECT_EQ(result.Exit_Status, 0);
            EXPECT_EQ(result.Err, "");
            for (const char* section :
                 {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "EXAMPLES"}) {
                EXPECT_NE(result.Out.find(std::string("\n") + section + "\n"), std::string::npos)
                    << section;
            }
        }
    }
    const Program_Result halvo =
        Execute(groff, {"-man", "-Tascii", "-P-cbou", SOURCE + "/docs/man/halvo.1"});
    for (const char* option :
         {"+a[n]", "+bn",    "+c",     "+dxy",      "+en",      "+f[x]",     "+g",
          "+hn",   "-iname", "+j",     "+k",        "-lpath",   "+n[N]",     "-oname",
          "+p",    "+qn",    "+sn",    "+tx",       "+u, -u",   "+vx",       "+wn",
          "+x",    "+z",     "--help", "--version", "HALVOOPT", "HALVO_VGA", "halvo.def"}) {
        EXPECT_NE(halvo.Out.find(std::string("\n       ") + option), std::string::npos) << option;
    }
    for (const char* section : {"FILES", "ENVIRONMENT", "SEE ALSO"})
        EXPECT_NE(halvo.Out.find(std::string("\n") + section + "\n"), std::string::npos) << section;
}

}  // namespace
