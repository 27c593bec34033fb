#include "convert/convert.h"

#include <cstddef>
#include <cstring>

namespace {

constexpr std::size_t WORD_LENGTH = 40;  // longest word kept; longer words are cut

// The old keywords that open a block; each gains " {" ("OBJECT" -> "object {").
constexpr const char* Block_Keywords[] = {
    "BICUBIC_PATCH", "BOUNDED_BY",      "BUMPMAP",
    "BUMP_MAP",      "CHECKER_TEXTURE", "CLIPPED_BY",
    "COLOR_MAP",     "COLOUR_MAP",      "COMPOSITE",
    "CUBIC",         "DIFFERENCE",      "FOG",
    "HEIGHT_FIELD",  "IMAGEMAP",        "IMAGE_MAP",
    "INTERSECTION",  "MATERIAL_MAP",    "OBJECT",
    "PLANE",         "POINTS",          "POLY",
    "POLYGON",       "QUADRIC",         "QUARTIC",
    "SHAPE",         "SMOOTH_TRIANGLE", "SPHERE",
    "TEXTURE",       "TRIANGLE",        "UNION",
    "VIEW_POINT",
};

struct Replacement {
    const char* Old_Word;
    const char* New_Word;
};

// The standard include files of the old version and their new names, compared ignoring case.
constexpr Replacement Include_Renames[] = {
    {"colors.dat", "colors.inc"},
    {"shapes.dat", "shapes.inc"},
    {"shapesq.dat", "shapesq.inc"},
    {"textures.dat", "textures.inc"},
};

// Keywords and library names that changed, compared exactly and applied in this order, each to
// the result of the one before. A block keyword already carries its " {" here.
constexpr Replacement Renames[] = {
    {"checker_texture {", "tiles {"},
    {"imagemap {", "image_map {"},
    {"bumpmap {", "bump_map {"},
    {"phongsize", "phong_size"},
    {"bumpsize", "bump_size"},
    {"view_point {", "camera {"},
    {"CRed", "Red"},
    {"CGreen", "Green"},
    {"CBlue", "Blue"},
    {"QSphere", "Ellipsoid"},
    {"Sphere", "Ellipsoid"},
    {"X_Disk", "Disk_X"},
    {"Y_Disk", "Disk_Y"},
    {"Z_Disk", "Disk_Z"},
    {"Cone_X", "QCone_X"},
    {"Cone_Y", "QCone_Y"},
    {"Cone_Z", "QCone_Z"},
};

// What the converter keeps between characters. The counters are wider than the input could
// ever need, so a deep nest of comments or a long list of light sources never wraps round.
struct Converter {
    std::FILE* In;
    std::FILE* Out;
    std::FILE* Err;
    char Word_Buffer[WORD_LENGTH + 1] = {};  // the current word and its terminator
    unsigned long Comment_Depth = 0;         // inner brace comments open, 0 outside comments
    long Light_Source_Count = 0;
};

bool Is_Letter(int ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}
bool Is_Lower(int ch) {
    return ch >= 'a' && ch <= 'z';
}
bool Is_Word_Character(int ch) {
    return Is_Letter(ch) || (ch >= '0' && ch <= '9') || ch == '_' || ch == '.';
}
char Lower(char ch) {
    return (ch >= 'A' && ch <= 'Z') ? char(ch - 'A' + 'a') : ch;
}

// True if a and b are equal up to their end, or in their first `length` characters, once A to Z
// are folded onto a to z: Same_Ignoring_Case("End_Cap", "end_", 4) holds.
bool Same_Ignoring_Case(const char* a, const char* b, std::size_t length = WORD_LENGTH + 1) {
    for (std::size_t i = 0; i < length; ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
        if (a[i] == '\0') return true;
    }
    return true;
}

// Replaces the word with `text`, cut to the buffer should it ever be longer than a word.
void Set_Word(Converter& converter, const char* text) {
    std::size_t length = std::strlen(text);
    if (length > WORD_LENGTH) length = WORD_LENGTH;
    std::memmove(converter.Word_Buffer, text, length);
    converter.Word_Buffer[length] = '\0';
}

// Copies a brace comment, its '{' already read, as a C comment: "{ a { b } c }" becomes
// "/* a /* b */ c */". False if the input ended first; the open comments are then closed on the
// output so that what was converted stays well-formed.
bool Copy_Comment(Converter& converter) {
    std::fputs("/*", converter.Out);
    for (;;) {
        int ch = std::getc(converter.In);
        if (ch == EOF) {
            for (; converter.Comment_Depth > 0; --converter.Comment_Depth) {
                std::fputs("*/", converter.Out);
            }
            std::fputs("*/", converter.Out);
            std::fputs("Unexpected end of file inside a comment\n", converter.Err);
            return false;
        }
        if (ch == '{') {
            std::fputs("/*", converter.Out);
            ++converter.Comment_Depth;
        } else if (ch == '}') {
            std::fputs("*/", converter.Out);
            if (converter.Comment_Depth == 0) return true;
            --converter.Comment_Depth;
        } else {
            std::putc(ch, converter.Out);
        }
    }
}

// Reads one word (letters, digits, '_' and '.') and writes its new form: "SPHERE" -> "sphere {",
// "END_SPHERE" -> " }", "INCLUDE" -> "#include", "COLORS.DAT" -> "colors.inc", "CRed" -> "Red".
// The end of the input ends a word like any character that cannot belong to it, so the last word
// of a file without a final line end is converted too.
void Convert_Word(Converter& converter) {
    char(&word)[WORD_LENGTH + 1] = converter.Word_Buffer;  // sized, so sanitizers see its end
    std::size_t length = 0;
    bool cut = false;
    int ch;
    while (Is_Word_Character(ch = std::getc(converter.In))) {
        if (length < WORD_LENGTH) {
            word[length++] = char(ch);
        } else if (!cut) {
            word[length] = '\0';
            std::fprintf(converter.Err, "String too long  %s", word);
            cut = true;
        }
    }
    // At the end of the input there is nothing to put back: the next read meets the end again.
    if (ch != EOF) std::ungetc(ch, converter.In);
    word[length] = '\0';

    // Words written all in capitals are the old keywords and file names; a word with any
    // lower-case letter is the user's own spelling and is kept ("SPHERE" -> "sphere", "Red").
    bool any_lower = false;
    for (std::size_t i = 0; i < length; ++i) any_lower = any_lower || Is_Lower(word[i]);
    if (!any_lower) {
        for (std::size_t i = 0; i < length; ++i) word[i] = Lower(word[i]);
    }
    for (const char* keyword : Block_Keywords) {
        // Every block keyword is short, so the two characters always fit.
        if (Same_Ignoring_Case(word, keyword) && length + 2 <= WORD_LENGTH) {
            std::memcpy(word + length, " {", 3);
            break;
        }
    }
    for (const Replacement& rename : Include_Renames) {
        if (Same_Ignoring_Case(word, rename.Old_Word)) Set_Word(converter, rename.New_Word);
    }
    if (std::strcmp(word, "include") == 0 || std::strcmp(word, "declare") == 0) {
        std::putc('#', converter.Out);
    }
    for (const Replacement& rename : Renames) {
        if (std::strcmp(word, rename.Old_Word) == 0) Set_Word(converter, rename.New_Word);
    }
    if (Same_Ignoring_Case(word, "end_", 4)) Set_Word(converter, " }");
    if (Same_Ignoring_Case(word, "light_source")) {
        ++converter.Light_Source_Count;
        std::fprintf(converter.Err, "%ld Light Sources\n", converter.Light_Source_Count);
    }
    std::fputs(word, converter.Out);
}

// The end of the input: a complete conversion unless reading or writing failed on the way.
bool Finish(Converter& converter) {
    if (std::ferror(converter.In)) {
        std::fputs("Error reading standard input\n", converter.Err);
        return false;
    }
    if (std::fflush(converter.Out) != 0 || std::ferror(converter.Out)) {
        std::fputs("Error writing standard output\n", converter.Err);
        return false;
    }
    std::fputs("Done Converting. End of File.\n", converter.Err);
    return true;
}

}  // namespace

bool Convert_Scene(std::FILE* in, std::FILE* out, std::FILE* err) {
    std::fputs("Ostrel\\Halvo Ver .5 to Halvo Ver 1.0 Converter\n", err);
    std::fputs("------------------------------------------------------\n", err);
    std::fputs("Usage: dat2hlv < filename.dat > filename.hlv\n", err);
    std::fputs("Light sources must be converted by hand. See dat2hlv.doc!\n", err);
    std::fputs("// Halvo Raytracer\n", out);

    Converter converter{in, out, err};
    for (;;) {
        int ch = std::getc(in);
        if (ch == EOF) return Finish(converter);
        if (ch == '{') {
            if (!Copy_Comment(converter)) return false;
        } else if (ch == '#') {
            // Dropped: the old language ignored it, and the directives that need it get it back.
        } else if (Is_Letter(ch) || ch == '_') {
            std::ungetc(ch, in);
            Convert_Word(converter);
        } else {
            std::putc(ch, out);
        }
    }
}
