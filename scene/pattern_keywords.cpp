/*
 * Ties each pattern keyword to the number a layer stores and, where arguments follow, to a small
 * function that passes the layer on to the parser. Pattern_Row_For_Keyword finds the row; its
 * Parse must be tested for null before it is called. The rows are constant, so whatever is read
 * ends up in the layer.
 */
#include "scene/pattern_keywords.h"

#include "scene/parser_internal.h"
#include "scene/tokenizer.h"
#include "textures/texture.h"

// The keywords in the order the pattern numbers go. PAINTED2 and PAINTED3 choose one pattern.
const Pattern_Keyword_Row Pattern_Keyword_Rows[] = {
    {COLOUR_TOKEN, COLOUR_PATTERN,
     [](Parser& parser, Texture* layer) {
         // Parse_Colour fills an existing record, so the layer needs its own one first.
         layer->Colour1.Colour = parser.New_Colour();
         parser.Parse_Colour(*layer->Colour1.Colour);
     }},
    {BOZO_TOKEN, BOZO_PATTERN, nullptr},
    {MARBLE_TOKEN, MARBLE_PATTERN, nullptr},
    {WOOD_TOKEN, WOOD_PATTERN, nullptr},
    {CHECKER_TOKEN, CHECKER_PATTERN,
     [](Parser& parser, Texture* layer) { parser.Parse_Checker(layer); }},
    {CHECKER_TEXTURE_TOKEN, CHECKER_TEXTURE_PATTERN,
     [](Parser& parser, Texture* layer) { parser.Parse_Checker_Texture(layer); }},
    {SPOTTED_TOKEN, SPOTTED_PATTERN, nullptr},
    {AGATE_TOKEN, AGATE_PATTERN, nullptr},
    {GRANITE_TOKEN, GRANITE_PATTERN, nullptr},
    {GRADIENT_TOKEN, GRADIENT_PATTERN,
     [](Parser& parser, Texture* layer) { parser.Parse_Vector(layer->Gradient); }},
    {IMAGEMAP_TOKEN, IMAGEMAP_PATTERN,
     [](Parser& parser, Texture* layer) {
         layer->Image_Map = parser.Parse_Map(IMAGEMAP_TOKEN, layer);
     }},
    {PAINTED1_TOKEN, PAINTED1_PATTERN, nullptr},
    {PAINTED2_TOKEN, PAINTED2_PATTERN, nullptr},
    {PAINTED3_TOKEN, PAINTED2_PATTERN, nullptr},
    {ONION_TOKEN, ONION_PATTERN, nullptr},
    {LEOPARD_TOKEN, LEOPARD_PATTERN, nullptr},
    {MATERIAL_MAP_TOKEN, MATERIAL_MAP_PATTERN,
     [](Parser& parser, Texture* layer) {
         // The materials go into the layer inside this call; only the map record comes back to be
         // linked.
         layer->Material_Map = parser.Parse_Map(MATERIAL_MAP_TOKEN, layer);
     }},
};

// Counted here because the header declares the array without its size, so sizeof would not compile
// elsewhere.
const size_t PATTERN_KEYWORD_ROW_COUNT =
    sizeof Pattern_Keyword_Rows / sizeof Pattern_Keyword_Rows[0];

// Matches on Keyword, not Kind: PAINTED2_TOKEN and PAINTED3_TOKEN find different rows that both
// give PAINTED2_PATTERN.
const Pattern_Keyword_Row* Pattern_Row_For_Keyword(int token) {
    for (const Pattern_Keyword_Row& row : Pattern_Keyword_Rows) {
        if (row.Keyword == token) return &row;
    }
    return nullptr;
}
