/*
 * Builds one renderer's texture state.
 */
#include "textures/texture_context.h"

#include "textures/noise.h"

// Noise stays a reference, so the tables must outlive the context.
Texture_Context::Texture_Context(const Noise_Tables& noise, const Render_Settings& settings)
    : Settings(settings), Noise(noise), Random(noise.Random_After_Setup) {}
