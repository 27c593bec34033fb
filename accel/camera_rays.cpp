// Camera rays traced in stages: a block of pixels aimed and looked up, then shaded in order.

#include "accel/camera_rays.h"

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

Camera_Rays::Camera_Rays(const Acceleration& acceleration, int width, int height,
                         Render_Context& context)
    : acceleration_(acceleration),
      context_(context),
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
    // Debug lines are written while the nearest hit is searched for: such renders trace each
    // pixel on its own, as do cameras whose rays the grid does not answer with flat shapes only.
    staged_ = !context_.Settings.Debug && Camera_Flat_Only(acceleration_, camera.Origin);
    if (!staged_) return;
    aim_.Directions(y, first_, end_, directions_.data());
    // Every cell first, then every search: the cells' divisions overlap, and each search starts
    // from a cell already known.
    const auto count = static_cast<size_t>(end_ - first_);
    const Acceleration& acceleration = acceleration_;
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
    if (answered_[k]) {
        // The look-up's tests are counted here, where Trace's search would have counted them.
        const Flat_Camera_Hit& hit = hits_[k];
        Statistics& stats = context_.Stats;
        stats.Sphere_Tests += hit.Sphere_Tests;
        stats.Sphere_Succeeded += hit.Sphere_Succeeded;
        stats.Plane_Tests += hit.Plane_Tests;
        stats.Plane_Succeeded += hit.Plane_Succeeded;
        if (hit.Shape != nullptr) {
            Camera_Nearest(camera, hit, answer_);
            Trace_Found(camera, &answer_, colour, context_);
        } else {
            Trace_Found(camera, nullptr, colour, context_);
        }
    } else {
        Trace(camera, colour, context_);
    }
    Clip_Colour(colour, colour);
}
