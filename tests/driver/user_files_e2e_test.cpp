// No file of the user's destroyed, through the real program: a file the format did not write is
// never resumed into (a note, the scene, a picture of another kind), while an aborted file of
// each format still is; an output file that is one of the files the scene reads is refused; a
// file another run is writing is refused; every failure to open, write or close the output says
// the file and the system's reason; a device is no scene, include file or picture.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/png_bytes.h"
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

const std::string NOTES = "my notes\nimportant text\n";

bool Ends_With(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

#define EXPECT_ENDS_WITH(text, tail) EXPECT_TRUE(Ends_With(text, tail)) << (text)

// One output format: its letter and the files it writes under a name.
struct Format {
    const char* Letter;
    std::vector<std::string> (*Files)(const std::string& name);
};

std::vector<std::string> One_File(const std::string& name) {
    return {name};
}
std::vector<std::string> Planes(const std::string& name) {
    return {name + ".r8", name + ".g8", name + ".b8"};
}

const Format FORMATS[] = {{"+ft", One_File}, {"+fd", One_File}, {"+fp", One_File}, {"+fr", Planes}};

class User_Files : public ::testing::Test {
  protected:
    void SetUp() override { Write_File(File("ball.dat"), BALL); }

    Program_Result Halvo(std::vector<std::string> words, std::string input = "") {
        Program_Run run;
        run.Arguments = std::move(words);
        run.Directory = directory.Path();  // no halvo.def there
        run.Unset = {"HALVOOPT"};
        run.Input = std::move(input);
        return Run_Program(HALVO_BINARY, run);
    }
    std::string File(const std::string& name) const { return directory.File(name); }
    std::string Bytes_Of(const std::string& name) const { return Read_File(File(name)); }
    // The contents of every file of the format under name, in order.
    std::vector<std::string> Contents(const Format& format, const std::string& name) const {
        std::vector<std::string> contents;
        for (const std::string& file : format.Files(name)) contents.push_back(Bytes_Of(file));
        return contents;
    }

    Temporary_Directory directory;
};

// --- files the format did not write ------------------------------------------------------------

// Resumed in each format, each kind of file the format did not write is refused with the
// program's message and status 1, and left byte for byte as it was (a note resumed as a dump
// used to be read as a picture of 31085 x 28192 and overwritten, with status 0). Raw planes have
// no header: they are told only by their length, which for a picture of 2 x 3 is at most 6 bytes.
TEST_F(User_Files, AFileTheFormatDidNotWriteIsRefusedUntouched) {
    const std::vector<std::string> size = {"+w2", "+h3"};
    for (const char* letter : {"+ft", "+fd", "+fp"}) {
        std::vector<std::string> words = {"-iball.dat", letter, std::string("-oours") + letter};
        words.insert(words.end(), size.begin(), size.end());
        ASSERT_EQ(Halvo(words).Exit_Status, 0) << letter;
    }
    // A PNG of another program: 2 x 3 RGB, no text chunks.
    const png_bytes::Bytes other =
        png_bytes::Png_File(2, 3, 8, 2, png_bytes::Bytes(3 * (1 + 6), 0));
    struct Kind {
        const char* What;
        std::string Contents;
        const char* Own_Format;  // the format that did write it, which resumes it
    };
    const Kind kinds[] = {
        {"notes", NOTES, ""},
        {"the scene", BALL, ""},
        {"a PNG of another program", std::string(other.begin(), other.end()), ""},
        {"a Targa picture of ours", Bytes_Of("ours+ft"), "+ft"},
        {"a dump picture of ours", Bytes_Of("ours+fd"), "+fd"},
        {"a PNG picture of ours", Bytes_Of("ours+fp"), "+fp"},
    };
    for (const Format& format : FORMATS) {
        for (const Kind& kind : kinds) {
            if (std::string(kind.Own_Format) == format.Letter) continue;
            SCOPED_TRACE(std::string(kind.What) + " resumed with " + format.Letter);
            for (const std::string& file : format.Files(File("victim"))) {
                Write_File(file, kind.Contents);
            }
            std::vector<std::string> words = {"-iball.dat", format.Letter, "-ovictim", "+c"};
            words.insert(words.end(), size.begin(), size.end());
            const Program_Result result = Halvo(words);
            EXPECT_EQ(result.Exit_Status, 1);
            EXPECT_ENDS_WITH(result.Err, "Parsing...Error reading aborted data file\n");
            for (const std::string& contents : Contents(format, "victim")) {
                EXPECT_EQ(contents, kind.Contents);
            }
        }
    }
}

// An aborted file of each format, cut wherever a stop or a full disk can leave it, resumes into
// the uninterrupted file, and says so when it ended inside a line. A picture of 5 x 6: Targa
// lines of 15 bytes after 18, dump records of 17 after 4, raw lines of 5; PNG cuts are placed by
// its chunks (the signature and header end at 33, then three texts, one IDAT per row).
TEST_F(User_Files, AnAbortedFileOfEachFormatResumesIntoTheWholeOne) {
    struct Cut {
        const char* Letter;
        std::vector<long> Lengths;  // of each file; for PNG, -n is the end of chunk n, -n-100
                                    // the middle of chunk n
        bool Inside_A_Line;
    };
    const Cut cuts[] = {
        {"+ft", {18}, false},
        {"+ft", {18 + 2 * 15}, false},
        {"+ft", {18 + 2 * 15 + 7}, true},
        {"+fd", {4}, false},
        {"+fd", {4 + 1}, true},  // inside the first line's number
        {"+fd", {4 + 9}, true},
        {"+fd", {4 + 3 * 17}, false},
        {"+fd", {4 + 3 * 17 + 1}, true},
        {"+fd", {4 + 3 * 17 + 12}, true},
        {"+fr", {0, 0, 0}, false},
        {"+fr", {10, 10, 10}, false},
        {"+fr", {13, 10, 10}, true},
        {"+fr", {15, 15, 12}, true},
        {"+fp", {-1}, false},   // the header alone: the texts are the resuming run's
        {"+fp", {-102}, true},  // inside the first text
        {"+fp", {-3}, false},   // two texts
        {"+fp", {-4}, false},   // every text, no row
        {"+fp", {-6}, false},   // two rows
        {"+fp", {-107}, true},  // inside the third row's chunk
        {"+fp", {-10}, false},  // every row, no IEND
    };
    const std::vector<std::string> words = {"-iball.dat", "-opicture", "+w5", "+h6", "-a"};
    for (const char* letter : {"+ft", "+fd", "+fr", "+fp"}) {
        std::vector<std::string> whole_words = words;
        whole_words.push_back(letter);
        ASSERT_EQ(Halvo(whole_words).Exit_Status, 0);
        const Format& format = *std::find_if(std::begin(FORMATS), std::end(FORMATS),
                                             [&](const Format& f) { return f.Letter == letter; });
        const std::vector<std::string> whole = Contents(format, "picture");
        for (const Cut& cut : cuts) {
            if (std::string(cut.Letter) != letter) continue;
            SCOPED_TRACE(std::string(letter) + " cut to " + testing::PrintToString(cut.Lengths));
            const std::vector<std::string> files = format.Files(File("picture"));
            for (size_t i = 0; i < files.size(); ++i) {
                long length = cut.Lengths[i];
                if (length < 0) {
                    const png_bytes::Bytes bytes(whole[i].begin(), whole[i].end());
                    const auto chunks = png_bytes::Chunks_Of(bytes);
                    const bool middle = length <= -100;
                    const size_t n = static_cast<size_t>(middle ? -length - 100 : -length);
                    length = static_cast<long>(chunks[n - 1].End);
                    if (middle) length += static_cast<long>(chunks[n].End - chunks[n - 1].End) / 2;
                }
                Write_File(files[i], whole[i].substr(0, static_cast<size_t>(length)));
            }
            std::vector<std::string> resume = whole_words;
            resume.push_back("+c");
            const Program_Result result = Halvo(resume);
            EXPECT_EQ(result.Exit_Status, 0) << result.Err;
            EXPECT_EQ(result.Err.find("Error reading aborted data file") != std::string::npos,
                      cut.Inside_A_Line)
                << result.Err;
            EXPECT_EQ(Contents(format, "picture"), whole);
        }
    }
}

// A dump started part-way down and stopped inside its first line holds that line's number: it
// resumes at that line, and a resume that would start anywhere else is refused untouched. A
// Targa file records its start line in its header, so it needs no +s to resume.
TEST_F(User_Files, APictureStoppedInItsFirstLineResumesWhereItStarted) {
    for (const char* letter : {"+fd", "+ft"}) {
        SCOPED_TRACE(letter);
        const std::vector<std::string> words = {"-iball.dat", letter, "-opicture", "+w5", "+h6"};
        std::vector<std::string> started = words;
        started.push_back("+s2");
        ASSERT_EQ(Halvo(started).Exit_Status, 0);
        const std::string whole = Bytes_Of("picture");
        const size_t header = letter == std::string("+fd") ? 4 : 18;
        const std::string cut = whole.substr(0, header + 5);
        Write_File(File("picture"), cut);
        if (letter == std::string("+fd")) {
            std::vector<std::string> elsewhere = words;
            elsewhere.push_back("+c");
            const Program_Result refused = Halvo(elsewhere);
            EXPECT_EQ(refused.Exit_Status, 1);
            EXPECT_ENDS_WITH(refused.Err, "Parsing...Error reading aborted data file\n");
            EXPECT_EQ(Bytes_Of("picture"), cut);
            started.push_back("+c");
        } else {
            started = words;
            started.push_back("+c");
        }
        const Program_Result resumed = Halvo(started);
        EXPECT_EQ(resumed.Exit_Status, 0) << resumed.Err;
        EXPECT_EQ(Bytes_Of("picture"), whole);
    }
}

// --- the scene's own files ---------------------------------------------------------------------

// An output file that is the same file as one the scene read (the scene, an include file, a
// picture of a map or a height field; by its own name, a symbolic link or a hard link) is refused
// before it is opened, naming both, in every format and when resuming; the file is untouched.
TEST_F(User_Files, AnOutputFileThatTheSceneReadsIsRefused) {
    const std::string pictures = std::string(HALVO_SOURCE_DIR) + "/scenes/include/";
    std::filesystem::copy_file(pictures + "tiles.gif", File("tiles.gif"));
    std::filesystem::copy_file(pictures + "terrain.gif", File("terrain.gif"));
    Write_File(File("part.inc"), BALL);
    Write_File(File("mapped.dat"),
               "INCLUDE \"part.inc\"\n"
               "OBJECT PLANE <0 1 0> -2 END_PLANE TEXTURE IMAGEMAP GIF \"tiles.gif\" END_MAP "
               "END_TEXTURE END_OBJECT\n"
               "OBJECT HEIGHT_FIELD GIF \"terrain.gif\" END_HEIGHT_FIELD SCALE <0.01 0.001 0.01> "
               "END_OBJECT\n");
    std::filesystem::create_symlink("ball.dat", File("link.dat"));
    std::filesystem::create_hard_link(File("part.inc"), File("hard.g8"));
    struct Case {
        std::string Format, Output, Named, Read;  // the output's name, the file named, the read
        bool Resume;
    };
    const Case cases[] = {
        {"+ft", "ball.dat", "ball.dat", "ball.dat", false},
        {"+fd", "ball.dat", "ball.dat", "ball.dat", true},
        {"+fp", "link.dat", "link.dat", "ball.dat", false},
        {"+ft", "part.inc", "part.inc", "part.inc", true},
        {"+fd", "tiles.gif", "tiles.gif", "tiles.gif", false},
        {"+fp", "terrain.gif", "terrain.gif", "terrain.gif", true},
        {"+fr", "hard", "hard.g8", "part.inc", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Format + " -o" + c.Output + (c.Resume ? " +c" : ""));
        const std::string scene = c.Read == "ball.dat" ? "ball.dat" : "mapped.dat";
        const std::string before = Bytes_Of(c.Named);
        std::vector<std::string> words = {"-i" + scene, c.Format, "-o" + c.Output, "+w4", "+h3"};
        if (c.Resume) words.push_back("+c");
        const Program_Result result = Halvo(words);
        EXPECT_EQ(result.Exit_Status, 1);
        EXPECT_ENDS_WITH(result.Err, "Output file " + c.Named + " would overwrite " + c.Read +
                                         ", a file the scene reads\n");
        EXPECT_EQ(Bytes_Of(c.Named), before);
        EXPECT_FALSE(File_Exists(File(c.Output + ".r8")));
    }
}

// An option file the run read, halvo.def or the command line's, is no output file either: the
// run is refused before the file is opened, and the file is untouched.
TEST_F(User_Files, AnOutputFileThatIsAnOptionFileIsRefused) {
    Write_File(File("halvo.def"), "+w4 +h3\n");
    Write_File(File("opts"), "+q5\n");
    struct Case {
        std::vector<std::string> Words;
        std::string Named;
    };
    const Case cases[] = {
        {{"-iball.dat", "+ft", "-ohalvo.def"}, "halvo.def"},
        {{"-iball.dat", "+fp", "-oopts", "opts"}, "opts"},
        {{"-iball.dat", "+fd", "-oopts", "+c", "opts"}, "opts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Words[2]);
        const std::string before = Bytes_Of(c.Named);
        const Program_Result result = Halvo(c.Words);
        EXPECT_EQ(result.Exit_Status, 1);
        EXPECT_ENDS_WITH(result.Err, "Output file " + c.Named + " would overwrite " + c.Named +
                                         ", an option file of this run\n");
        EXPECT_EQ(Bytes_Of(c.Named), before);
    }
}

// --- files another run writes -----------------------------------------------------------------

// A descriptor of a file holding an advisory lock of the whole file, as a run writing it does;
// the lock goes with the object.
struct Held_File {
    explicit Held_File(const std::string& path) : Fd(open(path.c_str(), O_RDWR | O_CLOEXEC)) {
        EXPECT_GE(Fd, 0) << path;
        EXPECT_EQ(flock(Fd, LOCK_EX | LOCK_NB), 0) << path;
    }
    ~Held_File() {
        if (Fd >= 0) close(Fd);
    }
    Held_File(const Held_File&) = delete;
    Held_File& operator=(const Held_File&) = delete;
    int Fd;
};

// While another holds the lock of the output file (of one raw plane), a run is refused at once,
// resuming or not, and changes nothing; once the lock is let go the same run goes ahead.
TEST_F(User_Files, AFileAnotherRunHoldsIsRefusedAtOnce) {
    struct Case {
        std::string Format, Output, Held;  // the output's name, the file held
        bool Resume;
    };
    const Case cases[] = {
        {"+ft", "picture.tga", "picture.tga", false}, {"+ft", "picture.tga", "picture.tga", true},
        {"+fd", "picture.dis", "picture.dis", true},  {"+fp", "picture.png", "picture.png", false},
        {"+fr", "planes", "planes.g8", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Format + " " + c.Held + (c.Resume ? " +c" : ""));
        std::vector<std::string> words = {"-iball.dat", c.Format, "-o" + c.Output, "+w4", "+h3"};
        ASSERT_EQ(Halvo(words).Exit_Status, 0);
        const Format& format = *std::find_if(std::begin(FORMATS), std::end(FORMATS),
                                             [&](const Format& f) { return c.Format == f.Letter; });
        // Half of the picture, as a run still writing it would have it.
        std::vector<std::string> half = Contents(format, c.Output);
        for (std::string& contents : half) contents.resize(contents.size() / 2);
        for (size_t i = 0; i < half.size(); ++i) {
            Write_File(format.Files(File(c.Output))[i], half[i]);
        }
        if (c.Resume) words.push_back("+c");
        {
            Held_File held(File(c.Held));
            const Program_Result refused = Halvo(words);
            EXPECT_EQ(refused.Exit_Status, 1);
            EXPECT_ENDS_WITH(refused.Err,
                             "Parsing...Output file " + c.Held + " is locked by another run\n");
            EXPECT_EQ(Contents(format, c.Output), half);
        }
        const Program_Result free = Halvo(words);
        EXPECT_EQ(free.Exit_Status, 0) << free.Err;
    }
}

// A run started in directory with its standard output on /dev/null and its error stream into a
// pipe that holds one page, which the test reads only as far as it wants: the run then waits in
// the middle of its picture, its file open, for as long as the test does not read on.
struct Held_Run {
    pid_t Pid = -1;
    int Err = -1;

    Held_Run(const std::string& directory, const std::vector<std::string>& arguments) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return;
        fcntl(ends[0], F_SETPIPE_SZ, 4096);
        Pid = fork();
        if (Pid == 0) {
            if (chdir(directory.c_str()) != 0) _exit(126);
            const int nothing = open("/dev/null", O_RDWR);
            dup2(nothing, 0);
            dup2(nothing, 1);
            dup2(ends[1], 2);
            unsetenv("HALVOOPT");
            std::vector<std::string> words = {HALVO_BINARY};
            words.insert(words.end(), arguments.begin(), arguments.end());
            std::vector<char*> argv;
            for (std::string& word : words) argv.push_back(word.data());
            argv.push_back(nullptr);
            execv(HALVO_BINARY, argv.data());
            _exit(127);
        }
        close(ends[1]);
        Err = ends[0];
    }
    ~Held_Run() {
        if (Pid > 0) {
            kill(Pid, SIGKILL);
            waitpid(Pid, nullptr, 0);
        }
        if (Err >= 0) close(Err);
    }
    Held_Run(const Held_Run&) = delete;
    Held_Run& operator=(const Held_Run&) = delete;

    // The error stream read until text has come, or to its end when text is empty.
    std::string Read(const std::string& text = "") {
        std::string read;
        char piece[512];
        while (text.empty() || read.find(text) == std::string::npos) {
            const ssize_t got = ::read(Err, piece, sizeof piece);
            if (got <= 0) break;
            read.append(piece, static_cast<size_t>(got));
        }
        return read;
    }
    // Reads the rest of the error stream and waits for the end: the exit status, -1 if killed.
    int Finish() {
        Read();
        int status = 0;
        waitpid(Pid, &status, 0);
        Pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// Two real runs on one file: the first, held in the middle of its picture (its progress texts,
// some 40 bytes a line for 2000 lines, cannot all fit the pipe it writes them to), has its file
// open; a second run on that file, resuming it or not, is refused at once with status 1. The
// first then finishes the file as if it had been alone.
TEST_F(User_Files, ASecondRunOnAFileBeingWrittenIsRefused) {
    for (const char* letter : {"+ft", "+fd", "+fp", "+fr"}) {
        SCOPED_TRACE(letter);
        const std::vector<std::string> words = {"-iball.dat", letter, "-opicture", "+w1", "+h2000"};
        std::vector<std::string> alone = words;
        alone.push_back("-oalone");
        ASSERT_EQ(Halvo(alone).Exit_Status, 0);
        std::vector<std::string> held_words = words;
        held_words.push_back("+v");
        Held_Run first(directory.Path(), held_words);
        ASSERT_GT(first.Pid, 0);
        ASSERT_NE(first.Read("Halvo rendering ball.dat to picture :").find("Halvo rendering"),
                  std::string::npos);
        const std::string held_file = letter == std::string("+fr") ? "picture.r8" : "picture";
        for (const char* resume : {"+c", "-c"}) {
            std::vector<std::string> second = words;
            second.push_back(resume);
            const Program_Result refused = Halvo(second);
            EXPECT_EQ(refused.Exit_Status, 1) << resume;
            EXPECT_ENDS_WITH(refused.Err,
                             "Parsing...Output file " + held_file + " is locked by another run\n");
        }
        EXPECT_EQ(first.Finish(), 0);
        const Format& format = *std::find_if(std::begin(FORMATS), std::end(FORMATS),
                                             [&](const Format& f) { return f.Letter == letter; });
        EXPECT_EQ(Contents(format, "picture"), Contents(format, "alone"));
    }
}

// --- failures of the output file ---------------------------------------------------------------

// Every failure to open, write or close the output file is followed by the file's name and the
// system's reason on a line of its own, whichever thread writes the file: /dev/full takes the
// open and refuses the header (or, through a buffer of its own, the lines, or the buffer at the
// close); a folder is no file; a missing folder cannot hold one; a file too short for its header
// cannot be resumed. Lines of 3 x 400 bytes do not fit a buffer of 1 KiB.
TEST_F(User_Files, EveryFailureOfTheOutputFileSaysWhy) {
    std::filesystem::create_directory(File("taken.tga"));
    Write_File(File("short.tga"), std::string(10, 't'));
    Write_File(File("short.dis"), "abc");
    const std::string full = "/dev/full: No space left on device\n";
    struct Case {
        std::vector<std::string> Words;
        std::string Message;
    };
    const Case cases[] = {
        {{"+ft", "-o/dev/full"}, "Error opening output file\n" + full},
        {{"+fd", "-o/dev/full"}, "Error opening output file\n" + full},
        {{"+fp", "-o/dev/full"}, "Error opening output file\n" + full},
        {{"+ft", "-o/dev/full", "+b1", "+w400"}, "Error writing output file\n" + full},
        {{"+fp", "-o/dev/full", "+b1", "+w400"}, "Error writing output file\n" + full},
        {{"+fd", "-o/dev/full", "+b4"}, "Error writing output file\n" + full},
        {{"+ft", "-otaken.tga"}, "Error opening output file\ntaken.tga: Is a directory\n"},
        {{"+ft", "-omissing/out.tga"},
         "Error opening output file\nmissing/out.tga: No such file or directory\n"},
        {{"+fr", "-omissing/planes"},
         "Error opening output file\nmissing/planes.r8: No such file or directory\n"},
        {{"+ft", "-oshort.tga", "+c"},
         "Error opening output file\nshort.tga: the file ends inside its header\n"},
        {{"+fd", "-oshort.dis", "+c"},
         "Error opening output file\nshort.dis: the file ends inside its header\n"},
    };
    for (const char* threads : {"+n1", "+n3"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::PrintToString(c.Words) + " " + threads);
            std::vector<std::string> words = {"-iball.dat", "+w4", "+h3", threads};
            words.insert(words.end(), c.Words.begin(), c.Words.end());
            const Program_Result result = Halvo(words);
            EXPECT_EQ(result.Exit_Status, 1);
            EXPECT_ENDS_WITH(result.Err, "Parsing..." + c.Message);
        }
    }
    EXPECT_EQ(Bytes_Of("short.tga"), std::string(10, 't'));
}

// The superuser may write anywhere, so only another user can see a read-only folder refuse.
TEST_F(User_Files, AReadOnlyFolderSaysWhy) {
    if (geteuid() == 0) GTEST_SKIP() << "running as root: permissions are not enforced";
    std::filesystem::create_directory(File("locked"));
    std::filesystem::permissions(
        File("locked"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const Program_Result locked = Halvo({"-iball.dat", "+fp", "-olocked/out.png", "+w4", "+h3"});
    std::filesystem::permissions(File("locked"), std::filesystem::perms::owner_all);
    EXPECT_EQ(locked.Exit_Status, 1);
    EXPECT_ENDS_WITH(locked.Err,
                     "Parsing...Error opening output file\nlocked/out.png: Permission denied\n");
}

// --- devices -----------------------------------------------------------------------------------

// A character or block device is no scene, include file, picture or option file (/dev/zero was
// read for ever): the open error's message, then the device and what it is. A scene through a
// FIFO, and on standard input, is read as it always was.
TEST_F(User_Files, ADeviceIsNoSceneButAFifoIs) {
    std::filesystem::create_symlink("/dev/zero", File("zero.gif"));
    const std::string zero = "/dev/zero: a character device, not a file\n";
    struct Case {
        const char* What;
        std::string Scene;  // the text of "scene.dat", or empty for -i/dev/zero
        std::string Message;
    };
    const Case cases[] = {
        {"scene", "", "Cannot open input file\n" + zero},
        {"include", "INCLUDE \"/dev/zero\"\n",
         "Parsing...Cannot open include file: /dev/zero\n" + zero},
        {"IFF map",
         "OBJECT PLANE <0 1 0> 0 END_PLANE TEXTURE IMAGEMAP IFF \"/dev/zero\" END_MAP "
         "END_TEXTURE END_OBJECT\n",
         "Parsing...Cannot open IFF file /dev/zero\n" + zero},
        {"GIF map by a link",
         "OBJECT PLANE <0 1 0> 0 END_PLANE TEXTURE BUMPMAP GIF \"zero.gif\" END_MAP "
         "END_TEXTURE END_OBJECT\n",
         "Parsing...Cannot open GIF file zero.gif\nzero.gif: a character device, not a file\n"},
        {"dump map",
         "OBJECT PLANE <0 1 0> 0 END_PLANE TEXTURE IMAGEMAP DUMP \"/dev/zero\" END_MAP "
         "END_TEXTURE END_OBJECT\n",
         "Parsing...Cannot open dump file /dev/zero\n" + zero},
        {"PNG height field", "OBJECT HEIGHT_FIELD PNG \"/dev/zero\" END_HEIGHT_FIELD END_OBJECT\n",
         "Parsing...Cannot open PNG file /dev/zero\n" + zero},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Write_File(File("scene.dat"), c.Scene + BALL);
        const std::string input = c.Scene.empty() ? "-i/dev/zero" : "-iscene.dat";
        const Program_Result result = Halvo({input, "+w4", "+h3", "+ft", "-oout.tga"});
        EXPECT_EQ(result.Exit_Status, 1);
        EXPECT_ENDS_WITH(result.Err, c.Message);
        EXPECT_FALSE(File_Exists(File("out.tga")));
    }
    // An option file that is a device is reported and passed over, as one that is missing.
    const Program_Result options = Halvo({"-iball.dat", "+w4", "+h3", "/dev/zero"});
    EXPECT_EQ(options.Exit_Status, 0);
    EXPECT_NE(options.Err.find("-------\nCannot open option file " + zero + "Options in effect"),
              std::string::npos)
        << options.Err;

    // The same scene through a FIFO, on standard input and from its file: the same picture.
    ASSERT_EQ(Halvo({"-iball.dat", "+w4", "+h3", "+ft", "-ofile.tga"}).Exit_Status, 0);
    const Program_Result piped = Halvo({"-i/dev/stdin", "+w4", "+h3", "+ft", "-ostdin.tga"}, BALL);
    EXPECT_EQ(piped.Exit_Status, 0) << piped.Err;
    EXPECT_EQ(Bytes_Of("stdin.tga"), Bytes_Of("file.tga"));
    ASSERT_EQ(mkfifo(File("fifo.dat").c_str(), 0600), 0);
    std::thread writer([&] { Write_File(File("fifo.dat"), BALL); });
    const Program_Result fifo = Halvo({"-ififo.dat", "+w4", "+h3", "+ft", "-ofifo.tga"});
    writer.join();
    EXPECT_EQ(fifo.Exit_Status, 0) << fifo.Err;
    EXPECT_EQ(Bytes_Of("fifo.tga"), Bytes_Of("file.tga"));
}

}  // namespace
