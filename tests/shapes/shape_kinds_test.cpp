// Every shape kind's row (tests/shapes/rows/, described in shape_rows.h) through the Methods
// wrappers: the hand-worked rays and points of its small instance, then the properties every
// kind has, on seeded random instances. The kind's own details (its tolerances, counters and
// fields) stay in its own suite.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/shapes/shape_rows.h"
#include "tests/textures/test_layers.h"

namespace {

using namespace scene_test;

constexpr int TRIALS = 200;

class Shape_Kind : public ::testing::TestWithParam<Shape_Row> {
  protected:
    Records records;
    Render render;
};

std::string Row_Name(const ::testing::TestParamInfo<Shape_Row>& info) {
    return info.param.Name;
}

Vector Unit(const Vector& v) {
    return Normalise(v);
}

// The normal of a hit, from the primitive it names.
Vector Normal_At(const Intersection& hit, Render_Context& context) {
    Vector normal;
    Normal(normal, hit.Shape, hit.Point, hit.Data, context);
    return normal;
}

TEST_P(Shape_Kind, MeetsTheHandWorkedRays) {
    const Shape_Row& row = GetParam();
    for (const Row_Ray& r : row.Rays) {
        SCOPED_TRACE(r.Name);
        Shape* shape = row.Make();
        Object* object = records.Keep(Make_Object(shape));
        const Ray ray = Make_Ray(r.Origin, r.Direction);
        bool collected = false;
        const std::vector<Intersection> hits = Collect_Hits(shape, ray, render.context, &collected);
        Expect_Depths_Near(Depths(hits), r.Depths);
        EXPECT_EQ(collected, !r.Depths.empty());
        ASSERT_EQ(r.Normals.size(), r.Depths.size()) << "the row gives a normal for every hit";
        for (size_t i = 0; i < hits.size() && i < r.Normals.size(); ++i) {
            const Intersection& hit = hits[i];
            EXPECT_EQ(hit.Object, object);
            ASSERT_NE(hit.Shape, nullptr);
            EXPECT_FALSE(Is_Csg(hit.Shape));  // always a primitive
            const Vector on_ray = Vector_Add(ray.Origin, Vector_Scale(ray.Direction, hit.Depth));
            EXPECT_VECTOR_NEAR(hit.Point, on_ray.x, on_ray.y, on_ray.z, 1e-12);
            EXPECT_VECTOR_NEAR(Normal_At(hit, render.context), r.Normals[i].x, r.Normals[i].y,
                               r.Normals[i].z, 1e-12);
        }
        // Slot 0 keeps the nearest of them.
        Intersection nearest;
        EXPECT_EQ(Nearest_Intersection(shape, ray, nearest, render.context), !r.Depths.empty());
        if (!r.Depths.empty()) {
            EXPECT_NEAR(nearest.Depth, r.Depths[0], 1e-12);
        }
    }
    EXPECT_EQ(Free_Queues(render.context.Queues), QUEUE_POOL_SIZE);
}

TEST_P(Shape_Kind, TellsInsideFromOutsideAndInvertExchangesThem) {
    const Shape_Row& row = GetParam();
    Shape* shape = records.Keep(row.Make());
    for (int inverted = 0; inverted < 2; ++inverted) {
        SCOPED_TRACE(inverted ? "inverted" : "as made");
        for (const Vector& p : row.Inside)
            EXPECT_EQ(Inside(p, shape, render.context), row.Has_Inside && !inverted)
                << p.x << " " << p.y << " " << p.z;
        for (const Vector& p : row.Outside)
            EXPECT_EQ(Inside(p, shape, render.context), row.Has_Inside && inverted)
                << p.x << " " << p.y << " " << p.z;
        Invert(shape);
    }
}

// A ray from 15 away aimed at a point of the cube [-3, 3]^3.
Ray Random_Ray(Seeded& random) {
    const Vector target = random.Point(-3, 3);
    const Vector origin = Vector_Add(target, Vector_Scale(random.Direction(), 15));
    return Make_Ray(origin, Vector_Sub(target, origin));
}

// A move of space: what it does to a shape, to points, to directions and to normals.
struct Motion {
    const char* Name;
    std::function<void(Shape*)> Move;
    std::function<Vector(const Vector&)> Point, Direction, Normal;
};

std::vector<Motion> Random_Motions(Seeded& random, bool uneven) {
    const Vector amount = random.Point(-10, 10);
    const Vector angles = random.Point(-180, 180);
    Transformation rotation;
    Make_Rotation(rotation, angles);
    const double k = random.Uniform(0.5, 3);
    const Vector factors = uneven ? random.Point(0.5, 2) : Vector{k, k, k};
    auto rotated = [rotation](const Vector& v) {
        Vector result;
        Transform_Point(result, v, rotation);
        return result;
    };
    auto same = [](const Vector& v) { return v; };
    return {
        {"translated", [=](Shape* s) { Translate(s, amount); },
         [=](const Vector& p) { return Vector_Add(p, amount); }, same, same},
        {"rotated", [=](Shape* s) { Rotate(s, angles); }, rotated, rotated, rotated},
        {"scaled", [=](Shape* s) { Scale(s, factors); },
         [=](const Vector& p) { return Vector_Multiply(p, factors); },
         [=](const Vector& d) { return Vector_Multiply(d, factors); },
         // Normals go with the inverse transpose: divided by the factors.
         [=](const Vector& n) {
             return Vector{n.x / factors.x, n.y / factors.y, n.z / factors.z};
         }},
    };
}

// A shape moved together with the ray meets it at the moved points, with the moved normals. A
// kind without an inside has no outward side, so its normals are compared as lines (a triangle
// may order its corners anew when it turns). Returns the number of hits compared.
int Expect_Moved_Hits(const Shape* shape, const Ray& ray, const Motion& motion, bool has_inside,
                      Records& records, Render_Context& context) {
    const std::vector<Intersection> hits = Collect_Hits(shape, ray, context);
    Shape* moved = records.Keep(Copy(shape));
    motion.Move(moved);
    const Ray moved_ray = Make_Ray(motion.Point(ray.Origin), motion.Direction(ray.Direction));
    const std::vector<Intersection> moved_hits = Collect_Hits(moved, moved_ray, context);
    EXPECT_EQ(moved_hits.size(), hits.size()) << motion.Name;
    if (moved_hits.size() != hits.size()) return 0;
    for (size_t i = 0; i < hits.size(); ++i) {
        SCOPED_TRACE(std::string(motion.Name) + ", hit " + std::to_string(i));
        const Vector point = motion.Point(hits[i].Point);
        const double tolerance = 1e-8 * (1 + std::fabs(hits[i].Depth));
        EXPECT_VECTOR_NEAR(moved_hits[i].Point, point.x, point.y, point.z, tolerance);
        const Vector normal = Unit(motion.Normal(Normal_At(hits[i], context)));
        Vector moved_normal = Unit(Normal_At(moved_hits[i], context));
        if (!has_inside && Dot(moved_normal, normal) < 0)
            moved_normal = Vector_Scale(moved_normal, -1);
        EXPECT_VECTOR_NEAR(moved_normal, normal.x, normal.y, normal.z, 1e-8);
    }
    return static_cast<int>(hits.size());
}

TEST_P(Shape_Kind, MovedWithTheRayMeetsItAtTheMovedPoints) {
    const Shape_Row& row = GetParam();
    Seeded random(7);
    int compared = 0;
    // The hand-worked instance with its own rays, then random instances with random rays.
    const Shape* small = records.Keep(row.Make());
    for (const Motion& motion : Random_Motions(random, row.Scales_Unevenly))
        for (const Row_Ray& r : row.Rays)
            compared += Expect_Moved_Hits(small, Make_Ray(r.Origin, r.Direction), motion,
                                          row.Has_Inside, records, render.context);
    for (int trial = 0; trial < TRIALS; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const Shape* shape = records.Keep(row.Make_Random(random));
        const std::vector<Motion> motions = Random_Motions(random, row.Scales_Unevenly);
        for (int n = 0; n < 4; ++n) {
            const Ray ray = Random_Ray(random);
            for (const Motion& motion : motions)
                compared +=
                    Expect_Moved_Hits(shape, ray, motion, row.Has_Inside, records, render.context);
        }
    }
    EXPECT_GT(compared, TRIALS);  // the rays meet the instances often enough to tell
}

// Inside, unless the point is within 0.01 of the surface: there the slack of the inside tests
// may make a point inside (or outside) both the shape and its inversion.
bool Clear_Of_The_Surface(const Vector& p, const Shape* shape, Render_Context& context) {
    const bool inside = Inside(p, shape, context);
    const Vector steps[] = {{0.01, 0, 0}, {0, 0.01, 0}, {0, 0, 0.01}};
    for (const Vector& step : steps)
        if (Inside(Vector_Add(p, step), shape, context) != inside ||
            Inside(Vector_Sub(p, step), shape, context) != inside)
            return false;
    return true;
}

TEST_P(Shape_Kind, InvertExchangesInsideAndOutside) {
    const Shape_Row& row = GetParam();
    Seeded random(11);
    int checked = 0;
    for (int trial = 0; trial < TRIALS; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        Shape* shape = records.Keep(row.Make_Random(random));
        std::vector<Vector> points;
        for (int i = 0; i < 20; ++i) {
            const Vector p = random.Point(-6, 6);
            if (Clear_Of_The_Surface(p, shape, render.context)) points.push_back(p);
        }
        const Ray ray = Random_Ray(random);
        const std::vector<double> depths = Depths(Collect_Hits(shape, ray, render.context));
        std::vector<bool> before;
        for (const Vector& p : points) before.push_back(Inside(p, shape, render.context));
        Invert(shape);
        for (size_t i = 0; i < points.size(); ++i, ++checked)
            EXPECT_EQ(Inside(points[i], shape, render.context), row.Has_Inside && !before[i]);
        Invert(shape);
        for (size_t i = 0; i < points.size(); ++i)
            EXPECT_EQ(Inside(points[i], shape, render.context), before[i]);
        EXPECT_EQ(Depths(Collect_Hits(shape, ray, render.context)), depths);
    }
    EXPECT_GT(checked, TRIALS * 10);
}

void Gather_List(const Shape* list, std::vector<const void*>& found);

// Every record a shape is made of, and the texture layers they carry.
void Gather_Shape(const Shape* shape, std::vector<const void*>& found) {
    found.push_back(shape);
    for (const Texture* layer = shape->Texture; layer != nullptr; layer = layer->Next)
        found.push_back(layer);
    if (Is_Csg(shape)) Gather_List(static_cast<const CSG_Shape*>(shape)->Children, found);
}

void Gather_List(const Shape* list, std::vector<const void*>& found) {
    for (const Shape* shape = list; shape != nullptr; shape = shape->Next)
        Gather_Shape(shape, found);
}

// Gives every primitive of the shape a patterned texture layer of its own.
void Texture_Primitives(Shape* shape) {
    if (Is_Csg(shape)) {
        for (Shape* member = static_cast<CSG_Shape*>(shape)->Children; member != nullptr;
             member = member->Next)
            Texture_Primitives(member);
    } else {
        shape->Texture = Layer(BOZO_PATTERN);
    }
}

bool Share_A_Record(const std::vector<const void*>& a, const std::vector<const void*>& b) {
    const std::set<const void*> first(a.begin(), a.end());
    for (const void* record : b)
        if (first.count(record) != 0) return true;
    return false;
}

TEST_P(Shape_Kind, CopySharesNothingAndMovingItLeavesTheSourceAlone) {
    const Shape_Row& row = GetParam();
    Seeded random(5);
    for (int trial = 0; trial < 50; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        Shape* source = records.Keep(row.Make_Random(random));
        Texture_Primitives(source);
        Shape* copy = records.Keep(Copy(source));
        EXPECT_EQ(copy->Next, nullptr);
        EXPECT_EQ(copy->Kind, source->Kind);
        std::vector<const void*> source_records, copy_records;
        Gather_Shape(source, source_records);
        Gather_Shape(copy, copy_records);
        EXPECT_EQ(copy_records.size(), source_records.size());
        EXPECT_FALSE(Share_A_Record(source_records, copy_records));

        std::vector<Ray> rays;
        std::vector<std::vector<double>> depths;
        for (int i = 0; i < 8; ++i) {
            rays.push_back(Random_Ray(random));
            depths.push_back(Depths(Collect_Hits(source, rays.back(), render.context)));
            EXPECT_EQ(Depths(Collect_Hits(copy, rays.back(), render.context)), depths.back());
        }
        std::vector<Vector> points;
        std::vector<bool> inside;
        for (int i = 0; i < 10; ++i) {
            points.push_back(random.Point(-6, 6));
            inside.push_back(Inside(points.back(), source, render.context));
        }
        Translate(copy, random.Point(-5, 5));
        Rotate(copy, random.Point(-90, 90));
        Scale(copy, {2, 2, 2});
        Invert(copy);
        for (size_t i = 0; i < rays.size(); ++i)
            EXPECT_EQ(Depths(Collect_Hits(source, rays[i], render.context)), depths[i]);
        for (size_t i = 0; i < points.size(); ++i)
            EXPECT_EQ(Inside(points[i], source, render.context), inside[i]);
    }
}

void Gather_Object(const Object* object, std::vector<const void*>& found) {
    found.push_back(object);
    Gather_List(object->Bounds, found);
    Gather_List(object->Clips, found);
    Gather_Shape(object->Shape, found);
}

Shape* Random_Primitive(Seeded& random) {
    if (random.Uniform(0, 1) < 0.6) return Make_Sphere(random.Point(-3, 3), random.Uniform(0.5, 3));
    return Make_Plane(random.Direction(), random.Uniform(-3, 3));
}

// An object's Copy shares no record with the object; the copy's hits are the same and name the
// copy, and moving the copy leaves the object's hits alone.
TEST_P(Shape_Kind, ObjectHoldingItCopiesDeep) {
    const Shape_Row& row = GetParam();
    Seeded random(13);
    for (int trial = 0; trial < 50; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        Object* source = records.Keep(Make_Object(row.Make_Random(random)));
        source->Bounds = Make_Sphere({0, 0, 0}, 20);
        source->Clips = Shape_List({Random_Primitive(random), Random_Primitive(random)});
        Object* copy = records.Keep(Copy(source));

        std::vector<const void*> source_records, copy_records;
        Gather_Object(source, source_records);
        Gather_Object(copy, copy_records);
        ASSERT_EQ(source_records.size(), copy_records.size());
        EXPECT_FALSE(Share_A_Record(source_records, copy_records));

        std::vector<Ray> rays;
        std::vector<std::vector<double>> depths;
        for (int i = 0; i < 10; ++i) {
            rays.push_back(Make_Ray(random.Point(-8, 8), random.Direction()));
            depths.push_back(Depths(Collect_Hits(source, rays.back(), render.context)));
            const std::vector<Intersection> copy_hits =
                Collect_Hits(copy, rays.back(), render.context);
            EXPECT_EQ(Depths(copy_hits), depths.back());
            for (const Intersection& hit : copy_hits) EXPECT_EQ(hit.Object, copy);
        }
        Translate(copy, random.Point(-5, 5));
        Rotate(copy, random.Point(-90, 90));
        Invert(copy);
        for (size_t i = 0; i < rays.size(); ++i)
            EXPECT_EQ(Depths(Collect_Hits(source, rays[i], render.context)), depths[i]);
    }
}

// Boxes made as a search of the scene would make them, with room for rounding only: an exact
// kind's widened by 1e-9 of its largest coordinate, an approximate one's by the hundredth of its
// size and 0.002 its tests may stray.
class Snug_Rules : public Box_Rules {
  public:
    Bounding_Box Exact(const Bounding_Box& box) override {
        double largest = 1;
        for (double side :
             {box.Lower.x, box.Lower.y, box.Lower.z, box.Upper.x, box.Upper.y, box.Upper.z})
            if (std::isfinite(side)) largest = std::max(largest, std::fabs(side));
        return Widened(box, 1e-9 * largest);
    }
    Bounding_Box Approximate(const Bounding_Box& box) override {
        if (!Is_Finite(box)) return Everything_Box();
        const double size = std::max(
            {box.Upper.x - box.Lower.x, box.Upper.y - box.Lower.y, box.Upper.z - box.Lower.z});
        return Widened(box, 0.01 * size + 0.002);
    }
};

bool Holds(const Bounding_Box& box, const Vector& p) {
    return p.x >= box.Lower.x && p.x <= box.Upper.x && p.y >= box.Lower.y && p.y <= box.Upper.y &&
           p.z >= box.Lower.z && p.z <= box.Upper.z;
}

// Every hit a kind reports lies in the box it gives of its hits, and every point its inside test
// takes in the box it gives of its inside, inverted or not, for the hand-worked instance and for
// random ones; the walk of the boxes ends where it began.
TEST_P(Shape_Kind, HitsAndInsidePointsLieInTheBoxesItGives) {
    const Shape_Row& row = GetParam();
    Seeded random(17);
    Snug_Rules rules;
    int hits_checked = 0, points_checked = 0;
    for (int trial = 0; trial <= TRIALS; ++trial) {
        Shape* shape = records.Keep(trial == 0 ? row.Make() : row.Make_Random(random));
        for (int inverted = 0; inverted < 2; ++inverted) {
            SCOPED_TRACE("trial " + std::to_string(trial) + (inverted ? ", inverted" : ""));
            const Bounding_Box surface = Bounds(shape, rules);
            const Bounding_Box inside = Inside_Bounds(shape, rules);
            EXPECT_EQ(rules.Depth, 0);
            std::vector<Ray> rays;
            for (const Row_Ray& r : row.Rays) rays.push_back(Make_Ray(r.Origin, r.Direction));
            for (int n = 0; n < 4; ++n) rays.push_back(Random_Ray(random));
            for (const Ray& ray : rays)
                for (const Intersection& hit : Collect_Hits(shape, ray, render.context)) {
                    ++hits_checked;
                    EXPECT_TRUE(Holds(surface, hit.Point))
                        << hit.Point.x << " " << hit.Point.y << " " << hit.Point.z;
                }
            std::vector<Vector> points = row.Inside;
            for (int n = 0; n < 20; ++n) points.push_back(random.Point(-6, 6));
            for (const Vector& p : points)
                if (Inside(p, shape, render.context)) {
                    ++points_checked;
                    EXPECT_TRUE(Holds(inside, p)) << p.x << " " << p.y << " " << p.z;
                }
            Invert(shape);
        }
    }
    EXPECT_GT(hits_checked, TRIALS);
    if (row.Has_Inside) {
        EXPECT_GT(points_checked, TRIALS);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, Shape_Kind, ::testing::ValuesIn(Shape_Rows()), Row_Name);

}  // namespace
