"""The numbers the texture tests hold, worked out again from the formulas (halvo_formulas.py).

Each function gives, for one test file, its cases in the order the file lists them: a label and
the value. Points that a test takes from the sequence (i x 0.37 - 20, i x 0.113 - 3,
i x 0.051 + 1) are made from it here too, and their coordinates are listed with the values
they lead to, since the file writes them out in full digits as well.
"""

import halvo_formulas as f


def sequence_point(i):
    return (i * 0.37 - 20, i * 0.113 - 3, i * 0.051 + 1)


def point_items(name, point):
    """The coordinates of a point, as items (the check keeps those written with many digits)."""
    return [(f"{name} {axis}", c) for axis, c in zip("xyz", point)]


def vector_items(name, v):
    return [(f"{name}.{axis}", c) for axis, c in zip("xyz", v)]


def noise_cases(t):
    items = []
    # The table entries and the sum of all 267 in order.
    for i in (1, 2, 3, 128, 255, 266):
        items.append((f"RTable[{i}]", t.rtable[i]))
    total = 0.0
    for entry in t.rtable:
        total += entry
    items.append(("sum of RTable", total))
    # The wave sources and frequencies.
    for i in range(10):
        items += vector_items(f"Wave_Sources[{i}]", t.wave_sources[i])
        items.append((f"Wave_Frequencies[{i}]", t.wave_frequencies[i]))
    # Noise and DNoise at lattice points, and between them.
    for p in ((0, 0, 0), (1, 2, 3), (-5, 7, 4097), (4095, 0, -1), (-9999, 300, 12),
              (0.3, 0.7, 0.1), (-3.2, 12.9, 100.45), (1234.5678, -0.001, 0.999),
              (-10000.25, -10003.5, -20000.75)):
        p = tuple(float(c) for c in p)
        items.append((f"Noise{p}", f.noise(t, p)))
        items += vector_items(f"DNoise{p}", f.dnoise(t, p))
    p = (0.37, -1.2, 5.5)
    items.append((f"Turbulence{p}", f.turbulence(t, p)))
    items += vector_items(f"DTurbulence{p}", f.dturbulence(t, p))
    return items


def patterns_cases(t):
    items = []
    # Gradient along x, turbulence 0.3.
    for p in ((0.2, 0.3, 0.4), (-5.5, 2.0, 9.1)):
        items.append((f"gradient{p}", f.gradient(t, p, (1, 0, 0), 0.3)))
    # Marble, turbulence 0.8: green and blue of the built-in colour.
    for i in (0, 1, 2, 3, 4, 7):
        p = sequence_point(i)
        items += point_items(f"marble point {i}", p)
        colour = f.marble_colour(f.marble(t, p, 0.8))
        if colour[0] != 0:
            items += [(f"marble {i} green", colour[1]), (f"marble {i} blue", colour[2])]
    items.append(("marble (1.1, 2.2, 3.3) mapped", f.marble(t, (1.1, 2.2, 3.3), 0.8)))
    # Wood, turbulence 0.4, through the identity map.
    for i in (0, 1, 2, 3, 5, 8, 13, 21):
        p = sequence_point(i)
        items += point_items(f"wood point {i}", p)
        items.append((f"wood {i}", f.wood(t, p, 0.4)))
    # Bozo: the points of its bands (their values decide only the band), then the mapped value.
    for i in (0, 1, 5, 6, 13, 14, 11, 12, 0, 6, 9, 7, 12, 8):
        items += point_items(f"bozo point {i}", sequence_point(i))
    items.append(("bozo 11 mapped", f.bozo(t, sequence_point(11), 0)))
    # Spotted, granite, painted1.
    for i in (0, 1, 2, 50, 150, 399):
        p = sequence_point(i)
        items += point_items(f"point {i}", p)
        items.append((f"spotted {i}", f.spotted(t, p)))
        items.append((f"granite {i}", f.granite(t, p)))
        items += vector_items(f"painted1 {i}", f.dnoise(t, p))
    # Agate's built-in colours.
    for i in (0, 1, 54, 57, 4, 5):
        p = sequence_point(i)
        items += point_items(f"agate point {i}", p)
        colour = f.agate_colour(f.agate(t, p))
        items += [(f"agate {i} {name}", c) for name, c in zip(("red", "green", "blue"), colour)]
    # Onion at (0.5, 1, 2), turbulence 0.25: red, green and blue alike.
    value = f.onion(t, (0.5, 1.0, 2.0), 0.25)
    items += [("onion red", value), ("onion green", value), ("onion blue", value)]
    return items


