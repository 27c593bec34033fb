// Objects and composites (bounds, clips, copies, moves), the view point, and the generic
// nearest-hit slot. Scenes are a few unit spheres and planes whose hits are worked out by hand:
// a ray from (0, 0, -5) along +z meets the unit sphere at the origin at depths 4 and 6.

#include "trace/scene_model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/expect_fatal.h"
#include "tests/trace/scene_test_support.h"

namespace {

using namespace scene_test;

// This start point is 5 units from the origin and ALONG_Z has length 1, so a hit at depth d lies
// at z = d - 5: depth 4 is z = -1 and depth 6 is z = 1. The depths in the tests below follow from
// this.
const Vector FROM_FRONT{0, 0, -5};
const Vector ALONG_Z{0, 0, 1};

TEST(Allocators, RecordsComeWithTheirTablesAndDefaults) {
    Records records;
    Object* object = records.Keep(New_Object());
    EXPECT_EQ(object->Methods, &Object_Methods);
    EXPECT_EQ(object->Kind, OBJECT_KIND);
    EXPECT_EQ(object->Shape, nullptr);
    EXPECT_EQ(object->Bounds, nullptr);
    EXPECT_EQ(object->Clips, nullptr);
    EXPECT_EQ(object->Next, nullptr);
    EXPECT_EQ(object->Next_Light, nullptr);
    EXPECT_EQ(object->Colour, nullptr);
    EXPECT_FALSE(object->Light_Source);
    EXPECT_VECTOR_NEAR(object->Light_Position, 0, 0, 0, 0);

    Composite* composite = records.Keep(New_Composite());
    EXPECT_EQ(composite->Methods, &Composite_Methods);
    EXPECT_EQ(composite->Kind, COMPOSITE_KIND);
    EXPECT_EQ(composite->Children, nullptr);
}

// One call hits and one misses, because both ways out of the search have to return the queue they
// borrowed. The closing count equals the whole pool only if neither call kept one.
TEST(Generic_Nearest, FillsTheNearestHitAndGivesItsQueueBack) {
    Records records;
    Render render;
    Sphere* sphere = Make_Sphere({0, 0, 0}, 1);
    Object* object = records.Keep(Make_Object(sphere));
    Intersection hit;
    ASSERT_TRUE(Nearest_Intersection(object, Make_Ray(FROM_FRONT, ALONG_Z), hit, render.context));
    EXPECT_EQ(hit.Depth, 4);
    EXPECT_EQ(hit.Object, object);
    EXPECT_EQ(hit.Shape, sphere);
    EXPECT_VECTOR_NEAR(hit.Point, 0, 0, -1, 0);
    // The ray runs at y = 5, four units clear of the unit sphere, so the search has to answer
    // false.
    EXPECT_FALSE(Nearest_Intersection(object, Make_Ray({0, 5, -5}, ALONG_Z), hit, render.context));
    EXPECT_EQ(Free_Queues(render.context.Queues), QUEUE_POOL_SIZE);
}

// Bounds: a ray that neither meets a bound nor starts inside it skips the object; both counters
// count bounds.
struct Bounds_Case {
    const char* Name;
    // A factory rather than a shape: the table of cases is built before any test runs, while the
    // shapes are made inside the test body that links them to its object.
    std::function<Shape*()> Bounds;
    Vector Origin;
    std::vector<double> Depths;
    uint32_t Bounds_Tests, Bounds_Succeeded;
};

class Object_Bounds : public ::testing::TestWithParam<Bounds_Case> {};

TEST_P(Object_Bounds, DecideWhetherTheShapeIsTested) {
    const Bounds_Case& c = GetParam();
    Records records;
    Render render;
    Object* object = records.Keep(Make_Object(Make_Sphere({0, 0, 0}, 1)));
    object->Bounds = c.Bounds();
    bool collected = false;
    auto hits = Collect_Hits(object, Make_Ray(c.Origin, ALONG_Z), render.context, &collected);
    EXPECT_EQ(Depths(hits), c.Depths);
    // The returned flag has to agree with the hits: true when at least one was queued, false when
    // the bound turned the ray away.
    EXPECT_EQ(collected, !c.Depths.empty());
    EXPECT_EQ(render.context.Stats.Bounds_Tests, c.Bounds_Tests);
    EXPECT_EQ(render.context.Stats.Bounds_Succeeded, c.Bounds_Succeeded);
}

// The nearest point of this sphere is 9 units from the z axis, and a ray along that axis also
// starts outside it, so as a bound it rejects the ray on both grounds.
Shape* Far_Sphere() {
    return Make_Sphere({10, 0, 0}, 1);
}  // missed by rays along z near x = 0
// A point is inside a plane when normal · point + distance is not above 0. Here that is y - 10 <=
// 0, and a ray starting at y = 0 gives -10, well inside.
Shape* Low_Half_Space() {
    return Make_Plane({0, 1, 0}, -10);
}  // y <= 10; parallel to the rays

INSTANTIATE_TEST_SUITE_P(
    Cases, Object_Bounds,
    ::testing::Values(
        Bounds_Case{"RayMeetsBound",
                    [] {
                        // This bound reaches from z = -2 to z = 2, so the ray meets it at depths 3
                        // and 7, around the unit sphere's own 4 and 6. Its depths must not appear
                        // among the hits.
                        return Make_Sphere({0, 0, 0}, 2);
                    },
                    FROM_FRONT,
                    {4, 6},
                    1,
                    1},
        Bounds_Case{"MissedFromOutside", Far_Sphere, FROM_FRONT, {}, 1, 0},
        // The parallel ray misses the plane but starts inside it, so the bound still passes.
        Bounds_Case{"MissedButStartsInside", Low_Half_Space, FROM_FRONT, {4, 6}, 1, 1},
        Bounds_Case{"SecondBoundFails",
                    [] {
                        // The half-space passes because the ray starts in it, which counts one
                        // test and one success. The far sphere then adds a test without a success,
                        // giving 2 and 1, and one failed bound is enough to lose the object.
                        return Shape_List({Low_Half_Space(), Far_Sphere()});
                    },
                    FROM_FRONT,
                    {},
                    2,
                    1}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(Object_Bounds_Counts, AMissedBoundSkipsTheShapeTest) {
    Records records;
    Render render;
    Object* object = records.Keep(Make_Object(Make_Sphere({0, 0, 0}, 1)));
    object->Bounds = Far_Sphere();
    Collect_Hits(object, Make_Ray(FROM_FRONT, ALONG_Z), render.context);
    // A count of 2 would mean that the unit sphere was tested as well. Finding out whether the ray
    // starts inside the bound does not count as a sphere test.
    EXPECT_EQ(render.context.Stats.Sphere_Tests, 1u);  // the bound only
}

// Clips: the unit sphere's hits are at z = -1 (depth 4) and z = 1 (depth 6). The half-space
// z <= 0 keeps the first; a small sphere around (0, 0, -1) keeps it too.
struct Clip_Case {
    const char* Name;
    std::function<Shape*()> Clips;
    bool Debug;
    std::vector<double> Depths;
    // The exact debug text expected: one "Test" line for each clip tried on a hit, then "ok" or
    // "not ok" for that hit. It is empty when the debug switch is off.
    std::string Output;
    uint32_t Clip_Tests, Clip_Succeeded;
};

class Object_Clips : public ::testing::TestWithParam<Clip_Case> {};

// Inside means z <= 0, so the hit at z = -1 passes and the one at z = 1 fails.
Shape* Near_Half() {
    return Make_Plane({0, 0, 1}, 0);
}
// The first hit is the centre of this sphere. The second lies 2 units away, far beyond the radius
// of 0.5.
Shape* Near_Cap() {
    return Make_Sphere({0, 0, -1}, 0.5);
}

TEST_P(Object_Clips, KeepHitsInsideEveryClipAndTraceThemInDebugMode) {
    const Clip_Case& c = GetParam();
    Records records;
    Render render{Render_Settings{9, c.Debug}};
    Object* object = records.Keep(Make_Object(Make_Sphere({0, 0, 0}, 1)));
    object->Clips = c.Clips();
    // The capture has to begin before the hits are collected, and GetCapturedStdout ends it.
    // Google Test allows one stdout capture at a time, so the two calls must stay paired.
    testing::internal::CaptureStdout();
    auto hits = Collect_Hits(object, Make_Ray(FROM_FRONT, ALONG_Z), render.context);
    // The texts wait in the renderer's messages, never printed straight away.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(render.context.Messages.Output_Text(), c.Output);
    // A rejected hit is dropped while the others stay, so one ray through the sphere can give a
    // single depth.
    EXPECT_EQ(Depths(hits), c.Depths);
    EXPECT_EQ(render.context.Stats.Clip_Tests, c.Clip_Tests);
    EXPECT_EQ(render.context.Stats.Clip_Succeeded, c.Clip_Succeeded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Object_Clips,
    ::testing::Values(
        Clip_Case{"OneClip",
                  Near_Half,
                  true,
                  {4},
                  "Test (0.0000, 0.0000, -1.0000)\nok\n"
                  "Test (0.0000, 0.0000, 1.0000)\nnot ok\n",
                  2,
                  1},
        Clip_Case{"TwoClips",
                  [] {
                      // The first hit passes both clips, for two tests and two successes. The
                      // second fails at the half-space and the cap is not tried, which adds one
                      // test: 3 tests and 2 successes in all.
                      return Shape_List({Near_Half(), Near_Cap()});
                  },
                  true,
                  {4},
                  "Test (0.0000, 0.0000, -1.0000)\nTest (0.0000, 0.0000, -1.0000)\nok\n"
                  "Test (0.0000, 0.0000, 1.0000)\nnot ok\n",
                  3,
                  2},
        Clip_Case{"SecondClipFails",
                  [] {
                      // The plane keeps z <= 5, so both hits pass it and only the cap can reject.
                      // The first hit scores 2 of 2 and the second 1 of 2, giving 4 tests and 3
                      // successes. The second hit's two "Test" lines show that a passed clip leads
                      // on to the next one.
                      return Shape_List({Make_Plane({0, 0, 1}, -5), Near_Cap()});
                  },
                  true,
                  {4},
                  "Test (0.0000, 0.0000, -1.0000)\nTest (0.0000, 0.0000, -1.0000)\nok\n"
                  "Test (0.0000, 0.0000, 1.0000)\nTest (0.0000, 0.0000, 1.0000)\nnot ok\n",
                  4,
                  3},
        // With no clips every hit is ok, and the debug switch says so for each.
        Clip_Case{"NoClips", [] { return nullptr; }, true, {4, 6}, "ok\nok\n", 0, 0},
        Clip_Case{"Quiet", Near_Half, false, {4}, "", 2, 1}),
    [](const auto& info) { return std::string(info.param.Name); });

struct Inside_Case {
    Vector Point;
    bool Inside;
};

// Unit sphere bounded by a sphere of radius 3 and clipped to x <= 0.
class Object_Inside : public ::testing::TestWithParam<Inside_Case> {};

// The points are chosen to fail in different places. (0.5, 0, 0) is within the sphere and its
// bound, so only the clip can reject it; (-2, 0, 0) passes the bound of radius 3 and the clip, so
// only the shape can.
TEST_P(Object_Inside, NeedsEveryBoundEveryClipAndTheShape) {
    Records records;
    Render render;
    Object* object = records.Keep(Make_Object(Make_Sphere({0, 0, 0}, 1)));
    object->Bounds = Make_Sphere({0, 0, 0}, 3);
    object->Clips = Make_Plane({1, 0, 0}, 0);
    EXPECT_EQ(Inside(GetParam().Point, object, render.context), GetParam().Inside);
}

INSTANTIATE_TEST_SUITE_P(Points, Object_Inside,
                         ::testing::Values(Inside_Case{{-0.5, 0, 0}, true},
                                           Inside_Case{{0.5, 0, 0}, false},   // clipped away
                                           Inside_Case{{-2, 0, 0}, false},    // outside the shape
                                           Inside_Case{{-4, 0, 0}, false}));  // outside the bound

// The order of a list as the kinds and first coordinates of its members.
std::vector<double> Sphere_Xs(const Shape* list) {
    std::vector<double> xs;
    // The cast is unchecked, so every member of the list has to be a Sphere. An empty list gives
    // an empty vector.
    for (const Shape* shape = list; shape != nullptr; shape = shape->Next)
        xs.push_back(static_cast<const Sphere*>(shape)->Center.x);
    return xs;
}

// Walks down through CSG records at any depth and appends the shapes that are not CSG, in list
// order. It adds to what is already in the vector, so several trees can be gathered into one. The
// siblings of the shape passed in are not visited, only the children below it.
void Collect_Primitives(const Shape* shape, std::vector<const Shape*>& found) {
    if (Is_Csg(shape)) {
        for (const Shape* member = static_cast<const CSG_Shape*>(shape)->Children;
             member != nullptr; member = member->Next)
            Collect_Primitives(member, found);
    } else {
        found.push_back(shape);
    }
}

TEST(Object_Copy, ReversesBoundsAndClipsAndSharesTheValues) {
    Records records;
    Colour colour{1, 0, 0, 0};
    Object* source = records.Keep(Make_Object(Make_Sphere({0, 0, 0}, 1)));
    source->Bounds = Shape_List({Make_Sphere({1, 0, 0}, 5), Make_Sphere({2, 0, 0}, 5)});
    source->Clips = Shape_List({Make_Sphere({3, 0, 0}, 5), Make_Sphere({4, 0, 0}, 5)});
    source->Colour = &colour;
    source->Light_Source = true;
    source->Light_Position = {7, 8, 9};
    // This link and the next one are treated differently by a copy. Next_Light is carried over as
    // it stands, while Next is cleared, so the copy does not start out as a member of the source's
    // list.
    Object other_light;
    source->Next_Light = &other_light;
    Object next_entry;
    source->Next = &next_entry;

    Object* copy = records.Keep(Copy(source));
    EXPECT_EQ(copy->Kind, OBJECT_KIND);
    EXPECT_EQ(copy->Methods, &Object_Methods);
    EXPECT_EQ(copy->Next, nullptr);
    // Each list comes out back to front, as it would if every copied member were put at the head
    // of the new list. The source's own order must stay 1, 2.
    EXPECT_EQ(Sphere_Xs(copy->Bounds), (std::vector<double>{2, 1}));
    EXPECT_EQ(Sphere_Xs(copy->Clips), (std::vector<double>{4, 3}));
    EXPECT_EQ(Sphere_Xs(source->Bounds), (std::vector<double>{1, 2}));
    EXPECT_NE(copy->Shape, source->Shape);
    // The parent link is how a hit on this shape names its object, so it has to lead to the copy
    // and not to the source.
    EXPECT_EQ(copy->Shape->Parent, copy);
    // The addresses are compared: the copy points at the same Colour and does not get one of its
    // own.
    EXPECT_EQ(copy->Colour, &colour);
    EXPECT_TRUE(copy->Light_Source);
    EXPECT_VECTOR_NEAR(copy->Light_Position, 7, 8, 9, 0);
    EXPECT_EQ(copy->Next_Light, &other_light);
    // Locals are destroyed in reverse order, so next_entry goes before records does. Clearing the
    // link keeps source from pointing at a dead entry when records is destroyed.
    source->Next = nullptr;
}

// A sphere intersected with a union of two planes: every primitive of the copy, at any depth,
// reports the new object.
TEST(Object_Copy, ReparentsEveryPrimitiveOfACsgShape) {
    Records records;
    Render render;
    // The planes keep z <= 10 or x <= 10, a region that holds the whole unit sphere. Intersecting
    // with it therefore leaves the sphere's hits at 4 and 6, and the first plane's crossing at
    // depth 15 falls outside the sphere and is dropped.
    CSG_Shape* planes =
        Make_Csg(CSG_UNION_KIND, {Make_Plane({0, 0, 1}, -10), Make_Plane({1, 0, 0}, -10)});
    Object* source = records.Keep(
        Make_Object(Make_Csg(CSG_INTERSECTION_KIND, {Make_Sphere({0, 0, 0}, 1), planes})));
    source->Bounds =
        Make_Csg(CSG_UNION_KIND, {Make_Sphere({0, 0, 0}, 2), Make_Sphere({0, 0, 1}, 2)});

    Object* copy = records.Keep(Copy(source));
    std::vector<const Shape*> primitives;
    Collect_Primitives(copy->Shape, primitives);
    Collect_Primitives(copy->Bounds, primitives);
    // Three primitives come from the shape (a sphere and two planes) and two from the bound. The
    // count is asserted first because the loop below would pass without checking anything if the
    // vector were empty.
    ASSERT_EQ(primitives.size(), 5u);
    for (const Shape* primitive : primitives) EXPECT_EQ(primitive->Parent, copy);
    EXPECT_EQ(copy->Shape->Parent, nullptr);  // the CSG record itself is not re-parented

    std::vector<const Shape*> originals;
    Collect_Primitives(source->Shape, originals);
    // Copying must leave the source's primitives alone. If the two trees shared a record,
    // re-parenting it for the copy would show here.
    for (const Shape* primitive : originals) EXPECT_EQ(primitive->Parent, source);

    auto hits = Collect_Hits(copy, Make_Ray(FROM_FRONT, ALONG_Z), render.context);
    ASSERT_EQ(Depths(hits), (std::vector<double>{4, 6}));
    for (const Intersection& hit : hits) EXPECT_EQ(hit.Object, copy);
}

TEST(Object_Copy, UnionOfTwoSpheresReportsTheNewObject) {
    Records records;
    Render render;
    // The second sphere spans z = 9 to 11, which the ray reaches at depths 14 and 16. The spheres
    // do not overlap, so the union drops none of the four hits.
    Object* source = records.Keep(Make_Object(
        Make_Csg(CSG_UNION_KIND, {Make_Sphere({0, 0, 0}, 1), Make_Sphere({0, 0, 10}, 1)})));
    Object* copy = records.Keep(Copy(source));
    auto hits = Collect_Hits(copy, Make_Ray(FROM_FRONT, ALONG_Z), render.context);
    ASSERT_EQ(Depths(hits), (std::vector<double>{4, 6, 14, 16}));
    for (const Intersection& hit : hits) EXPECT_EQ(hit.Object, copy);
}

TEST(Object_Copy, GivesTheCopyItsOwnTextureList) {
    Records records;
    Texture shared;  // Constant, as the default texture is
    Object* source = records.Keep(Make_Object(Make_Sphere({0, 0, 0}, 1)));
    source->Texture = &shared;
    Object* copy = records.Keep(Copy(source));
    ASSERT_NE(copy->Texture, nullptr);
    EXPECT_NE(copy->Texture, &shared);
    // The source's texture is marked constant but the copy's is not, so the mark is not carried
    // over with the other values.
    EXPECT_EQ(copy->Texture->Constant, 0);
    EXPECT_EQ(source->Texture, &shared);
}

// Shape, bound and clip all start around (1, 0, 0); so does the light.
struct Moved_Object {
    Records records;
    Object* object;
    Sphere* shape;
    Sphere* bound;
    Plane* clip;  // x <= 1
    // The fixture keeps direct pointers to the parts it links into the object. The tests read the
    // results through them, which works because a move changes the existing records in place.
    Moved_Object() {
        shape = Make_Sphere({1, 0, 0}, 1);
        object = records.Keep(Make_Object(shape));
        bound = Make_Sphere({1, 0, 0}, 2);
        clip = Make_Plane({1, 0, 0}, -1);
        object->Bounds = bound;
        object->Clips = clip;
        object->Light_Position = {1, 0, 0};
    }
};

TEST(Object_Moves, TranslateMovesShapeBoundsClipsAndLight) {
    Moved_Object m;
    Translate(m.object, {0, 2, 0});
    EXPECT_VECTOR_NEAR(m.shape->Center, 1, 2, 0, 0);
    EXPECT_VECTOR_NEAR(m.bound->Center, 1, 2, 0, 0);
    // A plane's distance changes by minus the dot product of its normal and the shift. (1, 0, 0) ·
    // (0, 2, 0) is 0, so -1 stays.
    EXPECT_EQ(m.clip->Distance, -1);  // moving along the plane leaves it
    EXPECT_VECTOR_NEAR(m.object->Light_Position, 1, 2, 0, 0);
    Translate(m.object, {3, 0, 0});
    // The shift of 3 now lies along the normal: -1 - 3 = -4, so the clip keeps x <= 4.
    EXPECT_EQ(m.clip->Distance, -4);
}

// A positive angle about z turns x towards y.
TEST(Object_Moves, RotateTurnsShapeBoundsClipsAndLight) {
    Moved_Object m;
    Rotate(m.object, {0, 0, 90});
    // The sine and cosine of 90 degrees are not exact in floating point, so the rotated values get
    // a small tolerance where the translated ones are compared exactly.
    EXPECT_VECTOR_NEAR(m.shape->Center, 0, 1, 0, 1e-12);
    EXPECT_VECTOR_NEAR(m.bound->Center, 0, 1, 0, 1e-12);
    EXPECT_VECTOR_NEAR(m.clip->Normal, 0, 1, 0, 1e-12);
    EXPECT_VECTOR_NEAR(m.object->Light_Position, 0, 1, 0, 1e-12);
}

TEST(Object_Moves, ScaleScalesShapeBoundsClipsAndLight) {
    Moved_Object m;
    Scale(m.object, {2, 2, 2});
    EXPECT_VECTOR_NEAR(m.shape->Center, 2, 0, 0, 0);
    EXPECT_EQ(m.shape->Radius, 2);
    EXPECT_EQ(m.bound->Radius, 4);
    // The normal keeps its unit length and the distance takes the whole factor of 2.
    EXPECT_VECTOR_NEAR(m.clip->Normal, 1, 0, 0, 0);
    EXPECT_EQ(m.clip->Distance, -2);  // x <= 2
    EXPECT_VECTOR_NEAR(m.object->Light_Position, 2, 0, 0, 0);
}

TEST(Object_Moves, LightPositionScalesComponentwise) {
    Records records;
    Object* object = records.Keep(Make_Object(Make_Plane({0, 1, 0}, 0)));
    object->Light_Position = {1, 1, 1};
    // Three different factors on equal components make a swapped or reused factor visible.
    Scale(object, {2, 3, 4});
    EXPECT_VECTOR_NEAR(object->Light_Position, 2, 3, 4, 0);
}

TEST(Object_Moves, InvertInvertsShapeBoundsAndClips) {
    Moved_Object m;
    Invert(m.object);
    EXPECT_TRUE(m.shape->Inverted);
    EXPECT_TRUE(m.bound->Inverted);
    EXPECT_VECTOR_NEAR(m.clip->Normal, -1, 0, 0, 0);
    // Turning the plane inside out negates both normal and distance: x - 1 <= 0 becomes -x + 1 <=
    // 0, which keeps x >= 1.
    EXPECT_EQ(m.clip->Distance, 1);
}

// The object's own texture field is handed to the texture code, which may replace a shared
// list by a private copy there.
TEST(Object_Moves, TranslateGivesTheObjectAPrivateCopyOfASharedPatternedTexture) {
    Records records;
    Texture shared;
    shared.Colour_Kind = BOZO_PATTERN;
    Object* object = records.Keep(Make_Object(Make_Sphere({0, 0, 0}, 1)));
    object->Texture = &shared;
    Translate(object, {0, 2, 0});
    ASSERT_NE(object->Texture, &shared);
    ASSERT_NE(object->Texture->Transform, nullptr);
    // The matrices are used with row vectors, so row 3 holds the shift and column 1 of it is the y
    // amount.
    EXPECT_EQ(object->Texture->Transform->matrix.m[3][1], 2);
    // The move must not reach the shared texture, since other objects may still point at it.
    EXPECT_EQ(shared.Transform, nullptr);
}

// Two unit spheres along z, at 0 and 10, as separate objects of one composite.
struct Two_Sphere_Composite {
    Records records;
    Object* near_object;
    Object* far_object;
    Composite* composite;
    Two_Sphere_Composite() {
        near_object = Make_Object(Make_Sphere({0, 0, 0}, 1));
        far_object = Make_Object(Make_Sphere({0, 0, 10}, 1));
        composite = records.Keep(Make_Composite({near_object, far_object}));
    }
};

TEST(Composite, CollectsEveryChildThroughBoundsAndClips) {
    Render render;
    Two_Sphere_Composite scene;
    auto hits = Collect_Hits(scene.composite, Make_Ray(FROM_FRONT, ALONG_Z), render.context);
    ASSERT_EQ(Depths(hits), (std::vector<double>{4, 6, 14, 16}));
    // Hits name the child object they fell on, not the composite. Each sphere gives two in a row,
    // so indexes 0 and 2 are the first hit of each.
    EXPECT_EQ(hits[0].Object, scene.near_object);
    EXPECT_EQ(hits[2].Object, scene.far_object);

    // The far sphere's hits are at z = 9 and 11, beyond the plane, so only the near pair is left
    // although the children themselves have no clips.
    scene.composite->Clips = Make_Plane({0, 0, 1}, -5);  // z <= 5
    EXPECT_EQ(Depths(Collect_Hits(scene.composite, Make_Ray(FROM_FRONT, ALONG_Z), render.context)),
              (std::vector<double>{4, 6}));

    scene.composite->Bounds = Far_Sphere();
    // Starts as true so that the false expected below must have been written by the call.
    bool collected = true;
    EXPECT_TRUE(
        Collect_Hits(scene.composite, Make_Ray(FROM_FRONT, ALONG_Z), render.context, &collected)
            .empty());
    EXPECT_FALSE(collected);
    // The statistics add up over all three collections in this test, but only the last one had a
    // bound to test.
    EXPECT_EQ(render.context.Stats.Bounds_Tests, 1u);
    EXPECT_EQ(Free_Queues(render.context.Queues), QUEUE_POOL_SIZE);
}

TEST(Composite, ClipsPrintNothingEvenInDebugMode) {
    Render render{Debugging()};
    Two_Sphere_Composite scene;
    scene.composite->Clips = Make_Plane({0, 0, 1}, -5);
    testing::internal::CaptureStdout();
    auto hits = Collect_Hits(scene.composite, Make_Ray(FROM_FRONT, ALONG_Z), render.context);
    // The children are objects without clips: each of their hits says ok; the composite's own
    // clip test stays silent.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Four hits say ok although only two survive. Each child reports its own hits before the
    // composite's clip is applied to them.
    EXPECT_EQ(render.context.Messages.Output_Text(), "ok\nok\nok\nok\n");
    EXPECT_EQ(Depths(hits), (std::vector<double>{4, 6}));
    // The clip is tried once on each of the four hits the children hand up, the two it drops
    // included.
    EXPECT_EQ(render.context.Stats.Clip_Tests, 4u);
}

TEST(Composite, InsideNeedsBoundsClipsAndAnyChild) {
    Render render;
    Two_Sphere_Composite scene;
    EXPECT_TRUE(Inside({0, 0, 10.5}, scene.composite, render.context));
    EXPECT_TRUE(Inside({0, 0, 0}, scene.composite, render.context));
    // z = 5 lies in the gap between the spheres, so no child contains it.
    EXPECT_FALSE(Inside({0, 0, 5}, scene.composite, render.context));
    scene.composite->Clips = Make_Plane({0, 0, 1}, -5);  // z <= 5
    EXPECT_FALSE(Inside({0, 0, 10.5}, scene.composite, render.context));
    // The bound is now smaller than the near sphere. The point at z = 0.7 is inside that sphere
    // and passes the clip, so only the bound can reject it.
    scene.composite->Bounds = Make_Sphere({0, 0, 0}, 0.5);
    EXPECT_TRUE(Inside({0, 0, 0}, scene.composite, render.context));
    EXPECT_FALSE(Inside({0, 0, 0.7}, scene.composite, render.context));
}

TEST(Composite, CopyReversesItsListsAndItsObjectsReparentThemselves) {
    Render render;
    Two_Sphere_Composite scene;
    scene.composite->Bounds = Shape_List({Make_Sphere({1, 0, 0}, 50), Make_Sphere({2, 0, 0}, 50)});
    scene.composite->Clips = Shape_List({Make_Sphere({3, 0, 0}, 50), Make_Sphere({4, 0, 0}, 50)});
    Composite dummy_next;
    scene.composite->Next = &dummy_next;
    Composite* copy = scene.records.Keep(Copy(scene.composite));
    // The dummy is destroyed before the scene, so the link has to go first. It is cleared here,
    // ahead of the ASSERT lines, because a failing one leaves the test at once.
    scene.composite->Next = nullptr;

    EXPECT_EQ(copy->Kind, COMPOSITE_KIND);
    EXPECT_EQ(copy->Next, nullptr);
    EXPECT_EQ(Sphere_Xs(copy->Bounds), (std::vector<double>{2, 1}));
    EXPECT_EQ(Sphere_Xs(copy->Clips), (std::vector<double>{4, 3}));
    const Object* first = static_cast<const Object*>(copy->Children);
    ASSERT_NE(first, nullptr);
    const Object* second = static_cast<const Object*>(first->Next);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Next, nullptr);
    EXPECT_EQ(static_cast<const Sphere*>(first->Shape)->Center.z, 10);  // reversed
    EXPECT_EQ(static_cast<const Sphere*>(second->Shape)->Center.z, 0);
    EXPECT_NE(first, scene.far_object);

    auto hits = Collect_Hits(copy, Make_Ray(FROM_FRONT, ALONG_Z), render.context);
    ASSERT_EQ(Depths(hits), (std::vector<double>{4, 6, 14, 16}));
    // The child list was reversed, so the near sphere's copy is second. The hits still come in
    // order of depth, whatever the order of the children.
    EXPECT_EQ(hits[0].Object, second);
    EXPECT_EQ(hits[2].Object, first);
}

TEST(Composite, MovesReachChildrenBoundsAndClips) {
    Two_Sphere_Composite scene;
    Sphere* bound = Make_Sphere({0, 0, 0}, 20);
    Plane* clip = Make_Plane({0, 0, 1}, -5);
    scene.composite->Bounds = bound;
    scene.composite->Clips = clip;
    const Sphere* near_shape = static_cast<const Sphere*>(scene.near_object->Shape);
    const Sphere* far_shape = static_cast<const Sphere*>(scene.far_object->Shape);

    // The shift is at right angles to the clip's normal, so its distance stays -5 while the
    // centres all gain 1 in x.
    Translate(scene.composite, {1, 0, 0});
    EXPECT_VECTOR_NEAR(near_shape->Center, 1, 0, 0, 0);
    EXPECT_VECTOR_NEAR(far_shape->Center, 1, 0, 10, 0);
    EXPECT_VECTOR_NEAR(bound->Center, 1, 0, 0, 0);
    EXPECT_EQ(clip->Distance, -5);

    // Scaling is about the origin and so reaches positions as well as sizes: the far centre (1, 0,
    // 10) goes to (2, 0, 20), the radius from 20 to 40 and the clip distance from -5 to -10.
    Scale(scene.composite, {2, 2, 2});
    EXPECT_VECTOR_NEAR(far_shape->Center, 2, 0, 20, 0);
    EXPECT_EQ(bound->Radius, 40);
    EXPECT_EQ(clip->Distance, -10);

    // A point (x, y, z) goes to (z, y, -x), which takes the far centre (2, 0, 20) to (20, 0, -2).
    Rotate(scene.composite, {0, 90, 0});  // z turns towards x
    EXPECT_VECTOR_NEAR(far_shape->Center, 20, 0, -2, 1e-12);
    EXPECT_VECTOR_NEAR(clip->Normal, 1, 0, 0, 1e-12);

    Invert(scene.composite);
    EXPECT_TRUE(near_shape->Inverted);
    EXPECT_TRUE(far_shape->Inverted);
    EXPECT_TRUE(bound->Inverted);
    EXPECT_VECTOR_NEAR(clip->Normal, -1, 0, 0, 1e-12);
}

// A primitive that notes where each step of a move it is handed lies (which record it is).
struct Noting_Shape : Shape {
    // The addresses are kept as plain numbers because they are only compared. The step itself need
    // not outlive the move, so they must not be turned back into pointers and read.
    std::vector<uintptr_t> Steps;
};

// The cast is unchecked, so a table holding this function may be given only to a Noting_Shape.
void Note_Step(Record_Header* shape, const Transform_Step& step) {
    static_cast<Noting_Shape*>(shape)->Steps.push_back(reinterpret_cast<uintptr_t>(&step));
}

// The entries are matched by position. The three generic moves make a step and pass it to the last
// slot, which notes it. The empty slots must not be called, so shapes with this table can be moved
// but not traced, copied or inverted.
const Methods Noting_Methods = {nullptr,           nullptr,        nullptr,       nullptr,  nullptr,
                                Generic_Translate, Generic_Rotate, Generic_Scale, nullptr,  nullptr,
                                nullptr,           nullptr,        nullptr,       Note_Step};

// One move of a composite is one step, made once and handed to every shape, bound and clip at
// any depth: which move, its amount as written and its matrix. The lights' own origins move by
// it too, (1, 0, 0) turned by 90 degrees about z to (0, 1, 0) and then scaled componentwise.
TEST(Transform_Step, OneMoveIsMadeOnceAndHandedToEveryPart) {
    Records records;
    Noting_Shape shapes[4];
    for (Noting_Shape& shape : shapes) shape.Methods = &Noting_Methods;
    Object* first = records.Keep(Make_Object(&shapes[0]));
    first->Bounds = &shapes[1];
    first->Clips = &shapes[2];
    first->Light_Position = {1, 0, 0};
    Object* second = records.Keep(Make_Object(&shapes[3]));
    // The second object sits one composite deeper than the first, so a step made anew at each
    // level would show up as a different address in its shape.
    Composite* composite = records.Keep(Make_Composite({first, Make_Composite({second})}));

    Rotate(composite, {0, 0, 90});
    const uintptr_t step = shapes[0].Steps.at(0);
    // Each shape must hold exactly one entry, the same one: a part reached twice or passed over
    // fails here as surely as a part given a step of its own.
    for (const Noting_Shape& shape : shapes) EXPECT_EQ(shape.Steps, std::vector<uintptr_t>{step});
    EXPECT_VECTOR_NEAR(first->Light_Position, 0, 1, 0, 1e-15);

    Scale(first, {2, 3, 4});
    EXPECT_EQ(shapes[0].Steps.size(), 2u);
    // The second entries are compared with each other and not with the first ones, since a later
    // step may well be placed at the same address as an earlier one.
    EXPECT_EQ(shapes[1].Steps[1], shapes[0].Steps[1]);
    EXPECT_EQ(shapes[3].Steps.size(), 1u);  // not part of the object moved
    // The light stood at (0, 1, 0) after the turn, and the factors (2, 3, 4) take that to (0, 3,
    // 0).
    EXPECT_VECTOR_NEAR(first->Light_Position, 0, 3, 0, 1e-15);
}

// The step's record says what the move was: its kind, its amount, and the transformation of it.
TEST(Transform_Step, CarriesTheMoveItsAmountAndItsMatrix) {
    const struct {
        const char* Name;
        void (*Move)(Record_Header*, const Vector&);
        Transform_Step::Move_Kind Kind;
        Vector Amount;
        Vector Carried;  // where the step's matrix takes (1, 2, 3)
    } cases[] = {
        {"translation", Translate, Transform_Step::TRANSLATION, {5, -1, 0.5}, {6, 1, 3.5}},
        // Turning x towards y by 90 degrees: (x, y, z) becomes (-y, x, z).
        {"rotation", Rotate, Transform_Step::ROTATION, {0, 0, 90}, {-2, 1, 3}},
        {"scaling", Scale, Transform_Step::SCALING, {2, 0.5, -1}, {2, 1, -3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        struct Keeping_Shape : Shape {
            // Held by value, so the step's contents can be checked after the move has returned.
            Transform_Step Kept;
        } shape;
        // The table is the same for all three cases, so it is built once. The lambda captures
        // nothing, which is what lets it serve as a plain function pointer.
        static const Methods keeping = {nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        Generic_Translate,
                                        Generic_Rotate,
                                        Generic_Scale,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        [](Record_Header* record, const Transform_Step& step) {
                                            static_cast<Keeping_Shape*>(record)->Kept = step;
                                        }};
        shape.Methods = &keeping;
        c.Move(&shape, c.Amount);
        EXPECT_EQ(shape.Kept.Move, c.Kind);
        // The amount is compared exactly, as it was passed in: a rotation stays in degrees here,
        // and only the matrix holds the turned values.
        EXPECT_VECTOR_NEAR(shape.Kept.Amount, c.Amount.x, c.Amount.y, c.Amount.z, 0);
        Vector carried, back;
        Transform_Point(carried, {1, 2, 3}, shape.Kept.Matrix);
        EXPECT_VECTOR_NEAR(carried, c.Carried.x, c.Carried.y, c.Carried.z, 1e-15);
        // The step's matrix record has to work both ways, so the carried point is taken back to
        // where it began.
        Inverse_Transform_Point(back, carried, shape.Kept.Matrix);
        EXPECT_VECTOR_NEAR(back, 1, 2, 3, 1e-15);
    }
}

// Nested composites each hold a queue while their children are collected, so nesting is
// limited by the pool.
TEST(Composite, NestingDeeperThanThePoolRunsOutOfQueues) {
    Records records;
    Render render;
    Frame_Entry* inner = Make_Object(Make_Sphere({0, 0, 0}, 1));
    for (int level = 0; level < QUEUE_POOL_SIZE; ++level) inner = Make_Composite({inner});
    records.Keep(inner);
    // Taking the caller's queue leaves one fewer in the pool than there are nested composites, so
    // the innermost one finds none.
    Prioq* queue = Get_Queue(render.context.Queues, 128);
    test_support::Expect_Fatal(
        [&] { Collect_Intersections(inner, Make_Ray(FROM_FRONT, ALONG_Z), queue, render.context); },
        "\nOut of prioqs");
}

TEST(Viewpoint_Operations, ResetGivesTheDefaultsAndTheCameraTable) {
    Viewpoint viewpoint;
    // Values other than the defaults are set first, so that the checks show the reset overwriting
    // them.
    viewpoint.Location = {5, 5, 5};
    viewpoint.Sky = {1, 0, 0};
    Reset_Viewpoint(viewpoint);
    EXPECT_EQ(viewpoint.Methods, &Viewpoint_Methods);
    EXPECT_EQ(viewpoint.Kind, VIEWPOINT_KIND);
    EXPECT_VECTOR_NEAR(viewpoint.Location, 0, 0, 0, 0);
    EXPECT_VECTOR_NEAR(viewpoint.Direction, 0, 0, 1, 0);
    EXPECT_VECTOR_NEAR(viewpoint.Up, 0, 1, 0, 0);
    EXPECT_VECTOR_NEAR(viewpoint.Right, 1, 0, 0, 0);
    EXPECT_VECTOR_NEAR(viewpoint.Sky, 0, 1, 0, 0);
    // Only copying and moving make sense for a camera.
    EXPECT_EQ(Viewpoint_Methods.Nearest_Intersection, nullptr);
    EXPECT_EQ(Viewpoint_Methods.Collect_Intersections, nullptr);
    EXPECT_EQ(Viewpoint_Methods.Inside, nullptr);
    EXPECT_EQ(Viewpoint_Methods.Normal, nullptr);
    EXPECT_EQ(Viewpoint_Methods.Invert, nullptr);
}

struct Camera {
    Viewpoint viewpoint;
    Camera() {
        Reset_Viewpoint(viewpoint);
        viewpoint.Location = {1, 2, 3};
        // The sky differs from its default (0, 1, 0), so the tests can tell a sky that was left
        // alone from one that was reset or moved.
        viewpoint.Sky = {0, 0, 7};
    }
};

TEST(Viewpoint_Operations, CopyTakesFourVectorsAndLeavesSkyAtItsDefault) {
    Records records;
    Camera camera;
    camera.viewpoint.Direction = {0, 0, 2};
    camera.viewpoint.Up = {0, 3, 0};
    camera.viewpoint.Right = {4, 0, 0};
    Viewpoint* copy = records.Keep(Copy(&camera.viewpoint));
    EXPECT_EQ(copy->Kind, VIEWPOINT_KIND);
    EXPECT_VECTOR_NEAR(copy->Location, 1, 2, 3, 0);
    EXPECT_VECTOR_NEAR(copy->Direction, 0, 0, 2, 0);
    EXPECT_VECTOR_NEAR(copy->Up, 0, 3, 0, 0);
    EXPECT_VECTOR_NEAR(copy->Right, 4, 0, 0, 0);
    // The camera's sky was (0, 0, 7), so this value is the new record's default and not something
    // copied.
    EXPECT_VECTOR_NEAR(copy->Sky, 0, 1, 0, 0);
}

TEST(Viewpoint_Operations, TranslateMovesOnlyTheLocation) {
    Camera camera;
    // The direction, up and right vectors are directions and not places, so a shift must leave
    // them alone.
    Translate(&camera.viewpoint, {1, 1, 1});
    EXPECT_VECTOR_NEAR(camera.viewpoint.Location, 2, 3, 4, 0);
    EXPECT_VECTOR_NEAR(camera.viewpoint.Direction, 0, 0, 1, 0);
    EXPECT_VECTOR_NEAR(camera.viewpoint.Up, 0, 1, 0, 0);
    EXPECT_VECTOR_NEAR(camera.viewpoint.Right, 1, 0, 0, 0);
}

// About y by 90 degrees: (x, y, z) goes to (z, y, -x).
TEST(Viewpoint_Operations, RotateTurnsLocationDirectionUpAndRightButNotSky) {
    Camera camera;
    Rotate(&camera.viewpoint, {0, 90, 0});
    // The location (1, 2, 3) goes to (3, 2, -1) by the rule above, and the right vector (1, 0, 0)
    // goes to (0, 0, -1).
    EXPECT_VECTOR_NEAR(camera.viewpoint.Location, 3, 2, -1, 1e-12);
    EXPECT_VECTOR_NEAR(camera.viewpoint.Direction, 1, 0, 0, 1e-12);
    EXPECT_VECTOR_NEAR(camera.viewpoint.Up, 0, 1, 0, 1e-12);
    EXPECT_VECTOR_NEAR(camera.viewpoint.Right, 0, 0, -1, 1e-12);
    EXPECT_VECTOR_NEAR(camera.viewpoint.Sky, 0, 0, 7, 0);
}

TEST(Viewpoint_Operations, ScaleScalesTheFourVectorsButNotSky) {
    Camera camera;
    Scale(&camera.viewpoint, {2, 3, 4});
    EXPECT_VECTOR_NEAR(camera.viewpoint.Location, 2, 6, 12, 0);
    // The vectors are not brought back to unit length: the direction (0, 0, 1) becomes 4 long.
    EXPECT_VECTOR_NEAR(camera.viewpoint.Direction, 0, 0, 4, 0);
    EXPECT_VECTOR_NEAR(camera.viewpoint.Up, 0, 3, 0, 0);
    EXPECT_VECTOR_NEAR(camera.viewpoint.Right, 2, 0, 0, 0);
    EXPECT_VECTOR_NEAR(camera.viewpoint.Sky, 0, 0, 7, 0);
}

}  // namespace
