// Height fields on tiny pictures built in memory: the box, the walk to the cell a ray meets, both
// triangles of a cell, the normal, the water level, POT heights, transformations and copies.
// Heights are worked out by hand: a picture row r holds the heights of z = rows - 1 - r, and
// grid points off the picture are at height 0.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "shapes/height_field.h"
#include "tests/trace/scene_test_support.h"
#include "textures/maps.h"

namespace {

using namespace scene_test;

// A palette picture of the given rows of indices (top row first); the palette is never read.
Map_Record Heights(const std::vector<std::vector<uint8_t>>& rows) {
    Map_Record picture;
    picture.Pixel_Width = static_cast<int16_t>(rows.front().size());
    picture.Pixel_Height = static_cast<int16_t>(rows.size());
    picture.Picture_Width = picture.Pixel_Width;
    picture.Picture_Height = picture.Pixel_Height;
    picture.Index_Rows = rows;
    picture.Palette.resize(256);
    picture.Palette_Size = 256;
    return picture;
}

Height_Field* Make_Field(const Map_Record& picture, int16_t kind = GIF_HEIGHTS) {
    Height_Field* field = New_Height_Field();
    field->File_Kind = kind;
    Set_Height_Field_Picture(*field, &picture);
    return field;
}

struct Field_Test : ::testing::Test {
    Records records;
    Render render;

