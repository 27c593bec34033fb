// The scene parser on scenes held in memory: what each statement stores in the frame and its
// records. The errors of the statements are one table in parse_errors_test.cpp.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <string>

#include "base/fatal_error.h"
#include "scene/parser.h"
#include "scene/parser_internal.h"
#include "scene/scene_settings.h"
#include "scene/tokenizer.h"
#include "shapes/csg.h"
#include "shapes/plane.h"
#include "shapes/sphere.h"
#include "tests/support/expect_fatal.h"
#include "textures/texture.h"
#include "trace/scene_model.h"

namespace {

// Scenes end with a line feed: a keyword or number right at the end of the file is a lexical
// error of its own.
struct Scene_Text {
    // Opening the text is kept apart from parsing, so a test can put values into the frame first
    // and see what the parse does with them.
    explicit Scene_Text(const std::string& text) {
        tokenizer.Open_Scene_Text("t.dat", text + "\n");
    }
    // Members are built in the order they are declared, and the tokenizer's initialiser takes the
    // settings, so the settings must stay above it.
    Scene_Settings settings;
    Tokenizer tokenizer{settings};
    Frame frame;
};

// Takes the holder by reference because the results are read from scene.frame afterwards. A test
// that expects an error goes through Error_Of or Expect_Fatal instead.
void Parse(Scene_Text& scene) {
    Parse_Scene(scene.tokenizer, scene.frame, scene.settings);
}

// The text of the error that ends the parse, or "(no error)".
std::string Error_Of(const std::string& text) {
    Scene_Text scene(text);
    const std::optional<Fatal_Error> error = test_support::Fatal_Of([&] { Parse(scene); });
    // A successful parse gives a text too, so a test can compare one string whichever way the
    // parse ends.
    if (!error) return "(no error)";
    // EXPECT records a failure and carries on, so the text still reaches the caller when the
    // status or stream is wrong. A parse error must ask for status 1 on the error stream and leave
    // Shut_Down unset.
    EXPECT_EQ(error->Status, 1);
    EXPECT_EQ(error->Stream, Message_Stream::Error);
    EXPECT_FALSE(error->Shut_Down);
    return error->Text;
}

// One rule at a time: the declarations are read as a scene would read them, then the keyword
// that opens the rule. A declared texture takes every TEXTURE block right after it, so an empty
// FOG statement, which changes nothing the tests look at, ends the declarations.
struct Rule_Reader {
    // A rule with no declarations takes the same path: the text is then a blank line, the empty
    // FOG statement and the rule.
    explicit Rule_Reader(const std::string& rule) : Rule_Reader("", rule) {}
    Rule_Reader(const std::string& declarations, const std::string& rule) {
        // The FOG line must stand between the two parts. With "DECLARE Two = TEXTURE ...
        // END_TEXTURE" directly before a rule that begins with TEXTURE, the rule would be read as
        // one more layer of Two.
        tokenizer.Open_Scene_Text("t.dat", declarations + "\nFOG END_FOG\n" + rule + "\n");
        // The parser is driven by hand here rather than through Parse_Scene, so the scene must be
        // started before the first token is fetched.
        parser.Start_Scene();
        // The loop stops at the first token that is neither DECLARE nor FOG and leaves it current,
        // which is the state the rule's own Parse method is called in. A rule that itself began
        // with one of these two keywords would be consumed here.
        for (;;) {
            parser.Get_Token();
            if (parser.Token_Id() == DECLARE_TOKEN)
                parser.Parse_Declaration();
            else if (parser.Token_Id() == FOG_TOKEN)
                parser.Parse_Fog();
            else
                break;
        }
    }
    // The value declared under name.
    template <class T>
    T* Declared(const std::string& name) const {
        // Entries are numbered from 1, and Declaration_Count is itself the number of the last one,
        // hence the inclusive bound.
        for (int entry = 1; entry <= parser.Declaration_Count; ++entry) {
            const Declaration& declaration = parser.Declaration_Table[entry];
            // The entry is found by the name's spelling, and its value is cast without a look at
            // what kind was declared. The caller must ask for the type the declaration really
            // made, as in Declared<Texture>("Shiny") for a DECLARE with TEXTURE.
            if (tokenizer.Symbol_Name(declaration.Symbol_Number) == name)
                return static_cast<T*>(declaration.Value);
        }
        // Null means the name was not declared; tests that go on to read through the result assert
        // on it first or compare it with a layer.
        return nullptr;
    }
    Scene_Settings settings;
    Tokenizer tokenizer{settings};
    Frame frame;
    // The parser must come last: it is built from the three members above, which have to exist by
    // then.
    Parser parser{tokenizer, frame, settings};
};

// The layer of the TEXTURE block that follows the declarations.
Texture* Read_Texture(Rule_Reader& reader) {
    // Checks that the reader stopped at the block's opening keyword. ASSERT cannot be used in a
    // function that returns a value, so a wrong token is recorded and the parse is still tried.
    EXPECT_EQ(reader.parser.Token_Id(), TEXTURE_TOKEN);
    return reader.parser.Parse_Texture();
}

// Vectors may have gone through transformations or camera aiming, where square roots and products
// round, so they are compared with a small tolerance.
void Expect_Vector(const Vector& v, double x, double y, double z) {
    EXPECT_NEAR(v.x, x, 1e-12);
    EXPECT_NEAR(v.y, y, 1e-12);
    EXPECT_NEAR(v.z, z, 1e-12);
}

// Components are compared exactly, unlike vectors: they are stored as read, so the number 0.2 in a
// scene has to become the very double that 0.2 is in this file.
void Expect_Colour(const Colour& c, double red, double green, double blue, double alpha) {
    EXPECT_EQ(c.red, red);
    EXPECT_EQ(c.green, green);
    EXPECT_EQ(c.blue, blue);
    EXPECT_EQ(c.alpha, alpha);
}

// The kind is checked before the cast, but a mismatch only records a failure and the cast still
// happens. The pointer is read at once, so where a shape might be absent, test for null before
// calling this.
Sphere* As_Sphere(Shape* shape) {
    EXPECT_EQ(shape->Kind, SPHERE_KIND);
    return static_cast<Sphere*>(shape);
}

// Objects and composites hang in the same Frame_Entry lists and are told apart by Kind alone, so
// it is checked before the cast. The entry must not be null.
Object* As_Object(Frame_Entry* entry) {
    EXPECT_EQ(entry->Kind, OBJECT_KIND);
    return static_cast<Object*>(entry);
}

// An object holding a sphere of the given radius, with the items given.
std::string Ball(const std::string& radius, const std::string& items = "") {
    // The radius doubles as a label by which the tests tell objects apart. The items stand after
    // END_SPHERE and so belong to the object, not to its shape: Ball("2", "LIGHT_SOURCE") gives
    // "OBJECT SPHERE < 0 0 0 > 2 END_SPHERE LIGHT_SOURCE END_OBJECT".
    return "OBJECT SPHERE < 0 0 0 > " + radius + " END_SPHERE " + items + " END_OBJECT\n";
}

// --- the frame ---

TEST(Parse_Scene_Frame, EmptySceneGivesEmptyFrameWithDefaults) {
    Scene_Text scene("");
    Object stale_object;
    // The frame is filled with leftovers first, so that the defaults checked below must have been
    // written by the parse and cannot merely be what a new Frame holds.
    scene.frame.Objects = &stale_object;
    scene.frame.Light_Sources = &stale_object;
    scene.frame.View_Point.Location = {1, 2, 3};
    scene.frame.View_Point.Methods = nullptr;
    scene.frame.Atmosphere_Ior = 2;
    scene.frame.Fog_Distance = 50;
    scene.frame.Fog_Colour = {1, 1, 1, 1};
    scene.frame.Screen_Width = 320;
    scene.frame.Screen_Height = 200;
    Parse(scene);

    const Frame& frame = scene.frame;
    EXPECT_EQ(frame.Objects, nullptr);
    EXPECT_EQ(frame.Light_Sources, nullptr);
    EXPECT_EQ(frame.View_Point.Methods, &Viewpoint_Methods);
    EXPECT_EQ(frame.View_Point.Kind, VIEWPOINT_KIND);
    Expect_Vector(frame.View_Point.Location, 0, 0, 0);
    Expect_Vector(frame.View_Point.Direction, 0, 0, 1);
    Expect_Vector(frame.View_Point.Up, 0, 1, 0);
    Expect_Vector(frame.View_Point.Right, 1, 0, 0);
    Expect_Vector(frame.View_Point.Sky, 0, 1, 0);
    EXPECT_EQ(frame.Atmosphere_Ior, 1.0);
    EXPECT_EQ(frame.Fog_Distance, 0);
    Expect_Colour(frame.Fog_Colour, 0, 0, 0, 0);
    // The picture size is no part of a scene's text, so resetting the frame must leave it as the
    // caller set it.
    EXPECT_EQ(frame.Screen_Width, 320);
    EXPECT_EQ(frame.Screen_Height, 200);
}

TEST(Parse_Scene_Frame, ObjectsAndLightSourcesAreInReverseOrder) {
    Scene_Text scene(Ball("1", "LIGHT_SOURCE") + Ball("2") + Ball("3", "LIGHT_SOURCE"));
    Parse(scene);

    // Each finished object goes to the head of the list, so balls 1, 2, 3 are met as 3, 2, 1.
    Frame_Entry* entry = scene.frame.Objects;
    for (double radius : {3, 2, 1}) {
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(As_Sphere(As_Object(entry)->Shape)->Radius, radius);
        entry = entry->Next;
    }
    EXPECT_EQ(entry, nullptr);

    // The lights are threaded through Next_Light, apart from Next, so ball 2, which is no light,
    // is missing here although it lies between the other two in the object list.
    Object* light = scene.frame.Light_Sources;
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(As_Sphere(light->Shape)->Radius, 3);
    ASSERT_NE(light->Next_Light, nullptr);
    EXPECT_EQ(As_Sphere(light->Next_Light->Shape)->Radius, 1);
    EXPECT_EQ(light->Next_Light->Next_Light, nullptr);
}

TEST(Parse_Scene_Frame, LightSourceThreeCompositesDeepLightsTheScene) {
    // The nesting is: outer composite with ball 1, a composite holding a composite holding ball 2,
    // and ball 3. Balls 2 and 3 are lights at different depths, so collecting lights has to
    // descend through every level.
    Scene_Text scene("COMPOSITE " + Ball("1") + "COMPOSITE COMPOSITE " + Ball("2", "LIGHT_SOURCE") +
                     "END_COMPOSITE END_COMPOSITE " + Ball("3", "LIGHT_SOURCE") + "END_COMPOSITE");
    Parse(scene);

    Object* light = scene.frame.Light_Sources;
    ASSERT_NE(light, nullptr);
    // The walk follows the composite's children, which are in reverse order: ball 3 is met first
    // and ball 2 after it, so ball 2 ends at the head.
    EXPECT_EQ(As_Sphere(light->Shape)->Radius, 2);
    ASSERT_NE(light->Next_Light, nullptr);
    EXPECT_EQ(As_Sphere(light->Next_Light->Shape)->Radius, 3);
    EXPECT_EQ(light->Next_Light->Next_Light, nullptr);

    Frame_Entry* top = scene.frame.Objects;
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->Kind, COMPOSITE_KIND);
    // Only the outer composite is in the frame's own list; what it contains is reached through
    // Children.
    EXPECT_EQ(top->Next, nullptr);
    // Children of the outer composite: ball 3, the nested composite, ball 1.
    Frame_Entry* child = static_cast<Composite*>(top)->Children;
    EXPECT_EQ(As_Sphere(As_Object(child)->Shape)->Radius, 3);
    EXPECT_EQ(child->Next->Kind, COMPOSITE_KIND);
    EXPECT_EQ(As_Sphere(As_Object(child->Next->Next)->Shape)->Radius, 1);
}

