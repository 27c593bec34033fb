#!/usr/bin/env python3
"""Writes scenes/patch.dat, the bicubic patch example, from a few numbers of our own.

The vase is a surface of revolution: a profile of two cubic Bezier segments (radius and height)
swept round the vertical axis in four quarter turns. A quarter circle is close to the cubic with
control points (1, 0), (1, K), (K, 1), (0, 1) for K = 4 (sqrt 2 - 1) / 3, so the patch with
control points P[i][j] = (r_i c_j.x, h_i, r_i c_j.z) is the profile point i carried round by the
quarter turn j: eight patches in all. The leaf lying in front of it is one patch of a wavy
sheet, and the mirror behind is a flat one.

    python3 scripts/make-patch-scene.py > scenes/patch.dat
"""

import math

K = 4 * (math.sqrt(2) - 1) / 3

# The profile, (radius, height) from the foot to the lip. The join of the two segments is the
# neck; its neighbours on either side lie on one line with it, so the profile turns smoothly.
NECK = (0.62, 2.35)
NECK_TANGENT = (-0.55, 0.83)  # the way the profile runs through the neck, upwards
BELLY = [(0.75, 0.0), (1.9, 0.35), None, NECK]
LIP = [NECK, None, (0.85, 3.05), (1.05, 3.3)]
BELLY[2] = (NECK[0] - 0.55 * NECK_TANGENT[0], NECK[1] - 0.55 * NECK_TANGENT[1])
LIP[1] = (NECK[0] + 0.35 * NECK_TANGENT[0], NECK[1] + 0.35 * NECK_TANGENT[1])

# The quarter circle from +x to +z, then turned by a multiple of 90 degrees about y.
QUARTER = [(1, 0), (1, K), (K, 1), (0, 1)]


def turned(point, quarter):
    x, z = point
    for _ in range(quarter):
        x, z = -z, x
    return x, z


def number(value):
    text = "%.4f" % value
    text = text.rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def vector(x, y, z):
    return "<%s %s %s>" % (number(x), number(y), number(z))


def patch_text(head, rows, indent):
    lines = [indent + "BICUBIC_PATCH " + head]
    for row in rows:
        lines.append(indent + "    " + " ".join(vector(*p) for p in row))
    lines.append(indent + "END_BICUBIC")
    return "\n".join(lines)


def vase_patches(indent):
    patches = []
    for segment in (BELLY, LIP):
        for quarter in range(4):
            rows = []
            for radius, height in segment:
                row = []
                for c in QUARTER:
                    x, z = turned(c, quarter)
                    row.append((radius * x, height, radius * z))
                rows.append(row)
            patches.append(patch_text("4 6 8", rows, indent))
    return patches


def leaf_patch(indent):
    # A sheet over [-1, 1] x [-0.6, 0.6] with its edges curled up and a ripple across.
    rows = []
    for i in range(4):
        row = []
        for j in range(4):
            x = -1 + 2 * j / 3
            z = -0.6 + 1.2 * i / 3
            lift = 0.35 if i in (0, 3) else 0.0
            ripple = 0.18 if (i + j) % 2 == 0 else -0.05
            row.append((x, 0.12 + lift + ripple, z))
        rows.append(row)
    return patch_text("3 0.01 4 4", rows, indent)


