// The projection of texture-space points onto a picture, the pixel lookup with its
// interpolations, and the image, bump, gouge and material maps built on them. Every expected
// value is worked out by hand from the mappings (angles in fractions of a turn, the flip
// y' = height - (y + 0.001), one wrap) unless a comment says how else.

#include <cmath>
#include <string>

#include "base/fatal_error.h"
#include "map_pictures.h"
#include "tests/support/expect_fatal.h"
#include "textures/texture.h"

namespace {

constexpr double EXACT = 1e-12;

struct Projection_Case {
    const char* Name;
    int16_t Map_Type;
    Vector Map_Vector;
    int16_t Once;
    Vector Point;
    int Expected_Outside;
    double X, Y;  // on a picture 4 wide and 2 high
};

// Rows count down from the top, so y' = 2 - (y + 0.001): y = 1 gives 0.999 (top row), y = 0 gives
// 1.999 (bottom row).
const Projection_Case projection_cases[] = {
    // planar: x = fmod(px * 4, 4), y = fmod(py * 2, 2), then the flip
    {"planar", PLANAR_MAP, {1, -1, 0}, 0, {0.25, 0.5, 0}, 0, 1, 0.999},
    {"planar negative x wraps", PLANAR_MAP, {1, -1, 0}, 0, {-0.25, 0.25, 0}, 0, 3, 1.499},
    {"planar repeats", PLANAR_MAP, {1, -1, 0}, 0, {1.25, 0, 7}, 0, 1, 1.999},
    {"planar from z only", PLANAR_MAP, {0, 0, 1}, 0, {1, 7, 0.5}, 0, 2, 1.999},
    {"planar y from z", PLANAR_MAP, {1, 0, -1}, 0, {0.5, 9, 0.75}, 0, 2, 0.499},
    {"planar once inside", PLANAR_MAP, {1, -1, 0}, 1, {0.25, 0.5, 0}, 0, 1, 0.999},
    {"planar once beyond x", PLANAR_MAP, {1, -1, 0}, 1, {1.5, 0.5, 0}, 1, 0, 0},
    {"planar once below y", PLANAR_MAP, {1, -1, 0}, 1, {0.5, -0.1, 0}, 1, 0, 0},
    {"planar once ignores z", PLANAR_MAP, {1, -1, 0}, 1, {0.5, 0.5, 9}, 0, 2, 0.999},
    {"unknown type is planar", 3, {1, -1, 0}, 0, {0.25, 0.5, 0}, 0, 1, 0.999},
    // spherical: u = angle about y from +x towards +z in turns, v = asin(y)/pi + 0.5
    {"sphere plus x", SPHERICAL_MAP, {1, -1, 0}, 0, {1, 0, 0}, 0, 0, 0.999},
    {"sphere plus z", SPHERICAL_MAP, {1, -1, 0}, 0, {0, 0, 2}, 0, 1, 0.999},
    {"sphere minus x", SPHERICAL_MAP, {1, -1, 0}, 0, {-1, 0, 0}, 0, 2, 0.999},
    {"sphere minus z", SPHERICAL_MAP, {1, -1, 0}, 0, {0, 0, -1}, 0, 3, 0.999},
    {"sphere 45 degrees up", SPHERICAL_MAP, {1, -1, 0}, 0, {1, 1, 0}, 0, 0, 0.499},
    // the north pole: u = 0, v = 1, y' = -0.001 wraps to 1.999
    {"sphere north pole", SPHERICAL_MAP, {1, -1, 0}, 0, {0, 3, 0}, 0, 0, 1.999},
    {"sphere south pole", SPHERICAL_MAP, {1, -1, 0}, 0, {0, -1, 0}, 0, 0, 1.999},
    {"sphere centre", SPHERICAL_MAP, {1, -1, 0}, 0, {0, 0, 0}, 1, 0, 0},
    // cylindrical: y = fmod(py * 2, 2), x from the angle about y
    {"cylinder plus x", CYLINDRICAL_MAP, {1, -1, 0}, 0, {1, 0.25, 0}, 0, 0, 1.499},
    {"cylinder plus z", CYLINDRICAL_MAP, {1, -1, 0}, 0, {0, 0.5, 1}, 0, 1, 0.999},
    {"cylinder axis", CYLINDRICAL_MAP, {1, -1, 0}, 0, {0, 5, 0}, 1, 0, 0},
    {"cylinder once above", CYLINDRICAL_MAP, {1, -1, 0}, 1, {1, 1.5, 0}, 1, 0, 0},
    // torus of ring radius 2: v is 0 on the inner equator, a half turn on the outer, three
    // quarters on top
    {"torus outer equator", TORUS_MAP, {2, -1, 0}, 0, {3, 0, 0}, 0, 0, 0.999},
    {"torus inner equator", TORUS_MAP, {2, -1, 0}, 0, {1, 0, 0}, 0, 0, 1.999},
    {"torus top", TORUS_MAP, {2, -1, 0}, 0, {0, 1, 2}, 0, 1, 0.499},
    {"torus bottom", TORUS_MAP, {2, -1, 0}, 0, {0, -1, 2}, 0, 1, 1.499},
    {"torus on the ring", TORUS_MAP, {2, -1, 0}, 0, {2, 0, 0}, 0, 0, 1.999},
    {"torus axis", TORUS_MAP, {2, -1, 0}, 0, {0, 1, 0}, 1, 0, 0},
};

class Projection : public Map_Test, public ::testing::WithParamInterface<Projection_Case> {};

TEST_P(Projection, LandsWhereWorkedOut) {
    const Projection_Case& c = GetParam();
    Map_Record map = Palette_Picture({{0, 0, 0, 0}, {0, 0, 0, 0}}, Grey_Palette(1));
    map.Map_Type = c.Map_Type;
    map.Map_Vector = c.Map_Vector;
    map.Map_Once = c.Once;
    Texture layer;
    double x = -1, y = -1;
    EXPECT_EQ(c.Expected_Outside, Project_To_Picture(c.Point, &layer, map, x, y, context));
    if (c.Expected_Outside == 0) {
        EXPECT_NEAR(c.X, x, EXACT);
        EXPECT_NEAR(c.Y, y, EXACT);
    }
}

INSTANTIATE_TEST_SUITE_P(Maps, Projection, ::testing::ValuesIn(projection_cases),
                         [](const ::testing::TestParamInfo<Projection_Case>& info) {
                             std::string name = info.param.Name;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// Turbulence moves the point before it is mapped: the same as mapping the moved point.
TEST_F(Map_Test, TurbulenceMovesThePointFirst) {
    Map_Record map = Palette_Picture({{0, 0, 0, 0}, {0, 0, 0, 0}}, Grey_Palette(1));
    Texture turbulent, plain;
    turbulent.Turbulence_Amount = 0.3;
    const Vector point{0.3, 0.6, 0.2};
    // moved by 0.3 DTurbulence(P), worked out by tests/oracle/
    const Vector moved{0.248374353882343, 0.6278973135481271, 0.2777341562266796};
    double x1, y1, x2, y2;
    ASSERT_EQ(0, Project_To_Picture(point, &turbulent, map, x1, y1, context));
    ASSERT_EQ(0, Project_To_Picture(moved, &plain, map, x2, y2, context));
    EXPECT_DOUBLE_EQ(x2, x1);
    EXPECT_DOUBLE_EQ(y2, y1);
}

// A coordinate a hair below 0 plus the width rounds to exactly the width; it belongs to the last
// column and must not end the run.
TEST_F(Map_Test, HairBelowZeroStaysInTheLastColumn) {
    Map_Record map = Palette_Picture({{0, 1, 2, 3}, {4, 5, 6, 7}}, Grey_Palette(8));
    Texture layer;
    ASSERT_EQ(4.0, -4e-17 + 4.0);  // the rounding that puts it on the edge
    double x = 0, y = 0;
    ASSERT_NO_THROW(Project_To_Picture({-1e-17, 0.25, 0}, &layer, map, x, y, context));
    EXPECT_LT(x, 4.0);
    EXPECT_GT(x, 3.99);

    // Read straight from the picture, (-1e-17, -1e-17) is the bottom right pixel.
    Colour colour;
    int16_t index = 0;
    Pixel_Lookup(map, -1e-17, -1e-17, colour, index, context);
    EXPECT_EQ(7, index);
    EXPECT_NEAR(7 / 255.0, colour.red, EXACT);

    // And as an image map: x a hair below 0 is the last column, y 0.25 the bottom row.
    layer.Colour_Kind = IMAGEMAP_PATTERN;
    layer.Image_Map = &map;
    Colour shown;
    ASSERT_NO_THROW(Image_Map_Colour(shown, &layer, {-1e-17, 0.25, 0}, context));
    EXPECT_NEAR(7 / 255.0, shown.green, EXACT);
}

// What no wrap can bring into the picture (a point at infinity, an empty picture) ends the run
// with the program's message on standard output, the outputs shut down.
TEST_F(Map_Test, OffThePictureEndsTheRun) {
    Map_Record map = Palette_Picture({{0, 1}, {2, 3}}, Grey_Palette(4));
    Map_Record empty;
    Texture layer;
    double x, y;
    for (const Map_Record* picture : {&map, &empty}) {
        const Vector point = picture == &map ? Vector{INFINITY, 0.5, 0} : Vector{0.5, 0.5, 0};
        test_support::Expect_Fatal(
            [&] { Project_To_Picture(point, &layer, *picture, x, y, context); },
            "\nPicture index out of range\n", {Message_Stream::Output, 1, true});
    }
}

TEST(Map_Debug, ProjectionAndLookupPrintTheirLines) {
    Texture_Context context{Noise_Setup(), Debug_Settings()};
    Map_Record map = Palette_Picture({{0, 1, 2, 3}, {4, 5, 6, 7}}, Grey_Palette(8));
    Texture layer;
    layer.Image_Map = &map;
    Colour colour;
    Image_Map_Colour(colour, &layer, {0.25, 0.5, 0}, context);
    EXPECT_EQ(
        "\nmap 0.25 0.5 0 xcoor 1 ycoor 0 ih 2 iw 4\n"
        "\n no_interpolation index 1 xc 1 yc 0 \n",
        context.Messages.Output_Text());
}

// Palette: black, red (alpha 51 of 255), green, blue at indices 0 to 3, laid out
//   0 1
//   2 3
class Lookup : public Map_Test {
  protected:
    Map_Record map = Palette_Picture({{0, 1}, {2, 3}}, {Entry(0, 0, 0), Entry(255, 0, 0, 51),
                                                        Entry(0, 255, 0), Entry(0, 0, 255)});

    void Look(int16_t interpolation, double x, double y, Colour& colour, int16_t& index) {
        map.Interpolation = interpolation;
        colour = Colour{};
        Picture_Lookup(map, x, y, colour, index, context);
    }
};

struct Lookup_Case {
    int16_t Interpolation;
    double X, Y;
    Colour Expected;
    int Index;
};

TEST_F(Lookup, InterpolationsBlendAsWorkedOut) {
    const Lookup_Case cases[] = {
        // one pixel, alpha from the palette entry
        {NO_INTERPOLATION, 1.5, 0.5, {1, 0, 0, 0.2}, 1},
        {NO_INTERPOLATION, 0.25, 1.5, {0, 1, 0, 0}, 2},
        // values other than 2 and 4 read one pixel as 0 does
        {1, 1.5, 0.5, {1, 0, 0, 0.2}, 1},
        {3, 0.25, 1.5, {0, 1, 0, 0}, 2},
        // bilinear at (0.25, 1.5): blue (1,1) x 1/8, green (0,1) x 3/8, red (1,0) x 1/8,
        // black (0,0) x 3/8; the index 3/8 + 6/8 + 1/8 + 0.5 = 1.75 truncates to 1
        {BILINEAR_INTERPOLATION, 0.25, 1.5, {0.125, 0.375, 0.125, 0}, 1},
        // a whole-number point takes (ix, iy - 1) alone, and alpha is never blended
        {BILINEAR_INTERPOLATION, 1, 1, {1, 0, 0, 0}, 1},
        // at (0.5, 0.5) the row above wraps to the bottom row: a quarter of each pixel, index
        // (1 + 0 + 3 + 2) / 4 + 0.5 = 2
        {BILINEAR_INTERPOLATION, 0.5, 0.5, {0.25, 0.25, 0.25, 0}, 2},
        // distance-weighted at a cell centre: all four alike
        {DISTANCE_INTERPOLATION, 0.5, 1.5, {0.25, 0.25, 0.25, 0}, 2},
        // at (0.25, 1): weights 1/d of d = 1/16, 9/16, 17/16, 25/16 over black, red, green,
        // blue; worked out by tests/oracle/ from those weights
        {DISTANCE_INTERPOLATION,
         0.25,
         1,
         {0.09183232497839239, 0.04861711322385479, 0.03305963699222126, 0},
         0},
        // at a whole-number point the nearest pixel (ix, iy - 1) alone
        {DISTANCE_INTERPOLATION, 1, 1, {1, 0, 0, 0}, 1},
    };
    for (const Lookup_Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "interpolation " << c.Interpolation << " at " << c.X << ", " << c.Y);
        Colour colour;
        int16_t index = -9;
        Look(c.Interpolation, c.X, c.Y, colour, index);
        EXPECT_NEAR(c.Expected.red, colour.red, EXACT);
        EXPECT_NEAR(c.Expected.green, colour.green, EXACT);
        EXPECT_NEAR(c.Expected.blue, colour.blue, EXACT);
        EXPECT_NEAR(c.Expected.alpha, colour.alpha, EXACT);
        EXPECT_EQ(c.Index, index);
    }
}

TEST_F(Lookup, ColourIsAddedToWhatTheCallerHad) {
    Colour colour{0.5, 0.5, 0.5, 0.5};
    int16_t index;
    Picture_Lookup(map, 1.5, 0.5, colour, index, context);
    EXPECT_NEAR(1.5, colour.red, EXACT);
    EXPECT_NEAR(0.5, colour.green, EXACT);
    EXPECT_NEAR(0.7, colour.alpha, EXACT);
}

TEST_F(Map_Test, TrueColourPixelsHaveNoIndex) {
    Map_Record map = Rgb_Picture({{255, 0}}, {{0, 128}}, {{0, 255}});
    Colour colour{0, 0, 0, 0.25};
    int16_t index = 0;
    Pixel_Lookup(map, 1.2, 0.3, colour, index, context);
    EXPECT_EQ(-1, index);
    EXPECT_NEAR(0, colour.red, EXACT);
    EXPECT_NEAR(128 / 255.0, colour.green, EXACT);
    EXPECT_NEAR(1, colour.blue, EXACT);
    EXPECT_EQ(0.25, colour.alpha);  // a true-colour pixel has no alpha of its own
}

// A row the file left short reads as index 0 (and a true-colour one as black) past its end.
TEST_F(Map_Test, ShortRowsReadAsZero) {
    Map_Record map = Palette_Picture({{1, 1}, {1}}, {Entry(0, 0, 0), Entry(255, 255, 255)});
    Colour colour;
    int16_t index = -1;
    Pixel_Lookup(map, 1.5, 1.5, colour, index, context);
    EXPECT_EQ(0, index);
    EXPECT_EQ(0, colour.red);
    Map_Record rgb = Rgb_Picture({{9, 9}, {9}}, {{9, 9}, {9}}, {{9, 9}, {}});
    colour = Colour{};
    Pixel_Lookup(rgb, 1.5, 1.5, colour, index, context);
    EXPECT_EQ(0, colour.red);
    EXPECT_EQ(0, colour.blue);
}

// The 2 x 2 picture of Lookup shown on the plane z = 0: its top row at the top.
TEST_F(Lookup, ImageMapShowsThePictureUpright) {
    Texture layer;
    layer.Colour_Kind = IMAGEMAP_PATTERN;
    layer.Image_Map = &map;
    struct {
        Vector Point;
        Colour Expected;
    } cases[] = {
        {{0.25, 0.75, 0}, {0, 0, 0, 0}},    // top left: black
        {{0.75, 0.75, 0}, {1, 0, 0, 0.2}},  // top right: red
        {{0.25, 0.25, 0}, {0, 1, 0, 0}},    // bottom left: green
        {{0.75, 0.25, 0}, {0, 0, 1, 0}},    // bottom right: blue
        {{2.75, -0.75, 5}, {0, 0, 1, 0}},   // repeated
    };
    for (const auto& c : cases) {
        Colour colour;
        Image_Map_Colour(colour, &layer, c.Point, context);
        EXPECT_NEAR(c.Expected.red, colour.red, EXACT);
        EXPECT_NEAR(c.Expected.green, colour.green, EXACT);
        EXPECT_NEAR(c.Expected.blue, colour.blue, EXACT);
        EXPECT_NEAR(c.Expected.alpha, colour.alpha, EXACT);
    }
}

// Beyond a picture shown once the layer is white and fully transparent, whatever came before.
TEST_F(Lookup, ImageMapOnceIsClearOutside) {
    Texture layer;
    layer.Image_Map = &map;
    map.Map_Once = 1;
    for (const Vector& point : {Vector{1.5, 0.5, 0}, Vector{0.5, -0.1, 0}, Vector{-0.01, 0.5, 0}}) {
        Colour colour{0.3, 0.2, 0.1, 0};
        Image_Map_Colour(colour, &layer, point, context);
        EXPECT_EQ(1, colour.red);
        EXPECT_EQ(1, colour.green);
        EXPECT_EQ(1, colour.blue);
        EXPECT_EQ(1, colour.alpha);
    }
}

// A 3 x 3 picture of heights; the point (0.5, 0.8333) lands at (1.5, 0.4991), so the three
// samples are the top middle pixel (h1), and the middle row's left (h2) and right (h3) pixels.
// The slope normal is then unit(h2 - h3, 1, h1 - h2).
class Bump : public Map_Test {
  protected:
    Map_Record map = Palette_Picture({{9, 4, 9}, {2, 9, 1}, {9, 9, 9}}, Grey_Palette(10));
    Texture layer;
    const Vector point{0.5, 0.8333, 0};

    void SetUp() override {
        map.Use_Colour = 0;
        layer.Bump_Map = &map;
        layer.Bump_Amount = 0.5;  // heights 2, 1, 0.5: slope normal (1/3, 2/3, 2/3)
    }
};

TEST_F(Bump, BumpNormalFollowsTheHeights) {
    const Vector third{1 / 3.0, 2 / 3.0, 2 / 3.0};
    struct {
        Vector Normal, Expected;
    } cases[] = {
        // up: the frame is x, y, z itself
        {{0, 1, 0}, third},
        // down: T = (1, 0, 0), B = (0, 0, -1)
        {{0, -1, 0}, {1 / 3.0, -2 / 3.0, -2 / 3.0}},
        // a wall facing -z: T = N x up = (1, 0, 0), B = T x N = (0, 1, 0)
        {{0, 0, -1}, {1 / 3.0, 2 / 3.0, -2 / 3.0}},
    };
    for (const auto& c : cases) {
        Vector normal = c.Normal;
        Bump_Map_Normal(point, &layer, normal, context);
        EXPECT_VECTOR_NEAR(c.Expected, normal, 1e-9);
    }
}

TEST_F(Bump, GougeNormalCutsTheOtherWay) {
    // up: g = (1/3, 2/3, 2/3), 2N - g = (-1/3, 4/3, -2/3), unit (-1, 4, -2) / sqrt 21
    Vector normal{0, 1, 0};
    Gouge_Map_Normal(point, &layer, normal, context);
    EXPECT_VECTOR_NEAR(Vector_Scale(Vector{-1, 4, -2}, 1 / std::sqrt(21.0)), normal, 1e-9);
    // a wall facing -z: g = unit(1/3, -1/3, -1/3), then unit(2N - g); worked out by tests/oracle/
    normal = {0, 0, -1};
    Gouge_Map_Normal(point, &layer, normal, context);
    EXPECT_VECTOR_NEAR((Vector{-0.3519774905350687, 0.3519774905350688, -0.8673083029195968}),
                       normal, 1e-9);
}

// Heights from colours weigh red 0.229, green 0.587, blue 0.114: red, green, blue samples give
// unit(0.587 - 0.114, 1, 0.229 - 0.587), worked out by tests/oracle/.
TEST_F(Bump, HeightsFromColours) {
    Map_Record rgb =
        Rgb_Picture({{0, 255, 0}, {0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {255, 0, 0}, {0, 0, 0}},
                    {{0, 0, 0}, {0, 0, 255}, {0, 0, 0}});
    layer.Bump_Map = &rgb;
    layer.Bump_Amount = 1;
    Vector normal{0, 1, 0};
    Bump_Map_Normal(point, &layer, normal, context);
    EXPECT_VECTOR_NEAR((Vector{0.4068084648146077, 0.860060179312067, -0.30790154419371996}),
                       normal, 1e-9);

    // The palette picture with USE_COLOUR reads the grey levels of its entries (entry i is grey
    // i of 255): with the amount 255 / 0.93 the heights are 4, 2, 1, the slope unit(1, 1, 2).
    map.Use_Colour = 1;
    layer.Bump_Map = &map;
    layer.Bump_Amount = 255 / 0.93;
    normal = {0, 1, 0};
    Bump_Map_Normal(point, &layer, normal, context);
    EXPECT_VECTOR_NEAR(Vector_Scale(Vector{1, 1, 2}, 1 / std::sqrt(6.0)), normal, 1e-9);
}

TEST_F(Bump, FlatPictureLeavesTheNormal) {
    Map_Record flat = Palette_Picture({{5, 5}, {5, 5}}, Grey_Palette(6));
    flat.Use_Colour = 0;
    layer.Bump_Map = &flat;
    layer.Bump_Amount = 3;
    const Vector tilted{0.6, 0.8, 0};
    Vector normal = tilted;
    Bump_Map_Normal({0.3, 0.3, 0}, &layer, normal, context);
    EXPECT_VECTOR_NEAR(tilted, normal, 1e-12);
    Gouge_Map_Normal({0.3, 0.3, 0}, &layer, normal, context);
    EXPECT_VECTOR_NEAR(tilted, normal, 1e-12);
}

TEST_F(Bump, OnceLeavesTheNormalOutside) {
    map.Map_Once = 1;
    const Vector untouched{0.6, 0, 0.8};
    Vector normal = untouched;
    Bump_Map_Normal({1.5, 0.5, 0}, &layer, normal, context);
    EXPECT_EQ(untouched.x, normal.x);
    EXPECT_EQ(untouched.z, normal.z);
    Gouge_Map_Normal({0.5, 1.5, 0}, &layer, normal, context);
    EXPECT_EQ(untouched.x, normal.x);
    EXPECT_EQ(untouched.z, normal.z);
}

TEST(Bump_Debug, PrintsTheThirdSample) {
    Texture_Context context{Noise_Setup(), Debug_Settings()};
    Map_Record map = Palette_Picture({{0, 0}, {0, 0}}, Grey_Palette(1));
    Texture layer;
    layer.Bump_Map = &map;
    Vector normal{0, 1, 0};
    Bump_Map_Normal({0.25, 0.75, 0}, &layer, normal, context);
    // (0.25, 0.75) lands at (0.5, 0.499); the third sample is at (1.5, 1.499).
    const std::string text = context.Messages.Output_Text();
    EXPECT_NE(std::string::npos, text.find("Bump Map 0.25 0.75 0 xcoor 1.500000 ycoor 1.499000\n"))
        << text;
}

// A row of indices 0 to 7 across: the point x = (k + 0.5) / 8 reads index k.
class Material : public Map_Test {
  protected:
    Map_Record map = Palette_Picture({{0, 1, 2, 3, 4, 5, 6, 7}}, Grey_Palette(8));
    Texture layer, materials[4];

    void SetUp() override {
        layer.Colour_Kind = MATERIAL_MAP_PATTERN;
        layer.Material_Map = &map;
        layer.Next_Material = &materials[0];
        for (int i = 0; i < 3; ++i) materials[i].Next_Material = &materials[i + 1];
        layer.Material_Count = 4;
    }
    int Chosen(const Vector& point) {
        const Texture* chosen = Select_Material(point, &layer, context);
        for (int i = 0; i < 4; ++i)
            if (chosen == &materials[i]) return i;
        return -1;
    }
};

TEST_F(Material, PaletteIndexChoosesTheMaterial) {
    // 0 to 3 directly; 4 (the count) runs off the end to the last; 5, 6, 7 wrap modulo 4
    const int expected[8] = {0, 1, 2, 3, 3, 1, 2, 3};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(expected[k], Chosen({(k + 0.5) / 8, 0.5, 0})) << "index " << k;
}

TEST_F(Material, TrueColourChoosesByRed) {
    Map_Record rgb = Rgb_Picture({{2, 6}}, {{0, 0}}, {{0, 0}});
    layer.Material_Map = &rgb;
    EXPECT_EQ(2, Chosen({0.25, 0.5, 0}));
    EXPECT_EQ(2, Chosen({0.75, 0.5, 0}));  // 6 mod 4
}

TEST_F(Material, OutsideAPictureShownOnceIsTheFirst) {
    map.Map_Once = 1;
    EXPECT_EQ(0, Chosen({1.5, 0.5, 0}));
    EXPECT_EQ(3, Chosen({3.5 / 8, 0.5, 0}));
}

// The map is carried by the layer's own transformation: moved a quarter to the right, the point
// 0.3 reads what 0.05 read before.
TEST_F(Material, LayerTransformationMovesTheMap) {
    Transformation shift;
    Make_Translation(shift, {0.25, 0, 0});
    layer.Transform = &shift;
    EXPECT_EQ(0, Chosen({0.3, 0.5, 0}));
    EXPECT_EQ(2, Chosen({0.55, 0.5, 0}));
}

TEST_F(Material, EmptyListGivesNothing) {
    layer.Next_Material = nullptr;
    layer.Material_Count = 0;
    EXPECT_EQ(nullptr, Select_Material({0.5, 0.5, 0}, &layer, context));
}

// The materials move with the object that holds the map, and a copy of the layer owns copies of
// them, so moving the copy leaves the source's materials where they were.
TEST(Material_Lists, CopiesAndMovesTheMaterials) {
    Texture* map_layer = New_Texture();
    map_layer->Colour_Kind = MATERIAL_MAP_PATTERN;
    map_layer->Constant = 1;
    Texture* first = New_Texture();
    first->Colour_Kind = CHECKER_PATTERN;
    first->Constant = 0;
    Texture* second = New_Texture();
    second->Colour_Kind = BOZO_PATTERN;
    second->Constant = 0;
    first->Next_Material = second;
    map_layer->Next_Material = first;
    map_layer->Material_Count = 2;

    Texture* held = map_layer;
    Translate_Textures(&held, {1, 2, 3});
    ASSERT_NE(map_layer, held);  // shared: replaced by a copy
    ASSERT_NE(nullptr, held->Next_Material);
    EXPECT_NE(first, held->Next_Material);
    ASSERT_NE(nullptr, held->Next_Material->Next_Material);
    EXPECT_NE(second, held->Next_Material->Next_Material);
    EXPECT_EQ(nullptr, held->Next_Material->Next_Material->Next_Material);
    for (const Texture* material = held->Next_Material; material != nullptr;
         material = material->Next_Material) {
        ASSERT_NE(nullptr, material->Transform);
        EXPECT_EQ(2, material->Transform->matrix.m[3][1]);
    }
    EXPECT_EQ(nullptr, first->Transform);
    EXPECT_EQ(nullptr, second->Transform);
    EXPECT_EQ(2, held->Material_Count);
}

}  // namespace