TEST(Parse_Scene_Frame, EmptyCompositeIsARecordOfItsOwn) {
    Scene_Text scene("COMPOSITE END_COMPOSITE");
    Parse(scene);
    ASSERT_NE(scene.frame.Objects, nullptr);
    EXPECT_EQ(scene.frame.Objects->Kind, COMPOSITE_KIND);
    // The cast relies on the kind checked just above. A composite with nothing in it has a null
    // child list, so code that walks Children must accept null.
    EXPECT_EQ(static_cast<Composite*>(scene.frame.Objects)->Children, nullptr);
}

TEST(Parse_Scene_Frame, DeclaredObjectIsNotPlacedAndCopiedOnUse) {
    Scene_Text scene("DECLARE Lamp = " + Ball("1", "LIGHT_SOURCE") +
                     "OBJECT Lamp TRANSLATE < 1 0 0 > END_OBJECT OBJECT Lamp END_OBJECT");
    Parse(scene);
    // The later statement is at the head, so second is the unmoved lamp and first the one
    // translated by (1, 0, 0).
    Object* second = As_Object(scene.frame.Objects);
    Object* first = As_Object(second->Next);
    EXPECT_NE(first, second);
    // The shape has to be copied along with the object. With one sphere between them, the
    // translation of the first lamp would move the second as well.
    EXPECT_NE(first->Shape, second->Shape);
    Expect_Vector(As_Sphere(first->Shape)->Center, 1, 0, 0);
    Expect_Vector(As_Sphere(second->Shape)->Center, 0, 0, 0);
    // A copied shape must be pointed at the object it now belongs to; left alone, its Parent would
    // still name the declared original.
    EXPECT_EQ(first->Shape->Parent, first);
    EXPECT_EQ(second->Shape->Parent, second);
    // Both placed copies light the scene; the declared original does not.
    EXPECT_EQ(scene.frame.Light_Sources, second);
    EXPECT_EQ(second->Next_Light, first);
    EXPECT_EQ(first->Next_Light, nullptr);
}

TEST(Parse_Scene_Frame, FogTakesColourAndDistance) {
    Scene_Text scene("FOG COLOUR RED 0.5 BLUE 1 200 END_FOG");
    Parse(scene);
    EXPECT_EQ(scene.frame.Fog_Distance, 200);
    // Green and alpha are not written in the statement and come out as 0. The bare 200 ends the
    // colour's items and is taken as the distance.
    Expect_Colour(scene.frame.Fog_Colour, 0.5, 0, 1, 0);
}

// A colour's components not written are 0, whatever was read into the same place before: a
// second FOG, and a second colour map (whose entries are read into the same scratch).
TEST(Parse_Scene_Frame, AColourStartsBlackEachTimeItIsRead) {
    Scene_Text scene(
        "FOG COLOUR RED 1 GREEN 1 BLUE 1 ALPHA 1 100 END_FOG\n"
        "FOG COLOUR GREEN 0.5 200 END_FOG\n"
        "OBJECT SPHERE <0 0 0> 1 END_SPHERE TEXTURE MARBLE COLOUR_MAP\n"
        "  [0 1 COLOUR RED 1 GREEN 1 BLUE 1 ALPHA 1 COLOUR RED 1 GREEN 1 BLUE 1 ALPHA 1]\n"
        "END_COLOUR_MAP END_TEXTURE END_OBJECT\n"
        "OBJECT SPHERE <0 0 0> 2 END_SPHERE TEXTURE MARBLE COLOUR_MAP\n"
        "  [0 1 COLOUR RED 0.25 COLOUR BLUE 0.75]\n"
        "END_COLOUR_MAP END_TEXTURE END_OBJECT\n");
    Parse(scene);
    // Only GREEN is written in the second statement. If the colour were not cleared before it is
    // read, red, blue and alpha would still be 1 from the first.
    Expect_Colour(scene.frame.Fog_Colour, 0, 0.5, 0, 0);
    // The objects are listed last first: the second sphere's map.
    const Object* second = As_Object(scene.frame.Objects);
    ASSERT_EQ(As_Sphere(second->Shape)->Radius, 2);
    ASSERT_NE(second->Texture, nullptr);
    ASSERT_NE(second->Texture->Colour_Map, nullptr);
    ASSERT_EQ(second->Texture->Colour_Map->Count, 1);
    const Colour_Map_Entry& entry = second->Texture->Colour_Map->Entries[0];
    // The first map set every component to 1, so any 1 here would be left over from its entry.
    Expect_Colour(entry.Start_Colour, 0.25, 0, 0, 0);
    Expect_Colour(entry.End_Colour, 0, 0, 0.75, 0);
}

