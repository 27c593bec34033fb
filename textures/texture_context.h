#pragma once
// What the texture code uses of a renderer's state: the settings it reads, the noise tables, and
// the counters, random generator and message text it changes. The tracer's Texture_Context is one
// of these with the tracing state added, so one renderer's textures never touch another's.

#include "base/random.h"
#include "base/render_settings.h"
#include "base/statistics.h"
#include "base/text_writer.h"

struct Noise_Tables;

struct Texture_Context {
    Texture_Context(const Noise_Tables& noise, const Render_Settings& settings);
    Texture_Context(const Texture_Context&) = delete;
    Texture_Context& operator=(const Texture_Context&) = delete;

    const Render_Settings Settings;
    const Noise_Tables& Noise;
    struct Statistics Stats;
    Random_Generator Random;  // starts where building the noise tables left the generator
    Text_Writer Messages;     // debug and warning texts, handed to the console a line at a time

    bool Debugging() const { return Settings.Debug; }
};