def perturb_cases(t):
    up, toward_z = (0.0, 1.0, 0.0), (0.0, 0.0, 1.0)
    items = []
    items += vector_items("bumps", f.bumps(t, up, (1.0, 2.0, 3.0), 0.4))
    items += vector_items("dents", f.dents(t, up, (-4.0, 0.0, 7.0), 2))
    items += vector_items("wrinkles", f.wrinkles(t, toward_z, (1.0, 2.0, 3.0), 0.3))
    items += vector_items("ripples at a quarter turn",
                          f.ripples(t, up, (0.5, 0.0, 0.0), 0.6, 0, 0.25))
    items += vector_items("waves at a quarter turn", f.waves(t, up, (0.5, 0.0, 0.0), 0.6, 0, 0.25))
    for p in ((0.3, -0.2, 0.5), (4.0, 1.0, -2.0)):
        items += vector_items(f"ripples{p}", f.ripples(t, up, p, 0.8, 0.7, 0.1))
        items += vector_items(f"waves{p}", f.waves(t, up, p, 0.8, 0.7, 0.1))
    items += vector_items("ripples at a source", f.ripples(t, up, t.wave_sources[0], 0.5, 1.3, 0))
    items += vector_items("DNoise(1, 2, 3)", f.dnoise(t, (1.0, 2.0, 3.0)))
    return items


def maps_cases(t):
    items = []
    items += vector_items("point moved by 0.3 DTurbulence",
                          f.displaced(t, (0.3, 0.6, 0.2), 0.3))
    # Distance-weighted at (0.25, 1) over black, red, green, blue (q0 to q3): each component.
    pixels = ((0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255))
    for k, name in enumerate(("red", "green", "blue")):
        q = [pixel[k] / 255 for pixel in pixels]
        items.append((f"distance-weighted {name}", f.distance_weighted(q, 0.25, 0.0)))
    # The gouge normal of the heights 2, 1, 0.5 on a wall facing -z.
    items += vector_items("gouge facing -z",
                          f.gouge_normal((0.0, 0.0, -1.0), f.slope_normal(2.0, 1.0, 0.5)))
    # Heights from a red, a green and a blue sample.
    heights = [f.colour_height(*rgb, 1) for rgb in ((1.0, 0.0, 0.0), (0.0, 1.0, 0.0),
                                                   (0.0, 0.0, 1.0))]
    items += vector_items("bump from colours",
                          f.bump_normal((0.0, 1.0, 0.0), f.slope_normal(*heights)))
    return items


CASES = {
    "tests/textures/noise_test.cpp": noise_cases,
    "tests/textures/patterns_test.cpp": patterns_cases,
    "tests/textures/perturb_test.cpp": perturb_cases,
    "tests/textures/maps_test.cpp": maps_cases,
}


# ---- Texts the tests expect that hold worked-out numbers: the debug lines (%g, six digits)
# and the integers of the generator and the permutation. Each is a text the file must contain.


def g(value):
    return "%g" % value


def noise_texts(t):
    generator = f.Generator(0)
    first = [generator.draw() for _ in range(10)]
    for _ in range(90):
        generator.draw()
    hundred_first = generator.draw()
    weighted = sum(i * entry for i, entry in enumerate(t.hash))
    entries = ", ".join(f"{{{i}, {t.hash[i]}}}" for i in (0, 1, 2, 3))
    return [
        ("the first ten draws", "const int first[] = {" + ", ".join(map(str, first)) + "};"),
        ("the 101st draw", f"EXPECT_EQ(Random_Number(generator), {hundred_first});"),
        ("the seed after 101 draws", f"EXPECT_EQ(generator.seed, {generator.seed}u);"),
        ("the first four entries of the permutation", entries),
        ("the last entries of the permutation",
         f"{{2047, {t.hash[2047]}}}, {{4093, {t.hash[4093]}}}, {{4094, {t.hash[4094]}}}, "
         f"{{4095, {t.hash[4095]}}}"),
        ("the weighted sum of the permutation", f"EXPECT_EQ(weighted, {weighted}u);"),
        ("the seed after the set-up", f"SEED_AFTER_SETUP = {t.generator.seed}u;"),
    ]


def patterns_texts(t):
    p = (0.3, 0.7, 1.1)
    moved = f.displaced(t, p, 0.5)
    return [
        ("bozo at the lattice point", f"bozo 1 2 3 noise {g(f.noise(t, (1.0, 2.0, 3.0)))}\\n"),
        ("bozo", f"bozo 0.3 0.7 1.1 noise {g(f.bozo(t, p, 0.5))}\\n"),
        ("onion", f"onion 0.3 0.7 1.1 noise {g(f.onion(t, p, 0.5))}\\n"),
        ("leopard", f"leopard 0.3 0.7 1.1 noise {g(f.leopard(t, p, 0.5))}\\n"),
        ("gradient", "gradient " + " ".join(map(g, moved))
         + f" value {g(f.gradient(t, p, (1, 0, 0), 0.5))}\\n"),
        ("painted2", "checker " + " ".join(map(g, moved)) + "\\n"),
        ("granite", f"granite 0.3 0.7 1.1 noise {g(f.granite(t, p))}\\n"),
        ("agate", f"agate 0.3 0.7 1.1 noise {g(f.agate(t, p))}\\n"),
    ]


def perturb_texts(t):
    n = f.noise(t, (1.0, 2.0, 3.0))
    return [("dents", f"dents 1 2 3 noise {g(n * n * n * 2)}\\n")]


TEXTS = {
    "tests/textures/noise_test.cpp": noise_texts,
    "tests/textures/patterns_test.cpp": patterns_texts,
    "tests/textures/perturb_test.cpp": perturb_texts,
}