TEST(Parse_Scene_Frame, DegenerateTriangleRefusesTheSceneAtItsEnd) {
    // Triangles set the flag as they are read; the whole scene is read before it is refused.
    Scene_Settings settings;
    Tokenizer tokenizer(settings);
    Frame frame;
    tokenizer.Open_Scene_Text("t.dat", Ball("1"));
    // The parser is built directly because the flag has to be set between two of its steps, which
    // Parse_Scene gives no chance to do.
    Parser parser(tokenizer, frame, settings);
    parser.Start_Scene();
    // Set after Start_Scene, so that nothing done in starting the scene can overwrite it, and
    // before Parse_Frame, which looks at it once the statements are read.
    parser.Degenerate_Found = true;
    test_support::Expect_Fatal([&] { parser.Parse_Frame(); },
                               "Cannot continue due to degenerate triangles.\n");
    // The ball is in the frame although the scene was refused, which shows that the refusal came
    // after the reading.
    EXPECT_NE(frame.Objects, nullptr);
}

// --- declarations ---

std::string Float_Declarations(int count) {
    std::string text;
    // The names f1, f2, ... are all different, so count is also the number of table entries taken.
    // Each declaration is on a line of its own.
    for (int i = 1; i <= count; ++i) text += "DECLARE f" + std::to_string(i) + " = 1\n";
    return text;
}

TEST(Parse_Declaration, Accepts249IdentifiersAndRedeclarations) {
    // The first and the last name are declared again when the table is full. Were a redeclaration
    // given a new entry, it would be the 250th and would be refused.
    EXPECT_EQ(Error_Of(Float_Declarations(249) + "DECLARE f1 = 2 DECLARE f249 = 3"), "(no error)");
}

TEST(Parse_Declaration, RedeclarationReplacesKindAndValue) {
    // The name changes from a float to a colour. If only the value were replaced, COLOUR a would
    // meet a name still marked as a float.
    Scene_Text scene("DECLARE a = 2 DECLARE a = COLOUR GREEN 1 " + Ball("1", "COLOUR a"));
    Parse(scene);
    Expect_Colour(*As_Object(scene.frame.Objects)->Colour, 0, 1, 0, 0);
}

TEST(Parse_Declaration, DeclaredFloatsMakeAVector) {
    Scene_Text scene("DECLARE r = 2 OBJECT SPHERE < r 0 -r > 1 END_SPHERE END_OBJECT");
    Parse(scene);
    // The sign in front of a declared name applies to its value: with r = 2, -r gives -2.
    Expect_Vector(As_Sphere(As_Object(scene.frame.Objects)->Shape)->Center, 2, 0, -2);
}

TEST(Parse_Declaration, DeclaredViewPointIsCopiedWhole) {
    // The first statement moves its copy; the second shows the declared one unchanged, with the
    // sky it was given.
    Scene_Text scene(
        "DECLARE v = < 1 2 3 > DECLARE Camera = VIEW_POINT LOCATION v SKY < 0 0 1 > "
        "END_VIEW_POINT VIEW_POINT Camera TRANSLATE < 1 0 0 > END_VIEW_POINT "
        "VIEW_POINT Camera END_VIEW_POINT");
    Parse(scene);
    // The first statement moves its copy from (1, 2, 3) to (2, 2, 3). Had it moved the declared
    // view point, the second statement would show (2, 2, 3) here.
    Expect_Vector(scene.frame.View_Point.Location, 1, 2, 3);
    Expect_Vector(scene.frame.View_Point.Sky, 0, 0, 1);
}

// --- values ---

struct Colour_Case {
    const char* Name;
    // What follows the keyword COLOUR inside the object; it may be empty.
    std::string Items;
    Colour Expected;
};

void PrintTo(const Colour_Case& c, std::ostream* os) {
    *os << c.Name;
}

class Parse_Colour_Test : public testing::TestWithParam<Colour_Case> {};

TEST_P(Parse_Colour_Test, GivesTheComponents) {
    const Colour_Case& c = GetParam();
    // Pale is declared in every case, whether its items use it or not, with four different
    // components so that a mix-up between them would show.
    Scene_Text scene("DECLARE Pale = COLOUR RED 0.2 GREEN 0.4 BLUE 0.6 ALPHA 0.8 " +
                     Ball("1", "COLOUR " + c.Items));
    Parse(scene);
    const Colour* colour = As_Object(scene.frame.Objects)->Colour;
    ASSERT_NE(colour, nullptr);
    Expect_Colour(*colour, c.Expected.red, c.Expected.green, c.Expected.blue, c.Expected.alpha);
}

// Items act from left to right and an identifier sets all four components at once. "RED 1 Pale"
// therefore ends with red 0.2, while in "Pale ALPHA 0.5" only alpha moves, from 0.8 to 0.5.
const Colour_Case Colour_Cases[] = {
    {"NoItemsIsBlackAndOpaque", "", {0, 0, 0, 0}},
    {"LastOfTwoRedsCounts", "RED 1 RED 0.5", {0.5, 0, 0, 0}},
    {"IdentifierThenAlphaKeepsTheRest", "Pale ALPHA 0.5", {0.2, 0.4, 0.6, 0.5}},
    {"ItemsBeforeIdentifierAreReplaced", "RED 1 Pale", {0.2, 0.4, 0.6, 0.8}},
    {"SignedComponents", "BLUE -0.25 GREEN +0.75", {0, 0.75, -0.25, 0}},
};

INSTANTIATE_TEST_SUITE_P(Items, Parse_Colour_Test, testing::ValuesIn(Colour_Cases),
                         [](const testing::TestParamInfo<Colour_Case>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and no duplicates, so the Name of each row has to keep to
                             // that.
                             return std::string(info.param.Name);
                         });

// --- the view point ---

TEST(Parse_View_Point, SecondStatementStartsFromTheDefaults) {
    Scene_Text scene(
        "VIEW_POINT LOCATION < 1 2 3 > DIRECTION < 0 0 2 > END_VIEW_POINT "
        "VIEW_POINT UP < 0 2 0 > END_VIEW_POINT");
    Parse(scene);
    const Viewpoint& viewpoint = scene.frame.View_Point;
    Expect_Vector(viewpoint.Location, 0, 0, 0);
    // The first statement's direction (0, 0, 2) must not survive: each VIEW_POINT begins afresh
    // and replaces the whole view point.
    Expect_Vector(viewpoint.Direction, 0, 0, 1);
    Expect_Vector(viewpoint.Up, 0, 2, 0);
    Expect_Vector(viewpoint.Right, 1, 0, 0);
}

struct Look_At_Case {
    const char* Name;
    // The items act in the order written, so the position of LOOK_AT among them matters: it works
    // from the location, sky and vector lengths known at that point.
    std::string Items;
    Vector Direction, Right, Up;
};

void PrintTo(const Look_At_Case& c, std::ostream* os) {
    *os << c.Name;
}

class Look_At_Test : public testing::TestWithParam<Look_At_Case> {};

