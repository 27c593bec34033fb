// Unions, intersections and differences. The two unit spheres A at (0, 0, 0) and B at (1, 0, 0)
// are met by the ray from (-5, 0, 0) along +x at x = -1 and 1 (A, depths 4 and 6) and at x = 0
// and 2 (B, depths 5 and 7). A hit survives an intersection when it lies inside the other member:
// x = 1 lies in B, x = 0 lies in A, the other two lie outside.

#include "shapes/csg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/expect_fatal.h"
#include "tests/trace/scene_test_support.h"

namespace {

using namespace scene_test;

const Vector FROM_LEFT{-5, 0, 0};
const Vector ALONG_X{1, 0, 0};

struct Two_Spheres {
    Sphere* a = Make_Sphere({0, 0, 0}, 1);
    Sphere* b = Make_Sphere({1, 0, 0}, 1);
};

struct Csg_Case {
    const char* Name;
    std::function<CSG_Shape*(Two_Spheres&)> Build;
    std::vector<double> Depths;
    std::vector<char> Members;  // which sphere each hit names
};

class Csg_Hits : public ::testing::TestWithParam<Csg_Case> {};

TEST_P(Csg_Hits, KeepThePartsOfEachSurfaceTheOperationAsksFor) {
    const Csg_Case& c = GetParam();
    Records records;
    Render render;
    Two_Spheres spheres;
    CSG_Shape* csg = c.Build(spheres);
    Object* object = records.Keep(Make_Object(csg));
    bool collected = false;
    auto hits = Collect_Hits(csg, Make_Ray(FROM_LEFT, ALONG_X), render.context, &collected);
    EXPECT_EQ(Depths(hits), c.Depths);
    EXPECT_TRUE(collected);
    ASSERT_EQ(hits.size(), c.Members.size());
    for (size_t i = 0; i < hits.size(); ++i) {
        EXPECT_EQ(hits[i].Shape, c.Members[i] == 'A' ? spheres.a : spheres.b) << "hit " << i;
        EXPECT_EQ(hits[i].Object, object);
    }
    EXPECT_EQ(Free_Queues(render.context.Queues), QUEUE_POOL_SIZE);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Csg_Hits,
    ::testing::Values(Csg_Case{"Intersection",
                               [](Two_Spheres& s) {
                                   return Make_Csg(CSG_INTERSECTION_KIND, {s.a, s.b});
                               },
                               {5, 6},
                               {'B', 'A'}},
                      Csg_Case{"Union",
                               [](Two_Spheres& s) {
                                   return Make_Csg(CSG_UNION_KIND, {s.a, s.b});
                               },
                               {4, 5, 6, 7},
                               {'A', 'B', 'A', 'B'}},
                      // A minus B as the scene reader builds it: B inverted, the list reversed.
                      // Inverted B contains x = -1 but not x = 1; A contains x = 0 but not x = 2.
                      Csg_Case{"Difference",
                               [](Two_Spheres& s) {
                                   Invert(s.b);
                                   return Make_Csg(CSG_INTERSECTION_KIND, {s.b, s.a});
                               },
                               {4, 5},
                               {'A', 'B'}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(Csg, AUnionAsksEveryMemberEvenAfterAMiss) {
    Records records;
    Render render;
    Sphere* missed = Make_Sphere({0, 10, 0}, 1);
    CSG_Shape* csg = records.Keep(Make_Csg(CSG_UNION_KIND, {missed, Make_Sphere({0, 0, 0}, 1)}));
    EXPECT_EQ(Depths(Collect_Hits(csg, Make_Ray(FROM_LEFT, ALONG_X), render.context)),
              (std::vector<double>{4, 6}));
    EXPECT_EQ(render.context.Stats.Sphere_Tests, 2u);
}

TEST(Csg, AnIntersectionWithNothingInsideCollectsNothing) {
    Records records;
    Render render;
    CSG_Shape* csg = records.Keep(
        Make_Csg(CSG_INTERSECTION_KIND, {Make_Sphere({0, 0, 0}, 1), Make_Sphere({5, 0, 0}, 1)}));
    bool collected = true;
    EXPECT_TRUE(
        Collect_Hits(csg, Make_Ray(FROM_LEFT, ALONG_X), render.context, &collected).empty());
    EXPECT_FALSE(collected);
}

struct Inside_Case {
    Vector Point;
    bool In_Union, In_Intersection, In_Inverted_Union;
};

class Csg_Inside : public ::testing::TestWithParam<Inside_Case> {};

// The inverse of a union is the intersection of the inverted members: inside exactly where
// neither sphere is.
TEST_P(Csg_Inside, FollowsTheMembers) {
    const Inside_Case& c = GetParam();
    Records records;
    Render render;
    Two_Spheres u, i;
    CSG_Shape* union_shape = records.Keep(Make_Csg(CSG_UNION_KIND, {u.a, u.b}));
    CSG_Shape* intersection = records.Keep(Make_Csg(CSG_INTERSECTION_KIND, {i.a, i.b}));
    EXPECT_EQ(Inside(c.Point, union_shape, render.context), c.In_Union);
    EXPECT_EQ(Inside(c.Point, intersection, render.context), c.In_Intersection);
    Invert(union_shape);
    EXPECT_EQ(Inside(c.Point, union_shape, render.context), c.In_Inverted_Union);
}

INSTANTIATE_TEST_SUITE_P(Points, Csg_Inside,
                         ::testing::Values(Inside_Case{{-0.5, 0, 0}, true, false, false},  // A only
                                           Inside_Case{{0.5, 0, 0}, true, true, false},    // both
                                           Inside_Case{{1.5, 0, 0}, true, false, false},   // B only
                                           Inside_Case{{3, 0, 0}, false, false, true}));  // neither

TEST(Csg, InvertExchangesTheTablesAndInvertsTheMembers) {
    Records records;
    Two_Spheres s;
    CSG_Shape* csg = records.Keep(Make_Csg(CSG_UNION_KIND, {s.a, s.b}));
    Invert(csg);
    EXPECT_EQ(csg->Kind, CSG_INTERSECTION_KIND);
    EXPECT_EQ(csg->Methods, &CSG_Intersection_Methods);
    EXPECT_TRUE(s.a->Inverted);
    EXPECT_TRUE(s.b->Inverted);
    Invert(csg);
    EXPECT_EQ(csg->Kind, CSG_UNION_KIND);
    EXPECT_EQ(csg->Methods, &CSG_Union_Methods);
    EXPECT_FALSE(s.a->Inverted);
}

TEST(Csg, AnEmptyIntersectionContainsEverythingAndAnEmptyUnionNothing) {
    Render render;
    Records records;
    CSG_Shape* intersection = records.Keep(New_CSG_Intersection());
    CSG_Shape* union_shape = records.Keep(New_CSG_Union());
    EXPECT_TRUE(Inside({1, 2, 3}, intersection, render.context));
    EXPECT_FALSE(Inside({1, 2, 3}, union_shape, render.context));
}

TEST(Csg, AllocatorsGiveTheKindsAndTables) {
    Records records;
    CSG_Shape* union_shape = records.Keep(New_CSG_Union());
    CSG_Shape* intersection = records.Keep(New_CSG_Intersection());
    EXPECT_EQ(union_shape->Kind, CSG_UNION_KIND);
    EXPECT_EQ(union_shape->Methods, &CSG_Union_Methods);
    EXPECT_EQ(intersection->Kind, CSG_INTERSECTION_KIND);
    EXPECT_EQ(intersection->Methods, &CSG_Intersection_Methods);
    EXPECT_EQ(CSG_Union_Methods.Normal, nullptr);
    EXPECT_EQ(CSG_Intersection_Methods.Normal, nullptr);
}

TEST(Csg, CopyReversesTheMembersAndLeavesTheParentForSetParent) {
    Records records;
    Object owner;
    Two_Spheres s;
    CSG_Shape* csg = records.Keep(Make_Csg(CSG_INTERSECTION_KIND, {s.a, s.b}));
    csg->Parent = &owner;
    s.a->Parent = s.b->Parent = &owner;
    CSG_Shape* copy = records.Keep(Copy(csg));
    EXPECT_EQ(copy->Kind, CSG_INTERSECTION_KIND);
    EXPECT_EQ(copy->Methods, &CSG_Intersection_Methods);
    EXPECT_EQ(copy->Parent, nullptr);
    EXPECT_EQ(copy->Next, nullptr);
    const Sphere* first = static_cast<const Sphere*>(copy->Children);
    ASSERT_NE(first, nullptr);
    const Sphere* second = static_cast<const Sphere*>(first->Next);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Next, nullptr);
    EXPECT_EQ(first->Center.x, 1);  // B first: reversed
    EXPECT_EQ(second->Center.x, 0);
    EXPECT_NE(first, s.b);

    Translate(copy, {0, 5, 0});
    EXPECT_VECTOR_NEAR(s.a->Center, 0, 0, 0, 0);
    EXPECT_VECTOR_NEAR(first->Center, 1, 5, 0, 0);
}

TEST(Csg, SetParentReachesMembersAtAnyDepthButNotTheRecordItself) {
    Records records;
    Object owner;
    Sphere* deep = Make_Sphere({0, 0, 0}, 1);
    Plane* shallow = Make_Plane({0, 1, 0}, 0);
    CSG_Shape* inner = Make_Csg(CSG_UNION_KIND, {deep});
    CSG_Shape* outer = records.Keep(Make_Csg(CSG_INTERSECTION_KIND, {shallow, inner}));
    Set_Parent(outer, &owner);
    EXPECT_EQ(deep->Parent, &owner);
    EXPECT_EQ(shallow->Parent, &owner);
    EXPECT_EQ(inner->Parent, &owner);
    EXPECT_EQ(outer->Parent, nullptr);
}

TEST(Csg, MovesReachEveryMember) {
    Records records;
    Two_Spheres s;
    CSG_Shape* csg = records.Keep(Make_Csg(CSG_UNION_KIND, {s.a, s.b}));
    Translate(csg, {0, 1, 0});
    EXPECT_VECTOR_NEAR(s.b->Center, 1, 1, 0, 0);
    Scale(csg, {2, 2, 2});
    EXPECT_VECTOR_NEAR(s.b->Center, 2, 2, 0, 0);
    EXPECT_EQ(s.a->Radius, 2);
    Rotate(csg, {0, 0, 90});
    EXPECT_VECTOR_NEAR(s.b->Center, -2, 2, 0, 1e-12);
    EXPECT_VECTOR_NEAR(s.a->Center, -2, 0, 0, 1e-12);
}

// Each nested intersection holds a queue while its members are collected.
TEST(Csg, NestedIntersectionsTakeFurtherQueues) {
    Records records;
    Render render;
    Shape* shape = Make_Sphere({0, 0, 0}, 1);
    for (int level = 0; level < QUEUE_POOL_SIZE; ++level)
        shape = Make_Csg(CSG_INTERSECTION_KIND, {shape});
    records.Keep(shape);
    test_support::Expect_Fatal(
        [&] { Collect_Hits(shape, Make_Ray(FROM_LEFT, ALONG_X), render.context); },
        "\nOut of prioqs");
}

}  // namespace

namespace {

// A union's hits lie where either member's do. An intersection of the sphere of radius 2 and the
// half-space y <= 0 has the sphere's hits below y = 0.001 (the plane's inside, slack and all) and
// the plane's within the sphere's inside, sqrt(4.001) from the centre; its inside is the meet of
// both insides.
TEST(Csg, BoxesCombineTheMembersBoxes) {
    Records records;
    Plain_Box_Rules rules;
    const CSG_Shape* both =
        Make_Csg(CSG_UNION_KIND, {Make_Sphere({0, 0, 0}, 1), Make_Sphere({5, 0, 0}, 1)});
    Expect_Box(Bounds(both, rules), {-1, -1, -1}, {6, 1, 1});
    Expect_Box(Inside_Bounds(both, rules),
               {-std::sqrt(1.001), -std::sqrt(1.001), -std::sqrt(1.001)},
               {5 + std::sqrt(1.001), std::sqrt(1.001), std::sqrt(1.001)});

    const double r = std::sqrt(4.001);
    const CSG_Shape* cut =
        Make_Csg(CSG_INTERSECTION_KIND, {Make_Sphere({0, 0, 0}, 2), Make_Plane({0, 1, 0}, 0)});
    Expect_Box(Bounds(cut, rules), {-r, -2, -r}, {r, 0.001, r});
    Expect_Box(Inside_Bounds(cut, rules), {-r, -r, -r}, {r, 0.001, r});
    EXPECT_EQ(rules.Depth, 0);
}

// Records nested deeper than the walk's limit give no box, however small their members.
TEST(Csg, BoxOfMembersNestedTooDeepIsEverything) {
    Records records;
    Plain_Box_Rules rules;
    Shape* shape = Make_Sphere({0, 0, 0}, 1);
    for (int level = 0; level < DEEPEST_BOX_LEVEL - 1; ++level)
        shape = Make_Csg(CSG_UNION_KIND, {shape});
    Expect_Box(Bounds(shape, rules), {-1, -1, -1}, {1, 1, 1});
    shape = Make_Csg(CSG_UNION_KIND, {shape});
    const double inf = HUGE_VAL;
    Expect_Box(Bounds(shape, rules), {-inf, -inf, -inf}, {inf, inf, inf});
    EXPECT_EQ(rules.Depth, 0);
}

}  // namespace
