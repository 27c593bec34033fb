// Dump files read as pictures: a 4-byte header (width, height, little-endian), then records of
// a line number and the line's red, green and blue bytes, in any order. A dump is always a
// true-colour picture. Cases the format leaves open get a fixed answer here:
//   - a header of 0 for either size, or above 32767, is refused like a missing file;
//   - a record whose line number is not a row of the picture is read and dropped, and of two
//     records for one row the later one counts;
//   - a row no record fills stays empty (the picture records hold such rows as they are).

#include <cstdint>
#include <string>
#include <vector>

#include "base/library_path.h"
#include "base/picture.h"
#include "imagefiles/picture_input.h"
#include "imagefiles/picture_readers.h"

void Read_Dump_Stream(Picture& picture, std::FILE* file, const std::string& name) {
    const std::string cannot_open = "Cannot open dump file " + name + "\n";
    const std::string no_memory = "Cannot allocate memory for picture: " + name + "\n";
    // The only end this reader reports is a header cut short; a record cut short ends the run
    // without a message of its own (the empty text).
    Picture_Input input(file, "");
    uint8_t header[4];
    if (input.Read_Some(header, sizeof header) != sizeof header) Picture_Error(cannot_open);
    const int width = header[0] | header[1] << 8;
    const int height = header[2] | header[3] << 8;
    if (width == 0 || height == 0 || width > 32767 || height > 32767) Picture_Error(cannot_open);

    Picture result;
    result.Pixel_Width = static_cast<int16_t>(width);
    result.Pixel_Height = static_cast<int16_t>(height);
    result.Picture_Width = width;
    result.Picture_Height = height;
    result.Palette_Size = 0;
    Allocate(result.Red_Rows, height, no_memory);
    Allocate(result.Green_Rows, height, no_memory);
    Allocate(result.Blue_Rows, height, no_memory);
    std::vector<uint8_t> red, green, blue;
    for (uint8_t first; input.Try_Byte(first);) {
        const int line = first | input.Byte() << 8;
        Allocate(red, width, no_memory);
        Allocate(green, width, no_memory);
        Allocate(blue, width, no_memory);
        input.Read(red.data(), red.size());
        input.Read(green.data(), green.size());
        input.Read(blue.data(), blue.size());
        if (line < height) {
            result.Red_Rows[line].swap(red);
            result.Green_Rows[line].swap(green);
            result.Blue_Rows[line].swap(blue);
        }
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
