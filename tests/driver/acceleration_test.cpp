// Rays that skip the objects they cannot meet see exactly what rays that test every object see:
// the same colours to the last bit and the same counts of rays, pixels, noise calls, secondary
// rays and blocking objects, on random scenes of every kind of entry and texture, on the example
// scenes and on the benchmark pictures, on one thread and on several.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "tests/driver/driver_test_support.h"
#include "trace/render_context.h"

namespace {

using driver_test::Prepared_Run;

struct Render {
    std::vector<driver_test::Recording_Handle::Written_Line> Lines;
    Statistics Stats;
};

Render Render_Scene(const std::string& words, const std::string& scene) {
    Prepared_Run prepared;
    try {
        prepared.Prepare(words.c_str(), scene.c_str());
    } catch (const Fatal_Error& error) {
        ADD_FAILURE() << "the scene was refused: " << error.Text << prepared.Prepare_Err;
        return {};
    }
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool completed = Render_Frame(prepared.Run);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(completed);
    return {prepared.Output.Written, prepared.Run.Context->Stats};
}

// The counters that do not depend on how many objects were tested.
void Expect_Same_Counts(const Statistics& plain, const Statistics& fast, const std::string& name) {
    EXPECT_EQ(plain.Rays, fast.Rays) << name;
    EXPECT_EQ(plain.Pixels, fast.Pixels) << name;
    EXPECT_EQ(plain.Pixels_Supersampled, fast.Pixels_Supersampled) << name;
    EXPECT_EQ(plain.Noise_Calls, fast.Noise_Calls) << name;
    EXPECT_EQ(plain.DNoise_Calls, fast.DNoise_Calls) << name;
    EXPECT_EQ(plain.Shadow_Blockers, fast.Shadow_Blockers) << name;
    EXPECT_EQ(plain.Reflected_Rays, fast.Reflected_Rays) << name;
    EXPECT_EQ(plain.Refracted_Rays, fast.Refracted_Rays) << name;
    EXPECT_EQ(plain.Transmitted_Rays, fast.Transmitted_Rays) << name;
}

// Every written line, every component of every pixel, bit for bit.
void Expect_Same_Lines(const Render& plain, const Render& fast, const std::string& name) {
    ASSERT_EQ(plain.Lines.size(), fast.Lines.size()) << name;
    for (size_t i = 0; i < plain.Lines.size(); ++i) {
        ASSERT_EQ(plain.Lines[i].Number, fast.Lines[i].Number) << name;
        const auto& a = plain.Lines[i].Colours;
        const auto& b = fast.Lines[i].Colours;
        ASSERT_EQ(a.size(), b.size()) << name;
        for (size_t x = 0; x < a.size(); ++x) {
            ASSERT_TRUE(a[x].red == b[x].red && a[x].green == b[x].green &&
                        a[x].blue == b[x].blue && a[x].alpha == b[x].alpha)
                << name << ": line " << plain.Lines[i].Number << " pixel " << x << " is ("
                << a[x].red << ", " << a[x].green << ", " << a[x].blue << ") plain, (" << b[x].red
                << ", " << b[x].green << ", " << b[x].blue << ") accelerated";
        }
    }
}

// Renders with every object tested, then accelerated on each thread count, and compares.
void Expect_Same_Render(const std::string& words, const std::string& scene, const std::string& name,
                        const std::vector<int>& threads) {
    const Render plain = Render_Scene(words + " -u +n1", scene);
    for (int n : threads) {
        const std::string label = name + " (+n" + std::to_string(n) + ")";
        const Render fast = Render_Scene(words + " +u +n" + std::to_string(n), scene);
        Expect_Same_Lines(plain, fast, label);
        Expect_Same_Counts(plain.Stats, fast.Stats, label);
    }
}

// Random scenes from a seed: plain and inverted spheres, planes along an axis and slanted,
// triangles and smooth triangles, ellipsoids and cylinders, bicubic patches and tori,
// duplicates that tie at equal depth, clipped and bounded objects, unions, intersections and
// differences (boxes of six planes among them), composites with their own bounds and clips,
// light sources inside composites, and textures that are opaque, transparent, refracting,
// reflecting, patterned or layered, metallic or not, with bent normals or without.
class Scene_Maker {
  public:
    explicit Scene_Maker(uint32_t seed) : random_(seed) {}

