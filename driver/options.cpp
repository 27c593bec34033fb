// Option words and option files: the four sources of settings, applied in order so that a later
// source overrides an earlier one, and the two summaries the user sees.

#include "driver/options.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "base/fatal_error.h"
#include "driver/install_paths.h"

namespace {

constexpr size_t WORD_BUFFER_SIZE = 80;  // the terminator included: words of at most 79 characters
constexpr int16_t KILOBYTE = 1024;
// 31 x 1024 is the largest whole number of kilobytes a 16-bit signed byte count holds.
constexpr long MAX_BUFFER_KILOBYTES = 31;

bool Is_Option_Space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char Upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}
char Lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// A decimal integer at the start of text, as "%d" reads one (leading blanks and a sign allowed).
// Returns false, leaving value alone, when there is none. The fields are 16-bit, so a number
// outside their range is held at the nearest end instead of wrapping round to a different one.
bool Read_Integer(const char* text, int16_t& value) {
    char* end = nullptr;
    long number = std::strtol(text, &end, 10);
    if (end == text) return false;
    if (number > INT16_MAX) number = INT16_MAX;
    if (number < INT16_MIN) number = INT16_MIN;
    value = static_cast<int16_t>(number);
    return true;
}

// A decimal floating-point number at the start of text, as "%lf" reads one.
bool Read_Double(const char* text, double& value) {
    char* end = nullptr;
    double number = std::strtod(text, &end);
    if (end == text) return false;
    value = number;
    return true;
}

// The rest of a word as a file name, of which at most FILE_NAME_LENGTH characters are kept.
std::string File_Name_From(const char* text) {
    return std::string(text, strnlen(text, FILE_NAME_LENGTH));
}

void Set_Switch(Options& options, uint16_t switch_bit, bool on) {
    if (on) {
        options.Switches |= switch_bit;
    } else {
        options.Switches &= static_cast<uint16_t>(~switch_bit);
    }
}

void Add_Library_Path(Options& options, const char* path) {
    if (options.Library_Paths.size() >= static_cast<size_t>(MAX_LIBRARY_PATHS)) {
        throw Fatal("Too many library directories specified\n");
    }
    try {
        options.Library_Paths.emplace_back(path);
    } catch (const std::bad_alloc&) {
        throw Fatal("Cannot allocate memory for library pathname\n");
    }
}

// Splits a stream of characters into option words. It keeps its state between calls to Feed, so
// a file can be handed over in pieces of any size: a word that straddles two pieces is joined
// again rather than cut in two.
class Word_Scanner {
  public:
    explicit Word_Scanner(Options& options) : options_(options) {}

    void Feed(char c) {
        // A NUL byte (a file saved by a tool that pads with them) separates words as a space
        // does, as the scene tokenizer skips it; inside a word it used to end the word's text
        // silently and drop the rest of the word.
        if (c == '\0') c = ' ';
        if (inside_word_) {
            if (Is_Option_Space(c)) {
                End_Word();
            } else if (length_ < WORD_BUFFER_SIZE - 1) {
                word_[length_++] = c;
            }
            // Characters beyond the 79th are dropped up to the end of the word: the word is
            // applied as far as it fits, and its tail is neither a word nor a stray character.
        } else if (c == '+' || c == '-') {
            inside_word_ = true;
            word_[0] = c;
            length_ = 1;
        } else if (!Is_Option_Space(c)) {
            throw Fatal(Format_Text("\nBad default file format.  Offending char: (%c), val: %d.\n",
                                    c, static_cast<unsigned char>(c)));
        }
    }

    void Finish() {
        if (inside_word_) End_Word();
    }

  private:
    void End_Word() {
        word_[length_] = '\0';
        inside_word_ = false;
        Apply_Option(options_, word_);
    }

    Options& options_;
    char word_[WORD_BUFFER_SIZE] = {};
    size_t length_ = 0;
    bool inside_word_ = false;
};

// Every character of an open text file through one scanner. Lines are not cut at any length:
// since a line end is itself a word separator, reading the file as one stream gives each line
// the same words as reading it line by line, however long the line.
void Apply_Option_File(Options& options, std::FILE* file) {
    Word_Scanner scanner(options);
    char piece[256];
    size_t count;
    while ((count = std::fread(piece, 1, sizeof piece, file)) > 0) {
        for (size_t i = 0; i < count; ++i) scanner.Feed(piece[i]);
    }
    scanner.Finish();
}

// Applies the file if it opens and returns true; a file that does not open (a directory or a
// device does not) is skipped, with false and why in the words "name: reason".
bool Apply_File_If_Present(Options& options, const char* name, std::string& failure) {
    std::string refusal;
    const std::vector<std::string> no_paths;
    std::FILE* file =
        Open_On_Library_Path({no_paths, &options.Option_Files}, name, "r", &refusal);
    if (file == nullptr) {
        failure = refusal.empty() ? std::string(name) + ": " + std::strerror(errno) : refusal;
        return false;
    }
    try {
        Apply_Option_File(options, file);
    } catch (...) {
        std::fclose(file);
        throw;
    }
    std::fclose(file);
    return true;
}

}  // namespace

