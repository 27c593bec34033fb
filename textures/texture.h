#pragma once
// One texture layer: the finish numbers the lighting uses, a colour pattern and a normal
// perturbation. Layers form lists through Next; a shared layer (the default texture, a declared
// texture) has Constant set and is copied before anything changes it.

#include <cstdint>

#include "base/vector.h"

struct Map_Record;

enum Colour_Kind : int16_t {
    NO_PATTERN = 0,
    COLOUR_PATTERN = 1,
    BOZO_PATTERN = 2,
    MARBLE_PATTERN = 3,
    WOOD_PATTERN = 4,
    CHECKER_PATTERN = 5,
    CHECKER_TEXTURE_PATTERN = 6,
    SPOTTED_PATTERN = 7,
    AGATE_PATTERN = 8,
    GRANITE_PATTERN = 9,
    GRADIENT_PATTERN = 10,
    IMAGEMAP_PATTERN = 11,
    PAINTED1_PATTERN = 12,
    PAINTED2_PATTERN = 13,  // PAINTED2 and PAINTED3 alike
    ONION_PATTERN = 15,
    LEOPARD_PATTERN = 16,
    MATERIAL_MAP_PATTERN = 99,
};

enum Normal_Kind : int16_t {
    NO_PERTURBATION = 0,
    WAVES_PERTURBATION = 1,
    RIPPLES_PERTURBATION = 2,
    WRINKLES_PERTURBATION = 3,
    BUMPS_PERTURBATION = 4,
    DENTS_PERTURBATION = 5,
    BUMPY1_PERTURBATION = 6,
    BUMPY2_PERTURBATION = 7,
    BUMPY3_PERTURBATION = 8,
    BUMPMAP_PERTURBATION = 9,
    GOUGEMAP_PERTURBATION = 10,
};

struct Colour_Map_Entry {
    double Range_Start = 0, Range_End = 0;
    Colour Start_Colour, End_Colour;
};

constexpr int MAX_COLOUR_MAP_ENTRIES = 20;

struct Colour_Map {
    int16_t Count = 0;
    Colour_Map_Entry* Entries = nullptr;  // Count entries in the order written
};

// Colour1 and Colour2 hold a colour (COLOUR, CHECKER) or a tile's texture list (CHECKER_TEXTURE),
// according to the layer's Colour_Kind.
union Texture_Slot {
    struct Colour* Colour;
    struct Texture* Tiles;
};

struct Texture {
    Texture* Next = nullptr;
    Texture* Next_Material = nullptr;  // material maps: the next texture of the list
    int16_t Material_Count = 0;
    double Reflection = 0;
    double Ambient = 0.3;
    double Diffuse = 0.7;
    double Brilliance = 1;
    double Ior = 1;
    double Refraction = 0;
    double Transmit = 0;
    double Specular = 0;
    double Roughness = 0.05;
    double Phong = 0;
    double Phong_Size = 40;
    double Bump_Amount = 0;
    double Randomness = 0;  // random reduction of the diffuse term
    double Frequency = 1;
    double Phase = 0;
    int16_t Colour_Kind = NO_PATTERN;
    int16_t Normal_Kind = NO_PERTURBATION;
    Transformation* Transform = nullptr;  // world to texture space through its inverse
    Texture_Slot Colour1 = {nullptr};
    Texture_Slot Colour2 = {nullptr};
    double Turbulence_Amount = 0;
    Vector Gradient;
    struct Colour_Map* Colour_Map = nullptr;
    Map_Record* Image_Map = nullptr;
    Map_Record* Bump_Map = nullptr;
    Map_Record* Material_Map = nullptr;
    int16_t Metallic = 0;
    int16_t Once = 0;
    int16_t Constant = 1;
};

// A new layer with the defaults above; "Cannot allocate object" when memory runs out.
Texture* New_Texture();
// A private copy of the whole list (Constant cleared in each copy); colours, colour maps and map
// records stay shared, while the tiles of a checker of textures and the materials of a material
// map, which move with their layer, are copied too. An empty list copies to null.
Texture* Copy_Textures(const Texture* list);
// True when a move changes some layer of the list: one that is not a plain colour everywhere, or
// whose normal is bent. Moving a list of plain colours leaves it as it is.
bool Textures_Move(const Texture* list);
// True when the surface of the list may bend the light passing it: its first layer refracts, or
// for a material map the first layer of one of its materials. The rays passing such a surface
// tell the objects they are inside apart by its very layers (Transmit_Ray), so no two objects
// may share them.
bool Textures_Refract(const Texture* list);
// Move every patterned layer of the list held at link, with the tiles of a checker of textures and
// the materials of a material map; a shared list is replaced there by its copy.
void Translate_Textures(Texture** link, const Vector& amount);
// The same for a step already made (as Make_Translation, Make_Rotation or Make_Scaling make it).
void Transform_Textures(Texture** link, const Transformation& step);
void Rotate_Textures(Texture** link, const Vector& degrees);
void Scale_Textures(Texture** link, const Vector& factors);
