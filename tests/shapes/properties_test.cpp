// Seeded property tests over random spheres, planes and CSG shapes: moving a shape and the ray
// together leaves the hits where they were; Invert exchanges inside and outside; Copy is deep.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "tests/trace/scene_test_support.h"

namespace {

using namespace scene_test;

// Checks relations between two runs of the same code, so no expected depth has to be worked out by
// hand. A shape is hit or probed once for a baseline, then it, or a copy, is transformed or
// inverted, and the second result must follow from the first. The generators have fixed seeds, so
// a failing trial comes back on the next run, but adding or reordering a draw changes the shapes
// that follow. Random_Shape supplies the trees for the Invert and Copy tests, Near_Boundary
// discards points whose answer is ambiguous, and Gather_Records lists the records of a tree.
constexpr int TRIALS = 200;

// Serves for points and directions alike, since a rotation about the origin has no translation
// part. The angles are in degrees, as for Rotate.
Vector Rotated(const Vector& v, const Vector& angles) {
    Transformation rotation;
    Make_Rotation(rotation, angles);
    Vector result;
    Transform_Point(result, v, rotation);
    return result;
}

// A ray from well outside the sphere aimed at a point within 0.8 of its radius from the centre,
// so the hits are far from the grazing limit.
Ray Ray_Towards(Seeded& random, const Sphere& sphere) {
    // The radii used are at most 3, so an origin 15 from the centre has both hits ahead of it. The
    // line passes within 0.8 R of the centre, which leaves a half chord of at least 0.6 R: for R =
    // 0.5 the hits are 0.6 or more apart.
    Vector origin = Vector_Add(sphere.Center, Vector_Scale(random.Direction(), 15));
    Vector target = Vector_Add(
        sphere.Center, Vector_Scale(random.Direction(), random.Uniform(0, 0.8) * sphere.Radius));
    return Make_Ray(origin, Vector_Sub(target, origin));
}

struct Transform_Then_Intersect : public ::testing::Test {
    // The fixture is built anew for each test, so both tests start from the same sequence
    // whichever runs first.
    Seeded random{7};
    Records records;
    Render render;
};

TEST_F(Transform_Then_Intersect, SphereTranslatedRotatedOrScaledWithTheRay) {
    for (int trial = 0; trial < TRIALS; ++trial) {
        Sphere* sphere = records.Keep(Make_Sphere(random.Point(-5, 5), random.Uniform(0.5, 3)));
        Ray ray = Ray_Towards(random, *sphere);
        std::vector<double> depths = Depths(Collect_Hits(sphere, ray, render.context));
        // Must stop the test rather than just record a failure, because depths[0] and depths[1]
        // are read below.
        ASSERT_EQ(depths.size(), 2u);

        Vector amount = random.Point(-10, 10);
        // Each transformation starts from a fresh copy of the untouched sphere, so the baseline
        // depths apply to all three and rounding does not build up.
        Sphere* moved = records.Keep(Copy(sphere));
        Translate(moved, amount);
        Ray moved_ray = Make_Ray(Vector_Add(ray.Origin, amount), ray.Direction);
        Expect_Depths_Near(Depths(Collect_Hits(moved, moved_ray, render.context)), depths, 1e-9);

        Vector angles = random.Point(-180, 180);
        Sphere* turned = records.Keep(Copy(sphere));
        Rotate(turned, angles);
        Ray turned_ray = Make_Ray(Rotated(ray.Origin, angles), Rotated(ray.Direction, angles));
        Expect_Depths_Near(Depths(Collect_Hits(turned, turned_ray, render.context)), depths, 1e-9);

        double k = random.Uniform(0.5, 3);
        Sphere* scaled = records.Keep(Copy(sphere));
        // Scaling is about the world origin, so centre and radius both grow by k and so do the
        // depths. A sphere of radius 1 at z = 5, seen from z = -10, is hit at 14 and 16; with k =
        // 2 it has radius 2 at z = 10, is seen from -20, and is hit at 28 and 32.
        Scale(scaled, {k, k, k});
        Ray scaled_ray = Make_Ray(Vector_Scale(ray.Origin, k), ray.Direction);
        Expect_Depths_Near(Depths(Collect_Hits(scaled, scaled_ray, render.context)),
                           {k * depths[0], k * depths[1]}, 1e-9);
    }
}

// Hit points rather than depths, so that uneven scaling can be checked as well: the scaled
// plane's hit is the scaled hit point.
TEST_F(Transform_Then_Intersect, PlaneTranslatedRotatedOrScaledWithTheRay) {
    int compared = 0;
    for (int trial = 0; trial < TRIALS; ++trial) {
        Vector normal = Vector_Scale(random.Direction(), random.Uniform(0.5, 2));
        Plane* plane = records.Keep(Make_Plane(normal, random.Uniform(-5, 5)));
        Ray ray = Make_Ray(random.Point(-10, 10), random.Direction());
        // Skips rays within about 11.5 degrees of the plane (sine 0.2), whose hits may be far off
        // and magnify rounding. The normal has a random length, hence the Normalise.
        if (std::fabs(Dot(Normalise(normal), ray.Direction)) < 0.2) continue;
        auto hits = Collect_Hits(plane, ray, render.context);
        if (hits.empty()) {
            // A line that is not parallel to the plane meets it once, so if nothing lies ahead the
            // hit is behind the origin. Reversing the ray finds it and leaves the angle test above
            // valid.
            ray.Direction = Vector_Scale(ray.Direction, -1);
            hits = Collect_Hits(plane, ray, render.context);
        }
        if (hits.empty()) continue;  // the origin lies within the tolerance of the plane
        ++compared;
        const Vector point = hits[0].Point;

        Vector amount = random.Point(-10, 10);
        Plane* moved = records.Keep(Copy(plane));
        Translate(moved, amount);
        auto moved_hits = Collect_Hits(
            moved, Make_Ray(Vector_Add(ray.Origin, amount), ray.Direction), render.context);
        ASSERT_EQ(moved_hits.size(), 1u);
        Vector expected = Vector_Add(point, amount);
        EXPECT_VECTOR_NEAR(moved_hits[0].Point, expected.x, expected.y, expected.z, 1e-8);

        Vector angles = random.Point(-180, 180);
        Plane* turned = records.Keep(Copy(plane));
        Rotate(turned, angles);
        auto turned_hits = Collect_Hits(
            turned, Make_Ray(Rotated(ray.Origin, angles), Rotated(ray.Direction, angles)),
            render.context);
        ASSERT_EQ(turned_hits.size(), 1u);
        expected = Rotated(point, angles);
        EXPECT_VECTOR_NEAR(turned_hits[0].Point, expected.x, expected.y, expected.z, 1e-8);

        // With point = o + t d, the scaled point is f o + t (f d), so it lies on the scaled ray.
        // The depth does change, as Make_Ray makes the direction unit: f = (2, 1, 1) turns (0.6,
        // 0.8, 0) into (1.2, 0.8, 0), of length 1.44, and depth 5 becomes 7.21.
        Vector factors = random.Point(0.5, 2);
        Plane* scaled = records.Keep(Copy(plane));
        Scale(scaled, factors);
        auto scaled_hits = Collect_Hits(
            scaled,
            Make_Ray(Vector_Multiply(ray.Origin, factors), Vector_Multiply(ray.Direction, factors)),
            render.context);
        ASSERT_EQ(scaled_hits.size(), 1u);
        expected = Vector_Multiply(point, factors);
        EXPECT_VECTOR_NEAR(scaled_hits[0].Point, expected.x, expected.y, expected.z, 1e-8);
    }
    // Guards against a test that passes because nearly all trials were skipped.
    EXPECT_GT(compared, TRIALS / 2);
}

// Inside and inverted inside are complements, except on the boundary bands where the slack
// makes both true (plane) or both false (sphere); random points are kept clear of those.
bool Near_Boundary(const Vector& point, const Shape* shape) {
    if (shape->Kind == SPHERE_KIND) {
        const Sphere* sphere = static_cast<const Sphere*>(shape);
        Vector offset = Vector_Sub(point, sphere->Center);
        // The band is on squared distances, so its width depends on the radius: about 0.01 either
        // side for R = 0.5, but 0.0017 for R = 3.
        return std::fabs(Dot(offset, offset) - sphere->Radius_Squared) < 0.01;
    }
    if (shape->Kind == PLANE_KIND) {
        const Plane* plane = static_cast<const Plane*>(shape);
        return std::fabs(Dot(plane->Normal, point) + plane->Distance) < 0.01;
    }
    // Any other kind is cast to a CSG shape unchecked, so a new primitive in Random_Primitive
    // needs its own branch above. The surface of a union or intersection is made of pieces of its
    // members' surfaces, so staying clear of all members is enough, if stricter than needed.
    for (const Shape* member = static_cast<const CSG_Shape*>(shape)->Children; member != nullptr;
         member = member->Next)
        if (Near_Boundary(point, member)) return true;
    return false;
}

Shape* Random_Primitive(Seeded& random) {
    if (random.Uniform(0, 1) < 0.6) return Make_Sphere(random.Point(-3, 3), random.Uniform(0.5, 3));
    return Make_Plane(random.Direction(), random.Uniform(-3, 3));
}

// A union or intersection of two or three primitives, possibly holding a nested CSG record.
Shape* Random_Shape(Seeded& random, int depth = 0) {
    // CSG records occur only at depths 0 and 1, so a tree has at most 3 x 3 = 9 primitives.
    double pick = random.Uniform(0, 1);
    if (depth >= 2 || pick < 0.4) return Random_Primitive(random);
    CSG_Shape* csg = pick < 0.7 ? New_CSG_Union() : New_CSG_Intersection();
    int members = random.Uniform(0, 1) < 0.5 ? 2 : 3;
    for (int i = 0; i < members; ++i) {
        Shape* member = Random_Shape(random, depth + 1);
        // Pushes onto the head of the list, overwriting Next, so a member must not already belong
        // to another list.
        member->Next = csg->Children;
        csg->Children = member;
    }
    return csg;
}

TEST(Invert_Property, FlipsInsideForEveryKind) {
    Seeded random(11);
    Records records;
    Render render;
    int checked = 0;
    for (int trial = 0; trial < TRIALS; ++trial) {
        Shape* shape = records.Keep(Random_Shape(random));
        std::vector<Vector> points;
        for (int i = 0; i < 20; ++i) {
            Vector point = random.Point(-6, 6);
            if (!Near_Boundary(point, shape)) points.push_back(point);
        }
        std::vector<bool> before;
        for (const Vector& point : points) before.push_back(Inside(point, shape, render.context));
        // Inverts in place: the same pointer is probed again. The second Invert below must restore
        // the first answers, which also catches a flip that loses part of the tree.
        Invert(shape);
        for (size_t i = 0; i < points.size(); ++i, ++checked)
            EXPECT_NE(Inside(points[i], shape, render.context), before[i]) << "trial " << trial;
        Invert(shape);
        for (size_t i = 0; i < points.size(); ++i)
            EXPECT_EQ(Inside(points[i], shape, render.context), before[i]) << "trial " << trial;
    }
    // Of the 4000 points drawn, more than 2000 must have survived the boundary filter.
    EXPECT_GT(checked, TRIALS * 10);
}

// Walks the tree depth first, parent before children. Next is followed only inside member, bound
// and clip lists, so siblings of the starting record are left out. Textures are not gathered.
void Gather_Records(const Record_Header* record, std::vector<const void*>& found) {
    if (record == nullptr) return;
    found.push_back(record);
    auto gather_list = [&found](const Shape* list) {
        for (const Shape* shape = list; shape != nullptr; shape = shape->Next)
            Gather_Records(shape, found);
    };
    if (Is_Csg(record)) gather_list(static_cast<const CSG_Shape*>(record)->Children);
    if (record->Kind == OBJECT_KIND) {
        const Object* object = static_cast<const Object*>(record);
        gather_list(object->Bounds);
        gather_list(object->Clips);
        Gather_Records(object->Shape, found);
    }
}

// Copy of a random object shares no record with its source; the copy sees the same hits (for
// the new object), and moving it leaves the source's hits alone.
TEST(Copy_Property, ObjectCopiesAreDeep) {
    Seeded random(5);
    Records records;
    Render render;
    for (int trial = 0; trial < 50; ++trial) {
        Object* source = records.Keep(Make_Object(Random_Shape(random)));
        // Ray origins below are at most 8 sqrt 3 = 13.9 from the centre, so they start inside this
        // bound. Two clips make the copy duplicate a chain and not just its first record.
        source->Bounds = Make_Sphere({0, 0, 0}, 20);
        source->Clips = Shape_List({Random_Primitive(random), Random_Primitive(random)});
        Object* copy = records.Keep(Copy(source));

        std::vector<const void*> source_records, copy_records;
        Gather_Records(source, source_records);
        Gather_Records(copy, copy_records);
        // Needed besides the set test, which a copy that dropped a record, such as the second
        // clip, would still pass.
        ASSERT_EQ(source_records.size(), copy_records.size());
        std::set<const void*> source_set(source_records.begin(), source_records.end());
        for (const void* record : copy_records) EXPECT_EQ(source_set.count(record), 0u);

        std::vector<Ray> rays;
        for (int i = 0; i < 10; ++i)
            rays.push_back(Make_Ray(random.Point(-8, 8), random.Direction()));
        std::vector<std::vector<double>> source_depths;
        for (const Ray& ray : rays) {
            auto hits = Collect_Hits(source, ray, render.context);
            source_depths.push_back(Depths(hits));
            auto copy_hits = Collect_Hits(copy, ray, render.context);
            EXPECT_EQ(Depths(copy_hits), source_depths.back());
            // Catches a copied shape that still points back to the source object.
            for (const Intersection& hit : copy_hits) EXPECT_EQ(hit.Object, copy);
        }

        // Comes after the copy's hits were compared, as it changes them. Were a bound, clip or
        // member shared, these calls would alter the source too and its saved depths would no
        // longer match.
        Translate(copy, random.Point(-5, 5));
        Rotate(copy, random.Point(-90, 90));
        Invert(copy);
        for (size_t i = 0; i < rays.size(); ++i)
            EXPECT_EQ(Depths(Collect_Hits(source, rays[i], render.context)), source_depths[i]);
    }
}

}  // namespace
