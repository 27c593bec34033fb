// What the shading knows of a surface before any ray meets it, for every colour pattern: whether
// its one layer is plain and lets at most 0.01 through (the short way lights it alone), whether
// it surely stops the light (less than 0.01 through), and whether a ray can ever leave it. Only
// no pattern and a plain colour are the same at every point; every other pattern may let light
// through somewhere, and a material map's layer is chosen by the point. Below quality 6 the flat
// colour stands for every layer, so there the pattern plays no part but for a material map.

#include <gtest/gtest.h>

#include <cstdint>

#include "textures/texture.h"
#include "trace/scene_model.h"
#include "trace/shading.h"

namespace {

struct Opacity_Case {
    const char* Name;
    int16_t Kind;
    bool Painted;  // Colour1 holds a colour of the alpha given (Colour2 an opaque one)
    double Alpha;
    bool Plain_Opaque;        // the facts name the layer as the plain one
    bool Surely_Opaque_Full;  // it stops the light at quality 9
    bool Surely_Opaque_Flat;  // at quality 5, the flat colour opaque
    bool May_Leave_Rays;
};

const Opacity_Case opacity_cases[] = {
    {"no pattern", NO_PATTERN, false, 0, true, true, true, false},
    {"no pattern, a colour left in its slot", NO_PATTERN, true, 0.5, true, true, true, false},
    {"plain colour, opaque", COLOUR_PATTERN, true, 0, true, true, true, false},
    {"plain colour, alpha 0.005", COLOUR_PATTERN, true, 0.005, true, true, true, false},
    // At most 0.01 is plain and opaque; surely opaque needs less than 0.01.
    {"plain colour, alpha 0.01", COLOUR_PATTERN, true, 0.01, true, false, true, true},
    {"plain colour, alpha 0.02", COLOUR_PATTERN, true, 0.02, false, false, true, true},
    {"plain colour without its colour", COLOUR_PATTERN, false, 0, true, true, true, false},
    {"bozo", BOZO_PATTERN, true, 0, false, false, true, true},
    {"marble", MARBLE_PATTERN, true, 0, false, false, true, true},
    {"wood", WOOD_PATTERN, true, 0, false, false, true, true},
    {"checker of opaque colours", CHECKER_PATTERN, true, 0, false, false, true, true},
    {"checker of textures", CHECKER_TEXTURE_PATTERN, false, 0, false, false, true, true},
    {"spotted", SPOTTED_PATTERN, true, 0, false, false, true, true},
    {"agate", AGATE_PATTERN, true, 0, false, false, true, true},
    {"granite", GRANITE_PATTERN, true, 0, false, false, true, true},
    {"gradient", GRADIENT_PATTERN, true, 0, false, false, true, true},
    {"image map", IMAGEMAP_PATTERN, true, 0, false, false, true, true},
    {"painted1", PAINTED1_PATTERN, true, 0, false, false, true, true},
    {"painted2", PAINTED2_PATTERN, true, 0, false, false, true, true},
    {"onion", ONION_PATTERN, true, 0, false, false, true, true},
    {"leopard", LEOPARD_PATTERN, true, 0, false, false, true, true},
    {"material map", MATERIAL_MAP_PATTERN, true, 0, false, false, false, true},
    {"a number no pattern has", 14, true, 0, false, false, true, true},
};

}  // namespace

TEST(Pattern_Opacity, EachPatternAnswersAsItsColourAllows) {
    Colour first{1, 0.5, 0.25, 0}, second{0, 0, 1, 0}, flat{0.2, 0.4, 0.6, 0};
    for (const Opacity_Case& c : opacity_cases) {
        SCOPED_TRACE(c.Name);
        Texture layer;
        layer.Colour_Kind = c.Kind;
        first.alpha = c.Alpha;
        if (c.Painted) {
            layer.Colour1.Colour = &first;
            layer.Colour2.Colour = &second;
        }
        Shape shape;
        Object object;
        object.Shape = &shape;
        object.Colour = &flat;
        shape.Parent = &object;
        for (const bool own : {false, true}) {  // the object's texture, or the shape's own
            object.Texture = own ? nullptr : &layer;
            shape.Texture = own ? &layer : nullptr;
            const Surface_Facts facts = Describe_Surface(&shape, &object);
            EXPECT_EQ(facts.Plain_Layer, c.Plain_Opaque ? &layer : nullptr);
            EXPECT_EQ(facts.Stops_Light.Textured, c.Surely_Opaque_Full);
            EXPECT_EQ(facts.Stops_Light.Flat, c.Surely_Opaque_Flat);
            EXPECT_EQ(facts.May_Leave_Rays, c.May_Leave_Rays);
        }
    }
}
