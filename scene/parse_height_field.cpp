// HEIGHT_FIELD: the picture whose palette indices are the heights (GIF, or POT with its heights in
// two halves, or PNG, whose grey levels can be heights as well), then transformations, the shape's
// own texture and colour, and the water level.

#include <string>

#include "base/fatal_error.h"
#include "imagefiles/picture_readers.h"
#include "scene/parser_internal.h"
#include "shapes/height_field.h"
#include "textures/maps.h"
#include "textures/texture.h"

namespace {

// The picture formats a height field reads; POT files are read as GIF files.
struct Height_Format {
    int Keyword;
    int16_t File_Kind;
    const char* Reader;  // the picture reader's format name
};

const Height_Format height_formats[] = {
    {GIF_TOKEN, GIF_HEIGHTS, "GIF"},
    {POT_TOKEN, POT_HEIGHTS, "GIF"},
    {PNG_TOKEN, PNG_HEIGHTS, "PNG"},
};

const Height_Format* Height_Format_For(int token) {
    for (const Height_Format& format : height_formats)
        if (format.Keyword == token) return &format;
    return nullptr;
}

}  // namespace

Height_Field* Parser::Parse_Height_Field() {
    Height_Field* field = nullptr;
    Get_Token();
    if (Token_Id() == IDENTIFIER_TOKEN) {
        field = Copy(static_cast<Height_Field*>(Declared_Value(HEIGHT_FIELD_CONSTANT)));
    } else if (const Height_Format* format = Height_Format_For(Token_Id())) {
        field = New_Height_Field();
        field->File_Kind = format->File_Kind;
        Map_Record* picture =
            New_Record<Map_Record>("Cannot allocate space for Height Field (1st message).");
        Get_Expected(STRING_TOKEN);
        const std::string name = Current().Text;
        Find_Picture_Reader(format->Reader)->Read(*picture, name, Settings.Library());
        // A colour picture has no one number per pixel to stand for its height.
        if (format->File_Kind == PNG_HEIGHTS && !picture->Is_Palette() && !picture->Is_Grey()) {
            throw Fatal_Error{"A height field needs a grey or palette PNG picture: " + name + "\n",
                              Message_Stream::Error, 1, true};
        }
        Set_Height_Field_Picture(*field, picture);
    } else {
        Source.Expected_Error(GIF_TOKEN);
    }

    for (;;) {
        Get_Token();
        if (Parse_Transformation(field) || Parse_Shape_Surface(field)) continue;
        switch (Token_Id()) {
            case WATER_LEVEL_TOKEN:
                Set_Water_Level(*field, Parse_Float());
                break;
            case END_HEIGHT_FIELD_TOKEN:
                return field;
            default:
                Source.Expected_Error(END_HEIGHT_FIELD_TOKEN);
        }
    }
}
