#pragma once
// Scenes the end-to-end tests of antialiasing share.

namespace test_support {

// A scene for antialiasing traced ahead, on threads or processes. The floor's colour map leaves a
// gap, and every sample whose value falls in it is black and prints "No colour for value: V"
// with its own value, so the report shows which samples were traced for which pixel and in what
// order: a refinement taken from another pixel changes the picture, one whose counters are added
// twice (or not at all) changes the counts, and texts taken out of turn change their order.
// Spheres, a checker and a reflection give edges of every kind.
inline constexpr const char* REFINEMENT_SCENE = R"(
VIEW_POINT LOCATION < 0 2 -8 > LOOK_AT < 0 0 0 > END_VIEW_POINT
OBJECT SPHERE < 0 0 0 > 0.1 END_SPHERE TRANSLATE < 4 6 -6 >
  LIGHT_SOURCE COLOUR RED 1 GREEN 1 BLUE 1 END_OBJECT
OBJECT PLANE < 0 1 0 > -1 END_PLANE
  TEXTURE GRADIENT < 1 0 1 >
    COLOUR_MAP [ 0 0.45 COLOUR RED 1 GREEN 1 BLUE 1 COLOUR RED 1 GREEN 1 BLUE 0 ]
               [ 0.55 1 COLOUR RED 0 GREEN 0.2 BLUE 1 COLOUR RED 0 GREEN 0 BLUE 0.5 ]
    END_COLOUR_MAP
    SCALE < 2.5 1 2.5 > AMBIENT 0.3 DIFFUSE 0.7 END_TEXTURE END_OBJECT
OBJECT SPHERE < -1.2 0 0 > 1 END_SPHERE
  TEXTURE COLOUR RED 0.9 GREEN 0.1 BLUE 0.1 REFLECTION 0.5 PHONG 1 PHONGSIZE 40 END_TEXTURE
END_OBJECT
OBJECT SPHERE < 1.3 0.3 1 > 1.2 END_SPHERE
  TEXTURE CHECKER COLOUR RED 1 GREEN 1 BLUE 1 COLOUR RED 0 GREEN 0 BLUE 0 SCALE < 0.3 0.3 0.3 >
  END_TEXTURE END_OBJECT
)";

}  // namespace test_support
