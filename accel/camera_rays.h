#pragma once
// The camera rays of a line, traced in stages so that the work of neighbouring pixels overlaps.
// A pixel's trace is one long chain of dependent steps (the direction's square root and
// division, the grid cell's divisions, the sphere tests' square roots, then the shading), longer
// than the processor looks ahead, so pixels traced one after the other barely overlap. Here a
// block of pixels is aimed and has its nearest hits looked up first, and the pixels are shaded
// after, in pixel order. Only the shading draws random numbers or writes anything, and the
// look-up of a nearest hit among the flat shapes never fails, so the pixels come out exactly as
// traced one at a time, with the same counters: each pixel adds the tests of its look-up when
// it is shaded.

#include <vector>

#include "accel/acceleration.h"
#include "trace/ray.h"
#include "trace/scene_query.h"

struct Render_Context;

class Camera_Rays : public Camera_Tracer {
  public:
    // Rays of a width x height picture, for the context's primary ray, through the structure.
    Camera_Rays(const Acceleration& acceleration, int width, int height, Render_Context& context);
    void Trace_Pixel(Ray& camera, int x, int y, Colour& colour) override;

  private:
    // Aims pixels x and on of line y (a block of them, to the end of the line at most) and looks
    // up their nearest hits.
    void Prepare(const Ray& camera, int x, int y);

    const Acceleration& acceleration_;
    Render_Context& context_;
    const int width_;
    Primary_Rays aim_;
    bool staged_ = false;  // false: the block's pixels are aimed and traced one by one
    // The block prepared: pixels first_ to end_ - 1 of line line_.
    int line_ = 0, first_ = 0, end_ = 0;
    std::vector<Vector> directions_;
    std::vector<int32_t> cells_;
    std::vector<Flat_Camera_Hit> hits_;
    std::vector<char> answered_;  // whether hits_ holds the pixel's nearest hit
    Nearest_Hit answer_;          // the nearest hit of the pixel being shaded
};