TEST_P(Look_At_Test, AimsTheCamera) {
    const Look_At_Case& c = GetParam();
    Scene_Text scene("VIEW_POINT " + c.Items + " END_VIEW_POINT");
    Parse(scene);
    const Viewpoint& viewpoint = scene.frame.View_Point;
    Expect_Vector(viewpoint.Direction, c.Direction.x, c.Direction.y, c.Direction.z);
    Expect_Vector(viewpoint.Right, c.Right.x, c.Right.y, c.Right.z);
    // Only these three vectors are checked, since they are what LOOK_AT changes.
    Expect_Vector(viewpoint.Up, c.Up.x, c.Up.y, c.Up.z);
}

// Worked by hand with Direction = p - Location normalised, Right = Direction x Sky normalised,
// Up = Right x Direction normalised, then the old lengths back on, Right negated when
// (Direction x Up) . Right of the old vectors is negative (as it is for the defaults).
const double root_half = std::sqrt(0.5);
// In the last two rows a vector that would have to be normalised is zero: (1, 1, 1) - (1, 1, 1) in
// one, and (0, 1, 0) x (0, 1, 0) in the other. Dividing by its length would spoil the camera, so
// the expected values are the defaults.
const Look_At_Case Look_At_Cases[] = {
    // Direction (0, 0, 1); Right = (0, 0, 1) x (0, 1, 0) = (-1, 0, 0), negated; Up (0, 1, 0).
    {"FromBehindAtTheOrigin",
     "LOCATION < 0 0 -5 > LOOK_AT < 0 0 0 >",
     {0, 0, 1},
     {1, 0, 0},
     {0, 1, 0}},
    // Aimed from the default location (0, 0, 0): Direction (1, 0, 0); Right = (1, 0, 0) x
    // (0, 1, 0) = (0, 0, 1), negated; Up = (0, 0, 1) x (1, 0, 0) = (0, 1, 0). From (0, 0, -5)
    // the direction would have been (1, 0, 5) / sqrt(26).
    {"LookAtBeforeLocation",
     "LOOK_AT < 1 0 0 > LOCATION < 0 0 -5 >",
     {1, 0, 0},
     {0, 0, -1},
     {0, 1, 0}},
    // From (0, 5, -5) at the origin with lengths 2, 3 and 1.333 and h = (0 0 2 x 0 3 0) .
    // (1.333 0 0) = (-6, 0, 0) . (1.333, 0, 0) < 0. Direction (0, -a, a) with a = sqrt(1/2);
    // Right = (0, -a, a) x (0, 1, 0) = (-a, 0, 0) -> (-1, 0, 0), negated and lengthened;
    // Up = (-1, 0, 0) x (0, -a, a) = (0, a, a).
    {"LengthsAndHandednessKept",
     "DIRECTION < 0 0 2 > UP < 0 3 0 > RIGHT < 1.333 0 0 > LOCATION < 0 5 -5 > "
     "LOOK_AT < 0 0 0 >",
     {0, -2 * root_half, 2 * root_half},
     {1.333, 0, 0},
     {0, 3 * root_half, 3 * root_half}},
    // The same with Right pointing the other way: h > 0, so Right keeps (-1, 0, 0).
    {"OtherHandedness",
     "DIRECTION < 0 0 2 > UP < 0 3 0 > RIGHT < -1.333 0 0 > LOCATION < 0 5 -5 > "
     "LOOK_AT < 0 0 0 >",
     {0, -2 * root_half, 2 * root_half},
     {-1.333, 0, 0},
     {0, 3 * root_half, 3 * root_half}},
    // Sky along z, looking along y: Right = (0, 1, 0) x (0, 0, 1) = (1, 0, 0); Up = (1, 0, 0) x
    // (0, 1, 0) = (0, 0, 1); then Right is negated.
    {"SkyChoosesUp",
     "SKY < 0 0 1 > LOCATION < 0 -5 0 > LOOK_AT < 0 0 0 >",
     {0, 1, 0},
     {-1, 0, 0},
     {0, 0, 1}},
    // Nothing to aim by: the camera stays as it was.
    {"TargetAtTheLocation",
     "LOCATION < 1 1 1 > LOOK_AT < 1 1 1 >",
     {0, 0, 1},
     {1, 0, 0},
     {0, 1, 0}},
    {"LineOfSightAlongTheSky", "LOOK_AT < 0 4 0 >", {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
};

INSTANTIATE_TEST_SUITE_P(Cameras, Look_At_Test, testing::ValuesIn(Look_At_Cases),
                         [](const testing::TestParamInfo<Look_At_Case>& info) {
                             return std::string(info.param.Name);
                         });

// --- shapes ---

TEST(Parse_Shapes, SphereStoresRadiusWithSquareAndInverse) {
    Scene_Text scene("OBJECT SPHERE < 1 2 3 > 2 END_SPHERE END_OBJECT");
    Parse(scene);
    Object* object = As_Object(scene.frame.Objects);
    Sphere* sphere = As_Sphere(object->Shape);
    Expect_Vector(sphere->Center, 1, 2, 3);
    EXPECT_EQ(sphere->Radius, 2);
    // The square and the inverse are stored beside the radius and must agree with it: 2 * 2 = 4
    // and 1 / 2 = 0.5. Code that changes the radius has to renew both.
    EXPECT_EQ(sphere->Radius_Squared, 4);
    EXPECT_EQ(sphere->Inverse_Radius, 0.5);
    EXPECT_EQ(sphere->Parent, object);
    // A shape with no texture or colour of its own keeps null in both fields; nothing is copied
    // down to it from its object.
    EXPECT_EQ(sphere->Texture, nullptr);
    EXPECT_EQ(sphere->Colour, nullptr);
}

TEST(Parse_Shapes, PlaneKeepsNormalAndNegatesDistance) {
    Scene_Text scene("OBJECT PLANE < 0 2 0 > 3 END_PLANE END_OBJECT");
    Parse(scene);
    Object* object = As_Object(scene.frame.Objects);
    ASSERT_EQ(object->Shape->Kind, PLANE_KIND);
    Plane* plane = static_cast<Plane*>(object->Shape);
    // The normal keeps the length it was written with, here 2; it is not normalised.
    Expect_Vector(plane->Normal, 0, 2, 0);
    // The stored distance has the opposite sign of the one in the scene, so 3 becomes -3. Code
    // that reads or prints this field must allow for that.
    EXPECT_EQ(plane->Distance, -3);
    EXPECT_EQ(plane->Parent, object);
}

TEST(Parse_Shapes, DifferenceInvertsAllButTheFirstMember) {
    Scene_Text scene(
        "OBJECT DIFFERENCE SPHERE < 0 0 0 > 1 END_SPHERE SPHERE < 0 0 0 > 2 END_SPHERE "
        "SPHERE < 0 0 0 > 3 END_SPHERE END_DIFFERENCE END_OBJECT");
    Parse(scene);
    Object* object = As_Object(scene.frame.Objects);
    // There is no kind for a difference: A minus B minus C is the intersection of A, the inverse
    // of B and the inverse of C.
    ASSERT_EQ(object->Shape->Kind, CSG_INTERSECTION_KIND);
    CSG_Shape* csg = static_cast<CSG_Shape*>(object->Shape);
    EXPECT_EQ(csg->Parent, object);
    struct {
        double Radius;
        int Inverted;
    } const expected[] = {{3, 1}, {2, 1}, {1, 0}};
    // Members are listed last first, so the one written first, the only one not inverted, is found
    // at the end of the list.
    Shape* member = csg->Children;
    for (const auto& e : expected) {
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(As_Sphere(member)->Radius, e.Radius);
        EXPECT_EQ(As_Sphere(member)->Inverted, e.Inverted) << "radius " << e.Radius;
        // A member's Parent is the object at the top, not the CSG shape that holds it.
        EXPECT_EQ(member->Parent, object);
        member = member->Next;
    }
    EXPECT_EQ(member, nullptr);
}

TEST(Parse_Shapes, AnyCsgEndKeywordClosesAnyCsgStatement) {
    Scene_Text scene(
        "OBJECT UNION SPHERE < 0 0 0 > 1 END_SPHERE PLANE < 0 1 0 > 0 END_PLANE END_DIFFERENCE "
        "END_OBJECT");
    Parse(scene);
    Object* object = As_Object(scene.frame.Objects);
    // The opening keyword alone settles the kind; the closing one here is END_DIFFERENCE and the
    // result is still a union.
    ASSERT_EQ(object->Shape->Kind, CSG_UNION_KIND);
    Shape* first = static_cast<CSG_Shape*>(object->Shape)->Children;
    EXPECT_EQ(first->Kind, PLANE_KIND);
    EXPECT_EQ(first->Next->Kind, SPHERE_KIND);
    EXPECT_EQ(As_Sphere(first->Next)->Inverted, 0);
}

TEST(Parse_Shapes, DeclaredCsgIsCopiedAndReparented) {
    Scene_Text scene(
        "DECLARE Pair = INTERSECTION SPHERE < 0 0 0 > 1 END_SPHERE SPHERE < 1 0 0 > 1 "
        "END_SPHERE END_INTERSECTION "
        "OBJECT UNION Pair END_UNION END_OBJECT");
    Parse(scene);
    Object* object = As_Object(scene.frame.Objects);
    // A declared intersection is welcome in a UNION statement; the copy keeps its own kind.
    ASSERT_EQ(object->Shape->Kind, CSG_INTERSECTION_KIND);
    EXPECT_EQ(object->Shape->Parent, object);
    // The new parent has to be carried down to each member, not only set on the CSG shape; the
    // loop starts from the copy's own child list.
    for (Shape* member = static_cast<CSG_Shape*>(object->Shape)->Children; member != nullptr;
         member = member->Next)
        EXPECT_EQ(member->Parent, object);
}

TEST(Parse_Shapes, BoundsAndClipsAreInReverseOrder) {
    Scene_Text scene(Ball("1",
                          "BOUNDED_BY SPHERE < 0 0 0 > 2 END_SPHERE SPHERE < 0 0 0 > 3 END_SPHERE "
                          "END_BOUND CLIPPED_BY PLANE < 0 1 0 > 0 END_PLANE END_CLIP"));
    Parse(scene);
    Object* object = As_Object(scene.frame.Objects);
    ASSERT_NE(object->Bounds, nullptr);
    // Shapes inside one BOUNDED_BY are also put at the head of their list, so radius 3, written
    // last, comes first.
    EXPECT_EQ(As_Sphere(object->Bounds)->Radius, 3);
    EXPECT_EQ(As_Sphere(object->Bounds->Next)->Radius, 2);
    EXPECT_EQ(object->Bounds->Next->Next, nullptr);
    // Bounding shapes belong to the object in the same way as its visible shape does.
    EXPECT_EQ(object->Bounds->Parent, object);
    ASSERT_NE(object->Clips, nullptr);
    EXPECT_EQ(object->Clips->Kind, PLANE_KIND);
}

TEST(Parse_Shapes, TransformationsActInTheirPlace) {
    // Scaled by 2, then moved by 1: the centre ends at (1, 0, 0), the radius at 2. The other
    // order would leave the centre at (2, 0, 0).
    Scene_Text scene(
        "OBJECT SPHERE < 0 0 0 > 1 SCALE < 2 2 2 > TRANSLATE < 1 0 0 > END_SPHERE END_OBJECT");
    Parse(scene);
    Sphere* sphere = As_Sphere(As_Object(scene.frame.Objects)->Shape);
    Expect_Vector(sphere->Center, 1, 0, 0);
    EXPECT_EQ(sphere->Radius, 2);
}

// --- textures ---

TEST(Parse_Texture, EmptyBlockIsTheDefaultTextureAndTheObjectLinksACopy) {
    Rule_Reader reader("TEXTURE END_TEXTURE");
    // This needs the layer Parse_Texture returns, before it is linked to an object, hence the rule
    // reader. With no items there is nothing to change, so no copy is made and the pointer is the
    // default itself.
    EXPECT_EQ(Read_Texture(reader), reader.parser.Default_Texture);

    Scene_Text scene(Ball("1") + Ball("1", "TEXTURE END_TEXTURE"));
    Parse(scene);
    Object* textured = As_Object(scene.frame.Objects);
    Object* plain = As_Object(textured->Next);
    // The untextured object points straight at the parser's default texture, so Constant is 1
    // there. An empty TEXTURE block on the other object is enough to give it a copy with Constant
    // 0.
    Texture* default_texture = plain->Texture;
    EXPECT_EQ(default_texture->Constant, 1);
    EXPECT_NE(textured->Texture, default_texture);
    EXPECT_EQ(textured->Texture->Constant, 0);
    EXPECT_EQ(textured->Texture->Next, nullptr);
}

TEST(Parse_Texture, DeclaredNameAloneIsTheDeclaredTexture) {
    Rule_Reader reader("DECLARE Shiny = TEXTURE AMBIENT 0.1 END_TEXTURE",
                       "TEXTURE Shiny END_TEXTURE");
    Texture* shiny = reader.Declared<Texture>("Shiny");
    ASSERT_NE(shiny, nullptr);
    EXPECT_EQ(shiny->Constant, 1);
    // The comparison is of pointers: as long as no item follows the name, the declared texture is
    // returned uncopied.
    EXPECT_EQ(Read_Texture(reader), shiny);
}

TEST(Parse_Texture, ChangeAfterDeclaredNameChangesACopy) {
    Rule_Reader reader("DECLARE Shiny = TEXTURE AMBIENT 0.1 END_TEXTURE",
                       "TEXTURE Shiny AMBIENT 0.5 END_TEXTURE");
    Texture* shiny = reader.Declared<Texture>("Shiny");
    Texture* layer = Read_Texture(reader);
    // The first item after the name makes the copy, and later reading works on that. Writing
    // through the declared texture instead would alter each later use of Shiny, which the last
    // check rules out.
    EXPECT_NE(layer, shiny);
    EXPECT_EQ(layer->Ambient, 0.5);
    EXPECT_EQ(layer->Constant, 0);
    EXPECT_EQ(shiny->Ambient, 0.1);
}

TEST(Parse_Texture, DeclaredNameDropsEarlierChanges) {
    Rule_Reader reader("DECLARE Shiny = TEXTURE AMBIENT 0.1 END_TEXTURE",
                       "TEXTURE AMBIENT 0.5 Shiny END_TEXTURE");
    Texture* layer = Read_Texture(reader);
    // A name replaces the working texture whole, so the AMBIENT 0.5 read before it is lost.
    EXPECT_EQ(layer, reader.Declared<Texture>("Shiny"));
    EXPECT_EQ(layer->Ambient, 0.1);
    // The dropped change had been made to a copy of the default. Its ambient must still be 0.3, or
    // textures read later would start from 0.5.
    EXPECT_EQ(reader.parser.Default_Texture->Ambient, 0.3);
}

TEST(Parse_Texture, DeclaredTextureHoldsItsLastBlockFirst) {
    // Both blocks belong to the one declaration; the rule after them serves only to end the
    // reading and is not looked at.
    Rule_Reader reader(
        "DECLARE Two = TEXTURE AMBIENT 0.1 END_TEXTURE TEXTURE AMBIENT 0.2 END_TEXTURE",
        "TEXTURE END_TEXTURE");
    Texture* two = reader.Declared<Texture>("Two");
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->Ambient, 0.2);
    // The head of a declared list is marked Constant, which is how later code knows that it must
    // copy before changing it.
    EXPECT_EQ(two->Constant, 1);
    ASSERT_NE(two->Next, nullptr);
    EXPECT_EQ(two->Next->Ambient, 0.1);
    EXPECT_EQ(two->Next->Next, nullptr);
}

TEST(Parse_Texture, SecondTextureStatementLiesInFront) {
    Scene_Text scene(
        Ball("1", "TEXTURE AMBIENT 0.1 END_TEXTURE TEXTURE AMBIENT 0.2 DIFFUSE 0.4 END_TEXTURE"));
    Parse(scene);
    Texture* list = As_Object(scene.frame.Objects)->Texture;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Ambient, 0.2);
    EXPECT_EQ(list->Diffuse, 0.4);
    ASSERT_NE(list->Next, nullptr);
    EXPECT_EQ(list->Next->Ambient, 0.1);
    // The first block names no DIFFUSE and keeps the default 0.7; the 0.4 of the second block must
    // not reach the layer behind it.
    EXPECT_EQ(list->Next->Diffuse, 0.7);
    EXPECT_EQ(list->Next->Next, nullptr);
}

