// The TEXTURE block, which fills one texture layer, with its CHECKER colour pairs and
// CHECKER_TEXTURE tiles, and the COLOUR_MAP block. A shared layer (the default texture, a
// declared texture) is never changed in place: the block copies it the first time an item
// changes it.

#include <new>

#include "base/fatal_error.h"
#include "scene/parser_internal.h"
#include "textures/texture.h"

namespace {

constexpr double MIN_ROUGHNESS = 0.001, MAX_ROUGHNESS = 1;
constexpr double MIN_PHONG_SIZE = 1, MAX_PHONG_SIZE = 100;

double Limit(double value, double low, double high) {
    return value > high ? high : (value < low ? low : value);
}

// Appends step to the layer's own transformation, making it on first use. Only this layer
// moves, whatever its pattern.
void Transform_Layer(Texture* layer, const Transformation& step) {
    if (layer->Transform == nullptr) layer->Transform = New_Transformation();
    Compose_Transformation(*layer->Transform, step);
}

}  // namespace

Texture* Last_Layer(Texture* list) {
    while (list->Next != nullptr) list = list->Next;
    return list;
}

Texture* Parser::Private_Textures(Texture* list) {
    return list->Constant ? Copy_Textures(list) : list;
}

// Items up to END_TEXTURE. A declared name replaces everything built before it; a bare number
// (unsigned: "-0.2" is an error here) is the randomness of the diffuse term.
Texture* Parser::Parse_Texture() {
    Texture* layer = Default_Texture;
    Vector vector;
    Transformation step;
    for (;;) {
        Get_Token();
        int item = Token_Id();
        if (item == END_TEXTURE_TOKEN) return layer;
        if (item == IDENTIFIER_TOKEN) {
            layer = static_cast<Texture*>(Declared_Value(TEXTURE_CONSTANT));
            continue;
        }
        if (layer->Constant) {
            layer = Copy_Textures(layer);
            layer->Constant = 0;
        }
        switch (item) {
            case FLOAT_TOKEN:
                Unget_Token();
                layer->Randomness = Parse_Float();
                break;
            case ONCE_TOKEN:
                layer->Once = 1;
                break;
            case TURBULENCE_TOKEN:
                layer->Turbulence_Amount = Parse_Float();
                break;
            case BOZO_TOKEN:
                layer->Colour_Kind = BOZO_PATTERN;
                break;
            case MARBLE_TOKEN:
                layer->Colour_Kind = MARBLE_PATTERN;
                break;
            case WOOD_TOKEN:
                layer->Colour_Kind = WOOD_PATTERN;
                break;
            case SPOTTED_TOKEN:
                layer->Colour_Kind = SPOTTED_PATTERN;
                break;
            case AGATE_TOKEN:
                layer->Colour_Kind = AGATE_PATTERN;
                break;
            case GRANITE_TOKEN:
                layer->Colour_Kind = GRANITE_PATTERN;
                break;
            case ONION_TOKEN:
                layer->Colour_Kind = ONION_PATTERN;
                break;
            case LEOPARD_TOKEN:
                layer->Colour_Kind = LEOPARD_PATTERN;
                break;
            case PAINTED1_TOKEN:
                layer->Colour_Kind = PAINTED1_PATTERN;
                break;
            case PAINTED2_TOKEN:
            case PAINTED3_TOKEN:
                layer->Colour_Kind = PAINTED2_PATTERN;
                break;
            case GRADIENT_TOKEN:
                layer->Colour_Kind = GRADIENT_PATTERN;
                Parse_Vector(layer->Gradient);
                break;
            case CHECKER_TOKEN:
                layer->Colour_Kind = CHECKER_PATTERN;
                Parse_Checker(layer);
                break;
            case CHECKER_TEXTURE_TOKEN:
                Parse_Checker_Texture(layer);
                break;
            case COLOUR_TOKEN:
                layer->Colour1.Colour = New_Colour();
                Parse_Colour(*layer->Colour1.Colour);
                layer->Colour_Kind = COLOUR_PATTERN;
                break;
            case COLOUR_MAP_TOKEN:
                layer->Colour_Map = Parse_Colour_Map();
                break;
            case AMBIENT_TOKEN:
                layer->Ambient = Parse_Float();
                break;
            case DIFFUSE_TOKEN:
                layer->Diffuse = Parse_Float();
                break;
            case BRILLIANCE_TOKEN:
                layer->Brilliance = Parse_Float();
                break;
            case SPECULAR_TOKEN:
                layer->Specular = Parse_Float();
                break;
            case PHONG_TOKEN:
                layer->Phong = Parse_Float();
                break;
            case REFLECTION_TOKEN:
                layer->Reflection = Parse_Float();
                break;
            case REFRACTION_TOKEN:
                layer->Refraction = Parse_Float();
                break;
            case IOR_TOKEN:
                layer->Ior = Parse_Float();
                break;
            case TRANSMIT_TOKEN:
                layer->Transmit = Parse_Float();
                break;
            case ROUGHNESS_TOKEN:
                layer->Roughness = Limit(Parse_Float(), MIN_ROUGHNESS, MAX_ROUGHNESS);
                break;
            case PHONGSIZE_TOKEN:
                layer->Phong_Size = Limit(Parse_Float(), MIN_PHONG_SIZE, MAX_PHONG_SIZE);
                break;
            case METALLIC_TOKEN:
                layer->Metallic = 1;
                break;
            case WAVES_TOKEN:
                // WAVES amount [PHASE phase]
                layer->Normal_Kind = WAVES_PERTURBATION;
                layer->Bump_Amount = Parse_Float();
                Get_Token();
                if (Token_Id() == PHASE_TOKEN)
                    layer->Phase = Parse_Float();
                else
                    Unget_Token();
                break;
            case RIPPLES_TOKEN:
                layer->Normal_Kind = RIPPLES_PERTURBATION;
                layer->Bump_Amount = Parse_Float();
                break;
            case WRINKLES_TOKEN:
                layer->Normal_Kind = WRINKLES_PERTURBATION;
                layer->Bump_Amount = Parse_Float();
                break;
            case BUMPS_TOKEN:
                layer->Normal_Kind = BUMPS_PERTURBATION;
                layer->Bump_Amount = Parse_Float();
                break;
            case DENTS_TOKEN:
                layer->Normal_Kind = DENTS_PERTURBATION;
                layer->Bump_Amount = Parse_Float();
                break;
            case BUMPY1_TOKEN:
                layer->Normal_Kind = BUMPY1_PERTURBATION;
                layer->Bump_Amount = Parse_Float();
                break;
            case BUMPY2_TOKEN:
                layer->Normal_Kind = BUMPY2_PERTURBATION;
                layer->Bump_Amount = Parse_Float();
                break;
            case BUMPY3_TOKEN:
                layer->Normal_Kind = BUMPY3_PERTURBATION;
                layer->Bump_Amount = Parse_Float();
                break;
            case FREQUENCY_TOKEN:
                layer->Frequency = Parse_Float();
                break;
            case PHASE_TOKEN:
                layer->Phase = Parse_Float();
                break;
            case TRANSLATE_TOKEN:
                Parse_Vector(vector);
                Make_Translation(step, vector);
                Transform_Layer(layer, step);
                break;
            case ROTATE_TOKEN:
                Parse_Vector(vector);
                Make_Rotation(step, vector);
                Transform_Layer(layer, step);
                break;
            case SCALE_TOKEN:
                Parse_Vector(vector);
                Make_Scaling(step, vector);
                Transform_Layer(layer, step);
                break;
            // IMAGEMAP, BUMPMAP, GOUGEMAP and MATERIAL_MAP need the picture readers; until
            // those exist they end here like any item the block does not know.
            default:
                Source.Expected_Error(END_TEXTURE_TOKEN);
        }
    }
}

