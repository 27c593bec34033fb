#pragma once
// The readers of picture files used as maps and height fields. Each fills a Picture from a file
// found along the library paths (opened in binary mode, and recorded where the library says) or
// ends the run with its message on the error stream, status 1, after the outputs are shut down.
// Adding a format is one reader and one row of the table below.

#include <string>

#include "base/library_path.h"

struct Picture;

void Read_Iff_Picture(Picture& picture, const std::string& name, const Library_Path& library);
void Read_Gif_Picture(Picture& picture, const std::string& name, const Library_Path& library);
void Read_Dump_Picture(Picture& picture, const std::string& name, const Library_Path& library);
void Read_Png_Picture(Picture& picture, const std::string& name, const Library_Path& library);

// One row per picture format the scene language names.
struct Picture_Reader {
    const char* Format;  // the keyword that names it: "IFF", "GIF", "DUMP", "PNG"
    void (*Read)(Picture& picture, const std::string& name, const Library_Path& library);
};

// The reader of the format named (compared exactly), or null.
const Picture_Reader* Find_Picture_Reader(const std::string& format);
