// Dump files read as pictures: a 4-byte header (width, height, little-endian), then records of
// a line number and the line's red, green and blue bytes, in any order. A dump is always a
// true-colour picture. Cases the format leaves open get a fixed answer here:
//   - a header of 0 for either size, or above 32767, is refused like a missing file;
//   - a record whose line number is not a row of the picture is read and dropped, and of two
//     records for one row the later one counts;
//   - a row no record fills stays empty (the picture records hold such rows as they are);
//   - a file that ends inside a record ends the run with a message naming the file and the line
//     the record was to hold.

#include <cstdint>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "base/library_path.h"
#include "base/picture.h"
#include "imagefiles/picture_input.h"
#include "imagefiles/picture_readers.h"

void Read_Dump_Stream(Picture& picture, std::FILE* file, const std::string& name) {
    const std::string cannot_open = "Cannot open dump file " + name + "\n";
    const std::string no_memory = "Cannot allocate memory for picture: " + name + "\n";
    // Every read past the end is checked here, so the input's own end message is never used.
    Picture_Input input(file, "");
    uint8_t header[4];
    if (input.Read_Some(header, sizeof header) != sizeof header) Picture_Error(cannot_open);
    const int width = header[0] | header[1] << 8;
    const int height = header[2] | header[3] << 8;
    if (width == 0 || height == 0 || width > 32767 || height > 32767) Picture_Error(cannot_open);
    Check_Picture_Size(name, width, height, 3);

    Picture result;
    result.Pixel_Width = static_cast<int16_t>(width);
    result.Pixel_Height = static_cast<int16_t>(height);
    result.Picture_Width = width;
    result.Picture_Height = height;
    result.Palette_Size = 0;
    Allocate(result.Colour_Rows, height, no_memory);
    std::vector<uint8_t> planes, row;
    Allocate(planes, 3 * static_cast<size_t>(width), no_memory);
    for (uint8_t first, second; input.Try_Byte(first);) {
        if (!input.Try_Byte(second))
            Picture_Error("Dump file " + name + " ends inside a line number\n");
        const int line = first | second << 8;
        if (input.Read_Some(planes.data(), planes.size()) != planes.size())
            Picture_Error(Format_Text("Dump file %s ends inside line %d\n", name.c_str(), line));
        if (line >= height) continue;
        // The record's red, green and blue planes, a pixel's three bytes together in the row.
        Allocate(row, planes.size(), no_memory);
        for (size_t x = 0; x < static_cast<size_t>(width); ++x) {
            row[3 * x] = planes[x];
            row[3 * x + 1] = planes[width + x];
            row[3 * x + 2] = planes[2 * width + x];
        }
        result.Colour_Rows[line].swap(row);
    }
    picture = std::move(result);
}

void Read_Dump_Picture(Picture& picture, const std::string& name, const Library_Path& library) {
    std::string refusal;
    std::FILE* file = Open_On_Library_Path(library, name, "rb", &refusal);
    if (file == nullptr)
        Picture_Error(With_Refusal("Cannot open dump file " + name + "\n", refusal));
    Read_Dump_Stream(picture, file, name);
}
