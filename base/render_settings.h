#pragma once
// The few options the tracing, shading and texture code and the line renderer read: the driver
// fills this record from its own options, so nothing below the driver knows the options record.

#include <cstdint>

struct Render_Settings {
    int16_t Quality = 9;  // 0 (flat colours) to 9 (everything)
    bool Debug = false;   // trace lines of the tracing, shading and textures on standard output
    // Rays skip the objects they cannot meet, through the frame's acceleration structure when it
    // has one; off, every object is tested for every ray.
    bool Accelerate = true;
    // Option a: a pixel is refined when its colour differs from a neighbour's by this much.
    double Antialias_Threshold = 0.3;
};
