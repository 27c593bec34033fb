// Whole renders by the real program: small scenes whose pixels are worked out by hand from the
// shading formulas, read back from the dump file byte by byte, and the example scenes of
// scenes/, which must render without a message and give the same bytes every time.
//
// A dump file is a 4-byte header (width, height, little-endian) followed by one record per line:
// the line number (2 bytes), then width red bytes, width green bytes and width blue bytes. Each
// byte is floor(255 x component) of the clipped colour.
//
// Pixel (x, y) of a w x h picture looks along Direction + sy Up + sx Right with
// sx = (x - w/2) / w and sy = ((h - 1) - y - h/2) / h, so in a 4 x 4 picture pixel (2, 1) looks
// exactly along Direction.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/dump_picture.h"
#include "tests/support/run_program.h"

namespace {

using test_support::Dump_Picture;
using test_support::Program_Result;
using test_support::Program_Run;
using test_support::Read_File;
using test_support::Rgb;
using test_support::Run_Program;
using test_support::Temporary_Directory;
using test_support::Write_File;

// floor(255 x value), the byte of a colour component in [0, 1].
int Byte(double value) {
    return static_cast<int>(std::floor(255 * value));
}

// Renders the scene text at the given size and quality into a dump file and reads it back.
class Render : public ::testing::Test {
  protected:
    Dump_Picture Draw(const std::string& scene, int size, int quality,
                      std::vector<std::string> extra = {}) {
        Write_File(directory.File("scene.dat"), scene);
        Program_Run run;
        run.Directory = directory.Path();
        run.Unset = {"HALVOOPT"};
        run.Arguments = {"-iscene.dat",
                         "+fd",
                         "-oout.dis",
                         "+w" + std::to_string(size),
                         "+h" + std::to_string(size),
                         "+q" + std::to_string(quality)};
        run.Arguments.insert(run.Arguments.end(), extra.begin(), extra.end());
        result = Run_Program(HALVO_BINARY, run);
        EXPECT_EQ(result.Exit_Status, 0) << result.Err;
        return Dump_Picture(Read_File(directory.File("out.dis")));
    }

    Temporary_Directory directory;
    Program_Result result;
};

// A red sphere with the default texture: at quality 0 every pixel that meets it is pure red,
// every other pixel black, whatever the light.
TEST_F(Render, QualityZeroShowsTheFlatColourOnly) {
    const char* scene =
        "VIEW_POINT LOCATION <0 0 -5> END_VIEW_POINT\n"
        "OBJECT SPHERE <0 0 0> 2 END_SPHERE COLOUR RED 1 END_OBJECT\n"
        "OBJECT SPHERE <0 0 0> 0.1 END_SPHERE TRANSLATE <3 3 -3> LIGHT_SOURCE END_OBJECT\n";
    const Dump_Picture picture = Draw(scene, 8, 0);
    int red = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const Rgb pixel = picture.Pixel(x, y);
            EXPECT_TRUE(pixel == (Rgb{255, 0, 0}) || pixel == (Rgb{0, 0, 0})) << pixel;
            red += pixel == Rgb{255, 0, 0};
        }
    EXPECT_EQ(picture.Pixel(4, 3), (Rgb{255, 0, 0}));  // the centre
    EXPECT_EQ(picture.Pixel(0, 0), (Rgb{0, 0, 0}));    // the corner misses
    EXPECT_GT(red, 4);
}

// The unit sphere seen from (0, 0, -5): the centre pixel meets it at P = (0, 0, -1), depth 4,
// normal (0, 0, -1). The light at (0, 4, -4) lies along L = (0, 4, -3) / 5 = (0, 0.8, -0.6).
//   diffuse cosine  N . L = 0.6
//   ambient + diffuse = 0.3 + 0.7 x 0.6 = 0.72 of the colour (1, 0.5, 0.25)
//   phong: the mirror of the view ray (0, 0, 1) is (0, 0, -1); its cosine with L is 0.6, and
//   PHONG 0.5 PHONGSIZE 2 adds 0.5 x 0.6^2 = 0.18 of the white light to each component.
// So (0.72 + 0.18, 0.36 + 0.18, 0.18 + 0.18) = (0.9, 0.54, 0.36) -> (229, 137, 91).
TEST_F(Render, LitSphereCentreIsAmbientDiffuseAndPhong) {
    const char* scene =
        "VIEW_POINT LOCATION <0 0 -5> END_VIEW_POINT\n"
        "OBJECT SPHERE <0 0 0> 1 END_SPHERE\n"
        "  TEXTURE COLOUR RED 1 GREEN 0.5 BLUE 0.25 PHONG 0.5 PHONGSIZE 2 END_TEXTURE\n"
        "END_OBJECT\n"
        "OBJECT SPHERE <0 0 0> 0.1 END_SPHERE TRANSLATE <0 4 -4>\n"
        "  LIGHT_SOURCE COLOUR RED 1 GREEN 1 BLUE 1\n"
        "END_OBJECT\n";
    const Dump_Picture picture = Draw(scene, 4, 9);
    const double lit = 0.3 + 0.7 * 0.6, highlight = 0.5 * 0.6 * 0.6;
    EXPECT_EQ(picture.Pixel(2, 1), (Rgb{Byte(1 * lit + highlight), Byte(0.5 * lit + highlight),
                                        Byte(0.25 * lit + highlight)}));
    EXPECT_EQ(picture.Pixel(2, 1), (Rgb{229, 137, 91}));
}

