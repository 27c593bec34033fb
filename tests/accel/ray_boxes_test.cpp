// A ray's box tests: where it enters a box (worked out by hand for boxes it meets, misses,
// starts in, runs along or reaches only beyond its limit), the widening a ray starting far out or
// with a stretched direction is given, the children's boxes stored as floats rounded outward (a
// ray along the very edge of a box still meets its float box), and the two-lane test of a node's
// children against the test of each box alone, bit for bit, on seeded boxes and rays.

#include "accel/ray_boxes.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include "tests/trace/scene_test_support.h"

namespace {

using scene_test::Seeded;

Bounding_Box Box(const Vector& lower, const Vector& upper) {
    Bounding_Box box;
    box.Lower = lower;
    box.Upper = upper;
    return box;
}

// The structure's numbers a box test reads: scale 10, safe within 40 on every axis.
Acceleration Scaled(double scale) {
    Acceleration acceleration;
    acceleration.Scale = scale;
    acceleration.Safe_Extent = 4 * scale;
    return acceleration;
}

Ray_Setup Ready(const Ray& ray, const Acceleration& acceleration) {
    Ray_Setup setup;
    EXPECT_TRUE(Set_Up(acceleration, ray, setup));
    Prepare_Boxes(ray, setup);
    return setup;
}

Ray Along(const Vector& origin, const Vector& direction) {
    Ray ray;
    ray.Origin = origin;
    ray.Direction = direction;
    return ray;
}

// The box [1, 3] x [-1, 1] x [-1, 1] from rays of unit directions. Entering is the largest of the
// three slabs' entries, and no smaller than 0; the ray meets the box when that is no larger than
// the smallest exit and the limit.
TEST(Meets, EntersWhereTheLastSlabIsEnteredWithinTheLimit) {
    const Acceleration acceleration = Scaled(10);
    const Bounding_Box box = Box({1, -1, -1}, {3, 1, 1});
    const struct {
        const char* Name;
        Vector Origin, Direction;
        double Limit;
        bool Met;
        double Enter;  // when met
    } cases[] = {
        {"head on", {-4, 0, 0}, {1, 0, 0}, 100, true, 5},
        {"from behind it", {6, 0, 0}, {-1, 0, 0}, 100, true, 3},
        {"away from it", {6, 0, 0}, {1, 0, 0}, 100, false, 0},
        {"starting inside", {2, 0.5, 0}, {0, 1, 0}, 100, true, 0},
        {"beside it", {-4, 2, 0}, {1, 0, 0}, 100, false, 0},
        // Along the lower face y = -1 the ray stays in its slab all the way (1 / 0 stands as
        // 1e300, (-1 - -1) x 1e300 is 0); along the upper face the slab is left at 0. The boxes'
        // margins keep every hit off their faces, so neither loses one.
        {"along a lower face", {-4, -1, 0}, {1, 0, 0}, 100, true, 5},
        {"along an upper face", {-4, 1, 0}, {1, 0, 0}, 100, false, 0},
        {"along the outside of a face", {-4, 1.5, 0}, {1, 0, 0}, 100, false, 0},
        {"along a lower edge", {-4, -1, -1}, {1, 0, 0}, 100, true, 5},
        {"along the outside of an edge", {-4, -1, -1.25}, {1, 0, 0}, 100, false, 0},
        {"limit short of it", {-4, 0, 0}, {1, 0, 0}, 4.5, false, 0},
        {"limit at its face", {-4, 0, 0}, {1, 0, 0}, 5, true, 5},
        {"behind the ray", {-4, 0, 0}, {-1, 0, 0}, 100, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const Ray_Setup setup = Ready(Along(c.Origin, c.Direction), acceleration);
        EXPECT_EQ(setup.Widening, 0);
        double enter = -1;
        EXPECT_EQ(Meets(box, setup, c.Limit, enter), c.Met);
        if (c.Met) {
            EXPECT_NEAR(enter, c.Enter, 1e-15);
        }
    }
}

// Within the safe extent (4 x the scale on every axis) a unit ray is not widened; farther out it
// is widened by 2e-7 (reach + scale), and a stretched direction by |length^2 - 1| (4 L + 40 L^2)
// with L = 1.75 (reach + scale). Past 1e15, or with a widening beyond the scale, or with numbers
// that are not numbers, the boxes cannot answer.
TEST(Set_Up, WidensRaysFromFarOutAndStretchedOnes) {
    const Acceleration acceleration = Scaled(10);
    const double l = 1.75 * (5 + 10);
    const struct {
        const char* Name;
        Vector Origin, Direction;
        bool Answers;
        double Widening;
    } cases[] = {
        {"at the camera", {0, 0, 0}, {0, 0, 1}, true, 0},
        {"at the safe extent", {40, -40, 40}, {1, 0, 0}, true, 0},
        {"beyond it", {-50, 3, 0}, {0, 1, 0}, true, 2e-7 * (50 + 10)},
        {"stretched",
         {5, 0, 0},
         {0, 0, 1.000001},
         true,
         (1.000001 * 1.000001 - 1) * (4 * l + 40 * l * l)},
        {"stretched too far", {0, 0, 0}, {0, 0, 1.01}, false, 0},
        {"farther than any scene", {2e15, 0, 0}, {1, 0, 0}, false, 0},
        {"origin not a number", {std::nan(""), 0, 0}, {1, 0, 0}, false, 0},
        {"direction not a number", {0, 0, 0}, {std::nan(""), 0, 0}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Ray_Setup setup;
        ASSERT_EQ(Set_Up(acceleration, Along(c.Origin, c.Direction), setup), c.Answers);
        if (c.Answers) {
            EXPECT_DOUBLE_EQ(setup.Widening, c.Widening);
        }
    }
}

// A widened ray takes its boxes' lower sides from origin + w and their upper sides from
// origin - w: a box ending w / 2 short of a ray from far out (along y = 0) is still met, one
// ending 2 w short, on either side, is not.
TEST(Meets, AWidenedRayMeetsBoxesWithinItsWidening) {
    const Acceleration acceleration = Scaled(10);
    const Ray ray = Along({-100, 0, 0}, {1, 0, 0});
    const Ray_Setup setup = Ready(ray, acceleration);
    const double w = 2e-7 * (100 + 10);
    ASSERT_DOUBLE_EQ(setup.Widening, w);
    double enter;
    EXPECT_TRUE(Meets(Box({0, w / 2, -1}, {1, 2, 1}), setup, 1000, enter));
    EXPECT_FALSE(Meets(Box({0, 2 * w, -1}, {1, 2, 1}), setup, 1000, enter));
    EXPECT_FALSE(Meets(Box({0, -2, -1}, {1, -2 * w, 1}), setup, 1000, enter));
}

// The children's boxes side by side, tested two at a time, give each lane what the test of that
// box alone gives, to the bit: met or not and where it is entered, for boxes and rays drawn at
// random (some directions with a zero component, some boxes empty or not finite).
TEST(Meets_Pair, GivesEachLaneWhatMeetsGivesItsBox) {
    Seeded random(23);
    const Acceleration acceleration = Scaled(10);
    int met = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        // Aimed at a point near the boxes, or now and then in any direction; some directions run
        // along a face.
        const Vector origin = random.Point(-20, 20);
        Vector direction = trial % 4 == 0 ? random.Direction()
                                          : Normalise(Vector_Sub(random.Point(-6, 6), origin));
        if (trial % 5 == 0) direction.y = 0;
        if (trial % 7 == 0) direction.z = -0.0;
        const Ray ray = Along(origin, direction);
        Ray_Setup setup;
        if (!Set_Up(acceleration, ray, setup)) continue;
        Prepare_Boxes(ray, setup);
        Bounding_Box boxes[2];
        Child_Boxes pair;
        for (int lane = 0; lane < 2; ++lane) {
            const Vector corner = random.Point(-8, 4);
            Vector size = random.Point(0, 6);
            if (trial % 11 == lane) size.x = -1;  // empty
            Bounding_Box box = Box(corner, Vector_Add(corner, size));
            if (trial % 13 == lane) box.Upper.z = HUGE_VAL;
            Set_Lane(pair, lane, box);
            // The box the lane stands for, its sides the floats the pair holds.
            const float lower[3] = {pair.Lower[0][lane], pair.Lower[1][lane], pair.Lower[2][lane]};
            const float upper[3] = {pair.Upper[0][lane], pair.Upper[1][lane], pair.Upper[2][lane]};
            boxes[lane] = Box({lower[0], lower[1], lower[2]}, {upper[0], upper[1], upper[2]});
        }
        const double limit = trial % 3 == 0 ? NO_LIMIT : random.Uniform(0, 30);
        double enters[2];
        const int mask = Meets_Pair(pair, Pair_Setup(setup), limit, enters);
        for (int lane = 0; lane < 2; ++lane) {
            double enter;
            const bool alone = Meets(boxes[lane], setup, limit, enter);
            ASSERT_EQ((mask >> lane & 1) != 0, alone) << "trial " << trial << ", lane " << lane;
            if (alone) {
                ++met;
                EXPECT_EQ(std::memcmp(&enter, &enters[lane], sizeof enter), 0);
            }
        }
    }
    EXPECT_GT(met, 200);
}

// The float next to a value either way, by hand: 0.1 lies between 13421772 and 13421773 times
// 2^-27, 0.7 between 11744051 and 11744052 times 2^-24; 0.5 and -3 are floats; beyond the largest
// float lies only an infinity.
TEST(Set_Lane, RoundsLowerSidesDownAndUpperSidesUp) {
    struct Case {
        double Value, Below, Above;
    };
    const Case cases[] = {
        {0.1, 13421772 * std::ldexp(1.0, -27), 13421773 * std::ldexp(1.0, -27)},
        {0.7, 11744051 * std::ldexp(1.0, -24), 11744052 * std::ldexp(1.0, -24)},
        {-0.7, -11744052 * std::ldexp(1.0, -24), -11744051 * std::ldexp(1.0, -24)},
        {0.5, 0.5, 0.5},
        {-3, -3, -3},
        {1e300, FLT_MAX, HUGE_VAL},
        {-1e300, -HUGE_VAL, -static_cast<double>(FLT_MAX)},
        {HUGE_VAL, HUGE_VAL, HUGE_VAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value);
        Child_Boxes pair{};
        Set_Lane(pair, 1, Box({c.Value, 0, 0}, {c.Value, 0, 0}));
        EXPECT_EQ(static_cast<double>(pair.Lower[0][1]), c.Below);
        EXPECT_EQ(static_cast<double>(pair.Upper[0][1]), c.Above);
    }
}

// Rays running exactly along a face of a box whose sides are no floats (y from 0.1 to 0.7, so
// that the nearest floats, 0.1000000015 and 0.6999999881, lie inside the box). A zero component
// says by its sign which way the ray leans: +0 keeps it on the lower face, -0 on the upper. The
// box's own test meets them at the face, and so does the pair's test of its float box, in
// either lane; a ray just outside the box misses both.
TEST(Meets_Pair, KeepsAHitOnTheVeryEdgeOfTheBoxItStandsFor) {
    const Acceleration acceleration = Scaled(10);
    const Bounding_Box box = Box({-1, 0.1, -1}, {1, 0.7, 1});
    struct Case {
        double Y, Lean;
        bool Meets;
    };
    const Case cases[] = {{0.1, 0.0, true},
                          {0.7, -0.0, true},
                          {0.7000001, -0.0, false},
                          {0.0999999, 0.0, false},
                          {0.4, 0.0, true}};
    for (const int lane : {0, 1}) {
        SCOPED_TRACE(lane);
        Child_Boxes pair{};
        Set_Lane(pair, lane, box);
        Set_Lane(pair, 1 - lane, Box({5, 5, 5}, {6, 6, 6}));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Y);
            const Ray ray = Along({-5, c.Y, 0}, {1, c.Lean, 0});
            const Ray_Setup setup = Ready(ray, acceleration);
            double enter, enters[2];
            const bool alone = Meets(box, setup, NO_LIMIT, enter);
            EXPECT_EQ(alone, c.Meets);
            const int mask = Meets_Pair(pair, Pair_Setup(setup), NO_LIMIT, enters);
            EXPECT_EQ((mask >> lane & 1) != 0, c.Meets);
            EXPECT_EQ(mask >> (1 - lane) & 1, 0);
            if (c.Meets) {
                EXPECT_EQ(enter, 4);
                EXPECT_EQ(enters[lane], 4);
            }
        }
    }
}

}  // namespace
