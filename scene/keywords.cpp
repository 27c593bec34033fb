// The keyword table and the lookup of words in it.

#include "scene/keywords.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "scene/tokenizer.h"

// The entries of one kind come in the order their first one names the kind in messages: COLOR
// before COLOUR, COLOR_MAP before COLOUR_MAP, END_COLOR_MAP before END_COLOUR_MAP.
constexpr Keyword Keyword_Table[KEYWORD_COUNT] = {
    {AGATE_TOKEN, "AGATE"},
    {ALL_TOKEN, "ALL"},
    {ALPHA_TOKEN, "ALPHA"},
    {AMBIENT_TOKEN, "AMBIENT"},
    {BICUBIC_PATCH_TOKEN, "BICUBIC_PATCH"},
    {BLUE_TOKEN, "BLUE"},
    {BRILLIANCE_TOKEN, "BRILLIANCE"},
    {BOZO_TOKEN, "BOZO"},
    {BOUNDED_BY_TOKEN, "BOUNDED_BY"},
    {BUMPS_TOKEN, "BUMPS"},
    {BUMPSIZE_TOKEN, "BUMPSIZE"},
    {BUMPMAP_TOKEN, "BUMPMAP"},
    {BUMPY1_TOKEN, "BUMPY1"},
    {BUMPY2_TOKEN, "BUMPY2"},
    {BUMPY3_TOKEN, "BUMPY3"},
    {CHECKER_TOKEN, "CHECKER"},
    {CHECKER_TEXTURE_TOKEN, "CHECKER_TEXTURE"},
    {CLIPPED_BY_TOKEN, "CLIPPED_BY"},
    {COLOUR_TOKEN, "COLOR"},
    {COLOUR_TOKEN, "COLOUR"},
    {COLOUR_MAP_TOKEN, "COLOR_MAP"},
    {COLOUR_MAP_TOKEN, "COLOUR_MAP"},
    {COMPOSITE_TOKEN, "COMPOSITE"},
    {CONCENTRATION_TOKEN, "CONCENTRATION"},
    {CUBIC_TOKEN, "CUBIC"},
    {DECLARE_TOKEN, "DECLARE"},
    {DENTS_TOKEN, "DENTS"},
    {DIFFERENCE_TOKEN, "DIFFERENCE"},
    {DIFFUSE_TOKEN, "DIFFUSE"},
    {DIRECTION_TOKEN, "DIRECTION"},
    {DUMP_TOKEN, "DUMP"},
    {END_BICUBIC_TOKEN, "END_BICUBIC"},
    {END_BOUND_TOKEN, "END_BOUND"},
    {END_CHECKER_TEXTURE_TOKEN, "END_CHECKER_TEXTURE"},
    {END_CLIP_TOKEN, "END_CLIP"},
    {END_COLOUR_MAP_TOKEN, "END_COLOR_MAP"},
    {END_COLOUR_MAP_TOKEN, "END_COLOUR_MAP"},
    {END_COMPOSITE_TOKEN, "END_COMPOSITE"},
    {END_CUBIC_TOKEN, "END_CUBIC"},
    {END_DIFFERENCE_TOKEN, "END_DIFFERENCE"},
    {END_FOG_TOKEN, "END_FOG"},
    {END_HEIGHT_FIELD_TOKEN, "END_HEIGHT_FIELD"},
    {END_INTERSECTION_TOKEN, "END_INTERSECTION"},
    {END_MATERIAL_MAP_TOKEN, "END_MATERIAL_MAP"},
    {END_MAP_TOKEN, "END_MAP"},
    {END_OBJECT_TOKEN, "END_OBJECT"},
    {END_PLANE_TOKEN, "END_PLANE"},
    {END_POINTS_TOKEN, "END_POINTS"},
    {END_POLY_TOKEN, "END_POLY"},
    {END_POLYGON_TOKEN, "END_POLYGON"},
    {END_QUADRIC_TOKEN, "END_QUADRIC"},
    {END_QUARTIC_TOKEN, "END_QUARTIC"},
    {END_SHAPE_TOKEN, "END_SHAPE"},
    {END_SMOOTH_TRIANGLE_TOKEN, "END_SMOOTH_TRIANGLE"},
    {END_SPHERE_TOKEN, "END_SPHERE"},
    {END_TEXTURE_TOKEN, "END_TEXTURE"},
    {END_TRIANGLE_TOKEN, "END_TRIANGLE"},
    {END_UNION_TOKEN, "END_UNION"},
    {END_VIEW_POINT_TOKEN, "END_VIEW_POINT"},
    {FOG_TOKEN, "FOG"},
    {FREQUENCY_TOKEN, "FREQUENCY"},
    {GIF_TOKEN, "GIF"},
    {GOUGEMAP_TOKEN, "GOUGEMAP"},
    {GOUGESIZE_TOKEN, "GOUGESIZE"},
    {GRANITE_TOKEN, "GRANITE"},
    {GRADIENT_TOKEN, "GRADIENT"},
    {GREEN_TOKEN, "GREEN"},
    {HEIGHT_FIELD_TOKEN, "HEIGHT_FIELD"},
    {IFF_TOKEN, "IFF"},
    {IMAGEMAP_TOKEN, "IMAGEMAP"},
    {INCLUDE_TOKEN, "INCLUDE"},
    {INTERPOLATE_TOKEN, "INTERPOLATE"},
    {INTERSECTION_TOKEN, "INTERSECTION"},
    {INVERSE_TOKEN, "INVERSE"},
    {IOR_TOKEN, "IOR"},
    {LEOPARD_TOKEN, "LEOPARD"},
    {LIGHT_SOURCE_TOKEN, "LIGHT_SOURCE"},
    {LOCATION_TOKEN, "LOCATION"},
    {LOOK_AT_TOKEN, "LOOK_AT"},
    {MARBLE_TOKEN, "MARBLE"},
    {MATERIAL_MAP_TOKEN, "MATERIAL_MAP"},
    {MAPTYPE_TOKEN, "MAPTYPE"},
    {METALLIC_TOKEN, "METALLIC"},
    {OBJECT_TOKEN, "OBJECT"},
    {ONCE_TOKEN, "ONCE"},
    {ONION_TOKEN, "ONION"},
    {PAINTED1_TOKEN, "PAINTED1"},
    {PAINTED2_TOKEN, "PAINTED2"},
    {PAINTED3_TOKEN, "PAINTED3"},
    {PHASE_TOKEN, "PHASE"},
    {PHONG_TOKEN, "PHONG"},
    {PHONGSIZE_TOKEN, "PHONGSIZE"},
    {PLANE_TOKEN, "PLANE"},
    {PNG_TOKEN, "PNG"},
    {POINTS_TOKEN, "POINTS"},
    {POINT_AT_TOKEN, "POINT_AT"},
    {POLY_TOKEN, "POLY"},
    {POLYGON_TOKEN, "POLYGON"},
    {POT_TOKEN, "POT"},
    {QUADRIC_TOKEN, "QUADRIC"},
    {QUARTIC_TOKEN, "QUARTIC"},
    {RAW_TOKEN, "RAW"},
    {RED_TOKEN, "RED"},
    {REFLECTION_TOKEN, "REFLECTION"},
    {REFRACTION_TOKEN, "REFRACTION"},
    {REVOLVE_TOKEN, "REVOLVE"},
    {RIGHT_TOKEN, "RIGHT"},
    {RIPPLES_TOKEN, "RIPPLES"},
    {ROTATE_TOKEN, "ROTATE"},
    {ROUGHNESS_TOKEN, "ROUGHNESS"},
    {SCALE_TOKEN, "SCALE"},
    {SHAPE_TOKEN, "SHAPE"},
    {SKY_TOKEN, "SKY"},
    {SIZE_TOKEN, "SIZE"},
    {SMOOTH_TRIANGLE_TOKEN, "SMOOTH_TRIANGLE"},
    {SPECULAR_TOKEN, "SPECULAR"},
    {SPHERE_TOKEN, "SPHERE"},
    {SPOTLIGHT_TOKEN, "SPOTLIGHT"},
    {SPOTTED_TOKEN, "SPOTTED"},
    {STURM_TOKEN, "STURM"},
    {TEXTURE_TOKEN, "TEXTURE"},
    {TILE2_TOKEN, "TILE2"},
    {TRANSLATE_TOKEN, "TRANSLATE"},
    {TRANSMIT_TOKEN, "TRANSMIT"},
    {TRIANGLE_TOKEN, "TRIANGLE"},
    {TURBULENCE_TOKEN, "TURBULENCE"},
    {UNION_TOKEN, "UNION"},
    {UP_TOKEN, "UP"},
    {USE_COLOR_TOKEN, "USE_COLOR"},
    {USE_COLOUR_TOKEN, "USE_COLOUR"},
    {USE_INDEX_TOKEN, "USE_INDEX"},
    {VIEW_POINT_TOKEN, "VIEW_POINT"},
    {WATER_LEVEL_TOKEN, "WATER_LEVEL"},
    {WAVES_TOKEN, "WAVES"},
    {WOOD_TOKEN, "WOOD"},
    {WRINKLES_TOKEN, "WRINKLES"},
    {AMPERSAND_TOKEN, "&"},
    {AT_TOKEN, "@"},
    {BACK_QUOTE_TOKEN, "`"},
    {BACK_SLASH_TOKEN, "\\"},
    {BAR_TOKEN, "|"},
    {COLON_TOKEN, ":"},
    {COMMA_TOKEN, ","},
    {DASH_TOKEN, "-"},
    {DOLLAR_TOKEN, "$"},
    {EQUALS_TOKEN, "="},
    {EXCLAMATION_TOKEN, "!"},
    {HASH_TOKEN, "#"},
    {HAT_TOKEN, "^"},
    {LEFT_ANGLE_TOKEN, "<"},
    {LEFT_PAREN_TOKEN, "("},
    {LEFT_SQUARE_TOKEN, "["},
    {PERCENT_TOKEN, "%"},
    {PLUS_TOKEN, "+"},
    {QUESTION_TOKEN, "?"},
    {RIGHT_ANGLE_TOKEN, ">"},
    {RIGHT_PAREN_TOKEN, ")"},
    {RIGHT_SQUARE_TOKEN, "]"},
    {SEMI_COLON_TOKEN, ";"},
    {SINGLE_QUOTE_TOKEN, "'"},
    {SLASH_TOKEN, "/"},
    {STAR_TOKEN, "*"},
    {TILDE_TOKEN, "~"},
    {IDENTIFIER_TOKEN, "IDENTIFIER"},
    {FLOAT_TOKEN, "FLOAT"},
    {STRING_TOKEN, "STRING"},
    {END_OF_FILE_TOKEN, "End of File"},
};