Scene_Settings Options::Scene() const {
    Scene_Settings settings;
    settings.Library_Paths = Library_Paths;
    settings.Case_Sensitivity = Case_Sensitivity;
    const std::string& installed = Installed_Include_Folder();
    if (!installed.empty()) {
        settings.Library_Paths.push_back(installed);
        settings.Installed_Include_Folder = installed;
    }
    return settings;
}

void Set_Default_Options(Options& options) {
    options = Options{};
}

void Load_Default_Options(Options& options) {
    std::string failure;
    Apply_File_If_Present(options, "halvo.def", failure);
    if (const char* words = std::getenv("HALVOOPT")) Apply_Option_Words(options, words);
}

void Apply_Option_Words(Options& options, const char* text) {
    Word_Scanner scanner(options);
    for (const char* c = text; *c != '\0'; ++c) scanner.Feed(*c);
    scanner.Finish();
}

void Apply_Option(Options& options, const char* word) {
    const bool on = word[0] != '-';
    const char letter = word[0] == '\0' ? '\0' : Lower(word[1]);
    const char* argument = letter == '\0' ? word + std::strlen(word) : word + 2;

    switch (letter) {
        case 'a':
            Set_Switch(options, SW_ANTIALIAS, on);
            // Text that is not a number leaves the threshold as it was.
            if (*argument != '\0') Read_Double(argument, options.Antialias_Threshold);
            break;
        case 'b': {
            // Without a number the size in kilobytes stays what it was, so "+b" alone asks for
            // the smallest buffer unless an earlier source chose a larger one. More than 31
            // kilobytes would not fit the 16-bit byte count and is held at 31.
            int16_t kilobytes = static_cast<int16_t>(options.Output_Buffer_Size / KILOBYTE);
            Read_Integer(argument, kilobytes);
            long size = (kilobytes > MAX_BUFFER_KILOBYTES ? MAX_BUFFER_KILOBYTES : kilobytes) *
                        static_cast<long>(KILOBYTE);
            options.Output_Buffer_Size = static_cast<int16_t>(size < KILOBYTE ? KILOBYTE : size);
            break;
        }
        case 'c':
            Set_Switch(options, SW_RESUME, on);
            break;
        case 'd':
            Set_Switch(options, SW_DISPLAY, on);
            if (argument[0] == '\0') {
                options.Display_Type = '0';
                options.Palette_Option = '0';
            } else {
                options.Display_Type = Upper(argument[0]);
                options.Palette_Option = argument[1] == '\0' ? '0' : Upper(argument[1]);
            }
            break;
        case 'e':
            Read_Integer(argument, options.End_Line);
            break;
        case 'f':
            Set_Switch(options, SW_FILE_OUTPUT, on);
            options.Output_Format = argument[0] == '\0' ? 't' : Lower(argument[0]);
            break;
        case 'g':
            Set_Switch(options, SW_BOX, on);
            options.Box_Given = 1;
            break;
        case 'h':
            Read_Integer(argument, options.Screen_Height);
            break;
        case 'i':
            options.Input_File_Name = File_Name_From(argument);
            break;
        case 'j':
            Set_Switch(options, SW_CENTER, on);
            options.Center_Given = 1;
            break;
        case 'k':
            Set_Switch(options, SW_FORCE_SVGA, on);
            options.Force_SVGA_Given = 1;
            break;
        case 'l':
            Add_Library_Path(options, argument);
            break;
        case 'n':
            // "+n" alone, like "+n0", asks for one thread per core.
            options.Threads = 0;
            Read_Integer(argument, options.Threads);
            break;
        case 'o':
            options.Output_File_Name = File_Name_From(argument);
            break;
        case 'p':
            Set_Switch(options, SW_PROMPT_EXIT, on);
            break;
        case 'q':
            Read_Integer(argument, options.Quality);
            break;
        case 's':
            Read_Integer(argument, options.Start_Line);
            break;
        case 't':
            switch (Upper(argument[0])) {
                case 'Y':
                    options.Case_Sensitivity = CASE_SENSITIVE_YES;
                    break;
                case 'N':
                    options.Case_Sensitivity = CASE_SENSITIVE_NO;
                    break;
                default:
                    options.Case_Sensitivity = CASE_SENSITIVE_OPT;
                    break;
            }
            break;
        case 'u':
            options.Accelerate = on;
            break;
        case 'v':
            Set_Switch(options, SW_VERBOSE, on);
            options.Verbose_Format = argument[0] == '\0' ? '1' : Upper(argument[0]);
            break;
        case 'w':
            Read_Integer(argument, options.Screen_Width);
            break;
        case 'x':
            Set_Switch(options, SW_KEY_STOP, on);
            break;
        case 'z':
            Set_Switch(options, SW_DEBUG, on);
            break;
        default:
            std::fprintf(stderr, "\nInvalid option: %s\n\n", word);
            break;
    }
}