    std::string Scene() {
        scale_ = Pick(4) == 0 ? 1000 : Pick(5) == 0 ? 0.01 : 1;
        std::ostringstream out;
        out << "VIEW_POINT LOCATION " << Point(-4, 4, 0.5, 4, -9, -5)
            << " RIGHT <1.333 0 0> LOOK_AT " << Point(-0.5, 0.5, 0, 1, -0.5, 0.5)
            << " END_VIEW_POINT\n";
        const int lights = 1 + Pick(2);
        for (int i = 0; i < lights; ++i) out << Light() << "\n";
        if (Pick(3) != 0)
            out << "OBJECT PLANE <0 1 0> " << Number(-0.5, 0) << " END_PLANE " << Texture()
                << " END_OBJECT\n";
        const int count = 3 + Pick(30);
        for (int i = 0; i < count; ++i) out << Entry(0) << "\n";
        if (Pick(4) == 0)
            out << "FOG COLOUR RED 0.3 GREEN 0.3 BLUE 0.4 " << 20 * scale_ << " END_FOG\n";
        return out.str();
    }

    std::string Words() {
        std::ostringstream words;
        words << "+w" << 20 + Pick(12) << " +h" << 14 + Pick(8) << " +f +q" << Pick(10);
        if (Pick(2) == 0) words << " +a0." << 1 + Pick(4);
        return words.str();
    }

  private:
    int Pick(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }
    double Number(double low, double high) {
        return low + (high - low) * (random_() >> 8) / static_cast<double>(1 << 24);
    }
    std::string Vector_Text(double x, double y, double z) {
        std::ostringstream out;
        out.precision(17);
        out << "<" << x << " " << y << " " << z << ">";
        return out.str();
    }
    std::string Point(double x0, double x1, double y0, double y1, double z0, double z1) {
        return Vector_Text(Number(x0, x1) * scale_, Number(y0, y1) * scale_,
                           Number(z0, z1) * scale_);
    }
    std::string Length(double low, double high) {
        std::ostringstream out;
        out.precision(17);
        out << Number(low, high) * scale_;
        return out.str();
    }

