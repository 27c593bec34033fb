#pragma once
// The run-time settings of one run. Filled from built-in defaults, "halvo.def", "HALVOOPT" and the
// command line before the scene is read, and only read afterwards (the tokenizer's case mode
// aside, which the scene itself may switch).

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/library_path.h"
#include "base/render_settings.h"
#include "scene/scene_settings.h"

constexpr uint16_t SW_DISPLAY = 1;
constexpr uint16_t SW_VERBOSE = 2;
constexpr uint16_t SW_FILE_OUTPUT = 4;
constexpr uint16_t SW_PROMPT_EXIT = 8;
constexpr uint16_t SW_ANTIALIAS = 16;
constexpr uint16_t SW_DEBUG = 32;
constexpr uint16_t SW_KEY_STOP = 128;
constexpr uint16_t SW_RESUME = 256;
constexpr uint16_t SW_BOX = 512;
constexpr uint16_t SW_CENTER = 1024;
constexpr uint16_t SW_FORCE_SVGA = 2048;

constexpr int MAX_LIBRARY_PATHS = 10;

struct Options {
    uint16_t Switches = 0;
    int16_t Quality = 9;
    int16_t Start_Line = 0;
    int16_t End_Line = -1;           // -1: the screen height, resolved once all options are read
    int16_t Output_Buffer_Size = 0;  // bytes; 0 commits every line to disk as it is written
    double Antialias_Threshold = Render_Settings{}.Antialias_Threshold;
    char Display_Type = 0;  // 0 until option d is seen
    char Palette_Option = 0;
    char Verbose_Format = 0;
    char Output_Format = 0;
    std::string Input_File_Name = "object.dat";
    std::string Output_File_Name;  // empty: the output format's default name
    std::vector<std::string> Library_Paths;
    int16_t Option_File_Count = 0;
    // The option files read (halvo.def, the command line's), so that no output file is one.
    Files_Read Option_Files;
    uint8_t Box_Given = 0, Center_Given = 0, Force_SVGA_Given = 0;
    int16_t Case_Sensitivity = CASE_SENSITIVE_OPT;
    // Options w and h; the driver gives them to the frame before the scene is read.
    int16_t Screen_Width = 100;
    int16_t Screen_Height = 100;
    // Option n: threads that trace lines ahead; 0 is one per core.
    int16_t Threads = 0;
    // Option u: skip objects a ray cannot meet (off: every object is tested for every ray).
    bool Accelerate = true;

    // The part of the options that reading the scene uses: the library paths followed by the
    // installed include folder, when the program is installed.
    Scene_Settings Scene() const;
    bool On(uint16_t switch_bit) const { return (Switches & switch_bit) != 0; }
    // Progress texts are written only with verbose on and the display off.
    bool Verbose_Text() const { return On(SW_VERBOSE) && !On(SW_DISPLAY); }
};

// Every field back to its default.
void Set_Default_Options(Options& options);
// "halvo.def" in the current directory, then the "HALVOOPT" environment variable.
void Load_Default_Options(Options& options);
// Splits text into option words and applies each; a stray character ends the run.
void Apply_Option_Words(Options& options, const char* text);
// One word: sign, letter, argument. An unknown letter is reported and the run goes on.
void Apply_Option(Options& options, const char* word);
// A command-line argument that is not an option word; only one is allowed. False when the file
// did not open (which is reported, and the run goes on).
bool Load_Option_File(Options& options, const char* name);
// For an argument that is no option word and ends in ".dat" or ".hlv" (either case), most likely
// a scene given where an option file goes: the line that says how to name a scene, "to render a
// scene, name it with -i: halvo -iscene.dat\n"; empty for any other argument.
std::string Scene_Name_Hint(const char* argument);
[[noreturn]] void Show_Usage();
void Show_Options_In_Effect(const Options& options);
