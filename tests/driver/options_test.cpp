// Option words, option files and the two summaries, in process.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "driver/options.h"
#include "driver/run.h"
#include "tests/driver/usage_text.h"
#include "tests/support/expect_fatal.h"
#include "tests/support/run_program.h"

namespace {

using test_support::Expect_Fatal;
using test_support::Temporary_Directory;
using test_support::Write_File;

// Every field, so that one comparison shows any field a word changed by mistake.
std::string Describe(const Options& o) {
    std::string text;
    auto add = [&](const char* name, const std::string& value) {
        text += std::string(name) + "=" + value + " ";
    };
    auto letter = [](char c) { return c == 0 ? std::string("none") : std::string(1, c); };
    add("switches", std::to_string(o.Switches));
    add("q", std::to_string(o.Quality));
    add("s", std::to_string(o.Start_Line));
    add("e", std::to_string(o.End_Line));
    add("b", std::to_string(o.Output_Buffer_Size));
    add("a", std::to_string(o.Antialias_Threshold));
    add("display", letter(o.Display_Type));
    add("palette", letter(o.Palette_Option));
    add("verbose", letter(o.Verbose_Format));
    add("format", letter(o.Output_Format));
    add("i", o.Input_File_Name);
    add("o", o.Output_File_Name);
    std::string paths;
    for (const auto& path : o.Library_Paths) paths += path + ";";
    add("l", paths);
    add("files", std::to_string(o.Option_File_Count));
    add("box", std::to_string(o.Box_Given));
    add("center", std::to_string(o.Center_Given));
    add("svga", std::to_string(o.Force_SVGA_Given));
    add("case", std::to_string(o.Case_Sensitivity));
    add("w", std::to_string(o.Screen_Width));
    add("h", std::to_string(o.Screen_Height));
    return text;
}

struct Word_Case {
    const char* Words;                     // applied in order through Apply_Option_Words
    std::function<void(Options&)> Expect;  // what the words change in the defaults
};

const std::string LONG_NAME(200, 'n');

const Word_Case WORD_CASES[] = {
    {"+a", [](Options& o) { o.Switches = SW_ANTIALIAS; }},
    {"+a0.2", [](Options& o) { o.Switches = SW_ANTIALIAS, o.Antialias_Threshold = 0.2; }},
    {"-a0.5", [](Options& o) { o.Antialias_Threshold = 0.5; }},
    // Text that is no number leaves the threshold; the switch still follows the sign.
    {"+afoo", [](Options& o) { o.Switches = SW_ANTIALIAS; }},
    {"+A", [](Options& o) { o.Switches = SW_ANTIALIAS; }},
    {"+b0", [](Options& o) { o.Output_Buffer_Size = 1024; }},
    {"+b8", [](Options& o) { o.Output_Buffer_Size = 8192; }},
    {"-b-3", [](Options& o) { o.Output_Buffer_Size = 1024; }},
    {"+b31", [](Options& o) { o.Output_Buffer_Size = 31 * 1024; }},
    // 32 kilobytes and more do not fit a 16-bit byte count: held at 31.
    {"+b32", [](Options& o) { o.Output_Buffer_Size = 31 * 1024; }},
    {"+b99999", [](Options& o) { o.Output_Buffer_Size = 31 * 1024; }},
    // No number: the size chosen so far stays, and never below one kilobyte.
    {"+b", [](Options& o) { o.Output_Buffer_Size = 1024; }},
    {"+b8 +b", [](Options& o) { o.Output_Buffer_Size = 8192; }},
    {"+c", [](Options& o) { o.Switches = SW_RESUME; }},
    {"+c -c", [](Options&) {}},
    {"+d",
     [](Options& o) { o.Switches = SW_DISPLAY, o.Display_Type = '0', o.Palette_Option = '0'; }},
    {"+dV",
     [](Options& o) { o.Switches = SW_DISPLAY, o.Display_Type = 'V', o.Palette_Option = '0'; }},
    {"-dVG", [](Options& o) { o.Display_Type = 'V', o.Palette_Option = 'G'; }},
    {"+d3h",
     [](Options& o) { o.Switches = SW_DISPLAY, o.Display_Type = '3', o.Palette_Option = 'H'; }},
    {"+e50", [](Options& o) { o.End_Line = 50; }},
    {"+f", [](Options& o) { o.Switches = SW_FILE_OUTPUT, o.Output_Format = 't'; }},
    {"+fD", [](Options& o) { o.Switches = SW_FILE_OUTPUT, o.Output_Format = 'd'; }},
    {"-fr", [](Options& o) { o.Output_Format = 'r'; }},
    {"+g", [](Options& o) { o.Switches = SW_BOX, o.Box_Given = 1; }},
    {"-g", [](Options& o) { o.Box_Given = 1; }},
    {"+j", [](Options& o) { o.Switches = SW_CENTER, o.Center_Given = 1; }},
    {"-k", [](Options& o) { o.Force_SVGA_Given = 1; }},
    {"+K", [](Options& o) { o.Switches = SW_FORCE_SVGA, o.Force_SVGA_Given = 1; }},
    {"+h200", [](Options& o) { o.Screen_Height = 200; }},
    {"+ipicture.dat", [](Options& o) { o.Input_File_Name = "picture.dat"; }},
    {"+lscenes +l/usr/lib/halvo",
     [](Options& o) {
         o.Library_Paths = {"scenes", "/usr/lib/halvo"};
     }},
    {"-oout.tga", [](Options& o) { o.Output_File_Name = "out.tga"; }},
    {"+p", [](Options& o) { o.Switches = SW_PROMPT_EXIT; }},
    {"-q5", [](Options& o) { o.Quality = 5; }},
    {"+q5", [](Options& o) { o.Quality = 5; }},
    {"+s10", [](Options& o) { o.Start_Line = 10; }},
    {"+ty", [](Options& o) { o.Case_Sensitivity = CASE_SENSITIVE_YES; }},
    {"-tN", [](Options& o) { o.Case_Sensitivity = CASE_SENSITIVE_NO; }},
    {"+tn +to", [](Options& o) { o.Case_Sensitivity = CASE_SENSITIVE_OPT; }},
    {"+tn +t", [](Options& o) { o.Case_Sensitivity = CASE_SENSITIVE_OPT; }},
    {"+tn +tq", [](Options& o) { o.Case_Sensitivity = CASE_SENSITIVE_OPT; }},
    {"+v", [](Options& o) { o.Switches = SW_VERBOSE, o.Verbose_Format = '1'; }},
    {"+vo", [](Options& o) { o.Switches = SW_VERBOSE, o.Verbose_Format = 'O'; }},
    {"-v0", [](Options& o) { o.Verbose_Format = '0'; }},
    {"+w320", [](Options& o) { o.Screen_Width = 320; }},
    {"-W320", [](Options& o) { o.Screen_Width = 320; }},
    // No number keeps the value; a number beyond 16 bits is held at the largest.
    {"+w", [](Options&) {}},
    {"+wide", [](Options&) {}},
    {"+w99999", [](Options& o) { o.Screen_Width = 32767; }},
    {"+h-99999", [](Options& o) { o.Screen_Height = -32768; }},
    {"+x", [](Options& o) { o.Switches = SW_KEY_STOP; }},
    {"+z", [](Options& o) { o.Switches = SW_DEBUG; }},
    {"+a +c +d +f +p +x +z +g +j +k +v",
     [](Options& o) {
         o.Switches = SW_ANTIALIAS | SW_RESUME | SW_DISPLAY | SW_FILE_OUTPUT | SW_PROMPT_EXIT |
                      SW_KEY_STOP | SW_DEBUG | SW_BOX | SW_CENTER | SW_FORCE_SVGA | SW_VERBOSE;
         o.Display_Type = o.Palette_Option = '0';
         o.Output_Format = 't';
         o.Verbose_Format = '1';
         o.Box_Given = o.Center_Given = o.Force_SVGA_Given = 1;
     }},
    // Blanks, tabs, line ends and carriage returns all separate words.
    {" \t+w320\r\n\v\f-h200\n", [](Options& o) { o.Screen_Width = 320, o.Screen_Height = 200; }},
};

TEST(Option_Words, Each_Word_Changes_Only_Its_Field) {
    for (const auto& c : WORD_CASES) {
        Options actual;
        Set_Default_Options(actual);
        testing::internal::CaptureStderr();
        Apply_Option_Words(actual, c.Words);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.Words;
        Options expected;
        c.Expect(expected);
        EXPECT_EQ(Describe(actual), Describe(expected)) << c.Words;
    }
}

TEST(Option_Words, Defaults) {
    Options options;
    options.Quality = 3;
    options.Library_Paths = {"x"};
    Set_Default_Options(options);
    EXPECT_EQ(Describe(options),
              "switches=0 q=9 s=0 e=-1 b=0 a=0.300000 display=none palette=none verbose=none "
              "format=none i=object.dat o= l= files=0 box=0 center=0 svga=0 case=2 w=100 h=100 ");
}

// What the tracer and the line renderer are told: quality, debug texts, the skipping of objects a
// ray cannot meet and the antialiasing threshold, each from its option word (and the documented
// defaults, 9, off, on and 0.3, when no word is given).
TEST(Option_Words, The_Render_Settings_Follow_Them) {
    struct Case {
        const char* Words;
        int Quality;
        bool Debug, Accelerate;
        double Threshold;
    };
    const Case cases[] = {
        {"", 9, false, true, 0.3},
        {"+q4", 4, false, true, 0.3},
        {"+z", 9, true, true, 0.3},
        {"-u", 9, false, false, 0.3},
        {"+a0.125", 9, false, true, 0.125},
        {"-a0.75 +a", 9, false, true, 0.75},
        {"+q0 +z -u +a0", 0, true, false, 0},
    };
    for (const Case& c : cases) {
        Options options;
        Set_Default_Options(options);
        Apply_Option_Words(options, c.Words);
        const Render_Settings settings = Render_Settings_From(options);
        EXPECT_EQ(settings.Quality, c.Quality) << c.Words;
        EXPECT_EQ(settings.Debug, c.Debug) << c.Words;
        EXPECT_EQ(settings.Accelerate, c.Accelerate) << c.Words;
        EXPECT_EQ(settings.Antialias_Threshold, c.Threshold) << c.Words;
    }
}

TEST(Option_Words, File_Names_Keep_At_Most_149_Characters) {
    Options options;
    Apply_Option(options, ("+i" + LONG_NAME).c_str());
    Apply_Option(options, ("+o" + LONG_NAME).c_str());
    EXPECT_EQ(options.Input_File_Name, std::string(149, 'n'));
    EXPECT_EQ(options.Output_File_Name, std::string(149, 'n'));
}

// A word of more than 79 characters is cut at 79; its tail is dropped up to the next separator
// (neither applied nor taken for stray characters) and the next word is read as usual.
TEST(Option_Words, A_Word_Beyond_79_Characters_Is_Cut) {
    Options options;
    const std::string words = "+i" + std::string(100, 'x') + "!! +w7";
    Apply_Option_Words(options, words.c_str());
    EXPECT_EQ(options.Input_File_Name, std::string(77, 'x'));
    EXPECT_EQ(options.Screen_Width, 7);
}

TEST(Option_Words, Unknown_Letter_Is_Reported_And_Ignored) {
    for (const char* word : {"+y", "-Y5", "+", "+?"}) {
        Options options;
        testing::internal::CaptureStderr();
        Apply_Option(options, word);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "\nInvalid option: " + std::string(word) + "\n\n");
        EXPECT_EQ(Describe(options), Describe(Options{})) << word;
    }
    // The words after it still count.
    Options options;
    testing::internal::CaptureStderr();
    Apply_Option_Words(options, "+y +w9");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(options.Screen_Width, 9);
}