TEST(Parse_Texture, ShapeTextureOfADeclaredNameIsACopy) {
    Scene_Text scene(
        "DECLARE Shiny = TEXTURE PHONG 1 END_TEXTURE OBJECT SPHERE < 0 0 0 > 1 "
        "TEXTURE Shiny END_TEXTURE TEXTURE AMBIENT 0.2 END_TEXTURE END_SPHERE END_OBJECT");
    Parse(scene);
    Texture* list = As_Object(scene.frame.Objects)->Shape->Texture;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Ambient, 0.2);
    // The second block is put in front of the first, so the layer made from Shiny is now behind
    // it.
    ASSERT_NE(list->Next, nullptr);
    EXPECT_EQ(list->Next->Phong, 1);
    // The layer here came from a declared name but is not marked Constant, so it is a copy and the
    // declaration is not tied into this shape's list.
    EXPECT_EQ(list->Next->Constant, 0);
}

// A declared texture given to an object as it stands is shared with the declaration until
// something would change it; then the object holds the copy it would have had from the start.
// What changes a texture: a move, when some layer is patterned (a list of plain colours moves
// as it is); a second TEXTURE linked in front of it. A texture whose surface bends light is
// never shared, since the rays passing it tell objects apart by their layers.
struct Sharing_Case {
    const char* Name;
    std::string Items;  // the object's, after its sphere
    bool Shared;        // the object's list is the declaration's very list
    bool Moved;         // some layer of the object's list carries a transformation
};