// The floor y = 0 seen straight down from (0, 5, 0): the centre pixel meets it at (0, 0, 0),
// right under a white light at (0, 10, 0), so the diffuse cosine is exactly 1 and white ambient
// 0.3 plus diffuse 0.7 gives 1.0, byte 255. A ball at (0, 7, 0), above the camera and out of
// its view, stands between the point and the light; without it nothing blocks.
std::string Floor_Under_Light(bool with_blocker) {
    std::string scene =
        "VIEW_POINT LOCATION <0 5 0> DIRECTION <0 -1 0> UP <0 0 1> RIGHT <1 0 0>\n"
        "END_VIEW_POINT\n"
        "OBJECT PLANE <0 1 0> 0 END_PLANE\n"
        "  TEXTURE COLOUR RED 1 GREEN 1 BLUE 1 AMBIENT 0.3 DIFFUSE 0.7 END_TEXTURE\n"
        "  COLOUR RED 1 GREEN 1 BLUE 1\n"
        "END_OBJECT\n"
        "OBJECT SPHERE <0 0 0> 0.1 END_SPHERE TRANSLATE <0 10 0>\n"
        "  LIGHT_SOURCE COLOUR RED 1 GREEN 1 BLUE 1\n"
        "END_OBJECT\n";
    if (with_blocker) scene += "OBJECT SPHERE <0 7 0> 1 END_SPHERE END_OBJECT\n";
    return scene;
}

// Shadow rays start at quality 4: below, the ball blocks nothing; from 4 up the blocked point
// keeps only its ambient 0.3 -> floor(76.5) = 76. (At quality 4 and 5 the ball filters the light
// through its flat colour, the grey of an object without one, which lets nothing through.)
TEST_F(Render, ShadowsAppearFromQualityFour) {
    const struct {
        int Quality;
        bool Blocker;
        int Byte;
        bool Shadow_Rays;  // the statistics report a "Shadow Ray Tests" row
    } cases[] = {
        {9, false, 255, true}, {3, true, 255, false}, {4, true, 76, true},
        {5, true, 76, true},   {9, true, 76, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Quality);
        const Dump_Picture picture = Draw(Floor_Under_Light(c.Blocker), 4, c.Quality);
        EXPECT_EQ(picture.Pixel(2, 1), (Rgb{c.Byte, c.Byte, c.Byte}));
        EXPECT_EQ(result.Out.find("Shadow Ray Tests") != std::string::npos, c.Shadow_Rays);
    }
}

// A sphere whose only colour is the object's COLOUR, in front of a white wall lit by its
// ambient alone. From quality 6 up the colour comes from the texture, which has no colour
// pattern: the sphere is black. At quality 5 and below the object's colour is its flat colour:
// red x ambient 0.3 (there is no light) -> 76.
TEST_F(Render, ObjectColourAloneIsBlackAtFullQuality) {
    const char* scene =
        "VIEW_POINT LOCATION <0 0 -5> END_VIEW_POINT\n"
        "OBJECT SPHERE <0 0 0> 1 END_SPHERE COLOUR RED 1 END_OBJECT\n"
        "OBJECT PLANE <0 0 1> 5 END_PLANE\n"
        "  TEXTURE COLOUR RED 1 GREEN 1 BLUE 1 AMBIENT 1 DIFFUSE 0 END_TEXTURE\n"
        "END_OBJECT\n";
    Dump_Picture full = Draw(scene, 4, 9);
    EXPECT_EQ(full.Pixel(2, 1), (Rgb{0, 0, 0}));
    EXPECT_EQ(full.Pixel(0, 0), (Rgb{255, 255, 255}));  // the wall beside it
    Dump_Picture flat = Draw(scene, 4, 5);
    EXPECT_EQ(flat.Pixel(2, 1), (Rgb{76, 0, 0}));
}

