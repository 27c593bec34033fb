#pragma once
// The render loop: lines from Start_Line to End_Line, one ray per pixel and antialiasing by the
// run's Line_Renderer, each line handed to the sinks (output file, screen, progress text) as it
// is traced, the keyboard polled once a line.

struct Run_State;

// Reads back the lines of an aborted trace (the file is open for reading), shows them, moves
// Start_Line past the last one and re-opens the file for appending.
void Resume_From_Output(Run_State& run);
// Traces every line. False when a key stopped it (nothing more is written then).
bool Render_Frame(Run_State& run);
