#pragma once
// Where the render loop's lines go. The loop traces a line, then tells every sink, in the order
// they were given, what became of it: the output file writes a line once nothing can change it
// any more (one line late, since refining the line below may change it), the screen plots each
// pixel as the line's own pass finishes it, the progress text reports the line. Threads and
// other machines plug in behind the same calls without the tracing code knowing.

#include <cstdint>
#include <string>
#include <vector>

#include "base/vector.h"

struct Options;
struct Output_Handle;
class Output_Writer;
class Display;

class Line_Sink {
  public:
    virtual ~Line_Sink() = default;
    // Line y is about to be traced (with antialiasing also the reference line above the range).
    virtual void Line_Started(int y) { (void)y; }
    // Pixel x of line y, as the line's own pass left it. Not told for the reference line.
    virtual void Pixel_Traced(int x, int y, const Colour& colour) {
        (void)x, (void)y, (void)colour;
    }
    // Line y of the range is final.
    virtual void Line_Final(int y, const Colour* line) { (void)y, (void)line; }
    // Line y has been traced, with refined pixels refined.
    virtual void Line_Traced(int y, int refined) { (void)y, (void)refined; }
};

// The output file: each final line appended, by the writer's thread when there is one; "Error
// writing output file" ends the run with the lines already on disk left resumable. encoded, when
// given, holds the final line's bytes for the file when they were made already (else it is empty).
class Output_File_Sink : public Line_Sink {
  public:
    Output_File_Sink(Output_Handle* handle, Output_Writer* writer,
                     const std::vector<uint8_t>* encoded)
        : handle_(handle), writer_(writer), encoded_(encoded) {}
    void Line_Final(int y, const Colour* line) override;

  private:
    Output_Handle* handle_;
    Output_Writer* writer_;
    const std::vector<uint8_t>* encoded_;
};

// The screen (option d): every pixel plotted through the palette option, and the screen told
// when a line is done so that it can show the line.
class Display_Sink : public Line_Sink {
  public:
    Display_Sink(Display& screen, char palette_option)
        : screen_(screen), palette_option_(palette_option) {}
    void Pixel_Traced(int x, int y, const Colour& colour) override;
    void Line_Traced(int y, int refined) override;
    // A whole line at once, as when the lines of a resumed file are shown.
    void Plot_Line(int y, const Colour* line, int width);

  private:
    Display& screen_;
    char palette_option_;
};

// The progress texts of option v: a line number when a line starts, the refined count and the
// line's end when it is done.
class Progress_Sink : public Line_Sink {
  public:
    Progress_Sink(const Options& options, int width, int height);
    void Line_Started(int y) override;
    void Line_Traced(int y, int refined) override;

  private:
    const Options& options_;
    int width_, height_;
};

struct Screen_Bytes {
    uint8_t Red = 0, Green = 0, Blue = 0;
};

// A colour component in [0, 1] to a screen byte: the factor 2 to the power 8, minus 1.
constexpr double Colour_Scale = 255;

// A clipped colour as the three bytes the screen shows; palette 'G' gives grey.
Screen_Bytes Colour_To_Screen(const Colour& colour, char palette_option);
