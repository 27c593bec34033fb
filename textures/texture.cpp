#include "textures/texture.h"

#include "base/fatal_error.h"
#include "textures/patterns.h"

Texture* New_Texture() {
    return New_Record<Texture>("Cannot allocate object");
}

namespace {

// The materials of a material map, each a list of layers of its own, chained through
// Next_Material. Like a checker's tiles they move with the layer that holds them, so each copy of
// the layer gets copies of them too.
Texture* Copy_Materials(const Texture* first) {
    Texture* head = nullptr;
    Texture** link = &head;
    for (const Texture* material = first; material != nullptr; material = material->Next_Material) {
        Texture* copy = Copy_Textures(material);
        *link = copy;
        link = &copy->Next_Material;
    }
    *link = nullptr;
    return head;
}

}  // namespace

Texture* Copy_Textures(const Texture* list) {
    Texture* head = nullptr;
    Texture** link = &head;
    for (const Texture* layer = list; layer != nullptr; layer = layer->Next) {
        Texture* copy = Copy_Record(*layer, "Cannot allocate object");
        if (layer->Transform != nullptr)
            copy->Transform =
                Copy_Record(*layer->Transform, "Cannot allocate texture transformation");
        // The tiles of a checker of textures are moved with their layer, so a copy that shared
        // them would move the tiles of its source (a declared texture, another object) too.
        if (layer->Colour_Kind == CHECKER_TEXTURE_PATTERN) {
            copy->Colour1.Tiles = Copy_Textures(layer->Colour1.Tiles);
            copy->Colour2.Tiles = Copy_Textures(layer->Colour2.Tiles);
        }
        if (layer->Colour_Kind == MATERIAL_MAP_PATTERN)
            copy->Next_Material = Copy_Materials(layer->Next_Material);
        copy->Constant = 0;
        copy->Next = nullptr;
        *link = copy;
        link = &copy->Next;
    }
    return head;
}

namespace {

// A layer of one colour everywhere looks the same wherever it is moved to, so unless its normal
// is bent it keeps no transformation.
bool Needs_Transformation(const Texture& layer) {
    Colour plain;
    return !(Plain_Colour(layer, plain) && layer.Normal_Kind == NO_PERTURBATION);
}

}  // namespace

bool Textures_Move(const Texture* list) {
    for (const Texture* layer = list; layer != nullptr; layer = layer->Next)
        if (Needs_Transformation(*layer)) return true;
    return false;
}

bool Textures_Refract(const Texture* list) {
    if (list == nullptr) return false;
    if (list->Refraction > 0) return true;
    if (list->Colour_Kind == MATERIAL_MAP_PATTERN)
        for (const Texture* material = list->Next_Material; material != nullptr;
             material = material->Next_Material)
            if (material->Refraction > 0) return true;
    return false;
}

// Appends step to every patterned layer of the list held at link. A shared layer is first
// replaced, together with the rest of the list after it, by a private copy stored in the link; a
// checker of textures passes the step on to both tiles, a material map to each of its materials.
void Transform_Textures(Texture** link, const Transformation& step) {
    while (*link != nullptr) {
        Texture* layer = *link;
        if (Needs_Transformation(*layer)) {
            if (layer->Constant) {
                layer = Copy_Textures(layer);
                *link = layer;
            }
            if (layer->Transform == nullptr) layer->Transform = New_Transformation();
            Compose_Transformation(*layer->Transform, step);
            if (layer->Colour_Kind == CHECKER_TEXTURE_PATTERN) {
                Transform_Textures(&layer->Colour1.Tiles, step);
                Transform_Textures(&layer->Colour2.Tiles, step);
            }
            if (layer->Colour_Kind == MATERIAL_MAP_PATTERN) {
                for (Texture** material = &layer->Next_Material; *material != nullptr;
                     material = &(*material)->Next_Material)
                    Transform_Textures(material, step);
            }
        }
        link = &layer->Next;
    }
}

void Translate_Textures(Texture** link, const Vector& amount) {
    Transformation step;
    Make_Translation(step, amount);
    Transform_Textures(link, step);
}

void Rotate_Textures(Texture** link, const Vector& degrees) {
    Transformation step;
    Make_Rotation(step, degrees);
    Transform_Textures(link, step);
}

void Scale_Textures(Texture** link, const Vector& factors) {
    Transformation step;
    Make_Scaling(step, factors);
    Transform_Textures(link, step);
}
