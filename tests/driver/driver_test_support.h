#pragma once
// Helpers of the in-process driver tests: a keyboard that presses a key when told to, an output
// handle that records what the render loop writes (and reads back lines it is given), and a run
// with a scene parsed from text, ready to render.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/display.h"
#include "driver/keyboard.h"
#include "driver/options.h"
#include "driver/render.h"
#include "driver/run.h"
#include "imagefiles/output_handle.h"

namespace driver_test {

// A key is waiting from poll number Key_At on (counting from 1); 0 means never. Wait_For_Key
// answers Has_Terminal; Read_Key hands out Codes in order, then 13.
class Scripted_Keyboard : public Keyboard {
  public:
    bool Key_Waiting() override {
        ++Polls;
        return Key_At != 0 && Polls >= Key_At && Keys_Read < 1;
    }
    int Read_Key() override {
        int code = Keys_Read < static_cast<int>(Codes.size()) ? Codes[Keys_Read] : 13;
        ++Keys_Read;
        return code;
    }
    bool Wait_For_Key() override {
        ++Waits;
        return Has_Terminal;
    }

    int Key_At = 0;
    bool Has_Terminal = true;
    std::vector<int> Codes;
    int Polls = 0, Keys_Read = 0, Waits = 0;
};

using Line = std::vector<Colour>;

// Records every line written with its number; reads back Lines_To_Read, then ends with
// Read_End (0: cleanly, -1: inside a line). Open number Failing_Open answers 0.
struct Recording_Handle : Output_Handle {
    Recording_Handle() : Output_Handle(&Table) {}

    static Recording_Handle* Self(Output_Handle* handle) {
        return static_cast<Recording_Handle*>(handle);
    }
    static const char* Record_Default_Name(Output_Handle*) { return "recorded"; }
    static int Record_Open(Output_Handle* handle, const std::string& name, int16_t& width,
                           int16_t& height, int16_t buffer_size, int16_t mode) {
        Recording_Handle* self = Self(handle);
        self->Name = &name;
        self->Mode = mode;
        self->Width = width;
        self->Height = height;
        self->Buffer_Size = buffer_size;
        self->Opens.push_back(mode);
        const bool fails =
            self->Failing_Open != 0 && static_cast<int>(self->Opens.size()) == self->Failing_Open;
        return fails ? 0 : 1;
    }
    static bool Record_Write(Output_Handle* handle, const Colour* line, int line_number) {
        Recording_Handle* self = Self(handle);
        if (self->Fail_Writes) return false;
        self->Written.push_back({line_number, Line(line, line + self->Width)});
        return true;
    }
    static int Record_Read(Output_Handle* handle, Colour* line, int& line_number) {
        Recording_Handle* self = Self(handle);
        if (self->Next_Read >= self->Lines_To_Read.size()) return self->Read_End;
        const Line& source = self->Lines_To_Read[self->Next_Read];
        for (size_t x = 0; x < source.size(); ++x) line[x] = source[x];
        line_number = self->Read_Numbers[self->Next_Read];
        ++self->Next_Read;
        return 1;
    }
    static bool Record_Close(Output_Handle* handle) {
        Recording_Handle* self = Self(handle);
        ++self->Closes;
        return !self->Fail_Close;
    }
    // Nothing reaches a file, so there is none to check or lock before the open.
    static void Record_File_Names(const std::string&, std::vector<std::string>&) {}
    // Lines are recorded as colours, through Write_Line only: the render loop writes them itself.
    static constexpr Output_Methods Table = {
        Record_Default_Name, Record_Open, Record_Write, Record_Read,
        Record_Close,        nullptr,     nullptr,      false,
        Record_File_Names};

    struct Written_Line {
        int Number;
        Line Colours;
    };
    std::vector<Written_Line> Written;
    std::vector<int16_t> Opens;
    int Closes = 0;
    int Failing_Open = 0;  // the open (counting from 1) that fails; 0: none
    bool Fail_Writes = false, Fail_Close = false;
    std::vector<Line> Lines_To_Read;
    std::vector<int> Read_Numbers;
    int Read_End = 0;
    size_t Next_Read = 0;
};

// A sphere in front of a blue fog: the picture has edges in both directions, so antialiasing
// has work to do.
constexpr const char* BALL_SCENE = R"(
VIEW_POINT
  LOCATION <0 0 -5>
  DIRECTION <0 0 1>
  UP <0 1 0>
  RIGHT <1.333 0 0>
END_VIEW_POINT
OBJECT
  SPHERE <0 0 0> 1.5 END_SPHERE
  TEXTURE COLOUR RED 1.0 GREEN 0.5 AMBIENT 1.0 DIFFUSE 0.0 END_TEXTURE
END_OBJECT
FOG
  COLOUR RED 0.2 GREEN 0.3 BLUE 0.9
  1000.0
END_FOG
)";

// A run prepared by the run sequence's own Prepare_Run, with the scene read from text, the
// recording handle as the output (when option f is given) and the scripted keyboard. What the
// preparation prints is kept in Prepare_Out and Prepare_Err.
struct Prepared_Run {
    Memory_Display Screen;
    Scripted_Keyboard Keys;
    Recording_Handle Output;
    Run_State Run{Screen, Keys};
    std::string Prepare_Out, Prepare_Err;

    void Prepare(const char* words, const char* scene = BALL_SCENE) {
        Options& options = Run.Options;
        Set_Default_Options(options);
        Apply_Option_Words(options, words);
        Run.Scene_From_Text = true;
        Run.Scene_Text = scene;
        if (options.On(SW_FILE_OUTPUT)) {
            Run.Output = &Output;
            Run.Owns_Output = false;
            Output.Start_Line = options.Start_Line;  // as every family's create operation does
        }
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        try {
            Prepare_Run(Run);
        } catch (...) {
            Prepare_Out = testing::internal::GetCapturedStdout();
            Prepare_Err = testing::internal::GetCapturedStderr();
            throw;
        }
        Prepare_Out = testing::internal::GetCapturedStdout();
        Prepare_Err = testing::internal::GetCapturedStderr();
    }
};

}  // namespace driver_test