    std::string Sphere() {
        last_sphere_ = "SPHERE " + Point(-3, 3, 0, 2.5, -2, 4) + " " +
                       (Pick(6) == 0 ? Length(0.01, 0.05) : Length(0.2, 1.2)) + " ";
        std::string inverse = Pick(8) == 0 ? "INVERSE " : "";
        return last_sphere_ + inverse + "END_SPHERE";
    }
    std::string Plane(bool slanted) {
        static const char* axes[] = {"<1 0 0>",  "<0 1 0>",  "<0 0 1>",
                                     "<-1 0 0>", "<0 -1 0>", "<0 0 -1>"};
        std::string normal =
            slanted ? Vector_Text(Number(-1, 1), Number(-1, 1), Number(-1, 1)) : axes[Pick(6)];
        return "PLANE " + normal + " " + Length(-1.5, 1.5) + " END_PLANE";
    }
    std::string Box_Of_Planes() {
        std::ostringstream out;
        const double x = Number(-3, 3), y = Number(0, 2), z = Number(-2, 3);
        const double size = Number(0.2, 1);
        out << "INTERSECTION";
        out << " PLANE <1 0 0> " << (x + size) * scale_ << " END_PLANE";
        out << " PLANE <-1 0 0> " << -(x - size) * scale_ << " END_PLANE";
        out << " PLANE <0 1 0> " << (y + size) * scale_ << " END_PLANE";
        out << " PLANE <0 -1 0> " << -(y - size) * scale_ << " END_PLANE";
        out << " PLANE <0 0 1> " << (z + size) * scale_ << " END_PLANE";
        out << " PLANE <0 0 -1> " << -(z - size) * scale_ << " END_PLANE";
        if (Pick(2) == 0) out << " " << Sphere();
        out << " END_INTERSECTION";
        return out.str();
    }
    std::string Member(int depth) {
        switch (Pick(depth > 1 ? 4 : 6)) {
            case 0:
            case 1:
                return Sphere();
            case 2:
                return Plane(Pick(3) == 0);
            case 3:
                return Quadric();
            case 4:
                return Csg(depth + 1);
            default:
                return Box_Of_Planes();
        }
    }
    std::string Csg(int depth) {
        static const char* kinds[] = {"UNION", "INTERSECTION", "DIFFERENCE"};
        const std::string kind = kinds[Pick(3)];
        std::string text = kind;
        const int members = 2 + Pick(3);
        for (int i = 0; i < members; ++i) {
            text += " " + Member(depth);
            // A member with a surface of its own now and then.
            if (Pick(5) == 0 && text.size() > 11 &&
                text.compare(text.size() - 10, 10, "END_SPHERE") == 0)
                text.insert(text.size() - 10, Texture() + " ");
        }
        return text + " END_" + kind;
    }
    // A point near the centre, within reach.
    std::string Near(double x, double y, double z, double reach) {
        return Vector_Text((x + Number(-reach, reach)) * scale_,
                           (y + Number(-reach, reach)) * scale_,
                           (z + Number(-reach, reach)) * scale_);
    }
    std::string Triangle() {
        const double x = Number(-3, 3), y = Number(0, 2), z = Number(-2, 3);
        if (Pick(2) == 0)
            return "TRIANGLE " + Near(x, y, z, 0.8) + " " + Near(x, y, z, 0.8) + " " +
                   Near(x, y, z, 0.8) + " END_TRIANGLE";
        return "SMOOTH_TRIANGLE " + Near(x, y, z, 0.8) + " " + Near(0, 1, 0, 0.5) + " " +
               Near(x, y, z, 0.8) + " " + Near(0, 0, 1, 0.5) + " " + Near(x, y, z, 0.8) + " " +
               Near(1, 0, 0, 0.5) + " END_SMOOTH_TRIANGLE";
    }
    std::string Quadric() {
        std::ostringstream out;
        out << "QUADRIC < 1 " << (Pick(2) == 0 ? "1" : "0") << " 1 > < 0 0 0 > < 0 0 0 > -1 SCALE "
            << Vector_Text(Number(0.2, 0.8) * scale_, Number(0.2, 0.8) * scale_,
                           Number(0.2, 0.8) * scale_)
            << " TRANSLATE " << Point(-3, 3, 0, 2.5, -2, 4) << " END_QUADRIC";
        return out.str();
    }
    std::string Patch() {
        std::ostringstream out;
        const double x = Number(-3, 2), y = Number(0, 2), z = Number(-2, 3);
        const int type = 1 + Pick(4);
        out << "BICUBIC_PATCH " << type << (type == 2 || type == 3 ? " 0.1" : "") << " 4 4";
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                out << " "
                    << Vector_Text((x + i * 0.3) * scale_, (y + Number(-0.3, 0.3)) * scale_,
                                   (z + j * 0.3) * scale_);
        out << " END_BICUBIC";
        return out.str();
    }
    std::string Torus() {
        return "QUARTIC < 1 0 0 0 2 0 0 2 0 -2.18 0 0 0 0 0 0 0 0 0 0 1 0 0 2 0 1.82 0 0 0 0 1 0 "
               "-2.18 0 0.8281 > SCALE " +
               Vector_Text(0.5 * scale_, 0.5 * scale_, 0.5 * scale_) + " TRANSLATE " +
               Point(-3, 3, 0.5, 2, -2, 4) + " END_QUARTIC";
    }
    std::string Shape() {
        switch (Pick(12)) {
            case 0:
            case 1:
            case 2:
                return Sphere();
            case 3:
                return Plane(true);
            case 4:
                return Box_Of_Planes();
            case 5:
            case 6:
                return Triangle();
            case 7:
                return Quadric();
            case 8:
                return Patch();
            case 9:
                return Torus();
            default:
                return Csg(0);
        }
    }
    std::string Texture() {
        std::ostringstream out;
        out << "TEXTURE ";
        switch (Pick(9)) {
            case 0:  // no pattern: black, and opaque at full quality
                break;
            case 1:
                out << "COLOUR RED 0.9 GREEN 0.6 BLUE 0.2 ALPHA 0.5 ";
                break;
            case 2:
                out << "COLOUR RED 1 GREEN 1 BLUE 1 ALPHA 0.9 REFRACTION 1 IOR 1.4 ";
                break;
            case 3:
                out << "COLOUR RED 0.2 GREEN 0.3 BLUE 0.8 REFLECTION 0.6 ";
                break;
            case 4:
                out << "CHECKER COLOUR RED 1 GREEN 1 BLUE 1 COLOUR RED 0.1 ALPHA 0.6 SCALE <"
                    << 0.5 * scale_ << " " << 0.5 * scale_ << " " << 0.5 * scale_ << "> ";
                break;
            case 5:
                out << "BOZO TURBULENCE 0.3 ";
                break;
            case 6:
                out << "COLOUR RED 0.5 GREEN 0.9 BLUE 0.4 ALPHA 0.005 ";
                break;
            default:
                out << "COLOUR RED " << Number(0, 1) << " GREEN " << Number(0, 1) << " BLUE "
                    << Number(0, 1) << " ";
                break;
        }
        // A bent normal now and then, on any layer: a single plain layer's short way bends it
        // as the walk of the layers does.
        switch (Pick(10)) {
            case 0:
                out << "WAVES 0.3 FREQUENCY 2 ";
                break;
            case 1:
                out << "RIPPLES 0.4 ";
                break;
            case 2:
                out << "BUMPS 0.5 ";
                break;
            case 3:
                out << "DENTS 0.4 ";
                break;
            case 4:
                out << "WRINKLES 0.6 ";
                break;
            default:
                break;
        }
        if (Pick(5) == 0) out << "METALLIC BRILLIANCE 3 ";
        if (Pick(3) == 0) out << "PHONG 0.6 PHONGSIZE 30 ";
        if (Pick(4) == 0) out << "SPECULAR 0.5 ";
        out << "AMBIENT " << Number(0, 0.4) << " DIFFUSE " << Number(0.3, 0.9) << " END_TEXTURE";
        std::string text = out.str();
        if (Pick(6) == 0) text += " TEXTURE COLOUR RED 0.2 GREEN 0.9 BLUE 0.9 END_TEXTURE";
        return text;
    }
    std::string Object_Items() {
        std::string text;
        if (Pick(4) == 0)
            text += " COLOUR RED 0.7 GREEN 0.2 BLUE 0.4 ALPHA " +
                    std::string(Pick(2) == 0 ? "0" : "0.6");
        text += " " + Texture();
        if (Pick(6) == 0) text += " CLIPPED_BY " + Member(1) + " END_CLIP";
        if (Pick(7) == 0) text += " BOUNDED_BY " + Sphere() + " END_BOUND";
        return text;
    }
    std::string Entry(int depth) {
        const int choice = Pick(depth > 1 ? 10 : 12);
        if (choice < 9 || depth > 1) {
            // A duplicate of the last sphere: hits at exactly equal depth.
            if (choice == 0 && !last_sphere_.empty())
                return "OBJECT " + last_sphere_ + "END_SPHERE " + Texture() + " END_OBJECT";
            return "OBJECT " + Shape() + Object_Items() + " END_OBJECT";
        }
        if (choice == 9) return Light();
        std::string text = "COMPOSITE";
        const int children = 1 + Pick(3);
        for (int i = 0; i < children; ++i) text += " " + Entry(depth + 1);
        if (Pick(3) == 0) text += " CLIPPED_BY " + Member(1) + " END_CLIP";
        if (Pick(2) == 0) text += " BOUNDED_BY " + Sphere() + " END_BOUND";
        return text + " END_COMPOSITE";
    }
    std::string Light() {
        return "OBJECT SPHERE <0 0 0> " + Length(0.02, 0.2) + " END_SPHERE " + Texture() +
               " COLOUR RED 1 GREEN 1 BLUE 1 LIGHT_SOURCE TRANSLATE " + Point(-6, 6, 3, 9, -8, 2) +
               " END_OBJECT";
    }

