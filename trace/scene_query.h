#pragma once
// The one door tracing and lighting go through to the scene's geometry: the nearest hit along a
// ray, and the hits that may stand between a lit point and a light. Two searches answer it: the
// test of every entry of the frame's Objects list in list order (here; option u off, and debug
// runs), and an accelerated one, built once the scene is final, that skips what a ray cannot
// meet (accel/). Both give the very same answers, hits, order and all; only the counts of the
// tests made differ.

#include <memory>

#include "trace/render_context.h"
#include "trace/scene_model.h"

struct Colour;
struct Ray;
struct Texture;
class Light_Filter;

// A search's answer for a ray's nearest hit.
struct Nearest_Hit {
    Intersection Hit;
    // The surface's plain layer, when the search knows it (Surface_Facts::Plain_Layer), with
    // Normal what the shape's Normal gives at Hit.Point: shading then lights that layer at once.
    // Null when the search leaves the surface to shading.
    const Texture* Plain_Layer = nullptr;
    Vector Normal;
};

// A renderer's camera rays as a search traces them: one pixel at a time, or in stages.
class Camera_Tracer {
  public:
    virtual ~Camera_Tracer() = default;
    // The colour of pixel (x, y) clipped to [0, 1], as Trace gives it for the camera ray aimed
    // through the pixel; camera is that ray (the context's primary ray), left aimed there.
    virtual void Trace_Pixel(Ray& camera, int x, int y, Colour& colour) = 0;
};

class Scene_Query {
  public:
    virtual ~Scene_Query() = default;
    // The nearest hit along the ray among the frame's entries: the least depth, and of equal
    // depths the entry nearer the head of the list. False when the ray meets nothing.
    virtual bool Nearest(const Ray& ray, Nearest_Hit& nearest, Render_Context& context) const = 0;
    // Hands the filter the hits between the shadow ray's origin and its light that may stand in
    // the way, as the test of every entry in list order meets them (entry by entry, nearest first
    // within one), until the filter says the light is blocked: true then.
    virtual bool Blockers(const Ray& light_ray, Light_Filter& filter,
                          Render_Context& context) const = 0;
    // The camera rays of a width x height picture, for the context's primary ray.
    virtual std::unique_ptr<Camera_Tracer> Camera_Rays(int width, int height,
                                                       Render_Context& context) const = 0;
    // Light_Sources_Lighting (trace/shading.h) with this search's Blockers: the light loop of
    // trace/light_sources.h, which a search makes its own to run its blocker walk inline.
    virtual void Light_Sources(const Texture& layer, const Vector& point, const Ray& ray,
                               const Vector& normal, const Colour& surface, Colour& accumulator,
                               double weight, Render_Context& context) const;
};

// The test of every entry in list order, and its two searches for other searches to fall back on
// where they cannot answer.
const Scene_Query& Every_Entry();
bool Nearest_Of_Every_Entry(const Ray& ray, Intersection& nearest, Render_Context& context);
bool Blockers_Of_Every_Entry(const Ray& light_ray, Light_Filter& filter, Render_Context& context);

// The search the context's rays go through: the frame's own, unless the render is to test every
// entry (option u off) or none was built.
inline const Scene_Query& Query_Of(const Render_Context& context) {
    const Scene_Query* built = context.Frame.Query;
    if (built != nullptr && context.Settings.Accelerate) return *built;
    return Every_Entry();
}

// A renderer's camera rays, traced the way the search of its context traces them: asked of that
// search at the first pixel, and again whenever the context turns to another.
class Camera_Pixels {
  public:
    Camera_Pixels(int width, int height, Render_Context& context);
    // As Camera_Tracer::Trace_Pixel. (The search of a context changes only with the frame's, so
    // that alone is looked at for every pixel.)
    void Trace_Pixel(Ray& camera, int x, int y, Colour& colour) {
        if (context_.Frame.Query != frames_) Ask();
        tracer_->Trace_Pixel(camera, x, y, colour);
    }

  private:
    void Ask();

    Render_Context& context_;
    const int width_, height_;
    const Scene_Query* frames_;  // the frame's search when tracer_ was asked for
    std::unique_ptr<Camera_Tracer> tracer_;
};
