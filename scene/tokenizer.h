#pragma once
// The scanner of scene files: tokens with one token of look-ahead, nested include files found
// along the library path, the case-sensitivity modes, the symbol table of identifiers, and the
// error reporters that end the run with the file and line of the trouble.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "scene/scene_settings.h"

enum Token_Kind : int16_t {
    // keywords
    AGATE_TOKEN,
    ALL_TOKEN,
    ALPHA_TOKEN,
    AMBIENT_TOKEN,
    BICUBIC_PATCH_TOKEN,
    BLUE_TOKEN,
    BRILLIANCE_TOKEN,
    BOZO_TOKEN,
    BOUNDED_BY_TOKEN,
    BUMPS_TOKEN,
    BUMPSIZE_TOKEN,
    BUMPMAP_TOKEN,
    BUMPY1_TOKEN,
    BUMPY2_TOKEN,
    BUMPY3_TOKEN,
    CHECKER_TOKEN,
    CHECKER_TEXTURE_TOKEN,
    CLIPPED_BY_TOKEN,
    COLOUR_TOKEN,
    COLOUR_MAP_TOKEN,
    COMPOSITE_TOKEN,
    CONCENTRATION_TOKEN,
    CUBIC_TOKEN,
    DECLARE_TOKEN,
    DENTS_TOKEN,
    DIFFERENCE_TOKEN,
    DIFFUSE_TOKEN,
    DIRECTION_TOKEN,
    DUMP_TOKEN,
    END_BICUBIC_TOKEN,
    END_BOUND_TOKEN,
    END_CHECKER_TEXTURE_TOKEN,
    END_CLIP_TOKEN,
    END_COLOUR_MAP_TOKEN,
    END_COMPOSITE_TOKEN,
    END_CUBIC_TOKEN,
    END_DIFFERENCE_TOKEN,
    END_FOG_TOKEN,
    END_HEIGHT_FIELD_TOKEN,
    END_INTERSECTION_TOKEN,
    END_MATERIAL_MAP_TOKEN,
    END_MAP_TOKEN,
    END_OBJECT_TOKEN,
    END_PLANE_TOKEN,
    END_POINTS_TOKEN,
    END_POLY_TOKEN,
    END_POLYGON_TOKEN,
    END_QUADRIC_TOKEN,
    END_QUARTIC_TOKEN,
    END_SHAPE_TOKEN,
    END_SMOOTH_TRIANGLE_TOKEN,
    END_SPHERE_TOKEN,
    END_TEXTURE_TOKEN,
    END_TRIANGLE_TOKEN,
    END_UNION_TOKEN,
    END_VIEW_POINT_TOKEN,
    FOG_TOKEN,
    FREQUENCY_TOKEN,
    GIF_TOKEN,
    GOUGEMAP_TOKEN,
    GOUGESIZE_TOKEN,
    GRANITE_TOKEN,
    GRADIENT_TOKEN,
    GREEN_TOKEN,
    HEIGHT_FIELD_TOKEN,
    IFF_TOKEN,
    IMAGEMAP_TOKEN,
    INCLUDE_TOKEN,
    INTERPOLATE_TOKEN,
    INTERSECTION_TOKEN,
    INVERSE_TOKEN,
    IOR_TOKEN,
    LEOPARD_TOKEN,
    LIGHT_SOURCE_TOKEN,
    LOCATION_TOKEN,
    LOOK_AT_TOKEN,
    MARBLE_TOKEN,
    MATERIAL_MAP_TOKEN,
    MAPTYPE_TOKEN,
    METALLIC_TOKEN,
    OBJECT_TOKEN,
    ONCE_TOKEN,
    ONION_TOKEN,
    PAINTED1_TOKEN,
    PAINTED2_TOKEN,
    PAINTED3_TOKEN,
    PHASE_TOKEN,
    PHONG_TOKEN,
    PHONGSIZE_TOKEN,
    PLANE_TOKEN,
    PNG_TOKEN,
    POINTS_TOKEN,
    POINT_AT_TOKEN,
    POLY_TOKEN,
    POLYGON_TOKEN,
    POT_TOKEN,
    QUADRIC_TOKEN,
    QUARTIC_TOKEN,
    RAW_TOKEN,
    RED_TOKEN,
    REFLECTION_TOKEN,
    REFRACTION_TOKEN,
    REVOLVE_TOKEN,
    RIGHT_TOKEN,
    RIPPLES_TOKEN,
    ROTATE_TOKEN,
    ROUGHNESS_TOKEN,
    SCALE_TOKEN,
    SHAPE_TOKEN,
    SKY_TOKEN,
    SIZE_TOKEN,
    SMOOTH_TRIANGLE_TOKEN,
    SPECULAR_TOKEN,
    SPHERE_TOKEN,
    SPOTLIGHT_TOKEN,
    SPOTTED_TOKEN,
    STURM_TOKEN,
    TEXTURE_TOKEN,
    TILE2_TOKEN,
    TRANSLATE_TOKEN,
    TRANSMIT_TOKEN,
    TRIANGLE_TOKEN,
    TURBULENCE_TOKEN,
    UNION_TOKEN,
    UP_TOKEN,
    USE_COLOR_TOKEN,
    USE_COLOUR_TOKEN,
    USE_INDEX_TOKEN,
    VIEW_POINT_TOKEN,
    WATER_LEVEL_TOKEN,
    WAVES_TOKEN,
    WOOD_TOKEN,
    WRINKLES_TOKEN,
    // punctuation, one kind per character
    AMPERSAND_TOKEN,     // "&"
    AT_TOKEN,            // "@"
    BACK_QUOTE_TOKEN,    // "`"
    BACK_SLASH_TOKEN,    // "\\"
    BAR_TOKEN,           // "|"
    COLON_TOKEN,         // ":"
    COMMA_TOKEN,         // ","
    DASH_TOKEN,          // "-"
    DOLLAR_TOKEN,        // "$"
    EQUALS_TOKEN,        // "="
    EXCLAMATION_TOKEN,   // "!"
    HASH_TOKEN,          // "#"
    HAT_TOKEN,           // "^"
    LEFT_ANGLE_TOKEN,    // "<"
    LEFT_PAREN_TOKEN,    // "("
    LEFT_SQUARE_TOKEN,   // "["
    PERCENT_TOKEN,       // "%"
    PLUS_TOKEN,          // "+"
    QUESTION_TOKEN,      // "?"
    RIGHT_ANGLE_TOKEN,   // ">"
    RIGHT_PAREN_TOKEN,   // ")"
    RIGHT_SQUARE_TOKEN,  // "]"
    SEMI_COLON_TOKEN,    // ";"
    SINGLE_QUOTE_TOKEN,  // "'"
    SLASH_TOKEN,         // "/"
    STAR_TOKEN,          // "*"
    TILDE_TOKEN,         // "~"
    // kinds without a keyword
    IDENTIFIER_TOKEN,
    FLOAT_TOKEN,
    STRING_TOKEN,
    END_OF_FILE_TOKEN,
    TOKEN_KIND_COUNT
};

