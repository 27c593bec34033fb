/*
 * Ties each family's letter, default name and maker to its operations table in one constant array,
 * searched by letter before a handle exists and by table address afterwards.
 */
#include "imagefiles/output_formats.h"

#include <cctype>

#include "imagefiles/output_handle.h"

namespace {

// Only the PNG family records where the render ends.
const Output_Format formats[] = {
    {'d', "data.dis", &Dump_Methods,
     [](int16_t start_line, int16_t) { return Create_Dump_Handle(start_line); }},
    {'p', "data.png", &Png_Methods, Create_Png_Handle},
    {'r', "data", &Raw_Methods,
     [](int16_t start_line, int16_t) { return Create_Raw_Handle(start_line); }},
    {'t', "data.tga", &Targa_Methods,
     [](int16_t start_line, int16_t) { return Create_Targa_Handle(start_line); }},
};

}  // namespace

const Output_Format* Find_Output_Format(char letter) {
    // The cast keeps a negative char within tolower's domain; 'T' becomes 't' and finds the Targa
    // row.
    const int lower = std::tolower(static_cast<unsigned char>(letter));
    for (const Output_Format& format : formats) {
        if (format.Letter == lower) return &format;
    }
    return nullptr;
}

const Output_Format* Output_Format_Of(const Output_Handle* handle) {
    for (const Output_Format& format : formats) {
        // Identity is the table's address, so a handle holding a copy of a table would match no
        // row.
        if (format.Methods == handle->Methods) return &format;
    }
    return nullptr;
}

const char* Format_Default_Name(Output_Handle* handle) {
    const Output_Format* format = Output_Format_Of(handle);
    return format != nullptr ? format->Default_Name : "";
}
