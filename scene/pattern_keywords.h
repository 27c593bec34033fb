#pragma once
// The colour patterns in the scene language: a row per keyword that chooses a pattern in a
// TEXTURE block, with the number the layer then holds in Colour_Kind (the pattern's row in
// textures/patterns.h) and how the pattern's own arguments are read. Adding a pattern is its row
// there, its row here and, if it has arguments, their parse function.

#include <cstddef>
#include <cstdint>

struct Parser;
struct Texture;

struct Pattern_Keyword_Row {
    int Keyword;   // the token that chooses the pattern
    int16_t Kind;  // the Colour_Kind the layer takes
    // Reads the pattern's arguments after its keyword into the layer, which holds its earlier
    // pattern until they are read; null for a keyword that stands alone.
    void (*Parse)(Parser& parser, Texture* layer);
};

// The row of the keyword the token is, or null for a token that chooses no pattern.
const Pattern_Keyword_Row* Pattern_Row_For_Keyword(int token);

// Every row, in the order of the table (for the checks of the table itself).
extern const Pattern_Keyword_Row Pattern_Keyword_Rows[];
extern const size_t PATTERN_KEYWORD_ROW_COUNT;
