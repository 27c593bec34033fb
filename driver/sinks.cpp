/*
 * Turns what the render loop reports into file output, screen pixels and progress text. A final
 * line goes either to the writer or straight to the handle, as ready-made bytes when there are
 * some and as colours otherwise. Pixels traced one by one and whole lines plotted at once share
 * one colour conversion, so both look the same on the screen.
 */
#include "driver/sinks.h"

#include <cstdio>

#include "base/fatal_error.h"
#include "display/display.h"
#include "driver/options.h"
#include "driver/output_writer.h"
#include "driver/run.h"
#include "imagefiles/output_handle.h"

void Output_File_Sink::Line_Final(int y, const Colour* line) {
    // Looked at afresh for each line: the pointer is fixed, but the vector behind it may be filled
    // for one line and empty for the next.
    const bool encoded = encoded_ != nullptr && !encoded_->empty();
    if (writer_ != nullptr) {
        if (encoded) {
            writer_->Write_Encoded(y, *encoded_);
        } else {
            writer_->Write(y, line);
        }
        return;
    }
    const bool written = encoded ? Write_Encoded(handle_, encoded_->data(), encoded_->size(), y)
                                 : Write_Line(handle_, line, y);
    if (!written) throw Output_Write_Error(handle_);
}

void Display_Sink::Pixel_Traced(int x, int y, const Colour& colour) {
    Screen_Bytes bytes = Colour_To_Screen(colour, palette_option_);
    Display_Plot(screen_, static_cast<int16_t>(x), static_cast<int16_t>(y), bytes.Red, bytes.Green,
                 bytes.Blue);
}

void Display_Sink::Line_Traced(int y, int) {
    Display_Line_Done(screen_, static_cast<int16_t>(y));
}

void Display_Sink::Plot_Line(int y, const Colour* line, int width) {
    for (int x = 0; x < width; ++x) Pixel_Traced(x, y, line[x]);
    Display_Line_Done(screen_, static_cast<int16_t>(y));
}

Progress_Sink::Progress_Sink(const Options& options, int width, int height)
    : options_(options), width_(width), height_(height) {}

void Progress_Sink::Line_Started(int y) {
    switch (options_.Verbose_Format) {
        case '0':
            std::printf("Halvo rendering %s to %s :\n", options_.Input_File_Name.c_str(),
                        options_.Output_File_Name.c_str());
            std::printf("Res %4d X %4d. Calc line %4d of %4d", width_, height_, y, height_);
            // The sentence ends here only without antialiasing; otherwise Line_Traced completes
            // it, as in " supersampled 12 times."
            if (!options_.On(SW_ANTIALIAS)) std::printf("%c", '.');
            break;
        case 'O':
            std::printf("Line %4d", y);
            break;
        case '1':
            std::fprintf(stderr, "Res %4d X %4d. Calc line %4d of %4d", width_, height_, y,
                         height_);
            if (!options_.On(SW_ANTIALIAS)) std::fprintf(stderr, ".");
            break;
        default:
            break;
    }
}

void Progress_Sink::Line_Traced(int, int refined) {
    const bool on_error_stream = options_.Verbose_Format == '1';
    if (options_.On(SW_ANTIALIAS)) {
        std::fprintf(on_error_stream ? stderr : stdout, " supersampled %d times.", refined);
    }
    if (on_error_stream) {
        // The carriage return lets the next line's text overwrite this one, while standard output
        // keeps a row for each line.
        std::fprintf(stderr, "\r");
    } else {
        std::printf("\n");
    }
}

Screen_Bytes Colour_To_Screen(const Colour& colour, char palette_option) {
    if (palette_option == 'G') {
        // The weights add up to 0.99, so white shows as 252.
        auto grey = static_cast<uint8_t>(
            (0.287 * colour.red + 0.589 * colour.green + 0.114 * colour.blue) * Colour_Scale);
        return {grey, grey, grey};
    }
    // The cast drops the fraction, so 0.5 gives 127 (from 127.5) and 1.0 gives 255. Components
    // must already lie in [0, 1], since a product outside the byte's range has no defined
    // conversion.
    return {static_cast<uint8_t>(colour.red * Colour_Scale),
            static_cast<uint8_t>(colour.green * Colour_Scale),
            static_cast<uint8_t>(colour.blue * Colour_Scale)};
}
