// The hit tests, normals and inside tests of the quadric, the triangles and the polynomial
// surfaces allocate nothing: every allocation of this test program is counted while a ray is
// tested.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "shapes/poly.h"
#include "shapes/quadric.h"
#include "shapes/triangle.h"
#include "tests/trace/scene_test_support.h"

namespace {

bool counting = false;
int allocations = 0;

}  // namespace

void* operator new(std::size_t size) {
    if (counting) ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (counting) ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace scene_test;

// Collects, asks for the normal of every hit and tests a point; the number of allocations made.
int Allocations_Of_A_Ray(const Shape* shape, const Ray& ray, Render_Context& context) {
    Prioq* queue = Get_Queue(context.Queues, 128);
    allocations = 0;
    counting = true;
    Collect_Intersections(shape, ray, queue, context);
    while (const Intersection* top = Queue_Top(queue)) {
        Vector normal;
        Normal(normal, shape, top->Point, top->Data, context);
        Inside(top->Point, shape, context);
        Queue_Remove_Top(queue);
    }
    counting = false;
    Release_Queue(context.Queues, queue);
    return allocations;
}

TEST(SurfaceHitTests, TheCounterCounts) {
    allocations = 0;
    counting = true;
    void* p = ::operator new(sizeof(int));  // a call, which the compiler cannot leave out
    counting = false;
    ::operator delete(p);
    EXPECT_EQ(allocations, 1);
}

TEST(SurfaceHitTests, AllocateNothing) {
    Records records;
    Render render;
    const Ray ray = Make_Ray({0.1, 0.2, -5}, {0, 0, 1});
    EXPECT_EQ(Allocations_Of_A_Ray(New_Quadric(), ray, render.context), 0);
    Triangle* triangle = New_Triangle();
    triangle->P1 = {-1, -1, 0};
    Compute_Triangle(*triangle);
    EXPECT_EQ(Allocations_Of_A_Ray(triangle, ray, render.context), 0);
    Smooth_Triangle* smooth = New_Smooth_Triangle();
    smooth->P1 = {-1, -1, 0};
    Compute_Triangle(*smooth);
    EXPECT_EQ(Allocations_Of_A_Ray(smooth, ray, render.context), 0);
    for (int order = 2; order <= 7; ++order)
        for (int sturm = 0; sturm <= 1; ++sturm) {
            SCOPED_TRACE(order);
            // x^order + y^order + z^order - 1, or its negative for odd orders: a closed blob.
            Poly* poly = New_Poly(order);
            poly->Coefficients[Term_Index(order, order, 0, 0)] = 1;
            poly->Coefficients[Term_Index(order, 0, order, 0)] = 1;
            poly->Coefficients[Term_Index(order, 0, 0, order)] = 1;
            poly->Coefficients[Term_Index(order, 0, 0, 0)] = -1;
            poly->Sturm = static_cast<int16_t>(sturm);
            EXPECT_EQ(Allocations_Of_A_Ray(poly, ray, render.context), 0);
        }
    EXPECT_GT(render.context.Stats.Poly_Succeeded, 0u);
}

}  // namespace