namespace {

// The keyword entries come first, from AGATE to WRINKLES; punctuation and the names of the other
// kinds follow.
constexpr int KEYWORD_ENTRY_COUNT = 136;
static_assert(Keyword_Table[KEYWORD_ENTRY_COUNT - 1].Token_Number == WRINKLES_TOKEN);
static_assert(Keyword_Table[KEYWORD_ENTRY_COUNT].Token_Number == AMPERSAND_TOKEN);
static_assert(Keyword_Table[KEYWORD_COUNT - 1].Token_Number == END_OF_FILE_TOKEN);

// The keyword entries by a hash of their text (open addressing, the next slot on a collision),
// so a word is found in one comparison or so, as a scene of a million objects needs. No two
// keyword entries share a text and every text is upper case, so at most one entry matches a word
// in either mode: the look-up finds the entry that reading the table from its start would find.
constexpr std::size_t KEYWORD_SLOTS = 512;  // a power of two, well over twice the entries
constexpr uint32_t KEYWORD_HASH_START = 2166136261u;

inline uint32_t Keyword_Hash(uint32_t hash, char c) {
    return (hash ^ static_cast<unsigned char>(c)) * 16777619u;
}

struct Keyword_Slots {
    std::array<const Keyword*, KEYWORD_SLOTS> Slots{};