struct Fatal_Case {
    const char* Words;
    const char* Message;
};

TEST(Option_Words, Stray_Characters_End_The_Run) {
    const Fatal_Case cases[] = {
        {"+w320 x", "\nBad default file format.  Offending char: (x), val: 120.\n"},
        {"w320", "\nBad default file format.  Offending char: (w), val: 119.\n"},
        {"+w1 \"+h2\"", "\nBad default file format.  Offending char: (\"), val: 34.\n"},
        // Codes are those of the byte, 0 to 255.
        {"+w1 \xe9", "\nBad default file format.  Offending char: (\xe9), val: 233.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Words);
        Options options;
        Expect_Fatal([&] { Apply_Option_Words(options, c.Words); }, c.Message);
    }
}

TEST(Option_Words, Ten_Library_Paths_And_No_More) {
    Options options;
    for (int i = 0; i < 10; ++i) Apply_Option(options, ("+ldir" + std::to_string(i)).c_str());
    ASSERT_EQ(options.Library_Paths.size(), 10u);
    EXPECT_EQ(options.Library_Paths[9], "dir9");
    Expect_Fatal([&] { Apply_Option(options, "+ldir10"); },
                 "Too many library directories specified\n");
    EXPECT_EQ(options.Library_Paths.size(), 10u);
}

TEST(Option_Files, Only_One_On_A_Command_Line) {
    Temporary_Directory dir;
    Write_File(dir.File("first"), "+w11\n");
    Options options;
    Load_Option_File(options, dir.File("first").c_str());
    EXPECT_EQ(options.Screen_Width, 11);
    EXPECT_EQ(options.Option_File_Count, 1);
    Expect_Fatal([&] { Load_Option_File(options, dir.File("first").c_str()); },
                 "\nOnly 1 file names are allowed in a command line.");
}

// The run goes on, but the user is told, with the system's reason: a misspelt name would
// otherwise render a default picture without a word. A directory is no option file either.
TEST(Option_Files, A_File_That_Does_Not_Open_Is_Reported_Skipped_And_Counted) {
    Temporary_Directory dir;
    std::filesystem::create_directory(dir.File("folder"));
    const std::pair<std::string, std::string> cases[] = {{"missing", "No such file or directory"},
                                                         {"folder", "Is a directory"}};
    for (const auto& [name, reason] : cases) {
        SCOPED_TRACE(name);
        Options options;
        testing::internal::CaptureStderr();
        Load_Option_File(options, dir.File(name).c_str());
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Cannot open option file " + dir.File(name) + ": " + reason + "\n");
        EXPECT_EQ(options.Option_File_Count, 1);
        EXPECT_EQ(Describe(options), [] {
            Options expected;
            expected.Option_File_Count = 1;
            return Describe(expected);
        }());
    }
}

// Lines of any length: a word that straddles the 256-byte pieces the file is read in is
// applied whole, and no character is lost.
TEST(Option_Files, Long_Lines_Lose_Nothing) {
    Temporary_Directory dir;
    std::string text = "+q2\n";
    while (text.size() < 252) text += "+q1 ";  // "+w320" then starts at 252 and crosses 256
    text += "+w320 +h7";
    while (text.size() < 600) text += " +s3";
    text += " -e9";  // no line end at the end of the file
    ASSERT_EQ(text.substr(252, 5), "+w320");
    Write_File(dir.File("long"), text);
    Options options;
    Load_Option_File(options, dir.File("long").c_str());
    EXPECT_EQ(options.Quality, 1);
    EXPECT_EQ(options.Screen_Width, 320);
    EXPECT_EQ(options.Screen_Height, 7);
    EXPECT_EQ(options.Start_Line, 3);
    EXPECT_EQ(options.End_Line, 9);
}

// The whole text of a literal, NUL bytes included.
template <size_t N>
std::string Text_Of(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

// A NUL byte separates words as a space does, wherever it stands; nothing after it is lost.
TEST(Option_Files, A_Nul_Byte_Separates_Words) {
    const struct {
        std::string text;
        int width, height, quality;
    } cases[] = {
        {Text_Of("+w4\0+h3 +q2"), 4, 3, 2},        // between two words
        {Text_Of("+w4 +h3\0\0\0+q2\n"), 4, 3, 2},  // several, then a word
        {Text_Of("\0+w4\0\n+h3 +q2\0"), 4, 3, 2},  // at the start and the end
        {Text_Of("+w45\0"
                 "6 +h3"),
         45, 100, 9},  // the digits after it are no word
    };
    Temporary_Directory dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        Write_File(dir.File("nul"), c.text);
        Options options;
        if (c.height == 100) {
            Expect_Fatal([&] { Load_Option_File(options, dir.File("nul").c_str()); },
                         "\nBad default file format.  Offending char: (6), val: 54.\n");
        } else {
            Load_Option_File(options, dir.File("nul").c_str());
        }
        EXPECT_EQ(options.Screen_Width, c.width);
        EXPECT_EQ(options.Screen_Height, c.height);
        EXPECT_EQ(options.Quality, c.quality);
    }
}

TEST(Option_Files, Stray_Character_In_A_File) {
    Temporary_Directory dir;
    Write_File(dir.File("bad"), "+w320\n# comment\n");
    Options options;
    Expect_Fatal([&] { Load_Option_File(options, dir.File("bad").c_str()); },
                 "\nBad default file format.  Offending char: (#), val: 35.\n");
    EXPECT_EQ(options.Screen_Width, 320);
}

TEST(Usage, Text_And_Status) {
    Expect_Fatal([] { Show_Usage(); }, driver_test::USAGE);
}

struct Summary_Case {
    const char* Words;
    const char* Summary;
};

TEST(Options_In_Effect, Exact_Text) {
    const Summary_Case cases[] = {
        {"+e100",
         "Options in effect: -c -d -v -f -g -j -k -p -x -a -q9 -w100 -h100 -s0 -e100\n"
         "-iobject.dat \n"},
        // Verbose output is not produced while the display is on.
        {"+c +dVG +v +fd +g +j +k +p +x +a0.2 +z +b8 -q5 -w320 -h200 -s10 -e150 -iscene.dat "
         "-oout.dis -l/a -lb",
         "Options in effect: +c +dVG -v +fd +g +j +k +p +x +a0.200000 +z -b8 -q5 -w320 -h200 "
         "-s10 -e150\n-iscene.dat -oout.dis -l/a -lb \n"},
        {"+vo -e5 -oignored.tga",
         "Options in effect: -c -d +vO -f -g -j -k -p -x -a -q9 -w100 -h100 -s0 -e5\n"
         "-iobject.dat \n"},
        {"-dVG -g +b40 -e1",
         "Options in effect: -c -d -v -f -g -j -k -p -x -a -b31 -q9 -w100 -h100 -s0 -e1\n"
         "-iobject.dat \n"},
    };
    for (const auto& c : cases) {
        Options options;
        Apply_Option_Words(options, c.Words);
        testing::internal::CaptureStderr();
        Show_Options_In_Effect(options);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.Summary) << c.Words;
    }
}

}  // namespace
