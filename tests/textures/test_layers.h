#pragma once
// Texture layers for tests. Made outside any scene, they belong to the program's own arena and
// are freed when the test program ends.

#include <initializer_list>

#include "textures/texture.h"

// A private layer (Constant 0) unless asked otherwise.
inline Texture* Layer(int16_t colour_kind, int16_t normal_kind = NO_PERTURBATION,
                      int16_t constant = 0) {
    Texture* layer = New_Texture();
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
