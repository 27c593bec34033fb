// Primary rays, Trace, the products the quadric reads, and the stack of refracting objects a ray
// is inside.

#include "trace/ray.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdio>

#include "base/fatal_error.h"
#include "textures/texture.h"
#include "trace/render_context.h"
#include "trace/scene_model.h"
#include "trace/scene_query.h"
#include "trace/shading.h"

namespace {

// The stack errors happen while rendering, so the screen and the output file are put right first.
[[noreturn]] void Containing_Error(const char* text) {
    throw Fatal_Error{text, Message_Stream::Error, 1, true};
}

}  // namespace

// The halves are taken in floating point, so an odd width still spans the picture evenly:
// column 0 of any width gives sx = -0.5. The line is counted from the frame's own height, so
// line 0 is the top of the picture.
void Make_Primary_Ray(Ray& ray, int width, int height, double x, double y,
                      const Render_Context& context) {
    const Viewpoint& view = context.Frame.View_Point;
    double sx = (x - width / 2.0) / width;
    double sy = ((context.Frame.Screen_Height - 1) - y - height / 2.0) / height;
    Vector direction = Vector_Add(view.Direction, Vector_Scale(view.Up, sy));
    direction = Vector_Add(direction, Vector_Scale(view.Right, sx));
    ray.Direction = Normalise(direction);
    Clear_Containing(ray);
}

Primary_Rays::Primary_Rays(int width, int height, const Render_Context& context)
    : context_(context), height_(height) {
    const Viewpoint& view = context.Frame.View_Point;
    across_.resize(static_cast<size_t>(width > 0 ? width : 0));
    for (int x = 0; x < width; ++x) {
        const double sx = (x - width / 2.0) / width;
        across_[static_cast<size_t>(x)] = Vector_Scale(view.Right, sx);
    }
}

void Primary_Rays::Set_Line(int y) {
    if (line_set_ && y == line_) return;
    const Viewpoint& view = context_.Frame.View_Point;
    const double sy = ((context_.Frame.Screen_Height - 1) - y - height_ / 2.0) / height_;
    line_direction_ = Vector_Add(view.Direction, Vector_Scale(view.Up, sy));
    line_ = y;
    line_set_ = true;
}

Vector Primary_Rays::Direction(int x, int y) {
    Set_Line(y);
    return Normalise(Vector_Add(line_direction_, across_[static_cast<size_t>(x)]));
}

// Two pixels at a time where SSE2 is there: its packed square root and division round each
// lane as the scalar ones do, and the sums and products come in Normalise's order
// ((x x + y y) + z z, then each component over the length), so every direction is the one
// Direction gives, at half the cost of the divider, which the pixels of a line otherwise queue
// for.
void Primary_Rays::Directions(int y, int first, int end, Vector* directions) {
    Set_Line(y);
    int x = first;
#if defined(__SSE2__)
    const __m128d line_x = _mm_set1_pd(line_direction_.x);
    const __m128d line_y = _mm_set1_pd(line_direction_.y);
    const __m128d line_z = _mm_set1_pd(line_direction_.z);
    for (; x + 1 < end; x += 2) {
        const Vector& a = across_[static_cast<size_t>(x)];
        const Vector& b = across_[static_cast<size_t>(x) + 1];
        const __m128d dx = _mm_add_pd(line_x, _mm_set_pd(b.x, a.x));
        const __m128d dy = _mm_add_pd(line_y, _mm_set_pd(b.y, a.y));
        const __m128d dz = _mm_add_pd(line_z, _mm_set_pd(b.z, a.z));
        const __m128d length = _mm_sqrt_pd(
            _mm_add_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)), _mm_mul_pd(dz, dz)));
        const __m128d ux = _mm_div_pd(dx, length);
        const __m128d uy = _mm_div_pd(dy, length);
        const __m128d uz = _mm_div_pd(dz, length);
        Vector* out = directions + (x - first);
        _mm_storel_pd(&out[0].x, ux);
        _mm_storel_pd(&out[0].y, uy);
        _mm_storel_pd(&out[0].z, uz);
        _mm_storeh_pd(&out[1].x, ux);
        _mm_storeh_pd(&out[1].y, uy);
        _mm_storeh_pd(&out[1].z, uz);
    }
#endif
    for (; x < end; ++x)
        directions[x - first] =
            Normalise(Vector_Add(line_direction_, across_[static_cast<size_t>(x)]));
}

void Primary_Rays::Aim(Ray& ray, int x, int y) {
    ray.Direction = Direction(x, y);
    Clear_Containing(ray);
}

void Trace(const Ray& ray, Colour& colour, Render_Context& context) {
    ++context.Stats.Rays;
    colour = Colour();
    if (context.Trace_Level > MAX_TRACE_LEVEL) return;

    const Frame& frame = context.Frame;
    if (frame.Fog_Distance != 0) colour = frame.Fog_Colour;
    if (context.Settings.Debug)
        context.Messages.Print("Calculating intersections level %d\n", context.Trace_Level);

    Nearest_Hit nearest;
    if (Query_Of(context).Nearest(ray, nearest, context))
        Determine_Nearest_Colour(nearest, colour, ray, context);
}

void Trace_Found(const Ray& ray, const Nearest_Hit* found, Colour& colour,
                 Render_Context& context) {
    ++context.Stats.Rays;
    colour = Colour();
    const Frame& frame = context.Frame;
    if (frame.Fog_Distance != 0) colour = frame.Fog_Colour;
    if (found != nullptr) Determine_Nearest_Colour(*found, colour, ray, context);
}

void Compute_Quadric_Terms(const Ray& ray, double terms[18]) {
    const double x = ray.Origin.x, y = ray.Origin.y, z = ray.Origin.z;
    const double dx = ray.Direction.x, dy = ray.Direction.y, dz = ray.Direction.z;
    terms[0] = x * x;
    terms[1] = y * y;
    terms[2] = z * z;
    terms[3] = dx * dx;
    terms[4] = dy * dy;
    terms[5] = dz * dz;
    terms[6] = x * dx;
    terms[7] = y * dy;
    terms[8] = z * dz;
    terms[9] = x * y;
    terms[10] = x * z;
    terms[11] = y * z;
    terms[12] = dx * dy;
    terms[13] = dx * dz;
    terms[14] = dy * dz;
    terms[15] = x * dy + dx * y;
    terms[16] = x * dz + dx * z;
    terms[17] = y * dz + dy * z;
}

// Only the entries in use are copied: nothing beyond the index is ever read.
void Copy_Containing(Ray& destination, const Ray& source) {
    destination.Containing_Index = source.Containing_Index;
    if (destination.Containing_Index >= MAX_CONTAINING)
        Containing_Error("ERROR - Containing Index too high\n");
    for (int i = 0; i <= destination.Containing_Index; ++i) {
        destination.Containing_Textures[i] = source.Containing_Textures[i];
        destination.Containing_Iors[i] = source.Containing_Iors[i];
    }
}

void Enter_Refracting(Ray& ray, const Texture* texture) {
    ++ray.Containing_Index;
    if (ray.Containing_Index >= MAX_CONTAINING)
        Containing_Error("Too many nested refracting objects\n");
    ray.Containing_Textures[ray.Containing_Index] = texture;
    ray.Containing_Iors[ray.Containing_Index] = texture->Ior;
}

void Exit_Refracting(Ray& ray) {
    --ray.Containing_Index;
    if (ray.Containing_Index < -1) Containing_Error("Too many exits from refractions\n");
}
