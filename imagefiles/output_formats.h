#pragma once
// The output formats option f chooses from, one row each: the letter, the file name used when
// option o gives none, the family's operations and the make of a handle. Adding a format is its
// family's file and one row of the table in output_formats.cpp.

#include <cstdint>

struct Output_Handle;
struct Output_Methods;

struct Output_Format {
    char Letter;               // option f's letter, in lower case (upper case chooses it too)
    const char* Default_Name;  // "data.tga"; the raw family's is the base of its three names
    const Output_Methods* Methods;
    // A new handle for a render of lines start_line to end_line - 1, or null after "Cannot
    // allocate memory for output file handle\n".
    Output_Handle* (*Create)(int16_t start_line, int16_t end_line);
};

// The row of the letter, in either case, or null.
const Output_Format* Find_Output_Format(char letter);
// The row of the family whose operations the handle has, or null.
const Output_Format* Output_Format_Of(const Output_Handle* handle);
// Every family's Default_Name operation: its row's name.
const char* Format_Default_Name(Output_Handle* handle);

// The families' operations, each defined in its own file.
extern const Output_Methods Dump_Methods;
extern const Output_Methods Png_Methods;
extern const Output_Methods Raw_Methods;
extern const Output_Methods Targa_Methods;