void PrintTo(const Sharing_Case& c, std::ostream* os) {
    *os << c.Name;
}

class Texture_Sharing_Test : public testing::TestWithParam<Sharing_Case> {};

// Plain is one layer without a pattern, Grain one with a pattern. Layers holds both sorts, since
// one patterned layer is enough to make a move copy the list. Glass has the refracting surface
// that rules out sharing.
const char* const sharing_declarations =
    "DECLARE Plain = TEXTURE COLOUR RED 1 AMBIENT 0.2 END_TEXTURE\n"
    "DECLARE Grain = TEXTURE WOOD TURBULENCE 0.3 END_TEXTURE\n"
    "DECLARE Layers = TEXTURE COLOUR RED 1 END_TEXTURE TEXTURE BOZO END_TEXTURE\n"
    "DECLARE Glass = TEXTURE COLOUR ALPHA 0.9 REFRACTION 1 IOR 1.5 END_TEXTURE\n";

TEST_P(Texture_Sharing_Test, SharedUntilChanged) {
    const Sharing_Case& c = GetParam();
    // Two objects take the same items, so the test can see whether they hold one list or two.
    // Their radii differ, but the checks do not depend on them.
    Scene_Text scene(std::string(sharing_declarations) + Ball("1", c.Items) + Ball("2", c.Items));
    Parse(scene);
    Object* second = As_Object(scene.frame.Objects);
    Object* first = As_Object(second->Next);
    for (Object* object : {first, second}) {
        EXPECT_EQ(object->Shares_Texture, c.Shared);
        ASSERT_NE(object->Texture, nullptr);
        // Shared: one list for both objects and the declaration; else each its own copy.
        EXPECT_EQ(object->Texture == second->Texture && object->Texture == first->Texture,
                  c.Shared);
        // A shared list begins with the declaration's own layer, marked Constant. Otherwise the
        // head is a copy or a new layer, which is not.
        EXPECT_EQ(object->Texture->Constant, c.Shared ? 1 : 0);
        bool moved = false;
        // The whole list is searched, because the layer that carries a transformation need not be
        // the first.
        for (const Texture* layer = object->Texture; layer != nullptr; layer = layer->Next)
            moved = moved || layer->Transform != nullptr;
        EXPECT_EQ(moved, c.Moved);
    }
    // The declarations themselves never move.
    for (const Frame_Entry* entry = scene.frame.Objects; entry != nullptr; entry = entry->Next)
        for (const Texture* layer = static_cast<const Object*>(entry)->Texture; layer != nullptr;
             layer = layer->Next) {
            // A layer still marked Constant is not the object's own, so a transformation found on
            // it would have moved other objects that use it as well.
            if (layer->Constant) {
                EXPECT_EQ(layer->Transform, nullptr) << c.Name;
            }
        }
}

// Order decides the two rows with Grain moved: TRANSLATE before TEXTURE finds nothing patterned to
// move, so the list stays shared, while ROTATE after it needs a copy. Plain may be moved and stay
// shared, as a uniform colour looks the same wherever it lies.
const Sharing_Case sharing_cases[] = {
    {"plain colour", "TEXTURE Plain END_TEXTURE", true, false},
    {"pattern", "TEXTURE Grain END_TEXTURE", true, false},
    {"plain colour moved", "TEXTURE Plain END_TEXTURE TRANSLATE <1 0 0> SCALE <2 2 2>", true,
     false},
    {"pattern moved after", "TEXTURE Grain END_TEXTURE ROTATE <0 30 0>", false, true},
    {"pattern moved before", "TRANSLATE <1 0 0> TEXTURE Grain END_TEXTURE", true, false},
    {"two layers, the lower patterned, moved", "TEXTURE Layers END_TEXTURE TRANSLATE <0 1 0>",
     false, true},
    {"a second texture in front", "TEXTURE Plain END_TEXTURE TEXTURE Grain END_TEXTURE", false,
     false},
    {"the declared name changed", "TEXTURE Plain AMBIENT 0.5 END_TEXTURE", false, false},
    {"the declared name given again", "TEXTURE Plain END_TEXTURE TEXTURE Plain END_TEXTURE", false,
     false},
    {"refracting", "TEXTURE Glass END_TEXTURE", false, false},
};

// No name function is given here: the row names hold blanks and commas, which GoogleTest does not
// allow in test names, so the rows are numbered and PrintTo shows the name.
INSTANTIATE_TEST_SUITE_P(Parse_Texture, Texture_Sharing_Test, testing::ValuesIn(sharing_cases));

// A copy of a declared object shares what the object shares, until the copy is changed.
TEST(Parse_Texture, CopiesOfADeclaredObjectShareItsTextureUntilMoved) {
    Scene_Text scene(
        "DECLARE Grain = TEXTURE WOOD END_TEXTURE\n"
        "DECLARE Log = OBJECT SPHERE <0 0 0> 1 END_SPHERE TEXTURE Grain END_TEXTURE END_OBJECT\n"
        "OBJECT Log END_OBJECT\nOBJECT Log TRANSLATE <0 0 3> END_OBJECT\n");
    Parse(scene);
    // The translated copy was written last and so is at the head of the list.
    Object* moved = As_Object(scene.frame.Objects);
    Object* kept = As_Object(moved->Next);
    EXPECT_TRUE(kept->Shares_Texture);
    // Sharing passes through the declared object: Log shares Grain's texture, and a copy of Log
    // that is not moved still points at it.
    EXPECT_EQ(kept->Texture->Constant, 1);
    EXPECT_EQ(kept->Texture->Transform, nullptr);
    EXPECT_FALSE(moved->Shares_Texture);
    EXPECT_NE(moved->Texture, kept->Texture);
    EXPECT_EQ(moved->Texture->Constant, 0);
    ASSERT_NE(moved->Texture->Transform, nullptr);
    // The inverse of a translation by (0, 0, 3) carries (0, 0, 3) back to the origin.
    Vector point{0, 0, 3};
    // The result comes first and the point to transform second; the same variable serves as both,
    // so the function has to cope with being given one vector twice.
    Inverse_Transform_Point(point, point, *moved->Texture->Transform);
    Expect_Vector(point, 0, 0, 0);
}