    std::mt19937 random_;
    double scale_ = 1;
    std::string last_sphere_;
};

TEST(Acceleration, Random_Scenes_Render_As_With_Every_Object_Tested) {
    // HALVO_ACCELERATION_SEEDS asks for more scenes than the suite's own few hundred.
    const char* asked = std::getenv("HALVO_ACCELERATION_SEEDS");
    const uint32_t seeds = asked != nullptr ? static_cast<uint32_t>(std::atol(asked)) : 240;
    for (uint32_t seed = 1; seed <= seeds; ++seed) {
        Scene_Maker maker(seed);
        const std::string scene = maker.Scene();
        const std::string words = maker.Words();
        Expect_Same_Render(words, scene, "seed " + std::to_string(seed) + " " + words,
                           seed % 16 == 0  ? std::vector<int>{1, 2, 3, 7}
                           : seed % 8 == 0 ? std::vector<int>{1, 3}
                                           : std::vector<int>{1});
        if (HasFailure()) {
            ADD_FAILURE() << "scene of seed " << seed << ":\n" << scene;
            return;
        }
    }
}

// Numbers spread evenly over [low, high), drawn from the seed's own sequence.
struct Even_Numbers {
    explicit Even_Numbers(uint32_t seed) : Random(seed) {}
    double operator()(double low, double high) {
        return low + (high - low) * (Random() >> 8) / static_cast<double>(1 << 24);
    }
    std::mt19937 Random;
};

// Crowds of small opaque balls, so that the grids' cells overflow and rays take the hierarchy,
// with planes in front of and behind them in the list (one of them transparent) and lights near
// and far.
std::string Crowd_Scene(uint32_t seed) {
    Even_Numbers number(seed);
    std::mt19937& random = number.Random;
    std::ostringstream out;
    out.precision(17);
    out << "VIEW_POINT LOCATION <" << number(-3, 3) << " " << number(1, 4) << " -9> "
        << "RIGHT <1.333 0 0> LOOK_AT <0 1 0> END_VIEW_POINT\n";
    // The second light is far enough for the balls to crowd its cells, the third beyond what
    // the cubes serve.
    const int lights = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < lights; ++i)
        out << "OBJECT SPHERE <0 0 0> 0.05 END_SPHERE COLOUR RED 1 GREEN 1 BLUE 1 LIGHT_SOURCE "
            << "TRANSLATE <" << number(-8, 8) << " " << number(3, 12) << " "
            << (i == 2   ? 20000
                : i == 1 ? 60
                         : number(-8, 4))
            << "> END_OBJECT\n";
    out << "OBJECT PLANE <0 1 0> 0 END_PLANE TEXTURE COLOUR RED 0.6 GREEN 0.6 BLUE 0.6 END_TEXTURE "
        << "END_OBJECT\n";
    const int balls = 60 + static_cast<int>(random() % 300);
    for (int i = 0; i < balls; ++i) {
        out << "OBJECT SPHERE <" << number(-1.5, 1.5) << " " << number(0.2, 2) << " "
            << number(-1.5, 1.5) << "> " << number(0.05, 0.35) << " END_SPHERE TEXTURE COLOUR RED "
            << number(0, 1) << " GREEN " << number(0, 1) << " BLUE 0.5 END_TEXTURE END_OBJECT\n";
        if (i == balls / 2)
            out << "OBJECT PLANE <0.2 0.1 1> 1 END_PLANE TEXTURE COLOUR RED 1 GREEN 1 BLUE 1 "
                << "ALPHA 0.7 END_TEXTURE END_OBJECT\n";
    }
    return out.str();
}