HEADER = """\
// patch.dat - bicubic patches.
//
// A glazed vase stands on a polished chequered floor in front of a tall mirror, which shows its
// far side. The vase is eight bicubic patches of our own (four quarter turns of a profile in two
// parts) joined in a UNION; a curled leaf of one wavy patch lies in front of it, and the mirror
// itself is a flat patch. The vase uses patch type 4, whose normals are blended across each
// triangle so the glaze looks smooth; the leaf is type 3, subdivided into a tree until each
// piece is flat to 0.01; the mirror is a single flat cell of type 1.
//
// Written by scripts/make-patch-scene.py.
// Render: halvo -iscenes/patch.dat -lscenes/include +ft -opatch.tga +w320 +h240 +a0.3

INCLUDE "colours.dat"
INCLUDE "textures.dat"

// A light haze: the far floor fades into it instead of breaking up into a grainy band where its
// tiles grow smaller than a pixel, and the sky, nearer than the haze's reach, keeps its clouds.
FOG COLOUR Sky_Haze 60 END_FOG

VIEW_POINT
    LOCATION <-0.6 3.6 -10.5>
    DIRECTION <0 0 1.7>
    UP <0 1 0>
    RIGHT <1.3333 0 0>
    LOOK_AT <0.4 1.35 1.2>
END_VIEW_POINT

OBJECT
    PLANE <0 1 0> 0 END_PLANE
    TEXTURE Tiled_Floor REFLECTION 0.2 PHONG 0.3 END_TEXTURE
END_OBJECT

OBJECT
    SPHERE <0 0 0> 90 END_SPHERE
    TEXTURE Cloudy_Sky SCALE <18 18 18> END_TEXTURE
END_OBJECT

"""

FOOTER = """\

// Two lamps, glowing balls that give the light: a warm one high on the left, a cool fill on
// the right.
OBJECT
    SPHERE <0 0 0> 0.1 END_SPHERE
    TEXTURE COLOUR Lamp_Glow AMBIENT 1 DIFFUSE 0 END_TEXTURE
    COLOUR Lamp_Glow
    LIGHT_SOURCE
    TRANSLATE <-6 9 -6>
END_OBJECT

OBJECT
    SPHERE <0 0 0> 0.1 END_SPHERE
    TEXTURE COLOUR Moonlight AMBIENT 1 DIFFUSE 0 END_TEXTURE
    COLOUR Moonlight
    LIGHT_SOURCE
    TRANSLATE <7 5 -4>
END_OBJECT
"""


def main():
    out = [HEADER]
    out.append("// The vase: the belly's four quarters, then the neck's and lip's.\n")
    out.append("OBJECT\n    UNION\n")
    out.append("\n".join(vase_patches("        ")) + "\n")
    out.append("    END_UNION\n")
    out.append("    BOUNDED_BY SPHERE <0 1.65 0> 2.4 END_SPHERE END_BOUND\n")
    out.append("    TEXTURE COLOUR Harbour_Blue AMBIENT 0.2 DIFFUSE 0.6 PHONG 0.9 PHONGSIZE 90\n")
    out.append("        REFLECTION 0.25 END_TEXTURE\n")
    out.append("    ROTATE <0 20 0>\n")
    out.append("    TRANSLATE <-1 0 1>\n")
    out.append("END_OBJECT\n\n")

    out.append("// The leaf, curled at both ends.\n")
    out.append("OBJECT\n")
    out.append(leaf_patch("    ") + "\n")
    out.append("    TEXTURE COLOUR Moss_Green AMBIENT 0.25 DIFFUSE 0.7 PHONG 0.5 PHONGSIZE 30\n")
    out.append("    END_TEXTURE\n")
    out.append("    ROTATE <0 -30 0>\n")
    out.append("    TRANSLATE <1.1 0 -1.2>\n")
    out.append("END_OBJECT\n\n")

    out.append("// The mirror, a flat patch standing behind the vase, turned a little towards us.\n")
    # The glass, and a wooden board a little larger just behind it for a frame.
    for name, left, bottom, width, height, depth, texture in (
        ("glass", -2.0, 0.15, 4.0, 3.3, 0, "Mirror_Finish"),
        ("frame", -2.15, 0.0, 4.3, 3.6, 0.03, "Satin_Finish COLOUR Walnut"),
    ):
        sheet = [[(left + width * j / 3, bottom + height * i / 3, depth) for j in range(4)]
                 for i in range(4)]
        out.append("OBJECT  // the mirror's %s\n" % name)
        out.append(patch_text("1 1 1", sheet, "    ") + "\n")
        out.append("    TEXTURE %s END_TEXTURE\n" % texture)
        out.append("    ROTATE <0 35 0>\n")
        out.append("    TRANSLATE <2.6 0 3.2>\n")
        out.append("END_OBJECT\n")
    out.append(FOOTER)
    print("".join(out), end="")


if __name__ == "__main__":
    main()
