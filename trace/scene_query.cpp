// The test of every entry in list order, and a renderer's door to its camera rays.

#include "trace/scene_query.h"

#include "trace/light_sources.h"
#include "trace/ray.h"
#include "trace/shading.h"

namespace {

// Every pixel aimed and traced on its own.
class Aimed_Camera_Rays : public Camera_Tracer {
  public:
    Aimed_Camera_Rays(int width, int height, Render_Context& context)
        : context_(context), aim_(width, height, context) {}

    void Trace_Pixel(Ray& camera, int x, int y, Colour& colour) override {
        // Add_Secondary_Ray raises and lowers this shared level around each ray it sends, so a
        // camera ray has to start it at 0.
        context_.Trace_Level = 0;
        aim_.Aim(camera, x, y);
        Trace(camera, colour, context_);
        // Clipped in place only after the whole tree of rays is added up: reflections come in at
        // full strength, so a sum can pass 1.
        Clip_Colour(colour, colour);
    }

  private:
    Render_Context& context_;
    Primary_Rays aim_;
};

class Every_Entry_Query : public Scene_Query {
  public:
    // Fills in Hit alone. Plain_Layer stays as the caller left it, so it must come in null for
    // Determine_Nearest_Colour to look the texture up itself.
    bool Nearest(const Ray& ray, Nearest_Hit& nearest, Render_Context& context) const override {
        return Nearest_Of_Every_Entry(ray, nearest.Hit, context);
    }
    bool Blockers(const Ray& light_ray, Light_Filter& filter,
                  Render_Context& context) const override {
        return Blockers_Of_Every_Entry(light_ray, filter, context);
    }
    std::unique_ptr<Camera_Tracer> Camera_Rays(int width, int height,
                                               Render_Context& context) const override {
        return std::make_unique<Aimed_Camera_Rays>(width, height, context);
    }
    void Light_Sources(const Texture& layer, const Vector& point, const Ray& ray,
                       const Vector& normal, const Colour& surface, Colour& accumulator,
                       double weight, Render_Context& context) const override {
        Light_Sources_With(layer, point, ray, normal, surface, accumulator, weight, context,
                           [&](const Ray& light_ray, Light_Filter& filter) {
                               // Names the list walk directly, so no virtual Blockers call is made
                               // for each shadow ray.
                               return Blockers_Of_Every_Entry(light_ray, filter, context);
                           });
    }
};

const Every_Entry_Query every_entry;

}  // namespace

void Scene_Query::Light_Sources(const Texture& layer, const Vector& point, const Ray& ray,
                                const Vector& normal, const Colour& surface, Colour& accumulator,
                                double weight, Render_Context& context) const {
    Light_Sources_With(layer, point, ray, normal, surface, accumulator, weight, context,
                       [&](const Ray& light_ray, Light_Filter& filter) {
                           // Blockers is virtual, so a search that overrides only its blocker walk
                           // still has it used here.
                           return Blockers(light_ray, filter, context);
                       });
}

const Scene_Query& Every_Entry() {
    return every_entry;
}

// Of hits at equal depth the entry nearer the head of the list wins.
bool Nearest_Of_Every_Entry(const Ray& ray, Intersection& nearest, Render_Context& context) {
    bool found = false;
    // Kept apart from nearest, so that a farther hit does not overwrite the best one so far.
    Intersection candidate;
    for (const Frame_Entry* entry = context.Frame.Objects; entry != nullptr; entry = entry->Next) {
        if (!Nearest_Intersection(entry, ray, candidate, context)) continue;
        // The first hit is taken whatever depth nearest came in with. After that only a smaller
        // depth replaces it: of depths 5, 3, 3 the second entry stays.
        if (!found || candidate.Depth < nearest.Depth) {
            nearest = candidate;
            found = true;
        }
    }
    return found;
}

// The light's own surface never shadows it; every other entry is tested, each counted.
bool Blockers_Of_Every_Entry(const Ray& light_ray, Light_Filter& filter, Render_Context& context) {
    for (const Frame_Entry* entry = context.Frame.Objects; entry != nullptr; entry = entry->Next) {
        // Counted ahead of the light's own check, so three entries, one of them the light and none
        // blocking, add 3 for two filtered.
        ++context.Stats.Shadow_Ray_Tests;
        if (entry == filter.Light()) continue;
        if (filter.Filter_Entry(entry, light_ray)) return true;
    }
    return false;
}

Camera_Pixels::Camera_Pixels(int width, int height, Render_Context& context)
    : context_(context), width_(width), height_(height) {
    // Asking here means tracer_ is set before the first Trace_Pixel uses it.
    Ask();
}

void Camera_Pixels::Ask() {
    // Remembers the frame's pointer, not the search Query_Of picks. With Accelerate off those
    // differ, and Trace_Pixel, which compares against the frame's, would ask again at every pixel.
    frames_ = context_.Frame.Query;
    tracer_ = Query_Of(context_).Camera_Rays(width_, height_, context_);
}