bool Load_Option_File(Options& options, const char* name) {
    options.Option_File_Count += 1;
    if (options.Option_File_Count > 1) {
        throw Fatal(Format_Text("\nOnly %d file names are allowed in a command line.", 1));
    }
    // The run goes on with the options it has, but a misspelt name must not pass unseen.
    std::string failure;
    if (!Apply_File_If_Present(options, name, failure)) {
        std::fprintf(stderr, "Cannot open option file %s\n", failure.c_str());
        return false;
    }
    return true;
}

std::string Scene_Name_Hint(const char* argument) {
    const size_t length = std::strlen(argument);
    if (length < 4 || argument[0] == '+' || argument[0] == '-') return "";
    std::string extension;
    for (const char* c = argument + length - 4; *c != '\0'; ++c) extension += Lower(*c);
    if (extension != ".dat" && extension != ".hlv") return "";
    return Format_Text("to render a scene, name it with -i: halvo -i%s\n", argument);
}

void Show_Usage() {
    static const char* const lines[] = {
        "\nUsage:",
        "\n   trace  [+/-] Option1 [+/-] Option2",
        "\n",
        "\n Options:",
        "\n    t  = CASE SENSITIVE y = yes(old style) n=no o=opt(default)",
        "\n    dxy = display in format x, using palette option y",
        "\n    vx  = verbose in format x",
        "\n    p  = prompt exit",
        "\n    x  = enable early exit by key hit",
        "\n    fx = write output file in format x",
        "\n         ft - Uncompressed Targa-24  fd - ZUB/QRT Dump  fr - 3 Raw Files",
        "\n    a  = perform antialiasing",
        "\n    c  = continue aborted trace",
        "\n    qx = image quality 0=rough, 9=full",
        "\n    g  = display box around rendered image",
        "\n    j  = center image during rendered display",
        "\n    k  = force SVGA mode for small images",
        "\n    lxxx = library path prefix",
        "\n    wxxx = width of the screen",
        "\n    hxxx = height of the screen",
        "\n    sxxx = start at line number xxx",
        "\n    exxx = end at line number xxx",
        "\n    bxxx = Use xxx kilobytes for output file buffer space",
        "\n    ifilename = input file name",
        "\n    ofilename = output file name",
        "\n",
    };
    std::string text;
    for (const char* line : lines) text += line;
    throw Fatal(text);
}

void Show_Options_In_Effect(const Options& options) {
    std::FILE* out = stderr;
    auto flag = [&](uint16_t switch_bit, char letter) {
        std::fprintf(out, "%c%c ", options.On(switch_bit) ? '+' : '-', letter);
    };

    std::fprintf(out, "Options in effect: ");
    flag(SW_RESUME, 'c');
    if (options.On(SW_DISPLAY)) {
        std::fprintf(out, "+d%c%c ", options.Display_Type, options.Palette_Option);
    } else {
        std::fprintf(out, "-d ");
    }
    // Nothing verbose is printed while the picture is on the screen.
    if (options.Verbose_Text()) {
        std::fprintf(out, "+v%c ", options.Verbose_Format);
    } else {
        std::fprintf(out, "-v ");
    }
    if (options.On(SW_FILE_OUTPUT)) {
        std::fprintf(out, "+f%c ", options.Output_Format);
    } else {
        std::fprintf(out, "-f ");
    }
    flag(SW_BOX, 'g');
    flag(SW_CENTER, 'j');
    flag(SW_FORCE_SVGA, 'k');
    flag(SW_PROMPT_EXIT, 'p');
    flag(SW_KEY_STOP, 'x');
    if (options.On(SW_ANTIALIAS)) {
        std::fprintf(out, "+a%f ", options.Antialias_Threshold);
    } else {
        std::fprintf(out, "-a ");
    }
    if (options.On(SW_DEBUG)) std::fprintf(out, "+z ");
    if (options.Output_Buffer_Size != 0) {
        std::fprintf(out, "-b%d ", options.Output_Buffer_Size / KILOBYTE);
    }
    std::fprintf(out, "-q%d -w%d -h%d -s%d -e%d\n-i%s ", options.Quality, options.Screen_Width,
                 options.Screen_Height, options.Start_Line, options.End_Line,
                 options.Input_File_Name.c_str());
    if (options.On(SW_FILE_OUTPUT)) std::fprintf(out, "-o%s ", options.Output_File_Name.c_str());
    for (const std::string& path : options.Library_Paths) std::fprintf(out, "-l%s ", path.c_str());
    std::fprintf(out, "\n");
}