constexpr int MAX_INCLUDE_DEPTH = 10;
constexpr int MAX_SYMBOLS = 500;     // symbols are numbered 1 to 499
constexpr int TOKEN_TEXT_SIZE = 40;  // the terminator included: a token has at most 39 characters

// The one shared token, overwritten by every read.
struct Token {
    int16_t Token_Id = END_OF_FILE_TOKEN;
    int16_t Line_Number = 0;     // counted from 0
    const char* Text = "";       // valid until the next read: copy it to keep it
    double Value = 0;            // FLOAT only
    int16_t Symbol_Number = 0;   // IDENTIFIER only
    const char* File_Name = "";  // as written in the scene or its INCLUDE, not the path found
    bool Unget_Pending = false;
    bool End_Reached = false;
};

// The name of a token kind in messages: "COLOR" for the COLOUR kind, "<" for the left angle,
// "IDENTIFIER", "FLOAT", "STRING", "End of File"; empty for an unknown kind.
const char* Token_Name(int kind);

class Tokenizer {
  public:
    // The tokenizer starts in the settings' case mode, which the scene's directives may switch;
    // files are looked for along the settings' library paths.
    explicit Tokenizer(const Scene_Settings& settings);
    ~Tokenizer();
    Tokenizer(const Tokenizer&) = delete;
    Tokenizer& operator=(const Tokenizer&) = delete;

    // Opens the main scene file (along the library path); "Cannot open input file\n" otherwise.
    void Open_Scene(const std::string& name);
    // The same for a scene held in memory under the given name; include files still come from disk.
    void Open_Scene_Text(const std::string& name, const std::string& text);
    void Close_Scene();

    // Fills the token with the next one; INCLUDE and case directives never reach the caller.
    void Get_Token();
    // Hands the token back: the next Get_Token returns it again. Only one can be pending.
    void Unget_Token();
    const struct Token& Current() const { return token_; }

    // The error reporters; each ends the run with exit status 1.
    [[noreturn]] void Lexical_Error(const char* message) const;  // position of the file being read
    [[noreturn]] void Parse_Error(const char* message) const;    // position of the current token
    [[noreturn]] void Expected_Error(int kind) const;
    [[noreturn]] void Wrong_Type_Error() const;
    [[noreturn]] void Undeclared_Error() const;

    // The text of symbol n (1 to Symbol_Count()).
    const std::string& Symbol_Name(int n) const;
    int Symbol_Count() const;
    // The case mode in force now.
    int16_t Case_Sensitivity() const;

  private:
    // "Error in file %s line %d\n" at the current token, and its source line and caret.
    std::string Token_Heading() const;

    struct Impl;
    Impl* impl_;
    struct Token token_;
};