// One item in a block of its own, and the field it sets.
struct Item_Case {
    const char* Name;
    std::string Items;
    // A pointer to a member lets one test body read whichever field the row names. It can point
    // only at fields of type double; whole-number fields such as Metallic need tests of their own.
    double Texture::*Field;
    double Expected;
};

void PrintTo(const Item_Case& c, std::ostream* os) {
    *os << c.Name;
}

class Texture_Item_Test : public testing::TestWithParam<Item_Case> {};

TEST_P(Texture_Item_Test, SetsTheField) {
    const Item_Case& c = GetParam();
    Rule_Reader reader("TEXTURE " + c.Items + " END_TEXTURE");
    Texture* layer = Read_Texture(reader);
    EXPECT_EQ(layer->*c.Field, c.Expected);
    // Each row changes something, so the layer must be a copy and not the default texture, even
    // where the stored value happens to equal the default.
    EXPECT_EQ(layer->Constant, 0);
}

// Values out of range are brought to the nearest limit, not refused: roughness lies in 0.001 to 1,
// so 5 gives 1 and 0 gives 0.001, and phong size in 1 to 100. PHASE after WAVES is optional; when
// AMBIENT follows instead, that token must still be read as the next item.
const Item_Case Item_Cases[] = {
    {"Reflection", "REFLECTION 0.25", &Texture::Reflection, 0.25},
    {"Ambient", "AMBIENT -0.5", &Texture::Ambient, -0.5},
    {"Diffuse", "DIFFUSE 0.25", &Texture::Diffuse, 0.25},
    {"Brilliance", "BRILLIANCE 3", &Texture::Brilliance, 3},
    {"Ior", "IOR 1.5", &Texture::Ior, 1.5},
    {"Refraction", "REFRACTION 1", &Texture::Refraction, 1},
    {"Transmit", "TRANSMIT 0.5", &Texture::Transmit, 0.5},
    {"Specular", "SPECULAR 0.75", &Texture::Specular, 0.75},
    {"Phong", "PHONG 0.5", &Texture::Phong, 0.5},
    {"RoughnessInRange", "ROUGHNESS 0.5", &Texture::Roughness, 0.5},
    {"RoughnessAboveOne", "ROUGHNESS 5", &Texture::Roughness, 1},
    {"RoughnessZero", "ROUGHNESS 0", &Texture::Roughness, 0.001},
    {"PhongSizeBelowOne", "PHONGSIZE 0.5", &Texture::Phong_Size, 1},
    {"PhongSizeAboveHundred", "PHONGSIZE 500", &Texture::Phong_Size, 100},
    {"PhongSizeInRange", "PHONGSIZE 20", &Texture::Phong_Size, 20},
    {"Turbulence", "TURBULENCE 0.5", &Texture::Turbulence_Amount, 0.5},
    {"Frequency", "FREQUENCY 4", &Texture::Frequency, 4},
    {"Phase", "PHASE 0.5", &Texture::Phase, 0.5},
    {"BareNumberIsRandomness", "0.2", &Texture::Randomness, 0.2},
    {"WavesWithPhaseAmount", "WAVES 0.3 PHASE 0.5", &Texture::Bump_Amount, 0.3},
    {"WavesWithPhasePhase", "WAVES 0.3 PHASE 0.5", &Texture::Phase, 0.5},
    {"WavesAloneLeavesPhase", "WAVES 0.3 AMBIENT 0.2", &Texture::Phase, 0},
    {"ItemAfterWavesStillRead", "WAVES 0.3 AMBIENT 0.2", &Texture::Ambient, 0.2},
};

INSTANTIATE_TEST_SUITE_P(Items, Texture_Item_Test, testing::ValuesIn(Item_Cases),
                         [](const testing::TestParamInfo<Item_Case>& info) {
                             return std::string(info.param.Name);
                         });

struct Kind_Case {
    // The text goes into the block as it stands, so it may also hold the keyword's arguments or
    // two items in a row.
    const char* Keyword;
    // Colour pattern and surface perturbation are separate fields, and an item sets one without
    // touching the other; 0 is expected where nothing in the row sets the field.
    int Colour_Kind;
    int Normal_Kind;
};

void PrintTo(const Kind_Case& c, std::ostream* os) {
    *os << c.Keyword;
}

class Texture_Kind_Test : public testing::TestWithParam<Kind_Case> {};

TEST_P(Texture_Kind_Test, SetsThePatternOrPerturbation) {
    const Kind_Case& c = GetParam();
    Rule_Reader reader(std::string("TEXTURE ") + c.Keyword + " END_TEXTURE");
    Texture* layer = Read_Texture(reader);
    EXPECT_EQ(layer->Colour_Kind, c.Colour_Kind);
    EXPECT_EQ(layer->Normal_Kind, c.Normal_Kind);
}

// The kinds are written as plain numbers, so renumbering the constants makes rows fail here. In
// the two rows with two items the later one wins: "MARBLE WOOD" gives 4, the value for WOOD.
const Kind_Case Kind_Cases[] = {
    {"BOZO", 2, 0},
    {"MARBLE", 3, 0},
    {"WOOD", 4, 0},
    {"SPOTTED", 7, 0},
    {"AGATE", 8, 0},
    {"GRANITE", 9, 0},
    {"ONION", 15, 0},
    {"LEOPARD", 16, 0},
    {"PAINTED1", 12, 0},
    {"PAINTED2", 13, 0},
    {"PAINTED3", 13, 0},
    {"MARBLE WOOD", 4, 0},
    {"WAVES 1", 0, 1},
    {"RIPPLES 1", 0, 2},
    {"WRINKLES 1", 0, 3},
    {"BUMPS 1", 0, 4},
    {"DENTS 1", 0, 5},
    {"BUMPY1 1", 0, 6},
    {"BUMPY2 1", 0, 7},
    {"BUMPY3 1", 0, 8},
    {"DENTS 1 RIPPLES 1", 0, 2},
    {"COLOUR RED 1", 1, 0},
    {"GRADIENT < 0 1 0 >", 10, 0},
};

// Rows such as "WAVES 1" hold blanks and cannot serve as test names, so the default numbering is
// kept.
INSTANTIATE_TEST_SUITE_P(Keywords, Texture_Kind_Test, testing::ValuesIn(Kind_Cases));

TEST(Parse_Texture, FlagsAndGradient) {
    Rule_Reader reader("TEXTURE METALLIC ONCE GRADIENT < 0 3 0 > END_TEXTURE");
    Texture* layer = Read_Texture(reader);
    EXPECT_EQ(layer->Metallic, 1);
    EXPECT_EQ(layer->Once, 1);
    // The gradient vector is kept as written, with its length of 3.
    Expect_Vector(layer->Gradient, 0, 3, 0);
}

