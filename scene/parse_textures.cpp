// The TEXTURE block, which fills one texture layer, with its CHECKER colour pairs and
// CHECKER_TEXTURE tiles, and the COLOUR_MAP block. A shared layer (the default texture, a
// declared texture) is never changed in place: the block copies it the first time an item
// changes it.

#include <cmath>
#include <cstdint>
#include <new>
#include <string>

#include "base/fatal_error.h"
#include "imagefiles/picture_readers.h"
#include "scene/keywords.h"
#include "scene/parser_internal.h"
#include "scene/pattern_keywords.h"
#include "textures/maps.h"
#include "textures/texture.h"

namespace {

constexpr double MIN_ROUGHNESS = 0.001, MAX_ROUGHNESS = 1;
constexpr double MIN_PHONG_SIZE = 1, MAX_PHONG_SIZE = 100;

double Limit(double value, double low, double high) {
    return value > high ? high : (value < low ? low : value);
}

// A number kept in a 16-bit field: truncated toward zero, and cut to 16 bits like the register
// it was kept in, so a number too large for the field cannot make the conversion undefined.
int16_t To_Int16(double value) {
    const double low_bits = std::fmod(std::trunc(value), 65536.0);  // exact
    if (std::isnan(low_bits)) return 0;
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<int32_t>(low_bits) & 0xFFFF));
}

// What each of the four map blocks accepts. A material map names its materials with TEXTURE
// items and ends with its own keyword; the others end with END_MAP.
struct Map_Block {
    int Keyword;
    const char* No_Memory;
    int16_t Use_Colour;     // the default: colours for image and bump maps, indices otherwise
    bool Map_Type_In_Head;  // a number before the file name sets the map type
    bool Use_Items;         // USE_COLOUR, USE_COLOR, USE_INDEX
    bool Bump_Size;         // BUMPSIZE
    bool Gouge_Size;        // GOUGESIZE
    bool Alpha;             // ALPHA
    bool Materials;         // TEXTURE, and the end keyword END_MATERIAL_MAP
};

const Map_Block map_blocks[] = {
    {IMAGEMAP_TOKEN, "Cannot allocate imagemap texture", 1, true, true, false, false, true, false},
    {BUMPMAP_TOKEN, "Cannot allocate bumpmap texture", 1, true, true, true, false, false, false},
    {GOUGEMAP_TOKEN, "Cannot allocate gougemap texture", 0, false, true, true, true, false, false},
    {MATERIAL_MAP_TOKEN, "Cannot allocate material map texture", 0, false, false, false, false,
     false, true},
};

const Map_Block& Map_Block_For(int keyword) {
    for (const Map_Block& block : map_blocks)
        if (block.Keyword == keyword) return block;
    return map_blocks[0];
}

// The reader of the picture format a keyword names (IFF, GIF, DUMP, and whatever formats the
// readers' table lists), or null for any other token.
const Picture_Reader* Reader_For(int token) {
    const char* name = Token_Name(token);
    if (Find_Keyword(name, false) != token) return nullptr;
    return Find_Picture_Reader(name);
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

bool Parser::Shareable(const Texture* list) const {
    return list != Default_Texture && list->Constant && !Textures_Refract(list);
}

// Items up to END_TEXTURE. A declared name replaces everything built before it; a bare number
// (unsigned: "-0.2" is an error here) is the randomness of the diffuse term.
Texture* Parser::Parse_Texture() {
    Nesting_Level level(*this);
    Texture* layer = Default_Texture;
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
        // A pattern's tiles and materials hold textures of their own, read by this rule again;
        // the other items are read apart, so that their many locals are not on the stack once
        // for every level of textures inside textures. The layer takes the pattern once its
        // arguments are read: the tiles of a checker of textures look at what it held before.
        if (const Pattern_Keyword_Row* pattern = Pattern_Row_For_Keyword(item)) {
            if (pattern->Parse != nullptr) pattern->Parse(*this, layer);
            layer->Colour_Kind = pattern->Kind;
        } else {
            Parse_Texture_Item(layer, item);
        }
    }
}

// One item of a TEXTURE block other than a declared name and a pattern, into a layer of the
// block's own.
[[gnu::noinline]] void Parser::Parse_Texture_Item(Texture* layer, int item) {
    Vector vector;
    Transformation step;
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
        case BUMPMAP_TOKEN:
            layer->Normal_Kind = BUMPMAP_PERTURBATION;
            layer->Bump_Map = Parse_Map(BUMPMAP_TOKEN, layer);
            break;
        case GOUGEMAP_TOKEN:
            layer->Normal_Kind = GOUGEMAP_PERTURBATION;
            layer->Bump_Map = Parse_Map(GOUGEMAP_TOKEN, layer);
            break;
        default:
            Source.Expected_Error(END_TEXTURE_TOKEN);
    }
}

