#include "imagefiles/picture_readers.h"

#include "base/fatal_error.h"
#include "base/picture.h"

namespace {

const Picture_Reader readers[] = {
    {"IFF", Read_Iff_Picture},
    {"GIF", Read_Gif_Picture},
    {"DUMP", Read_Dump_Picture},
};

}  // namespace

const Picture_Reader* Find_Picture_Reader(const std::string& format) {
    for (const Picture_Reader& reader : readers) {
        if (format == reader.Format) return &reader;
    }
    return nullptr;
}

// Placeholders until the readers are written: every picture file is refused.
void Read_Iff_Picture(Picture&, const std::string& name, const std::vector<std::string>&) {
    throw Fatal_Error{Format_Text("Cannot open IFF file %s\n", name.c_str()), Message_Stream::Error,
                      1, true};
}
void Read_Gif_Picture(Picture&, const std::string& name, const std::vector<std::string>&) {
    throw Fatal_Error{Format_Text("Cannot open GIF file %s\n", name.c_str()), Message_Stream::Error,
                      1, true};
}
void Read_Dump_Picture(Picture&, const std::string& name, const std::vector<std::string>&) {
    throw Fatal_Error{Format_Text("Cannot open dump file %s\n", name.c_str()),
                      Message_Stream::Error, 1, true};
}
