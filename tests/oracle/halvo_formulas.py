"""The texture formulas of halvo, evaluated independently in plain Python.

Written from the program's documented definitions (the generator, the noise tables and lattice,
the octave sums, the colour patterns, the normal perturbations, the picture projections and
lookups), not from its C++: this is the second evaluation the texture tests' expected numbers
come from. Python's float is an IEEE 754 double, as the program's arithmetic is, and every
expression keeps the order of operations the definitions give, so most results agree to the
last bit; a sum the definitions leave unordered (the eight lattice corners) may differ there.
"""

import math
import struct

# ---- The generator.


class Generator:
    """seed = seed x 1103515245 + 12345 (mod 2^32); a draw is bits 16 to 30 of the new seed."""

    def __init__(self, seed=0):
        self.seed = seed & 0xFFFFFFFF

    def draw(self):
        self.seed = (self.seed * 1103515245 + 12345) % 2**32
        return (self.seed >> 16) & 0x7FFF


def from_bits(bits):
    return struct.unpack("<d", struct.pack("<Q", bits))[0]


def bits_of(value):
    return struct.unpack("<Q", struct.pack("<d", value))[0]


# ---- CRC-16/ARC: reflected polynomial 0xA001, initial value 0, no final xor.


def crc16_table():
    table = []
    for byte in range(256):
        crc = byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
        table.append(crc)
    return table


CRC16 = crc16_table()


def crc16(data):
    h = 0
    for byte in data:
        h = (h >> 8) ^ CRC16[(h ^ byte) & 0xFF]
    return h


# ---- The tables, built in the set-up's order.

RTABLE_STEP = from_bits(0x3FBF9A6B50B0F27D)  # one unit in the last place above 0.12345
SINE_PERIOD = from_bits(0x401921FB54442EEB)  # one unit in the last place above 6.28318530718


class Tables:
    def __init__(self):
        self.generator = Generator(0)
        # 1. The permutation, each entry swapped with one drawn from the whole table.
        self.hash = list(range(4096))
        for i in range(4095, -1, -1):
            j = self.generator.draw() % 4096
            self.hash[i], self.hash[j] = self.hash[j], self.hash[i]
        # 2. The checksums of (d, d, d) for d = i x step, spread over [-1, 1].
        self.rtable = []
        for i in range(267):
            d = i * RTABLE_STEP
            h = crc16(struct.pack("<ddd", d, d, d))
            self.rtable.append(h * (2 / 65535) - 1)
        # 3. One period of the sine in thousandths.
        self.sine = [math.sin(i / 1000 * SINE_PERIOD) for i in range(1000)]
        # 4. The wave sources and frequencies, the noise counted as it goes.
        self.dnoise_calls = 0
        self.wave_sources = []
        self.wave_frequencies = []
        for i in range(10):
            v = dnoise(self, (float(i), 0.0, 0.0))
            length = math.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])
            self.wave_sources.append((v[0] / length, v[1] / length, v[2] / length))
            self.wave_frequencies.append(self.generator.draw() / 32767 + 0.01)


# ---- The lattice noise.


def lattice_axis(u):
    """The offset coordinate, the two lattice planes and their weights (lower, upper)."""
    offset = u + 10000
    lower = int(offset)  # truncated toward zero
    fraction = offset - lower
    s = fraction * fraction * (3 - 2 * fraction)
    return offset, (lower, lower + 1), (1 - s, s)


def corner_hash(tables, i, j, k):
    h = tables.hash
    return h[(k & 0xFFF) ^ h[(j & 0xFFF) ^ h[i & 0xFFF]]] & 0xFF


def lattice_sum(tables, point, base):
    """The eight-corner sum with the table entries taken from base on (0 for Noise; 0, 4, 8 for
    the components of DNoise)."""
    (x, px, wx), (y, py, wy), (z, pz, wz) = (lattice_axis(c) for c in point)
    r = tables.rtable
    total = 0.0
    for a in (0, 1):
        for b in (0, 1):
            for c in (0, 1):
                h = corner_hash(tables, px[a], py[b], pz[c]) + base
                weight = wx[a] * wy[b] * wz[c]
                total += weight * (0.5 * r[h] + (x - px[a]) * r[h + 1] + (y - py[b]) * r[h + 2]
                                   + (z - pz[c]) * r[h + 3])
    return total


def noise(tables, point):
    value = lattice_sum(tables, point, 0) + 0.5
    return 0.0 if value < 0 else 1.0 if value > 1 else value


def dnoise(tables, point):
    tables.dnoise_calls += 1
    return tuple(lattice_sum(tables, point, 4 * k) for k in range(3))


def scaled(v, k):
    return (v[0] * k, v[1] * k, v[2] * k)


def divided(v, k):
    return (v[0] / k, v[1] / k, v[2] / k)


