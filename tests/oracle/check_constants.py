#!/usr/bin/env python3
"""Regenerates the long constants of the texture tests and says whether the tests still hold them.

Usage: tests/oracle/check_constants.py [--print]

The expected numbers of tests/textures/{noise,patterns,perturb,maps}_test.cpp that are written
with twelve or more decimals come from this independent evaluation of the documented formulas
(halvo_formulas.py, the cases in texture_cases.py). For each file the constants are read in the
order they appear and set beside the values worked out again, case by case: the same double,
a few units in the last place apart (sums the definitions leave unordered), or different. --print
lists every constant with its regenerated digits (repr's shortest round trip), ready to paste.
Then the texts that hold worked-out numbers (the debug lines' six digits, the generator's draws
and the permutation's entries) are made again and looked for in the files. The exit status is 0
when every constant agrees (within 4 units in the last place) and every text is found, else 1.
"""

import re
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(HERE))

import halvo_formulas  # noqa: E402
import texture_cases  # noqa: E402

LONG = re.compile(r"-?\d+\.\d{12,}(?:e[-+]?\d+)?")
AGREEING_ULPS = 4


def ulps_apart(a, b):
    """Units in the last place between two doubles of the same sign."""
    if a == b:
        return 0
    if (a < 0) != (b < 0):
        return abs(halvo_formulas.bits_of(abs(a))) + abs(halvo_formulas.bits_of(abs(b)))
    return abs(halvo_formulas.bits_of(abs(a)) - halvo_formulas.bits_of(abs(b)))


def main():
    show = "--print" in sys.argv[1:]
    tables = halvo_formulas.Tables()
    total = disagreeing = 0
    worst = 0
    for name, cases in texture_cases.CASES.items():
        text = (ROOT / name).read_text()
        written = [(text.count("\n", 0, m.start()) + 1, m.group())
                   for m in LONG.finditer(text)]
        worked = [(label, value) for label, value in cases(tables)
                  if LONG.fullmatch(repr(value))]
        if len(written) != len(worked):
            print(f"{name}: the file has {len(written)} long constants, the cases make "
                  f"{len(worked)}: the file and tests/oracle/texture_cases.py have drifted apart")
            for (line, literal), (label, value) in zip(written, worked):
                print(f"  line {line}: {literal}  /  {label}: {value!r}")
            return 1
        exact = near = 0
        for (line, literal), (label, value) in zip(written, worked):
            total += 1
            apart = ulps_apart(float(literal), value)
            worst = max(worst, apart)
            if apart == 0:
                exact += 1
                verdict = "same"
            elif apart <= AGREEING_ULPS:
                near += 1
                verdict = f"{apart} ulp apart"
            else:
                disagreeing += 1
                verdict = f"DIFFERENT (relative {abs(float(literal) - value) / abs(value):.2g})"
            if show or apart > AGREEING_ULPS:
                print(f"{name}:{line}: {label}: test {literal}, worked out {value!r}: {verdict}")
        print(f"{name}: {len(written)} constants: {exact} the same double, {near} within "
              f"{AGREEING_ULPS} ulp, {len(written) - exact - near} different")
    print(f"{total} constants, {disagreeing} different; the most units in the last place apart "
          f"among those that agree: {worst if disagreeing == 0 else 'see above'}")
    missing = 0
    for name, texts in texture_cases.TEXTS.items():
        # Spaces are compared as one: the formatter aligns the columns of a table.
        text = " ".join((ROOT / name).read_text().split())
        cases = texts(tables)
        absent = [(label, expected) for label, expected in cases if expected not in text]
        for label, expected in cases if show else absent:
            print(f"{name}: {label}: {expected!r}: "
                  + ("NOT FOUND" if (label, expected) in absent else "found"))
        missing += len(absent)
        print(f"{name}: {len(cases)} texts of worked-out numbers, {len(absent)} not found")
    return 1 if disagreeing or missing else 0


if __name__ == "__main__":
    sys.exit(main())