// COLOUR c1 COLOUR c2, as long as pairs come; a later pair replaces an earlier one.
void Parser::Parse_Checker(Texture* layer) {
    for (;;) {
        Get_Token();
        if (Token_Id() != COLOUR_TOKEN) {
            Unget_Token();
            return;
        }
        layer->Colour1.Colour = New_Colour();
        layer->Colour2.Colour = New_Colour();
        Parse_Colour(*layer->Colour1.Colour);
        Get_Expected(COLOUR_TOKEN);
        Parse_Colour(*layer->Colour2.Colour);
    }
}

// TEXTURE blocks of the first tile, TILE2, those of the second, END_CHECKER_TEXTURE.
void Parser::Parse_Checker_Texture(Texture* layer) {
    // The two slots hold tile lists only while the layer is a checker of textures; coming from
    // a plain colour or a colour checker they hold colours, which must never be taken for
    // texture layers, so the tiles then start empty.
    if (layer->Colour_Kind != CHECKER_TEXTURE_PATTERN) {
        layer->Colour1.Tiles = nullptr;
        layer->Colour2.Tiles = nullptr;
    }
    layer->Colour_Kind = CHECKER_TEXTURE_PATTERN;
    Parse_Tile(layer->Colour1.Tiles);
    Get_Expected(TILE2_TOKEN);
    Parse_Tile(layer->Colour2.Tiles);
    Get_Expected(END_CHECKER_TEXTURE_TOKEN);
}

void Parser::Parse_Tile(Texture*& tile) {
    for (;;) {
        Get_Token();
        if (Token_Id() != TEXTURE_TOKEN) {
            Unget_Token();
            return;
        }
        Texture* layers = Private_Textures(Parse_Texture());
        Last_Layer(layers)->Next = tile;
        tile = layers;
    }
}

// [ start end COLOUR c1 COLOUR c2 ] entries up to END_COLOUR_MAP, at most 20 of them, kept in
// the order written. Ranges are not checked for order or overlap. A map with no entry is empty.
Colour_Map* Parser::Parse_Colour_Map() {
    constexpr const char* no_memory = "Not enough memory for colour map";
    Colour_Map* map = New_Record<Colour_Map>(no_memory);
    if (Colour_Map_Scratch == nullptr) {
        Colour_Map_Scratch.reset(new (std::nothrow) Colour_Map_Entry[MAX_COLOUR_MAP_ENTRIES]);
        if (Colour_Map_Scratch == nullptr) throw Out_Of_Memory{no_memory};
    }

    int count = 0;
    for (;;) {
        Get_Token();
        switch (Token_Id()) {
            case LEFT_SQUARE_TOKEN: {
                if (count == MAX_COLOUR_MAP_ENTRIES) Source.Parse_Error("Colour_Map too long");
                Colour_Map_Entry& entry = Colour_Map_Scratch[count];
                entry.Range_Start = Parse_Float();
                entry.Range_End = Parse_Float();
                Get_Expected(COLOUR_TOKEN);
                Parse_Colour(entry.Start_Colour);
                Get_Expected(COLOUR_TOKEN);
                Parse_Colour(entry.End_Colour);
                Get_Expected(RIGHT_SQUARE_TOKEN);
                ++count;
                break;
            }
            case END_COLOUR_MAP_TOKEN:
                map->Count = static_cast<int16_t>(count);
                if (count > 0) {
                    map->Entries =
                        New_Records<Colour_Map_Entry>(static_cast<size_t>(count), no_memory);
                    for (int i = 0; i < count; ++i) map->Entries[i] = Colour_Map_Scratch[i];
                }
                return map;
            default:
                Source.Expected_Error(END_COLOUR_MAP_TOKEN);
        }
    }
}