def added(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def subtracted(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def length(v):
    return math.sqrt(dot(v, v))


def normalised(v):
    """Divided by its length."""
    return divided(v, length(v))


def turbulence(tables, point):
    total, scale = 0.0, 1.0
    while True:
        total += scale * abs(noise(tables, divided(point, scale)))
        scale *= 0.5
        if not scale > 0.1:
            return total


def dturbulence(tables, point):
    result, scale = (0.0, 0.0, 0.0), 1.0
    while True:
        result = added(result, scaled(dnoise(tables, divided(point, scale)), scale))
        scale *= 0.5
        if not scale > 0.01:
            return result


def cycle_sine(tables, v):
    if v >= 0:
        return tables.sine[int((v - math.floor(v)) * 1000)]
    return -tables.sine[int((-v - math.floor(-v)) * 1000)]


def cycle_triangle(v):
    p = v - math.floor(v) if v >= 0 else v + 1 + math.floor(-v)
    return 2 * p if p < 0.5 else 2 * (1 - p)


# ---- The colour patterns (values before the colour map or the built-in colours).


def displaced(tables, point, amount):
    """The turbulent displacement: P + DTurbulence(P) x amount, when the amount is not 0."""
    if amount == 0:
        return point
    return added(point, scaled(dturbulence(tables, point), amount))


def marble(tables, point, amount):
    return cycle_triangle(point[0] + turbulence(tables, point) * amount)


def marble_colour(value):
    return (0.9, 0.8 - 0.8 * value, 0.8 - 0.8 * value) if value < 0.9 else (0.0, 0.0, 0.0)


def wood(tables, point, amount):
    d = dturbulence(tables, point)
    x, y = point[0], point[1]
    a = x + cycle_sine(tables, (x + d[0]) * amount)
    b = y + cycle_sine(tables, (y + d[1]) * amount)
    return cycle_triangle(math.sqrt(a * a + b * b))


def bozo(tables, point, amount):
    return noise(tables, displaced(tables, point, amount))


def spotted(tables, point):
    return noise(tables, point)


def granite(tables, point):
    value = 0.0
    for k in range(6):
        octave = 2.0**k
        value += abs(0.5 - noise(tables, scaled(point, 4 * octave))) / octave
    return value


def agate(tables, point):
    value = 0.5 * (cycle_sine(tables, 1.3 * turbulence(tables, point) + 1.1 * point[2]) + 1)
    return value**0.77


def agate_colour(value):
    h = 1 - value
    if value < 0.5:
        return (1 - value / 10, 1 - value / 5, h)
    if value < 0.6:
        return (0.9, 0.7, h)
    return (0.6 + h, 0.3 + h, h)


def gradient(tables, point, axes, amount):
    p = displaced(tables, point, amount)
    value = 0.0
    for c, axis in zip(p, axes):
        if axis != 0:
            value += abs(c) - math.floor(abs(c))
    if value > 1:
        value = math.fmod(value, 1)
    return value


def onion(tables, point, amount):
    x, y, z = displaced(tables, point, amount)
    return math.fmod(math.sqrt(x * x + y * y + z * z), 1)


def leopard(tables, point, amount):
    x, y, z = displaced(tables, point, amount)
    value = (math.sin(x) + math.sin(y) + math.sin(z)) / 3
    return value * value


# ---- The normal perturbations.


def wave_offset(point, source):
    d = subtracted(point, source)
    squared = dot(d, d)
    if squared == 0:
        squared = 1
    return d, math.sqrt(squared)


def ripples(tables, normal, point, amount, frequency, phase):
    for source in tables.wave_sources:
        d, l = wave_offset(point, source)
        a = l * frequency + phase
        s = cycle_sine(tables, a) * amount
        normal = added(normal, scaled(d, s / l / 10))
    return normalised(normal)


def waves(tables, normal, point, amount, frequency, phase):
    for source, f in zip(tables.wave_sources, tables.wave_frequencies):
        d, l = wave_offset(point, source)
        a = l * frequency * f + phase
        s = cycle_sine(tables, a) * amount / f
        normal = added(normal, scaled(d, s / l / 10))
    return normalised(normal)


def bumps(tables, normal, point, amount):
    return normalised(added(normal, scaled(dnoise(tables, point), amount)))


def dents(tables, normal, point, amount):
    n = noise(tables, point)
    s = n * n * n * amount
    return normalised(added(normal, scaled(dnoise(tables, point), s)))


def wrinkles(tables, normal, point, amount):
    w = (0.0, 0.0, 0.0)
    for k in range(10):
        m = 2.0**k
        d = dnoise(tables, scaled(point, m))
        w = added(w, divided((abs(d[0]), abs(d[1]), abs(d[2])), m))
    return normalised(added(normal, scaled(w, amount)))


# ---- Pictures: the distance-weighted lookup and the bump and gouge normals.


def distance_weighted(q, fx, fy):
    """q: the four pixels' values (q0 at (ix, iy - 1), q1 at (ix + 1, iy - 1), q2 at (ix, iy),
    q3 at (ix + 1, iy)), blended as sum(qk / dk) / sum(1 / dk)."""
    d = [fx * fx + fy * fy, (1 - fx) * (1 - fx) + fy * fy, fx * fx + (1 - fy) * (1 - fy),
         (1 - fx) * (1 - fx) + (1 - fy) * (1 - fy)]
    top = 0.0
    bottom = 0.0
    for qk, dk in zip(q, d):
        top += qk / dk
        bottom += 1 / dk
    return top / bottom


def colour_height(red, green, blue, amount):
    return amount * (0.229 * red + 0.587 * green + 0.114 * blue)


def slope_normal(h1, h2, h3):
    a, b, c = (0.0, h1, 0.0), (0.0, h2, 1.0), (1.0, h3, 1.0)
    return normalised(cross(subtracted(c, b), subtracted(a, b)))


def bump_normal(normal, slope):
    t = cross(normal, (0.0, 1.0, 0.0))
    if length(t) < 1e-9:
        normal = (0.0, 1.0, 0.0) if abs(normal[1] - 1) < 0.001 else (0.0, -1.0, 0.0)
        t = (1.0, 0.0, 0.0)
    else:
        t = normalised(t)
    b = normalised(cross(t, normal))
    return normalised(added(added(scaled(t, slope[0]), scaled(normal, slope[1])),
                            scaled(b, slope[2])))


def gouge_normal(normal, slope):
    g = normalised(subtracted(added(slope, normal), (0.0, 1.0, 0.0)))
    return normalised(subtracted(scaled(normal, 2), g))
