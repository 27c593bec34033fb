// Input a user can get wrong, run through the real program: a directory where a file belongs, a
// picture of no pixels, lines outside the picture, resuming a file of another size or format,
// an option file that is not there, an output file that cannot be made. Each run ends the sound
// way: refused with a message and status 1, or finished with a file whose header describes it;
// a file refused is left byte for byte as it was.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/find_program.h"
#include "tests/support/run_program.h"

namespace {

using test_support::File_Exists;
using test_support::Program_Result;
using test_support::Program_Run;
using test_support::Read_File;
using test_support::Run_Program;
using test_support::Temporary_Directory;
using test_support::Write_File;

const std::string BALL = test_support::BALL_SCENE;

bool Ends_With(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The 16-bit little-endian field at offset.
int Word_At(const std::string& bytes, size_t offset) {
    return static_cast<unsigned char>(bytes[offset]) |
           (static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

class Bad_Input : public ::testing::Test {
  protected:
    void SetUp() override { Write_File(directory.File("ball.dat"), BALL); }

    Program_Result Halvo(std::vector<std::string> words) {
        Program_Run run;
        run.Arguments = std::move(words);
        run.Directory = directory.Path();  // no halvo.def there
        run.Unset = {"HALVOOPT"};
        return Run_Program(HALVO_BINARY, run);
    }
    std::string File(const std::string& name) { return directory.File(name); }
    std::string Bytes_Of(const std::string& name) { return Read_File(File(name)); }

    Temporary_Directory directory;
};

#define EXPECT_ENDS_WITH(text, tail) EXPECT_TRUE(Ends_With(text, tail)) << (text)

// A directory opens for reading like a file and reads as nothing: it used to render an empty
// scene and succeed.
TEST_F(Bad_Input, ADirectoryIsNoScene) {
    std::filesystem::create_directory(File("scenes"));
    Program_Result scene = Halvo({"-iscenes", "+ft", "-oout.tga", "+w4", "+h3"});
    EXPECT_EQ(scene.Exit_Status, 1);
    EXPECT_ENDS_WITH(scene.Err, "-iscenes -oout.tga \nCannot open input file\n");
    EXPECT_FALSE(File_Exists(File("out.tga")));

    std::filesystem::create_directory(File("parts"));
    Write_File(File("include.dat"), "INCLUDE \"parts\"\n" + BALL);
    Program_Result include = Halvo({"-iinclude.dat", "+ft", "-oout.tga", "+w4", "+h3"});
    EXPECT_EQ(include.Exit_Status, 1);
    EXPECT_ENDS_WITH(include.Err, "Parsing...Cannot open include file: parts\n");
    EXPECT_FALSE(File_Exists(File("out.tga")));
}

// No pixels: refused before anything is read or written (it used to write an 18-byte file, and
// hand no line bytes at all to the writes).
TEST_F(Bad_Input, APictureOfNoPixelsIsRefused) {
    const std::vector<std::string> sizes[] = {
        {"+w0", "+h3"}, {"+w-5", "+h3"}, {"+w4", "+h0"}, {"+w4", "+h-3"}};
    const char* messages[] = {"0 x 3", "-5 x 3", "4 x 0", "4 x -3"};
    for (int i = 0; i < 4; ++i) {
        for (const char* format : {"+ft", "+fd", "+fr", "-f"}) {
            SCOPED_TRACE(std::string(messages[i]) + " " + format);
            std::vector<std::string> words = {"-iball.dat", format, "-oout"};
            words.insert(words.end(), sizes[i].begin(), sizes[i].end());
            Program_Result result = Halvo(words);
            EXPECT_EQ(result.Exit_Status, 1);
            EXPECT_ENDS_WITH(result.Err, std::string("\nPicture size ") + messages[i] +
                                             " has no pixels: width and height must be at "
                                             "least 1\n");
            EXPECT_EQ(result.Err.find("Parsing"), std::string::npos);
            for (const char* file : {"out", "out.r8", "out.g8", "out.b8"})
                EXPECT_FALSE(File_Exists(File(file))) << file;
        }
    }
}

// Start and end lines beyond the picture are held to it, so the file never holds more lines
// than its header says, nor lines above the top: the options in effect show the lines used.
// A 4 x 3 Targa picture is 18 + 3 x 12 = 54 bytes.
TEST_F(Bad_Input, LinesOutsideThePictureAreHeldToIt) {
    ASSERT_EQ(Halvo({"-iball.dat", "+ft", "-owhole.tga", "+w4", "+h3"}).Exit_Status, 0);
    const std::string whole = Bytes_Of("whole.tga");
    ASSERT_EQ(whole.size(), 54u);
    ASSERT_EQ(Word_At(whole, 14), 3);
    struct Case {
        std::vector<std::string> Lines;
        std::string In_Effect;  // the lines the summary shows
    };
    const Case cases[] = {
        {{"+e100"}, "-s0 -e3"}, {{"+s-5"}, "-s0 -e3"}, {{"+s-5", "+e100"}, "-s0 -e3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.In_Effect);
        std::vector<std::string> words = {"-iball.dat", "+ft", "-oheld.tga", "+w4", "+h3"};
        words.insert(words.end(), c.Lines.begin(), c.Lines.end());
        Program_Result result = Halvo(words);
        EXPECT_EQ(result.Exit_Status, 0) << result.Err;
        EXPECT_NE(result.Err.find(c.In_Effect + "\n"), std::string::npos) << result.Err;
        EXPECT_EQ(Bytes_Of("held.tga"), whole);
    }
    // Starting below the bottom traces nothing: the header alone, its y origin the bottom.
    Program_Result below = Halvo({"-iball.dat", "+ft", "-obelow.tga", "+w4", "+h3", "+s7"});
    EXPECT_EQ(below.Exit_Status, 0) << below.Err;
    const std::string header = Bytes_Of("below.tga");
    ASSERT_EQ(header.size(), 18u);
    EXPECT_EQ(Word_At(header, 10), 3);
    EXPECT_EQ(header.substr(12), whole.substr(12, 6));
    // The dump numbers its lines: 0 to 2, never -5 to -1.
    ASSERT_EQ(Halvo({"-iball.dat", "+fd", "-oheld.dis", "+w4", "+h3", "+s-5"}).Exit_Status, 0);
    const std::string dump = Bytes_Of("held.dis");
    ASSERT_EQ(dump.size(), 4u + 3 * (2 + 3 * 4));
    for (int line = 0; line < 3; ++line) EXPECT_EQ(Word_At(dump, 4 + line * 14), line);
}

// A resumed Targa or dump picture takes its size from the file, and its end from the file's
// height: a complete 8 x 6 picture resumed as 32 x 24 stays as it is, one stopped after three
// lines and a bit is finished as 8 x 6 (18 + 6 x 24 = 162 Targa bytes, 4 + 6 x 26 dump bytes).
TEST_F(Bad_Input, AResumedPictureKeepsTheFilesSize) {
    struct Format {
        const char* Letter;
        const char* Name;
        size_t Header, Line;
    };
    for (const Format& f : {Format{"+ft", "p.tga", 18, 24}, Format{"+fd", "p.dis", 4, 26}}) {
        SCOPED_TRACE(f.Letter);
        const std::string out = std::string("-o") + f.Name;
        ASSERT_EQ(Halvo({"-iball.dat", f.Letter, out, "+w8", "+h6"}).Exit_Status, 0);
        const std::string whole = Bytes_Of(f.Name);
        ASSERT_EQ(whole.size(), f.Header + 6 * f.Line);
        for (const std::vector<std::string>& more :
             {std::vector<std::string>{}, std::vector<std::string>{"+e100"}}) {
            std::vector<std::string> words = {"-iball.dat", f.Letter, out, "+w32", "+h24", "+c"};
            words.insert(words.end(), more.begin(), more.end());
            Program_Result complete = Halvo(words);
            EXPECT_EQ(complete.Exit_Status, 0) << complete.Err;
            EXPECT_EQ(Bytes_Of(f.Name), whole);
            Write_File(File(f.Name), whole.substr(0, f.Header + 3 * f.Line + 5));
            Program_Result stopped = Halvo(words);
            EXPECT_EQ(stopped.Exit_Status, 0) << stopped.Err;
            EXPECT_EQ(Bytes_Of(f.Name), whole);
        }
    }
}

// A file whose header is not one the chosen format writes, or that holds more than its header
// describes, is refused with the program's message and left untouched (resuming a Targa file as
// a dump used to append junk and succeed).
TEST_F(Bad_Input, AFileThatIsNotThePictureIsRefusedAndLeftAlone) {
    ASSERT_EQ(Halvo({"-iball.dat", "+ft", "-opicture.tga", "+w8", "+h6"}).Exit_Status, 0);
    ASSERT_EQ(Halvo({"-iball.dat", "+fd", "-opicture.dis", "+w8", "+h6"}).Exit_Status, 0);
    const std::string targa = Bytes_Of("picture.tga"), dump = Bytes_Of("picture.dis");
    struct Case {
        const char* What;
        std::string Format, Name, Contents;
    };
    const Case cases[] = {
        {"targa as dump", "+fd", "picture.tga", targa},
        {"targa as png", "+fp", "picture.tga", targa},
        {"dump as targa", "+ft", "picture.dis", dump},
        {"targa with a line too many", "+ft", "picture.tga", targa + std::string(24, 'x')},
        {"targa with a byte too many", "+ft", "picture.tga", targa + "x"},
        {"dump with a byte too many", "+fd", "picture.dis", dump + "x"},
        {"text as targa", "+ft", "notes.txt", std::string(100, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Write_File(File(c.Name), c.Contents);
        Program_Result result = Halvo({"-iball.dat", c.Format, "-o" + c.Name, "+w8", "+h6", "+c"});
        EXPECT_EQ(result.Exit_Status, 1);
        EXPECT_ENDS_WITH(result.Err, "Parsing...Error reading aborted data file\n");
        EXPECT_EQ(Bytes_Of(c.Name), c.Contents);
    }
    // Raw planes carry no header: their size must fit the picture the options give.
    ASSERT_EQ(Halvo({"-iball.dat", "+fr", "-oplanes", "+w8", "+h6"}).Exit_Status, 0);
    Write_File(File("planes.g8"), Bytes_Of("planes.g8") + "x");
    const std::string green = Bytes_Of("planes.g8");
    Program_Result raw = Halvo({"-iball.dat", "+fr", "-oplanes", "+w8", "+h6", "+c"});
    EXPECT_EQ(raw.Exit_Status, 1);
    EXPECT_ENDS_WITH(raw.Err, "Parsing...Error reading aborted data file\n");
    EXPECT_EQ(Bytes_Of("planes.g8"), green);
}

// An option file that is not there is skipped, as before, but not in silence.
TEST_F(Bad_Input, AMissingOptionFileIsReported) {
    Program_Result result = Halvo({"-iball.dat", "+w4", "+h3", "optoins.txt"});
    EXPECT_EQ(result.Exit_Status, 0);
    EXPECT_NE(result.Err.find("-------\nCannot open option file optoins.txt: No such file or "
                              "directory\nOptions in effect: "),
              std::string::npos)
        << result.Err;
}

// Why the output file could not be made follows the program's message on a line of its own.
TEST_F(Bad_Input, TheReasonAnOutputFileCannotBeMadeIsGiven) {
    std::filesystem::create_directory(File("taken.tga"));
    std::filesystem::create_directory(File("planes.g8"));
    struct Case {
        std::string Format, Name, Reason;
    };
    const Case cases[] = {
        {"+ft", "missing/out.tga", "missing/out.tga: No such file or directory"},
        {"+ft", "taken.tga", "taken.tga: Is a directory"},
        {"+fr", "planes", "planes.g8: Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Program_Result result = Halvo({"-iball.dat", c.Format, "-o" + c.Name, "+w4", "+h3"});
        EXPECT_EQ(result.Exit_Status, 1);
        EXPECT_ENDS_WITH(result.Err, "Parsing...Error opening output file\n" + c.Reason + "\n");
    }
}

// The superuser may write anywhere, so only another user can see a permission refused: run as
// root (as CI is), the program runs as the unprivileged user nobody, through setpriv, from a copy
// in the test's folder (the build folder may lie where nobody cannot reach it).
TEST_F(Bad_Input, APermissionRefusedIsGivenAsTheReason) {
    constexpr int NOBODY = 65534;
    std::vector<std::string> words = {"-iball.dat", "+ft", "-olocked/out.tga", "+w4", "+h3"};
    std::string program = HALVO_BINARY;
    std::filesystem::create_directory(File("locked"));
    if (geteuid() == 0) {
        program = test_support::Find_On_Path("setpriv");
        if (program.empty()) GTEST_SKIP() << "running as root without setpriv to run as nobody";
        const std::vector<std::string> as_nobody = {"--reuid=" + std::to_string(NOBODY),
                                                    "--regid=" + std::to_string(NOBODY),
                                                    "--clear-groups"};
        std::filesystem::copy_file(HALVO_BINARY, File("halvo"));
        // nobody reads the scene and runs the copy, and owns the folder it may not write to.
        const auto readable =
            std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
            std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
            std::filesystem::perms::others_exec;
        std::filesystem::permissions(directory.Path(), readable);
        std::filesystem::permissions(File("halvo"), readable);
        ASSERT_EQ(chown(File("locked").c_str(), NOBODY, NOBODY), 0);
        Program_Run reach;
        reach.Arguments = as_nobody;
        reach.Arguments.insert(reach.Arguments.end(),
                               {"/bin/sh", "-c", "test -x ./halvo && test -r ball.dat"});
        reach.Directory = directory.Path();
        if (Run_Program(program, reach).Exit_Status != 0)
            GTEST_SKIP() << "nobody cannot reach " << directory.Path();
        words.insert(words.begin(), "./halvo");
        words.insert(words.begin(), as_nobody.begin(), as_nobody.end());
    }
    std::filesystem::permissions(
        File("locked"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    Program_Run run;
    run.Arguments = words;
    run.Directory = directory.Path();
    run.Unset = {"HALVOOPT"};
    Program_Result locked = Run_Program(program, run);
    std::filesystem::permissions(File("locked"), std::filesystem::perms::owner_all);
    EXPECT_EQ(locked.Exit_Status, 1) << locked.Err;
    EXPECT_ENDS_WITH(locked.Err,
                     "Parsing...Error opening output file\nlocked/out.tga: Permission denied\n");
    EXPECT_FALSE(File_Exists(File("locked/out.tga")));
}

// Pictures read as maps and height fields: one past the limit on a picture's memory is refused
// by its size before its pixels are read, and a dump cut inside a record names the line it was
// to hold; each ends the run with status 1 and no file. A dump header asks for 600 x 600 colour
// pixels, 1,080,000 bytes, past the 1 MB (1,048,576 bytes) that HALVO_PICTURE_LIMIT=1 allows.
TEST_F(Bad_Input, PicturesPastTheLimitOrCutShort) {
    const std::string big = std::string("\x58\x02\x58\x02", 4);  // 600 x 600, no record
    const std::string cut = std::string("\x02\x00\x02\x00", 4) + std::string("\x01\x00", 2) +
                            std::string(3, '\x10');  // 2 x 2, line 1 holds 3 of its 6 bytes
    Write_File(File("big.dis"), big);
    Write_File(File("cut.dis"), cut);
    const struct {
        const char* shape;
        const char* message;
    } cases[] = {
        {"SPHERE <0 0 0> 1 END_SPHERE TEXTURE IMAGEMAP DUMP \"big.dis\" END_MAP END_TEXTURE",
         "Picture big.dis of 600 x 600 pixels takes 1080000 bytes, more than the limit of 1 MB "
         "(HALVO_PICTURE_LIMIT sets it)\n"},
        {"SPHERE <0 0 0> 1 END_SPHERE TEXTURE IMAGEMAP DUMP \"cut.dis\" END_MAP END_TEXTURE",
         "Dump file cut.dis ends inside line 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        Write_File(File("map.dat"), std::string("OBJECT ") + c.shape + " END_OBJECT\n");
        Program_Run run;
        run.Arguments = {"-imap.dat", "+ft", "-oout.tga", "+w4", "+h3"};
        run.Directory = directory.Path();
        run.Environment = {"HALVO_PICTURE_LIMIT=1"};
        run.Unset = {"HALVOOPT"};
        const Program_Result result = Run_Program(HALVO_BINARY, run);
        EXPECT_EQ(result.Exit_Status, 1);
        EXPECT_ENDS_WITH(result.Err, std::string("Parsing...") + c.message);
        EXPECT_FALSE(File_Exists(File("out.tga")));
    }
}

}  // namespace
