// Camera rays traced in stages: a block of pixels aimed and looked up, then shaded in order.

#include "trace/camera_rays.h"

#include <algorithm>

#include "trace/render_context.h"
#include "trace/scene_model.h"

namespace {

// Pixels prepared at a time: enough that the look-ups of neighbours overlap and the shading runs
// long stretches undisturbed, few enough that their records (some 80 bytes a pixel) stay in the
// first-level cache until they are shaded. (Preparing the next block a few pixels at a time between
// the current block's pixels was measured 4% slower.)
constexpr int BLOCK_PIXELS = 256;

}  // namespace

Camera_Rays::Camera_Rays(int width, int height, Render_Context& context)
    : context_(context),
      width_(width),
      aim_(width, height, context),
      directions_(BLOCK_PIXELS),
      cells_(BLOCK_PIXELS),
      hits_(BLOCK_PIXELS),
      answered_(BLOCK_PIXELS) {}

void Camera_Rays::Prepare(const Ray& camera, int x, int y) {
    line_ = y;
    first_ = x;
    end_ = std::min(width_, x + BLOCK_PIXELS);
    // Debug lines are written while the nearest hit is searched for, and the structure is not
    // used at all without acceleration: such renders trace each pixel on its own. (The
    // structure is built after the renderers are made, so this is asked here.)
    const Frame& frame = context_.Frame;
    staged_ = frame.Acceleration != nullptr && context_.Settings.Accelerate &&
              !context_.Settings.Debug && Camera_Flat_Only(*frame.Acceleration, camera.Origin);
    if (!staged_) return;
    aim_.Directions(y, first_, end_, directions_.data());
    // Every cell first, then every search: the cells' divisions overlap, and each search starts
    // from a cell already known.
    const auto count = static_cast<size_t>(end_ - first_);
    const Acceleration& acceleration = *frame.Acceleration;
    for (size_t k = 0; k < count; ++k) cells_[k] = Camera_Ray_Cell(acceleration, directions_[k]);
    Flat_Camera_Planes(acceleration, directions_.data(), count, hits_.data());
    for (size_t k = 0; k < count; ++k)
        answered_[k] = cells_[k] >= 0 &&
                       Flat_Camera_Spheres(acceleration, directions_[k], cells_[k], hits_[k]);
}

void Camera_Rays::Trace_Pixel(Ray& camera, int x, int y, Colour& colour) {
    context_.Trace_Level = 0;
    if (y != line_ || x < first_ || x >= end_) Prepare(camera, x, y);
    if (!staged_) {
        aim_.Aim(camera, x, y);
        Trace(camera, colour, context_);
        Clip_Colour(colour, colour);
        return;
    }
    const auto k = static_cast<size_t>(x - first_);
    camera.Direction = directions_[k];
    Clear_Containing(camera);
    if (answered_[k])
        Trace_Camera_Hit(camera, hits_[k], colour, context_);
    else
        Trace(camera, colour, context_);
    Clip_Colour(colour, colour);
}
