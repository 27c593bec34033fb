/*
 * Pairs each format keyword with its reader in a fixed table, searched in order.
 */
#include "imagefiles/picture_readers.h"

namespace {

const Picture_Reader readers[] = {
    {"IFF", Read_Iff_Picture},
    {"GIF", Read_Gif_Picture},
    {"DUMP", Read_Dump_Picture},
    {"PNG", Read_Png_Picture},
};

}  // namespace

const Picture_Reader* Find_Picture_Reader(const std::string& format) {
    for (const Picture_Reader& reader : readers) {
        // Points into the static table, so callers never free it.
        if (format == reader.Format) return &reader;
    }
    return nullptr;
}