// The head (a map type and a vector in any order, then the picture file: IFF, GIF or DUMP and
// its name), then the items. Numbers for the 16-bit settings are truncated toward zero.
Map_Record* Parser::Parse_Map(int keyword, Texture* layer) {
    const Map_Block& block = Map_Block_For(keyword);
    Map_Record* map = New_Record<Map_Record>(block.No_Memory);
    map->Use_Colour = block.Use_Colour;

    for (bool head = true; head;) {
        Get_Token();
        const int token = Token_Id();
        if (block.Map_Type_In_Head &&
            (token == DASH_TOKEN || token == PLUS_TOKEN || token == FLOAT_TOKEN)) {
            Unget_Token();
            map->Map_Type = To_Int16(Parse_Float());
        } else if (token == LEFT_ANGLE_TOKEN) {
            Unget_Token();
            Parse_Vector(map->Map_Vector);
        } else if (const Picture_Reader* reader = Reader_For(token)) {
            Get_Expected(STRING_TOKEN);
            const std::string name = Current().Text;
            reader->Read(*map, name, Settings.Library());
            head = false;
        } else {
            Source.Expected_Error(DUMP_TOKEN);
        }
    }

    // A later material map replaces an earlier one's list rather than adding to it: the list may
    // be shared with the texture this layer was copied from.
    Texture** last_material = &layer->Next_Material;
    if (block.Materials) {
        layer->Next_Material = nullptr;
        layer->Material_Count = 0;
    }
    const int end_keyword = block.Materials ? END_MATERIAL_MAP_TOKEN : END_MAP_TOKEN;
    for (;;) {
        Get_Token();
        const int item = Token_Id();
        if (item == end_keyword) break;
        if (item == ONCE_TOKEN) {
            map->Map_Once = 1;
        } else if (item == MAPTYPE_TOKEN) {
            map->Map_Type = To_Int16(Parse_Float());
        } else if (item == INTERPOLATE_TOKEN) {
            map->Interpolation = To_Int16(Parse_Float());
        } else if (block.Use_Items && (item == USE_COLOUR_TOKEN || item == USE_COLOR_TOKEN)) {
            map->Use_Colour = 1;
        } else if (block.Use_Items && item == USE_INDEX_TOKEN) {
            map->Use_Colour = 0;
        } else if ((block.Bump_Size && item == BUMPSIZE_TOKEN) ||
                   (block.Gouge_Size && item == GOUGESIZE_TOKEN)) {
            layer->Bump_Amount = Parse_Float();
        } else if (block.Alpha && item == ALPHA_TOKEN) {
            Parse_Alpha(map);
        } else if (block.Materials && item == TEXTURE_TOKEN) {
            Texture* material = Private_Textures(Parse_Texture());
            material->Next_Material = nullptr;
            *last_material = material;
            last_material = &material->Next_Material;
            ++layer->Material_Count;
        } else {
            Source.Expected_Error(end_keyword);
        }
    }
    // A material map must have something to choose from.
    if (block.Materials && layer->Material_Count == 0) Source.Expected_Error(TEXTURE_TOKEN);
    return map;
}

// Tokens before the register number or ALL are passed over, as far as the end of the file. The
// register is the number plus 0.01, truncated (so 2.999 is register 3); its transparency is the
// next number times 255. ALL sets every register to the number itself, not times 255.
void Parser::Parse_Alpha(Map_Record* map) {
    for (;;) {
        Get_Token();
        switch (Token_Id()) {
            case FLOAT_TOKEN: {
                const double reg = std::trunc(Current().Value + 0.01);
                if (!map->Is_Palette())
                    Source.Parse_Error("Can't apply ALPHA to a non colour-mapped image\n");
                if (reg < 0 || reg >= map->Palette_Size ||
                    reg >= static_cast<double>(map->Palette.size()))
                    Source.Parse_Error("ALPHA colour register value out of range.\n");
                map->Palette[static_cast<size_t>(reg)].Entry_Alpha = To_Int16(Parse_Float() * 255);
                return;
            }
            case ALL_TOKEN: {
                const int16_t alpha = To_Int16(Parse_Float());
                for (Palette_Entry& entry : map->Palette) entry.Entry_Alpha = alpha;
                return;
            }
            case END_OF_FILE_TOKEN:
                Source.Expected_Error(FLOAT_TOKEN);
            default:
                break;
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