    Keyword_Slots() {
        for (int i = 0; i < KEYWORD_ENTRY_COUNT; ++i) {
            const Keyword* entry = &Keyword_Table[i];
            uint32_t hash = KEYWORD_HASH_START;
            for (const char* c = entry->Text; *c != '\0'; ++c) hash = Keyword_Hash(hash, *c);
            std::size_t slot = hash & (KEYWORD_SLOTS - 1);
            while (Slots[slot] != nullptr) slot = (slot + 1) & (KEYWORD_SLOTS - 1);
            Slots[slot] = entry;
        }
    }
};

const Keyword_Slots& Slots_Of_Keywords() {
    static const Keyword_Slots slots;
    return slots;
}

}  // namespace

int Find_Keyword(const char* word, bool ignore_case) {
    // No keyword is as long as the longest token, so a longer word is none.
    char key[TOKEN_TEXT_SIZE];
    uint32_t hash = KEYWORD_HASH_START;
    std::size_t length = 0;
    for (;; ++length) {
        if (length >= TOKEN_TEXT_SIZE) return -1;
        const char c = word[length];
        // Only the ASCII letters fold; the table holds nothing else that could.
        key[length] = (ignore_case && c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        if (c == '\0') break;
        hash = Keyword_Hash(hash, key[length]);
    }
    const auto& slots = Slots_Of_Keywords().Slots;
    for (std::size_t slot = hash & (KEYWORD_SLOTS - 1); slots[slot] != nullptr;
         slot = (slot + 1) & (KEYWORD_SLOTS - 1))
        if (std::strcmp(slots[slot]->Text, key) == 0) return slots[slot]->Token_Number;
    return -1;
}

const char* Token_Name(int kind) {
    for (const Keyword& entry : Keyword_Table) {
        if (entry.Token_Number == kind) return entry.Text;
    }
    return "";
}
