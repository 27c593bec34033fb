#pragma once
// Runs a real program the way a user would: arguments, standard input, environment and working
// directory given by the test; standard output, the error stream and the exit status kept apart.

#include <string>
#include <utility>
#include <vector>

namespace test_support {

struct Program_Result {
    int Exit_Status = -1;  // the status the program passed to exit, or -1 if it was killed
    std::string Out;       // everything written to standard output
    std::string Err;       // everything written to the error stream
};

struct Program_Run {
    std::vector<std::string> Arguments;  // without the program name
    std::string Input;                   // fed to standard input, then closed
    std::string Directory;               // working directory; empty keeps the current one
    // Extra environment entries ("NAME=value"); the parent's environment is inherited except
    // for the names listed in Unset.
    std::vector<std::string> Environment;
    std::vector<std::string> Unset;
    double Timeout_Seconds = 60;  // the program is killed after this long
};

Program_Result Run_Program(const std::string& program, const Program_Run& run);

// A fresh directory under the system's temporary directory, removed with everything in it when
// the object goes out of scope.
class Temporary_Directory {
  public:
    Temporary_Directory();
    ~Temporary_Directory();
    Temporary_Directory(const Temporary_Directory&) = delete;
    Temporary_Directory& operator=(const Temporary_Directory&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

std::string Read_File(const std::string& path);
void Write_File(const std::string& path, const std::string& contents);
bool File_Exists(const std::string& path);
// The size of the file in bytes, or -1 when it cannot be measured.
long File_Size(const std::string& path);

// Starts the program in directory with the arguments (HALVOOPT unset, output thrown away),
// asking it to hold at the start of the given line (HALVO_TEST_HOLD), and kills it without warning
// once it holds there: every line before the one above that line is then in its file, and no
// later line. False when the program ended without holding (or never got there in two minutes).
bool Run_And_Kill_At_Line(const std::string& program, const std::string& directory,
                          const std::vector<std::string>& arguments, int line);

// The statistics report without its time line, which depends on the clock.
std::string Without_Time(const std::string& report);

// A flat-lit ball filling most of the picture: the least scene that writes a picture of its own.
inline constexpr const char* BALL_SCENE =
    "VIEW_POINT LOCATION <0 0 -5> DIRECTION <0 0 1> UP <0 1 0> RIGHT <1.333 0 0> "
    "END_VIEW_POINT\n"
    "OBJECT SPHERE <0 0 0> 1.5 END_SPHERE TEXTURE COLOUR RED 1 GREEN 0.5 AMBIENT 1 DIFFUSE 0 "
    "END_TEXTURE END_OBJECT\n";

// A small scene with enough work in every line (reflections, a marble texture, a checkered
// floor) that a render is still going when a test has seen its first lines land.
inline constexpr const char* BUSY_SCENE = R"(
VIEW_POINT LOCATION <0 2 -6> LOOK_AT <0 0.5 0> END_VIEW_POINT
OBJECT PLANE <0 1 0> 0 END_PLANE
  TEXTURE CHECKER COLOUR RED 1 GREEN 1 BLUE 1 COLOUR RED 0.2 GREEN 0.3 BLUE 0.8 REFLECTION 0.3 END_TEXTURE
END_OBJECT
OBJECT SPHERE <-1 1 0> 1 END_SPHERE TEXTURE COLOUR RED 0.9 REFLECTION 0.5 PHONG 0.6 END_TEXTURE END_OBJECT
OBJECT SPHERE <1.2 0.7 -0.5> 0.7 END_SPHERE
  TEXTURE MARBLE TURBULENCE 0.6 REFLECTION 0.4 END_TEXTURE
END_OBJECT
OBJECT SPHERE <0 0 0> 0.1 END_SPHERE TRANSLATE <4 8 -6> COLOUR RED 1 GREEN 1 BLUE 1 LIGHT_SOURCE END_OBJECT
)";

}  // namespace test_support
