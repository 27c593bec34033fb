#!/usr/bin/env python3
"""Writes a scene of N small spheres on standard output, for timing the acceleration against the
number of objects: N balls of radius 0.5 * (1000 / N)^(1/3) scattered at random (a fixed seed)
in a cube of side 40 standing on a floor, one light, the camera looking at the cube.

    python3 bench/sphere_field.py 100000 > field-100k.dat
    build/halvo -ifield-100k.dat +w640 +h480 +ft -ofield.tga +v
"""
import sys


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 100000
    radius = 0.5 * (1000.0 / count) ** (1.0 / 3.0)
    seed = 12345
    out = sys.stdout
    out.write("{ %d spheres of radius %.6f in a cube of side 40 }\n" % (count, radius))
    out.write("VIEW_POINT LOCATION <0 30 -70> RIGHT <1.333333 0 0> LOOK_AT <0 15 0> END_VIEW_POINT\n")
    out.write("OBJECT SPHERE <0 0 0> 0.01 END_SPHERE TRANSLATE <40 80 -60> LIGHT_SOURCE"
              " COLOUR RED 1 GREEN 1 BLUE 1 END_OBJECT\n")
    out.write("OBJECT PLANE <0 1 0> 0 END_PLANE TEXTURE COLOUR RED 0.6 GREEN 0.6 BLUE 0.6"
              " AMBIENT 0.1 DIFFUSE 0.9 END_TEXTURE END_OBJECT\n")
    palette = ["RED 0.9 GREEN 0.2 BLUE 0.2", "RED 0.2 GREEN 0.8 BLUE 0.2",
               "RED 0.2 GREEN 0.3 BLUE 0.9", "RED 0.8 GREEN 0.8 BLUE 0.8"]
    for i, colour in enumerate(palette):
        out.write("DECLARE Ball%d = TEXTURE COLOUR %s AMBIENT 0.1 DIFFUSE 0.9 END_TEXTURE\n"
                  % (i, colour))
    for i in range(count):
        coordinates = []
        for _ in range(3):
            # A linear congruential generator, so the scene is the same on every machine.
            seed = (seed * 1103515245 + 12345) % 2147483648
            coordinates.append(seed / 2147483648.0 * 40 - 20)
        x, y, z = coordinates
        out.write("OBJECT SPHERE <%.5f %.5f %.5f> %.6f END_SPHERE TEXTURE Ball%d END_TEXTURE"
                  " END_OBJECT\n" % (x, y + 20 + radius, z, radius, i % 4))


if __name__ == "__main__":
    main()
