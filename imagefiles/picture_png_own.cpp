// PNG pictures in a build without libpng (the browser's): decoded by our own reader over zlib.

#include <cstdio>
#include <string>

#include "base/library_path.h"
#include "imagefiles/picture_input.h"
#include "imagefiles/picture_readers.h"
#include "imagefiles/png_decoder.h"

void Read_Png_Stream(Picture& picture, std::FILE* file, const std::string& name) {
    Decode_Png_Stream(picture, file, name);
}

void Read_Png_Picture(Picture& picture, const std::string& name, const Library_Path& library) {
    std::string refusal;
    std::FILE* file = Open_On_Library_Path(library, name, "rb", &refusal);
    if (file == nullptr)
        Picture_Error(With_Refusal("Cannot open PNG file " + name + "\n", refusal));
    Read_Png_Stream(picture, file, name);
}