TEST(Acceleration, Crowds_Of_Balls_Render_As_With_Every_Object_Tested) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        const std::string words = std::string(seed % 2 == 0 ? "+w24 +h18" : "+w40 +h30") +
                                  " +f +q" + std::to_string(seed % 3 == 0 ? 5 : 9) +
                                  (seed % 4 == 0 ? " +a0.2" : "");
        Expect_Same_Render(words, Crowd_Scene(seed), "crowd " + std::to_string(seed),
                           seed % 3 == 1 ? std::vector<int>{1, 3} : std::vector<int>{1});
    }
}

// Mirror and glass balls packed together: touching, overlapping and one inside another, over a
// mirror floor, with two lights and now and then a crowd of small opaque balls above them, so
// that the rays leaving a ball (reflected, bent and passed straight through) start on every
// side of it, meet its neighbours at grazing angles and find cells crowded enough to take the
// hierarchy instead.
std::string Mirror_Balls_Scene(uint32_t seed) {
    Even_Numbers number(seed);
    std::mt19937& random = number.Random;
    std::ostringstream out;
    out.precision(17);
    out << "VIEW_POINT LOCATION <" << number(-2, 2) << " " << number(1, 3) << " -6> "
        << "RIGHT <1.333 0 0> LOOK_AT <0 0.8 0> END_VIEW_POINT\n";
    for (int i = 0; i < 2; ++i)
        out << "OBJECT SPHERE <0 0 0> 0.05 END_SPHERE COLOUR RED 1 GREEN 1 BLUE 1 LIGHT_SOURCE "
            << "TRANSLATE <" << number(-5, 5) << " " << number(3, 8) << " " << number(-5, 2)
            << "> END_OBJECT\n";
    out << "OBJECT PLANE <0 1 0> 0 END_PLANE TEXTURE COLOUR RED 0.5 GREEN 0.5 BLUE 0.5 "
        << "REFLECTION 0.4 END_TEXTURE END_OBJECT\n";
    const char* surfaces[] = {"COLOUR RED 0.8 GREEN 0.3 BLUE 0.2 REFLECTION 0.7",
                              "COLOUR RED 1 GREEN 1 BLUE 1 ALPHA 0.9 REFRACTION 1 IOR 1.5",
                              "COLOUR RED 0.3 GREEN 0.6 BLUE 0.9 ALPHA 0.5",
                              "COLOUR RED 0.9 GREEN 0.9 BLUE 0.2"};
    auto ball = [&](double x, double y, double z, double radius) {
        out << "OBJECT SPHERE <" << x << " " << y << " " << z << "> " << radius
            << " END_SPHERE TEXTURE " << surfaces[random() % 4] << " END_TEXTURE END_OBJECT\n";
    };
    // A row of touching balls, two overlapping ones and a ball within a glass one.
    for (int i = 0; i < 4; ++i) ball(-1.5 + i * 0.6, 0.3, 0.5, 0.3);
    ball(0.8, 0.6, -0.4, 0.5);
    ball(1.3, 0.7, -0.2, 0.45);
    out << "OBJECT SPHERE <-0.9 0.9 -0.8> 0.7 END_SPHERE TEXTURE " << surfaces[1]
        << " END_TEXTURE END_OBJECT\n";
    ball(-0.9, 0.9, -0.8, 0.25);
    const int crowd = static_cast<int>(random() % 2) * 70;
    for (int i = 0; i < crowd; ++i)
        out << "OBJECT SPHERE <" << number(-1.2, 1.2) << " " << number(1.4, 2.4) << " "
            << number(-1, 1) << "> " << number(0.05, 0.15) << " END_SPHERE TEXTURE "
            << surfaces[3] << " END_TEXTURE END_OBJECT\n";
    return out.str();
}