TEST(Parse_Texture, TransformationsComposeOnTheLayer) {
    Rule_Reader reader("TEXTURE BOZO SCALE < 2 2 2 > TRANSLATE < 1 0 0 > END_TEXTURE");
    Texture* layer = Read_Texture(reader);
    ASSERT_NE(layer->Transform, nullptr);
    // Scaled, then moved: texture-space (1, 1, 1) lands on (3, 2, 2).
    Vector point;
    Transform_Point(point, Vector{1, 1, 1}, *layer->Transform);
    Expect_Vector(point, 3, 2, 2);
    // Both directions are checked because composing has to keep them in step: back from (3, 2, 2)
    // the move is undone first, giving (2, 2, 2), and then the scale, giving (1, 1, 1).
    Inverse_Transform_Point(point, Vector{3, 2, 2}, *layer->Transform);
    Expect_Vector(point, 1, 1, 1);
    // The block started from the default texture, so a transformation found there would show that
    // it had been changed in place.
    EXPECT_EQ(reader.parser.Default_Texture->Transform, nullptr);
}

TEST(Parse_Texture, ColourGivesANewColour) {
    Rule_Reader reader("DECLARE Warm = TEXTURE COLOUR RED 1 END_TEXTURE",
                       "TEXTURE Warm COLOUR BLUE 1 END_TEXTURE");
    Texture* red = reader.Declared<Texture>("Warm");
    Texture* layer = Read_Texture(reader);
    EXPECT_EQ(layer->Colour_Kind, COLOUR_PATTERN);
    Expect_Colour(*layer->Colour1.Colour, 0, 0, 1, 0);
    // The colour is held by pointer, and a copied layer may start out pointing at the
    // declaration's colour. COLOUR must therefore install a new one; writing blue through the old
    // pointer would turn Warm blue too.
    Expect_Colour(*red->Colour1.Colour, 1, 0, 0, 0);
}

TEST(Parse_Texture, CheckerReadsColourPairs) {
    Rule_Reader reader(
        "TEXTURE CHECKER COLOUR RED 1 COLOUR GREEN 1 CHECKER COLOUR BLUE 1 COLOUR ALPHA 1 "
        "AMBIENT 0.2 END_TEXTURE");
    Texture* layer = Read_Texture(reader);
    EXPECT_EQ(layer->Colour_Kind, CHECKER_PATTERN);
    // The second CHECKER replaces both colours of the first: blue for red, and a colour with only
    // alpha set for green.
    Expect_Colour(*layer->Colour1.Colour, 0, 0, 1, 0);
    Expect_Colour(*layer->Colour2.Colour, 0, 0, 0, 1);
    // An item placed after the second colour is still read, which shows that CHECKER takes exactly
    // two colours and leaves the next token alone.
    EXPECT_EQ(layer->Ambient, 0.2);
}

TEST(Parse_Texture, CheckerTextureBuildsTwoTiles) {
    Rule_Reader reader(
        "DECLARE Shiny = TEXTURE PHONG 1 END_TEXTURE",
        "TEXTURE CHECKER_TEXTURE TEXTURE AMBIENT 0.1 END_TEXTURE TEXTURE AMBIENT 0.2 END_TEXTURE "
        "TILE2 TEXTURE Shiny END_TEXTURE END_CHECKER_TEXTURE END_TEXTURE");
    Texture* shiny = reader.Declared<Texture>("Shiny");
    Texture* layer = Read_Texture(reader);
    EXPECT_EQ(layer->Colour_Kind, CHECKER_TEXTURE_PATTERN);
    // Blocks before TILE2 go into the first slot and blocks after it into the second. Each slot is
    // a texture list of its own, with the last block written in front.
    Texture* first = layer->Colour1.Tiles;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Ambient, 0.2);
    ASSERT_NE(first->Next, nullptr);
    EXPECT_EQ(first->Next->Ambient, 0.1);
    EXPECT_EQ(first->Next->Next, nullptr);
    Texture* second = layer->Colour2.Tiles;
    ASSERT_NE(second, nullptr);
    // A tile made from a declared name is a copy, not the declaration's own texture.
    EXPECT_NE(second, shiny);
    EXPECT_EQ(second->Phong, 1);
    EXPECT_EQ(second->Constant, 0);
    EXPECT_EQ(second->Next, nullptr);
}

TEST(Parse_Texture, CheckerTextureAfterAColourStartsWithEmptyTiles) {
    // The colour in the first slot is not a texture list to put tiles in front of.
    Rule_Reader reader(
        "TEXTURE COLOUR RED 1 CHECKER_TEXTURE TILE2 TEXTURE AMBIENT 0.2 END_TEXTURE "
        "END_CHECKER_TEXTURE END_TEXTURE");
    Texture* layer = Read_Texture(reader);
    EXPECT_EQ(layer->Colour_Kind, CHECKER_TEXTURE_PATTERN);
    // CHECKER_TEXTURE has to empty both slots before it reads any tile. No block stands before
    // TILE2 here, so what COLOUR RED 1 left in the first slot would otherwise be taken for a tile.
    EXPECT_EQ(layer->Colour1.Tiles, nullptr);
    ASSERT_NE(layer->Colour2.Tiles, nullptr);
    EXPECT_EQ(layer->Colour2.Tiles->Ambient, 0.2);
    EXPECT_EQ(layer->Colour2.Tiles->Next, nullptr);
}

std::string Colour_Map_Entries(int count) {
    std::string text;
    // Entry i covers the range from i to i + 1, so its start tells its place in the map. The
    // ranges run past 1, which the parser accepts.
    for (int i = 0; i < count; ++i)
        text += "[ " + std::to_string(i) + " " + std::to_string(i + 1) +
                " COLOUR RED 1 COLOUR GREEN 1 ]\n";
    return text;
}

TEST(Parse_Colour_Map, KeepsEntriesInTheOrderWritten) {
    Rule_Reader reader(
        "TEXTURE COLOUR_MAP [ 0 0.5 COLOUR RED 1 COLOUR GREEN 1 ] "
        "[ 0.5 1 COLOUR BLUE 1 COLOUR ALPHA 1 RED 0.5 ] END_COLOUR_MAP END_TEXTURE");
    Texture* layer = Read_Texture(reader);
    const Colour_Map* map = layer->Colour_Map;
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->Count, 2);
    EXPECT_EQ(map->Entries[0].Range_Start, 0);
    EXPECT_EQ(map->Entries[0].Range_End, 0.5);
    Expect_Colour(map->Entries[0].Start_Colour, 1, 0, 0, 0);
    Expect_Colour(map->Entries[0].End_Colour, 0, 1, 0, 0);
    EXPECT_EQ(map->Entries[1].Range_Start, 0.5);
    EXPECT_EQ(map->Entries[1].Range_End, 1);
    Expect_Colour(map->Entries[1].Start_Colour, 0, 0, 1, 0);
    // In the second entry RED 0.5 follows ALPHA 1 without a new COLOUR, so it adds to the same end
    // colour: red 0.5 and alpha 1 together.
    Expect_Colour(map->Entries[1].End_Colour, 0.5, 0, 0, 1);
}

TEST(Parse_Colour_Map, EmptyMapHasNoEntries) {
    Rule_Reader reader("TEXTURE COLOR_MAP END_COLOR_MAP END_TEXTURE");
    const Colour_Map* map = Read_Texture(reader)->Colour_Map;
    // An empty map is still a map: the pointer is set and the count is 0, so code that uses a
    // colour map must not take a non-null pointer to mean that there is a first entry.
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Count, 0);
}

// The twenty-first is refused (tests/scene/parse_errors_test.cpp).
TEST(Parse_Colour_Map, TakesTwentyEntries) {
    Rule_Reader reader("TEXTURE COLOUR_MAP " + Colour_Map_Entries(20) +
                       "END_COLOUR_MAP END_TEXTURE");
    const Colour_Map* map = Read_Texture(reader)->Colour_Map;
    ASSERT_EQ(map->Count, 20);
    // The twentieth entry has index 19 and was written with the range 19 to 20, so this shows that
    // the last permitted entry is stored, not merely counted.
    EXPECT_EQ(map->Entries[19].Range_Start, 19);
}

}  // namespace