// A white wall at z = 10, lit by its ambient 1 alone, in fog of distance 10 and colour
// (0.1, 0.3, 0.5). The centre ray meets the wall at depth exactly 10, so e^(-10/10) = e^-1 =
// 0.3679 of the white is kept and 0.6321 of the fog colour is added:
//   red   0.3679 + 0.1 x 0.6321 = 0.4311 -> 109
//   green 0.3679 + 0.3 x 0.6321 = 0.5575 -> 142
//   blue  0.3679 + 0.5 x 0.6321 = 0.6839 -> 174
TEST_F(Render, FogAtOneFogDistanceKeepsOneOverE) {
    const char* scene =
        "FOG COLOUR RED 0.1 GREEN 0.3 BLUE 0.5 10 END_FOG\n"
        "OBJECT PLANE <0 0 1> 10 END_PLANE\n"
        "  TEXTURE COLOUR RED 1 GREEN 1 BLUE 1 AMBIENT 1 DIFFUSE 0 END_TEXTURE\n"
        "END_OBJECT\n";
    const Dump_Picture picture = Draw(scene, 4, 9);
    const double kept = std::exp(-1.0);
    const Rgb expected{Byte(kept + 0.1 * (1 - kept)), Byte(kept + 0.3 * (1 - kept)),
                       Byte(kept + 0.5 * (1 - kept))};
    EXPECT_EQ(expected, (Rgb{109, 142, 174}));
    EXPECT_EQ(picture.Pixel(2, 1), expected);
}

// A glass ball in front of the same white wall: the centre ray passes straight through the
// ball's middle (the normal is parallel to it, so it is not bent), entering and leaving the
// glass, and sees the wall. The glass lets all of it through (colour alpha 1, refraction 1) and
// adds nothing of its own (ambient and diffuse 0), so the pixel is the wall's white.
TEST_F(Render, GlassBallShowsWhatIsBehindIt) {
    const char* scene =
        "VIEW_POINT LOCATION <0 0 -5> END_VIEW_POINT\n"
        "OBJECT SPHERE <0 0 0> 1 END_SPHERE\n"
        "  TEXTURE COLOUR RED 1 GREEN 1 BLUE 1 ALPHA 1 AMBIENT 0 DIFFUSE 0\n"
        "    REFRACTION 1 IOR 1.5 END_TEXTURE\n"
        "END_OBJECT\n"
        "OBJECT PLANE <0 0 1> 5 END_PLANE\n"
        "  TEXTURE COLOUR RED 1 GREEN 0.5 BLUE 0.5 AMBIENT 1 DIFFUSE 0 END_TEXTURE\n"
        "END_OBJECT\n";
    const Dump_Picture picture = Draw(scene, 4, 9);
    EXPECT_EQ(picture.Pixel(2, 1), (Rgb{255, 127, 127}));
    // In at the front of the ball and out at the back: two refracted rays.
    char row[64];
    std::snprintf(row, sizeof row, "  Refracted Rays:   %10d\n", 2);
    EXPECT_NE(result.Out.find(row), std::string::npos) << result.Out;
}

