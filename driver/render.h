#pragma once
// The render loop: lines from Start_Line to End_Line, one ray per pixel, adaptive antialiasing
// with nine jittered rays, progress texts, plots to the screen, and every finished line to the
// output file one line late (antialiasing of the line below may still refine it).

#include <cstdint>

#include "trace/vector.h"

struct Run_State;

struct Screen_Bytes {
    uint8_t Red = 0, Green = 0, Blue = 0;
};

// Both line buffers cleared to black (and the refined flags, with antialiasing); the camera ray
// starts at the view point. "Cannot allocate memory for line buffers\n" when memory runs out.
void Prepare_Line_Buffers(Run_State& run);
// Reads back the lines of an aborted trace (the file is open for reading), shows them, moves
// Start_Line past the last one and re-opens the file for appending.
void Resume_From_Output(Run_State& run);
// Traces every line. False when a key stopped it (nothing more is written then).
bool Render_Frame(Run_State& run);
void Report_Line_Start(int y, Run_State& run);
void Finish_Line(int y, Run_State& run);
// Refines the pixel, and the neighbours it differs from, when they differ by the threshold.
void Antialias_Pixel(int x, int y, Colour& colour, Run_State& run);
// The mean of nine jittered samples around the pixel.
void Refine_Pixel(Colour& colour, int x, int y, int width, int height, Run_State& run);
// The jitter of the pixel's nine samples, in [-0.16666666, 0.16666666).
double Pixel_Jitter(int x, int y);
// A clipped colour as the three bytes the screen shows; palette 'G' gives grey.
Screen_Bytes Colour_To_Screen(const Colour& colour, char palette_option);
