#!/usr/bin/env python3
"""Writes a scene of a rolling terrain of about N triangles on standard output, for timing the
acceleration against the number of objects: a grid of k x k squares of side 60 / k, each cut into
two triangles (k = sqrt(N / 2)), every triangle an object of its own, under one light.

    python3 bench/triangle_mesh.py 1000000 > mesh-1m.dat
    build/halvo -imesh-1m.dat +w640 +h480 +ft -omesh.tga +v
"""
import math
import sys


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 1000000
    k = max(1, int(round(math.sqrt(count / 2.0))))
    side = 60.0 / k
    out = sys.stdout
    out.write("{ a terrain of %d triangles }\n" % (2 * k * k))
    out.write("VIEW_POINT LOCATION <0 25 -45> RIGHT <1.333333 0 0> LOOK_AT <0 0 0> END_VIEW_POINT\n")
    out.write("OBJECT SPHERE <0 0 0> 0.01 END_SPHERE TRANSLATE <30 60 -40> LIGHT_SOURCE"
              " COLOUR RED 1 GREEN 1 BLUE 1 END_OBJECT\n")
    out.write("DECLARE Ground = TEXTURE COLOUR RED 0.5 GREEN 0.7 BLUE 0.4 AMBIENT 0.15"
              " DIFFUSE 0.85 END_TEXTURE\n")

    def height(i, j):
        x, z = i * side - 30, j * side - 30
        return 2.5 * math.sin(x * 0.31) * math.cos(z * 0.27) + 1.2 * math.sin(x * 0.9 + z * 0.7)

    def point(i, j):
        return "<%.5f %.5f %.5f>" % (i * side - 30, height(i, j), j * side - 30)

    for i in range(k):
        for j in range(k):
            a, b, c, d = point(i, j), point(i + 1, j), point(i + 1, j + 1), point(i, j + 1)
            for p, q, r in ((a, b, c), (a, c, d)):
                out.write("OBJECT TRIANGLE %s %s %s END_TRIANGLE TEXTURE Ground END_TEXTURE"
                          " END_OBJECT\n" % (p, q, r))


if __name__ == "__main__":
    main()