TEST(Acceleration, Mirror_And_Glass_Balls_Render_As_With_Every_Object_Tested) {
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        const std::string words = std::string(seed % 2 == 0 ? "+w40 +h30" : "+w32 +h24") +
                                  " +f +q9" + (seed % 3 == 0 ? " +a0.2" : "");
        Expect_Same_Render(words, Mirror_Balls_Scene(seed), "mirror balls " + std::to_string(seed),
                           seed % 4 == 1 ? std::vector<int>{1, 3} : std::vector<int>{1});
    }
}

// A room of six walls with lights inside and balls around them along the cube's edges and
// corners (directions such as (1, 1, 0) and (1, -1, 1) seen from a light), so that shadow rays
// reach every face of the lights' cubes and fall on the seams between faces, where a wrong cell
// would lose a ball's shadow. Either every ball and wall is opaque (the shadow rays' shortest
// way), or one wall lets light through, one ball is transparent and one clipped; a second light
// stands off the first one's seams.
std::string Room_Scene(int lights, bool mixed) {
    std::ostringstream out;
    out << "VIEW_POINT LOCATION <-3.5 3.5 -3.5> RIGHT <1.333 0 0> LOOK_AT <3 -1 3> "
        << "END_VIEW_POINT\n";
    const char* light_places[] = {"<0 1 0>", "<1.3 2.1 -0.7>"};
    for (int i = 0; i < lights; ++i)
        out << "OBJECT SPHERE <0 0 0> 0.05 END_SPHERE COLOUR RED 1 GREEN 1 BLUE 1 LIGHT_SOURCE "
            << "TRANSLATE " << light_places[i] << " END_OBJECT\n";
    const char* walls[] = {"<1 0 0> 4",  "<-1 0 0> 4", "<0 1 0> 4",
                           "<0 -1 0> 4", "<0 0 1> 4",  "<0 0 -1> 4"};
    for (int i = 0; i < 6; ++i)
        out << "OBJECT PLANE " << walls[i] << " END_PLANE TEXTURE COLOUR RED 0.7 GREEN 0.6 BLUE "
            << "0.5" << (mixed && i == 4 ? " ALPHA 0.5" : "") << " END_TEXTURE END_OBJECT\n";
    int n = 0;
    for (int x = -1; x <= 1; ++x)
        for (int y = -1; y <= 1; ++y)
            for (int z = -1; z <= 1; ++z) {
                if (x == 0 && y == 0 && z == 0) continue;
                const int zeros = (x == 0) + (y == 0) + (z == 0);
                const double reach = zeros == 2 ? 2 : 1.5;
                out << "OBJECT SPHERE <" << x * reach << " " << 1 + y * reach << " " << z * reach
                    << "> 0.3 END_SPHERE";
                if (mixed && n == 5) out << " CLIPPED_BY PLANE <0 1 0> 1 END_PLANE END_CLIP";
                out << " TEXTURE COLOUR RED 0.9 GREEN 0.3 BLUE 0.2"
                    << (mixed && n == 9 ? " ALPHA 0.6" : "") << " END_TEXTURE END_OBJECT\n";
                ++n;
            }
    return out.str();
}