    // The one hit the field reports along the ray, or none.
    std::vector<Intersection> Hits(const Height_Field* field, Vector origin, Vector direction) {
        return Collect_Hits(field, Make_Ray(origin, direction), render.context);
    }
    Vector Normal_At(const Height_Field* field, const Intersection& hit) {
        Vector normal;
        Normal(normal, field, hit.Point, hit.Data, render.context);
        return normal;
    }
};

// 4 x 2 grid, both rows alike: flat at 0 up to x = 2, then rising to 3 at x = 3; the last column
// of cells drops back to 0 at x = 4, off the picture. In cells 2 the surface is y = 3 (x - 2).
const std::vector<std::vector<uint8_t>> ramp_rows = {{0, 0, 0, 3}, {0, 0, 0, 3}};

TEST_F(Field_Test, ParserSizesTheGridAndTheBox) {
    Map_Record picture = Heights(ramp_rows);
    Height_Field* field = Make_Field(picture);
    EXPECT_EQ(4, field->Grid_Width);
    EXPECT_EQ(2, field->Grid_Height);
    const double expected[6] = {-4, 0, -256, 0, -2, 0};
    for (int face = 0; face < 6; ++face) EXPECT_EQ(expected[face], field->Box_Distances[face]);
    EXPECT_EQ(HEIGHT_FIELD_KIND, field->Kind);

    // A POT picture holds two pixels per height: 512 x 100 is a grid of 256 x 100, and an odd
    // width drops its last column.
    Map_Record pot;
    pot.Pixel_Width = 512;
    pot.Pixel_Height = 100;
    EXPECT_EQ(256, Make_Field(pot, POT_HEIGHTS)->Grid_Width);
    EXPECT_EQ(100, Make_Field(pot, POT_HEIGHTS)->Grid_Height);
    pot.Pixel_Width = 5;
    EXPECT_EQ(2, Make_Field(pot, POT_HEIGHTS)->Grid_Width);
}

struct Hit_Case {
    const char* Name;
    Vector Origin, Direction;
    double Depth;  // 0: no hit
    Vector Normal;
    int Part;  // the triangle hit: 1 first, 2 second
};

// Straight down at (1.2, z) in a cell whose near corner stands 60 high: the first triangle,
// plane y = 60 - 60 (u + v), normal along (60, 1, 60). At (1.8, 0.7) the second triangle, flat 0.
const std::vector<std::vector<uint8_t>> peak_rows = {{0, 0, 0}, {0, 60, 0}};

class Peak_Hits : public Field_Test, public ::testing::WithParamInterface<Hit_Case> {};

TEST_P(Peak_Hits, MeetTheTriangleUnderTheRay) {
    const Hit_Case& c = GetParam();
    Map_Record picture = Heights(peak_rows);
    Height_Field* field = Make_Field(picture);
    records.Keep(Make_Object(field));
    auto hits = Hits(field, c.Origin, c.Direction);
    EXPECT_EQ(1u, render.context.Stats.Height_Field_Tests);
    if (c.Depth == 0) {
        EXPECT_TRUE(hits.empty());
        EXPECT_EQ(0u, render.context.Stats.Height_Field_Succeeded);
        return;
    }
    ASSERT_EQ(1u, hits.size());
    EXPECT_EQ(1u, render.context.Stats.Height_Field_Succeeded);
    EXPECT_NEAR(c.Depth, hits[0].Depth, 1e-9);
    EXPECT_EQ(field, hits[0].Shape);
    EXPECT_EQ(field->Parent, hits[0].Object);
    EXPECT_EQ(c.Part, hits[0].Data.Part);
    const Vector normal = Normal_At(field, hits[0]);
    EXPECT_VECTOR_NEAR(normal, c.Normal.x, c.Normal.y, c.Normal.z, 1e-12);
}

const double peak_norm = std::sqrt(60.0 * 60 + 1 + 60 * 60);

INSTANTIATE_TEST_SUITE_P(Cases, Peak_Hits,
                         ::testing::Values(
                             // u = 0.2, v = 0.3: height 60 - 30 = 30, so 200 - 30
                             Hit_Case{"FirstTriangle",
                                      {1.2, 200, 0.3},
                                      {0, -1, 0},
                                      170,
                                      {60 / peak_norm, 1 / peak_norm, 60 / peak_norm},
                                      1},
                             Hit_Case{
                                 "SecondTriangle", {1.8, 200, 0.7}, {0, -1, 0}, 200, {0, 1, 0}, 2},
                             // from below the field, upwards: the box's bottom is crossed first,
                             // the surface seen from beneath still has its upward normal
                             Hit_Case{"FromBelow",
                                      {1.2, -10, 0.3},
                                      {0, 1, 0},
                                      40,
                                      {60 / peak_norm, 1 / peak_norm, 60 / peak_norm},
                                      1},
                             Hit_Case{"BesideTheBox", {5, 200, 0.5}, {0, -1, 0}, 0, {}, 0},
                             // the box holds x in [0, 3) and z in [0, 2): its far edges are
                             // outside, so a ray straight down them meets no face
                             Hit_Case{"DownTheFarXEdge", {3, 200, 0.5}, {0, -1, 0}, 0, {}, 0},
                             Hit_Case{"DownTheFarZEdge", {1.2, 200, 2}, {0, -1, 0}, 0, {}, 0},
                             // a ray from the far x face itself crosses one face only, and its
                             // origin is not in the box: no hit, though it heads for the peak
                             Hit_Case{"FromTheFarXFace", {3, 30, 0.5}, {-1, 0, 0}, 0, {}, 0},
                             Hit_Case{"AwayFromTheBox", {1, 300, 1}, {0, 1, 0}, 0, {}, 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The segment inside the box runs from (0.9, 1.2) (the ray starts inside) to (2.1, 0), where it
// leaves through the bottom; the surface it meets, y = 3 (x - 2), lies in the cell of the end
// point, at x = 2.025. The segment is only 1.2 cells long, so a walk of trunc(1.2) + 1 steps from
// cell 0 would stop in cell 1.
TEST_F(Field_Test, WalkReachesTheCellOfTheEndPoint) {
    Map_Record picture = Heights(ramp_rows);
    Height_Field* field = Make_Field(picture);
    records.Keep(Make_Object(field));
    auto hits = Hits(field, {0.9, 1.2, 0.5}, {1, -1, 0});
    ASSERT_EQ(1u, hits.size());
    EXPECT_NEAR(1.125 * std::sqrt(2.0), hits[0].Depth, 1e-9);
    EXPECT_VECTOR_NEAR(hits[0].Point, 2.025, 0.075, 0.5, 1e-9);
    EXPECT_EQ(2, hits[0].Data.Cell);  // cell (2, 0)
    EXPECT_EQ(1, hits[0].Data.Part);
    // first triangle (2,0,0), (3,3,0), (2,0,1): normal along (-3, 1, 0)
    EXPECT_VECTOR_NEAR(Normal_At(field, hits[0]), -3 / std::sqrt(10.0), 1 / std::sqrt(10.0), 0,
                       1e-12);
}

// A level ray crosses the box from x = 0 to x = 4 at height 2. The flat cells lie wholly below it
// and are passed over; in cell 2 it meets y = 3 (x - 2) at x = 8/3, 11/3 from its origin, past
// the diagonal of the cell: the second triangle.
TEST_F(Field_Test, LevelRayIsCulledOnlyByHeights) {
    Map_Record picture = Heights(ramp_rows);
    Height_Field* field = Make_Field(picture);
    records.Keep(Make_Object(field));
    auto hits = Hits(field, {-1, 2, 0.5}, {1, 0, 0});
    ASSERT_EQ(1u, hits.size());
    EXPECT_NEAR(11 / 3.0, hits[0].Depth, 1e-9);
    EXPECT_EQ(2, hits[0].Data.Part);
    EXPECT_VECTOR_NEAR(Normal_At(field, hits[0]), -3 / std::sqrt(10.0), 1 / std::sqrt(10.0), 0,
                       1e-12);
    // above the ramp's top there is nothing to meet
    EXPECT_TRUE(Hits(field, {-1, 3.5, 0.5}, {1, 0, 0}).empty());
}

// Terrain below the water level is not there: straight down at x = 2.2 the ramp stands 0.6 high.
// With the water at 1 the box ends at y = 1 and the triangle under the ray, which the walk still
// looks at, dips below it: no hit. With the water at 0.5 the ramp is hit at 0.6.
TEST_F(Field_Test, NothingBelowTheWaterLevel) {
    Map_Record picture = Heights(ramp_rows);
    Height_Field* field = Make_Field(picture);
    records.Keep(Make_Object(field));
    Set_Water_Level(*field, 1);
    EXPECT_EQ(1, field->Box_Distances[3]);
    EXPECT_TRUE(Hits(field, {2.2, 10, 0.5}, {0, -1, 0}).empty());
    // steeply from above and to the left: leaves the box through the water at x = 2.14 and would
    // meet the ramp at y = 0.437 beyond it
    EXPECT_TRUE(Hits(field, {2.05, 10, 0.5}, {1, -100, 0}).empty());
    // the part of the ramp above the water is still there
    auto above = Hits(field, {2.5, 10, 0.5}, {0, -1, 0});
    ASSERT_EQ(1u, above.size());
    EXPECT_NEAR(8.5, above[0].Depth, 1e-9);

    Set_Water_Level(*field, 0.5);
    auto hits = Hits(field, {2.2, 10, 0.5}, {0, -1, 0});
    ASSERT_EQ(1u, hits.size());
    EXPECT_NEAR(9.4, hits[0].Depth, 1e-9);
}

// A POT height is the left half's index plus the right half's over 256: the row 10, 20, 128, 64
// gives h(0, 0) = 10.5 and h(1, 0) = 20.25, and the picture's one row is z = 0 (z = 1 is off the
// picture, 0). Straight down at u = 0.5, v = 0.25 the first triangle stands
// 10.5 + 0.5 x 9.75 - 0.25 x 10.5 = 12.75 high.
TEST_F(Field_Test, PotHeightsHaveFractions) {
    Map_Record picture = Heights({{10, 20, 128, 64}});
    Height_Field* field = Make_Field(picture, POT_HEIGHTS);
    records.Keep(Make_Object(field));
    EXPECT_EQ(2, field->Grid_Width);
    auto hits = Hits(field, {0.5, 100, 0.25}, {0, -1, 0});
    ASSERT_EQ(1u, hits.size());
    EXPECT_NEAR(100 - 12.75, hits[0].Depth, 1e-9);
}

// A grey PNG picture keeps its samples in 256ths: 2688 and 5184 are the heights 10.5 and 20.25 of
// the POT test above, so straight down at u = 0.5, v = 0.25 the first triangle stands 12.75
// high. The top sample, 65535, is 255 + 255/256 = 255.99609375: alone in a 1 x 1 picture, with
// the other corners off the picture at 0, it raises the first triangle to
// 255.99609375 x (1 - 0.25 - 0.25) = 127.998046875 at u = v = 0.25. A palette PNG's heights are
// its indices, as a GIF's.
TEST_F(Field_Test, PngHeightsAreGreySamplesOrIndices) {
    Map_Record grey;
    grey.Pixel_Width = 2;
    grey.Pixel_Height = 1;
    grey.Wide_Grey_Rows = {{2688, 5184}};
    Height_Field* field = Make_Field(grey, PNG_HEIGHTS);
    records.Keep(Make_Object(field));
    EXPECT_EQ(2, field->Grid_Width);
    auto hits = Hits(field, {0.5, 100, 0.25}, {0, -1, 0});
    ASSERT_EQ(1u, hits.size());
    EXPECT_NEAR(100 - 12.75, hits[0].Depth, 1e-9);

    Map_Record top;
    top.Pixel_Width = top.Pixel_Height = 1;
    top.Wide_Grey_Rows = {{65535}};
    Height_Field* peak = Make_Field(top, PNG_HEIGHTS);
    records.Keep(Make_Object(peak));
    hits = Hits(peak, {0.25, 300, 0.25}, {0, -1, 0});
    ASSERT_EQ(1u, hits.size());
    EXPECT_NEAR(300 - 127.998046875, hits[0].Depth, 1e-9);

    Map_Record indices = Heights({{10, 10}, {10, 10}});
    Height_Field* flat = Make_Field(indices, PNG_HEIGHTS);
    records.Keep(Make_Object(flat));
    hits = Hits(flat, {0.5, 100, 0.5}, {0, -1, 0});
    ASSERT_EQ(1u, hits.size());
    EXPECT_NEAR(90, hits[0].Depth, 1e-9);
}

// Scaled by (2, 0.5, 2) and raised by 1, a flat field of height 10 lies at y = 6 in the world,
// and depths are world distances.
TEST_F(Field_Test, TransformationPlacesTheField) {
    Map_Record picture = Heights({{10, 10}, {10, 10}});
    Height_Field* field = Make_Field(picture);
    records.Keep(Make_Object(field));
    Scale(field, {2, 0.5, 2});
    Translate(field, {0, 1, 0});
    auto hits = Hits(field, {1, 100, 1}, {0, -1, 0});
    ASSERT_EQ(1u, hits.size());
    EXPECT_NEAR(94, hits[0].Depth, 1e-9);
    EXPECT_VECTOR_NEAR(hits[0].Point, 1, 6, 1, 1e-9);
    EXPECT_VECTOR_NEAR(Normal_At(field, hits[0]), 0, 1, 0, 1e-12);
    // beyond x = 4 in the world is beyond the grid
    EXPECT_TRUE(Hits(field, {4.5, 100, 1}, {0, -1, 0}).empty());

    const Bounding_Box box = Height_Field_Box(*field);
    EXPECT_VECTOR_NEAR(box.Lower, 0, 1, 0, 1e-12);
    EXPECT_VECTOR_NEAR(box.Upper, 4, 129, 4, 1e-12);
}

// The normal comes from the triangle's corners in the world: stretched to twice its height, the
// peak's first triangle has its normal along (120, 1, 120).
TEST_F(Field_Test, NormalFollowsAnUnevenScale) {
    Map_Record picture = Heights(peak_rows);
    Height_Field* field = Make_Field(picture);
    records.Keep(Make_Object(field));
    Scale(field, {1, 2, 1});
    auto hits = Hits(field, {1.2, 500, 0.3}, {0, -1, 0});
    ASSERT_EQ(1u, hits.size());
    EXPECT_NEAR(500 - 60, hits[0].Depth, 1e-9);
    const double n = std::sqrt(120.0 * 120 + 1 + 120 * 120);
    EXPECT_VECTOR_NEAR(Normal_At(field, hits[0]), 120 / n, 1 / n, 120 / n, 1e-12);
}

// A hit that names no triangle (one not made by the field's walk) takes the triangle under the
// point: (1.8, 0, 0.7) lies past the diagonal of cell (1, 0), in the flat second triangle, and
// (1.2, 30, 0.3) before it, on the peak's slope.
TEST_F(Field_Test, NormalWithoutHitDataUsesThePoint) {
    Map_Record picture = Heights(peak_rows);
    Height_Field* field = Make_Field(picture);
    Vector normal;
    Normal(normal, field, {1.8, 0, 0.7}, Hit_Data{}, render.context);
    EXPECT_VECTOR_NEAR(normal, 0, 1, 0, 1e-12);
    Normal(normal, field, {1.2, 30, 0.3}, Hit_Data{}, render.context);
    EXPECT_VECTOR_NEAR(normal, 60 / peak_norm, 1 / peak_norm, 60 / peak_norm, 1e-12);
}

TEST_F(Field_Test, NoInsideAndNothingToInvert) {
    Map_Record picture = Heights(peak_rows);
    Height_Field* field = Make_Field(picture);
    EXPECT_FALSE(Inside({1.2, 1, 0.3}, field, render.context));
    EXPECT_FALSE(Inside({1.2, -1, 0.3}, field, render.context));
    Invert(field);
    EXPECT_FALSE(Inside({1.2, -1, 0.3}, field, render.context));
    EXPECT_EQ(&Height_Field_Methods, field->Methods);
}

// A copy has its own transformation and shares the picture: scaling the copy leaves the source.
TEST_F(Field_Test, CopyMovesAlone) {
    Map_Record picture = Heights(peak_rows);
    Height_Field* field = Make_Field(picture);
    Translate(field, {1, 0, 0});
    Height_Field* copy = Copy(field);
    Scale(copy, {3, 3, 3});
    EXPECT_EQ(field->Picture, copy->Picture);
    EXPECT_NE(field->Transform, copy->Transform);
    EXPECT_EQ(1, field->Transform->matrix.m[3][0]);
    EXPECT_EQ(1, field->Transform->matrix.m[0][0]);
    EXPECT_EQ(3, copy->Transform->matrix.m[0][0]);
    EXPECT_EQ(nullptr, copy->Next);
}

// Every height read prints its line in debug mode: one cell, two triangles, six corners.
TEST(Field_Debug, PrintsEveryHeightRead) {
    Records records;
    Render render(Debugging());
    Map_Record picture = Heights({{10}});
    Height_Field* field = Make_Field(picture);
    records.Keep(Make_Object(field));
    Collect_Hits(field, Make_Ray({0.25, 100, 0.25}, {0, -1, 0}), render.context);
    const std::string text = render.context.Messages.Output_Text();
    const std::string line = "Returning vertex height as 10.000000";
    size_t count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++count;
    EXPECT_EQ(1u, count);  // only (0, 0) is on the picture
    EXPECT_EQ(std::string::npos, text.find('\n'));
    EXPECT_NE(std::string::npos, text.find("Returning vertex height as 0.000000"));
    size_t all = 0;
    for (size_t at = text.find("Returning"); at != std::string::npos;
         at = text.find("Returning", at + 1))
        ++all;
    EXPECT_EQ(6u, all);
}

}  // namespace
