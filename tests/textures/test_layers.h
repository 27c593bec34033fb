#pragma once
// Texture layers for tests. Like the scene's records they are never freed; every one made here is
// kept reachable so that the leak checker of the sanitizer build does not report them.

#include <initializer_list>
#include <vector>

#include "textures/texture.h"

inline Texture* Keep(Texture* list) {
    static auto* kept = new std::vector<Texture*>;  // never destroyed, so still reachable at exit
    kept->push_back(list);
    return list;
}

// A private layer (Constant 0) unless asked otherwise.
inline Texture* Layer(int16_t colour_kind, int16_t normal_kind = NO_PERTURBATION,
                      int16_t constant = 0) {
    Texture* layer = Keep(New_Texture());
    layer->Colour_Kind = colour_kind;
    layer->Normal_Kind = normal_kind;
    layer->Constant = constant;
    return layer;
}

inline Texture* Chain(std::initializer_list<Texture*> layers) {
    Texture* head = nullptr;
    Texture** link = &head;
    for (Texture* layer : layers) {
        *link = layer;
        link = &layer->Next;
    }
    return head;
}