TEST(Acceleration, Shadows_Across_The_Seams_Of_A_Lights_Cube_Render_As_With_Every_Object_Tested) {
    for (int lights = 1; lights <= 2; ++lights)
        for (bool mixed : {false, true})
            for (const char* words : {"+w48 +h36 +f +q9", "+w40 +h30 +f +q5 +a0.2"})
                Expect_Same_Render(words, Room_Scene(lights, mixed),
                                   "room with " + std::to_string(lights) + " lights" +
                                       (mixed ? ", mixed " : " ") + words,
                                   {1, 2});
}

// Balls floating just below a low light, whose shadows stretch along the ground towards the
// horizon: the shadow rays of ground points from a few units out to far beyond the scene's own
// size (where the lights' cubes serve the rays that start within 64 times it, and the hierarchy
// the rest) pass through the balls at a grazing slope. One ball lets half the light through.
std::string Long_Shadows_Scene(uint32_t seed) {
    Even_Numbers number(seed);
    std::ostringstream out;
    out.precision(17);
    out << "VIEW_POINT LOCATION <" << number(-1, 1) << " 1.2 -3> RIGHT <1.333 0 0> "
        << "LOOK_AT <0 0.6 20> END_VIEW_POINT\n";
    out << "OBJECT SPHERE <0 0 0> 0.05 END_SPHERE COLOUR RED 1 GREEN 1 BLUE 1 LIGHT_SOURCE "
        << "TRANSLATE <" << number(-0.5, 0.5) << " 1.6 -2.5> END_OBJECT\n";
    out << "OBJECT PLANE <0 1 0> 0 END_PLANE TEXTURE COLOUR RED 0.6 GREEN 0.6 BLUE 0.6 END_TEXTURE "
        << "END_OBJECT\n";
    for (int i = 0; i < 12; ++i)
        out << "OBJECT SPHERE <" << number(-2.5, 2.5) << " " << number(1.25, 1.5) << " "
            << number(-1.5, 2.5) << "> " << number(0.1, 0.3) << " END_SPHERE TEXTURE COLOUR RED "
            << number(0, 1) << " GREEN 0.4 BLUE 0.5" << (i == 5 ? " ALPHA 0.5" : "")
            << " END_TEXTURE END_OBJECT\n";
    return out.str();
}

