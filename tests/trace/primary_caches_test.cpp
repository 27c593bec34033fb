// The primary-ray caches: filled for every shape reachable from the frame, consulted only by the
// primary ray (recognised by identity), and giving exactly the hits the uncached test gives.

#include "trace/scene_model.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/trace/scene_test_support.h"

namespace {

using namespace scene_test;

const Vector EYE{1, 2, 3};

void Expect_Sphere_Cached(const Sphere* sphere) {
    ASSERT_EQ(sphere->Primary_Cached, 1);
    Vector offset = Vector_Sub(sphere->Center, EYE);
    EXPECT_VECTOR_NEAR(sphere->Primary_Offset, offset.x, offset.y, offset.z, 0);
    EXPECT_EQ(sphere->Primary_Offset_Squared, Dot(offset, offset));
    EXPECT_EQ(sphere->Primary_Inside != 0, sphere->Radius_Squared > Dot(offset, offset));
}

void Expect_Plane_Cached(const Plane* plane) {
    ASSERT_EQ(plane->Primary_Cached, 1);
    EXPECT_EQ(plane->Primary_Numerator, -(Dot(plane->Normal, EYE) + plane->Distance));
}

// Object 1: a sphere, bounded by a plane, clipped by a sphere. Composite: bounded by a sphere,
// clipped by a plane, holding a composite that holds an object whose shape is the intersection
// of a sphere and a union of a plane and a sphere.
TEST(Fill_Primary_Caches, ReachesEveryShapeOfTheFrame) {
    Records records;
    Render render;
    render.frame.View_Point.Location = EYE;

    Sphere* shape_1 = Make_Sphere({0, 0, 10}, 1);
    Plane* bound_1 = Make_Plane({0, 1, 0}, -20);
    Sphere* clip_1 = Make_Sphere({0, 0, 10}, 2);
    Object* object_1 = Make_Object(shape_1);
    object_1->Bounds = bound_1;
    object_1->Clips = clip_1;

    Sphere* deep_sphere = Make_Sphere({1, 2, 3.5}, 1);  // contains the eye
    Plane* deep_plane = Make_Plane({1, 0, 0}, 4);
    Sphere* deep_member = Make_Sphere({-3, 0, 0}, 2);
    Object* deep_object = Make_Object(Make_Csg(
        CSG_INTERSECTION_KIND, {deep_sphere, Make_Csg(CSG_UNION_KIND, {deep_plane, deep_member})}));
    Composite* inner = Make_Composite({deep_object});
    Composite* outer = Make_Composite({inner});
    Sphere* outer_bound = Make_Sphere({0, 0, 0}, 100);
    Plane* outer_clip = Make_Plane({0, 0, 1}, -50);
    outer->Bounds = outer_bound;
    outer->Clips = outer_clip;

    Set_Objects(render.frame, {records.Keep(object_1), records.Keep(outer)});
    Fill_Primary_Caches(render.frame);

    for (const Sphere* sphere : {shape_1, clip_1, deep_sphere, deep_member, outer_bound})
        Expect_Sphere_Cached(sphere);
    for (const Plane* plane : {bound_1, deep_plane, outer_clip}) Expect_Plane_Cached(plane);
    EXPECT_EQ(deep_sphere->Primary_Inside, 1);
    EXPECT_EQ(shape_1->Primary_Inside, 0);
}

// A cache filled for another origin shows whether a ray reads it: only the ray the context names
// as primary does.
TEST(Primary_Cache, IsReadOnlyByThePrimaryRay) {
    Records records;
    Render render;
    Sphere* sphere = records.Keep(Make_Sphere({0, 0, 0}, 1));
    Plane* plane = records.Keep(Make_Plane({0, 0, 1}, -10));  // z = 10
    Cache_Sphere_Primary(*sphere, {0, 0, -3});                // as if the eye were 2 units nearer
    Cache_Plane_Primary(*plane, {0, 0, -3});

    Ray primary = Make_Ray({0, 0, -5}, {0, 0, 1});
    Ray other = primary;
    render.context.Primary_Ray = &primary;
    EXPECT_EQ(Depths(Collect_Hits(sphere, primary, render.context)), (std::vector<double>{2, 4}));
    EXPECT_EQ(Depths(Collect_Hits(plane, primary, render.context)), (std::vector<double>{13}));
    EXPECT_EQ(Depths(Collect_Hits(sphere, other, render.context)), (std::vector<double>{4, 6}));
    EXPECT_EQ(Depths(Collect_Hits(plane, other, render.context)), (std::vector<double>{15}));

    // Without a filled cache the primary ray computes for itself and stores nothing.
    sphere->Primary_Cached = 0;
    plane->Primary_Cached = 0;
    EXPECT_EQ(Depths(Collect_Hits(sphere, primary, render.context)), (std::vector<double>{4, 6}));
    EXPECT_EQ(Depths(Collect_Hits(plane, primary, render.context)), (std::vector<double>{15}));
    EXPECT_EQ(sphere->Primary_Cached, 0);
    EXPECT_EQ(plane->Primary_Cached, 0);
}

// Moving a shape after its cache was filled drops the cache, so no stale values are ever used.
TEST(Primary_Cache, MovingAShapeDropsIt) {
    Records records;
    Sphere* sphere = records.Keep(Make_Sphere({0, 0, 0}, 1));
    Plane* plane = records.Keep(Make_Plane({0, 1, 0}, 0));
    for (auto move : {+[](Record_Header* r) {
                          Translate(r, {1, 0, 0});
                      },
                      +[](Record_Header* r) {
                          Rotate(r, {0, 0, 10});
                      },
                      +[](Record_Header* r) {
                          Scale(r, {2, 2, 2});
                      }}) {
        Cache_Sphere_Primary(*sphere, {0, 0, -5});
        Cache_Plane_Primary(*plane, {0, 0, -5});
        move(sphere);
        move(plane);
        EXPECT_EQ(sphere->Primary_Cached, 0);
        EXPECT_EQ(plane->Primary_Cached, 0);
    }
    Cache_Plane_Primary(*plane, {0, 0, -5});
    Invert(plane);  // the numerator changes sign with the plane
    EXPECT_EQ(plane->Primary_Cached, 0);
}

// Seeded property: random spheres and planes around a random eye, random primary directions;
// the cached test gives bit for bit the hits and counts of the uncached one.
TEST(Primary_Cache, GivesExactlyTheUncachedHits) {
    Seeded random(20240611);
    for (int scene = 0; scene < 20; ++scene) {
        Records records;
        Render render;
        Vector eye = random.Point(-5, 5);
        render.frame.View_Point.Location = eye;
        std::vector<Frame_Entry*> entries;
        for (int i = 0; i < 6; ++i) {
            Shape* shape;
            if (i % 2 == 0) {
                shape = Make_Sphere(random.Point(-10, 10), random.Uniform(0.5, 6));
            } else {
                shape = Make_Plane(random.Direction(), random.Uniform(-10, 10));
            }
            entries.push_back(records.Keep(Make_Object(shape)));
        }
        for (size_t i = 0; i + 1 < entries.size(); ++i) entries[i]->Next = entries[i + 1];
        render.frame.Objects = entries.front();
        Fill_Primary_Caches(render.frame);

        Ray primary;
        primary.Origin = eye;
        render.context.Primary_Ray = &primary;
        for (int sample = 0; sample < 50; ++sample) {
            primary.Direction = random.Direction();
            Ray plain = primary;  // the same values, but not the primary ray
            for (const Frame_Entry* entry : entries) {
                Statistics before = render.context.Stats;
                auto cached = Collect_Hits(entry, primary, render.context);
                Statistics middle = render.context.Stats;
                auto uncached = Collect_Hits(entry, plain, render.context);
                Statistics after = render.context.Stats;
                ASSERT_EQ(cached.size(), uncached.size());
                for (size_t h = 0; h < cached.size(); ++h) {
                    EXPECT_EQ(cached[h].Depth, uncached[h].Depth);
                    EXPECT_EQ(cached[h].Point.x, uncached[h].Point.x);
                    EXPECT_EQ(cached[h].Shape, uncached[h].Shape);
                }
                EXPECT_EQ(middle.Sphere_Succeeded - before.Sphere_Succeeded,
                          after.Sphere_Succeeded - middle.Sphere_Succeeded);
                EXPECT_EQ(middle.Plane_Succeeded - before.Plane_Succeeded,
                          after.Plane_Succeeded - middle.Plane_Succeeded);
            }
        }
    }
}

}  // namespace