// Objects share a declared texture until something would change it (trace/scene_model.h,
// Object::Shares_Texture). A scene whose objects name declared textures renders the very bytes,
// and reports the very counts, of the same scene with every texture written out in each object,
// which gives each object a copy of its own: plain and patterned textures, objects moved after
// their texture was given (a plain list stays shared, a patterned one is copied), copies of a
// declared object, a texture laid over a shared one, and two overlapping glass balls of one
// declared texture, which a shared texture would make one object to the rays passing them.
TEST(Shared_Textures, RenderTheBytesOfCopiesOnAnyThreadsAndWithEveryEntryTested) {
    const std::string declared =
        "DECLARE Ruby = TEXTURE COLOUR RED 1 GREEN 0.2 AMBIENT 0.2 PHONG 0.5 END_TEXTURE\n"
        "DECLARE Grain = TEXTURE WOOD TURBULENCE 0.3 SCALE <0.3 0.3 0.3> END_TEXTURE\n"
        "DECLARE Glass = TEXTURE COLOUR RED 1 GREEN 1 BLUE 1 ALPHA 0.9 AMBIENT 0 DIFFUSE 0.1\n"
        "  REFRACTION 1 IOR 1.5 END_TEXTURE\n";
    const std::string red = "TEXTURE COLOUR RED 1 GREEN 0.2 AMBIENT 0.2 PHONG 0.5 END_TEXTURE";
    const std::string grain = "TEXTURE WOOD TURBULENCE 0.3 SCALE <0.3 0.3 0.3> END_TEXTURE";
    const std::string glass =
        "TEXTURE COLOUR RED 1 GREEN 1 BLUE 1 ALPHA 0.9 AMBIENT 0 DIFFUSE 0.1\n"
        "  REFRACTION 1 IOR 1.5 END_TEXTURE";
    // The scene with each texture given by the text in braces' place: {R}, {G}, {L}.
    const std::string scene =
        "VIEW_POINT LOCATION <0 2 -8> LOOK_AT <0 0 0> END_VIEW_POINT\n"
        "OBJECT SPHERE <0 0 0> 0.1 END_SPHERE TRANSLATE <4 6 -5> LIGHT_SOURCE END_OBJECT\n"
        "DECLARE Ball = OBJECT SPHERE <0 0 0> 0.5 END_SPHERE {G} END_OBJECT\n"
        "OBJECT PLANE <0 1 0> -1 END_PLANE {R} END_OBJECT\n"
        "OBJECT SPHERE <-2.5 0 0> 0.7 END_SPHERE {R} TRANSLATE <0 0.2 0> END_OBJECT\n"
        "OBJECT SPHERE <0 0 0> 0.7 END_SPHERE {G} TRANSLATE <0.5 0 0> END_OBJECT\n"
        "OBJECT SPHERE <2.5 0 0> 0.7 END_SPHERE {G} END_OBJECT\n"
        "OBJECT Ball TRANSLATE <-1 1.4 0> END_OBJECT\n"
        "OBJECT Ball ROTATE <0 40 0> TRANSLATE <1 1.4 0> END_OBJECT\n"
        "OBJECT SPHERE <0 -0.6 1.5> 0.4 END_SPHERE {R} {G} END_OBJECT\n"
        "OBJECT SPHERE <-0.4 0 -3> 0.6 END_SPHERE {L} END_OBJECT\n"
        "OBJECT SPHERE <0.3 0.1 -3> 0.6 END_SPHERE {L} END_OBJECT\n";
    auto with = [&](const std::string& r, const std::string& g, const std::string& l) {
        std::string text = scene;
        for (const auto& [mark, value] :
             {std::pair<std::string, std::string>{"{R}", r}, {"{G}", g}, {"{L}", l}})
            for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
                text.replace(at, mark.size(), value);
        return text;
    };
    const std::string shared =
        declared +
        with("TEXTURE Ruby END_TEXTURE", "TEXTURE Grain END_TEXTURE", "TEXTURE Glass END_TEXTURE");
    const std::string copies = declared + with(red, grain, glass);
    // Both scenes are read under one name, so their reports are alike but for what they found.
    auto render = [](const std::string& text, const std::vector<std::string>& options) {
        Temporary_Directory directory;
        Write_File(directory.File("scene.dat"), text);
        Program_Run run;
        run.Directory = directory.Path();
        run.Unset = {"HALVOOPT"};
        run.Arguments = {"-iscene.dat", "+fd", "-oout.dis", "+w48", "+h36", "+a0.2", "-v"};
        run.Arguments.insert(run.Arguments.end(), options.begin(), options.end());
        const Program_Result result = Run_Program(HALVO_BINARY, run);
        EXPECT_EQ(result.Exit_Status, 0) << result.Err;
        std::string report = result.Out;
        const size_t time = report.find("Time For Trace");
        if (time != std::string::npos) report.erase(time, report.find('\n', time) - time);
        return Read_File(directory.File("out.dis")) + report;
    };
    // The counts of tests depend on the search, so each search has its own reference; the
    // pictures are one.
    const std::string reference = render(copies, {"+n1"});
    const std::string every_entry = render(copies, {"+n1", "-u"});
    const size_t picture = 4 + 36 * (2 + 48 * 3);
    ASSERT_GT(reference.size(), picture);
    EXPECT_EQ(every_entry.substr(0, picture), reference.substr(0, picture));
    EXPECT_EQ(render(shared, {"+n1"}), reference);
    EXPECT_EQ(render(shared, {"+n3"}), reference);
    EXPECT_EQ(render(copies, {"+n3"}), reference);
    EXPECT_EQ(render(shared, {"+n1", "-u"}), every_entry);
}

}  // namespace