TEST(Acceleration, Long_Shadows_Towards_The_Horizon_Render_As_With_Every_Object_Tested) {
    for (uint32_t seed = 1; seed <= 6; ++seed)
        Expect_Same_Render(seed % 2 == 0 ? "+w64 +h48 +f +q9" : "+w48 +h36 +f +q5",
                           Long_Shadows_Scene(seed), "long shadows " + std::to_string(seed),
                           {1, 2});
}

std::string Read_File(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(Acceleration, Example_And_Benchmark_Scenes_Render_As_With_Every_Object_Tested) {
    const std::string source = HALVO_SOURCE_DIR;
    const std::string include = " -l" + source + "/scenes/include";
    const char* scenes[] = {"scenes/csg.dat",           "scenes/fog.dat",
                            "scenes/glass.dat",         "scenes/landscape.dat",
                            "scenes/lights.dat",        "scenes/materials.dat",
                            "scenes/meshes.dat",        "scenes/patch.dat",
                            "scenes/patterns.dat",      "scenes/pictures.dat",
                            "scenes/polys.dat",         "scenes/quadrics.dat",
                            "scenes/showcase.dat",      "scenes/water.dat",
                            "bench/scenes/spheres.dat", "bench/scenes/triangles.dat"};
    const char* qualities[] = {"+w40 +h30 +f +q9 +a0.3", "+w32 +h24 +f +q5 +a0.1",
                               "+w32 +h24 +f +q7"};
    for (const char* name : scenes) {
        const std::string scene = Read_File(source + "/" + name);
        ASSERT_FALSE(scene.empty()) << name;
        for (const char* words : qualities)
            Expect_Same_Render(words + include, scene, std::string(name) + " " + words, {1, 2});
    }
}

// Without the acceleration every object is tested by every ray; with it a field of small balls
// is tested only where rays pass.
TEST(Acceleration, Option_U_Tests_Every_Object) {
    std::ostringstream scene;
    scene << "VIEW_POINT LOCATION <0 0 -10> END_VIEW_POINT\n";
    for (int i = 0; i < 100; ++i)
        scene << "OBJECT SPHERE <" << (i % 10) - 4.5 << " " << (i / 10) - 4.5 << " 0> 0.1 "
              << "END_SPHERE END_OBJECT\n";
    const Render plain = Render_Scene("+w40 +h40 +f +q0 -u +n1", scene.str());
    const Render fast = Render_Scene("+w40 +h40 +f +q0 +n1", scene.str());
    EXPECT_EQ(plain.Stats.Sphere_Tests, 1600u * 100u);
    EXPECT_LT(fast.Stats.Sphere_Tests, 1600u * 10u);
    EXPECT_EQ(plain.Stats.Sphere_Succeeded, fast.Stats.Sphere_Succeeded);
    Expect_Same_Lines(plain, fast, "balls");
}

}  // namespace
