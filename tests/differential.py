#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The printed volume against an exact computation, for thousands of operand
triples drawn from a fixed seed.

The oracle owes nothing to the program nor to the C library: each answer is
read as an exact rational and rounded to the nearest binary32, ties to even,
as strtof and so "%f" read it; the product of two binary32 values is exact in
rationals, and one rounding of it to binary32 is the single-precision product;
the two decimals are the exact binary value rounded half to even, as the C
library prints it in its default rounding mode; a NaN prints as nan.

usage: differential.py [--triples N] [--windows] COMMAND...
       (COMMAND is the program, after any emulator it needs)
"""

import argparse
import concurrent.futures
import math
import os
import random
import subprocess
import sys
from fractions import Fraction

import program
from texts import as_written, dialogue

SEED = 20261215
TRIPLES = 3000

PRECISION = 24  # significand bits of binary32, the hidden one included
MIN_EXPONENT = -126  # of the smallest normal binary32
MAX_EXPONENT = 127


def floor_log2(q):
    """The largest e with 2**e <= q, for a positive rational q."""
    e = q.numerator.bit_length() - q.denominator.bit_length()
    if Fraction(2) ** e > q:
        e -= 1
    return e


def to_binary32(negative, magnitude):
    """Rounds a signed exact value to binary32, to nearest with ties to even;
    the sign stays with zeros and infinities."""
    if magnitude in (math.inf, 0):
        return negative, magnitude
    exponent = max(floor_log2(magnitude), MIN_EXPONENT)
    quantum = Fraction(2) ** (exponent - PRECISION + 1)
    rounded = round(magnitude / quantum) * quantum  # round() ties to even
    if rounded >= Fraction(2) ** (MAX_EXPONENT + 1):
        return negative, math.inf
    return negative, rounded


def parse(text):
    """The binary32 value that "%f" reads from TEXT."""
    negative = text.startswith("-")
    return to_binary32(negative, abs(Fraction(text)))


def multiply(x, y):
    """The binary32 product of two binary32 values, or None for a NaN, of
    which either may be one."""
    if x is None or y is None:
        return None
    (x_negative, x_magnitude), (y_negative, y_magnitude) = x, y
    negative = x_negative != y_negative
    if math.inf in (x_magnitude, y_magnitude):
        if x_magnitude == 0 or y_magnitude == 0:
            return None
        return negative, math.inf
    return to_binary32(negative, x_magnitude * y_magnitude)


def two_decimals(value):
    if value is None:
        return "nan"
    negative, magnitude = value
    sign = "-" if negative else ""
    if magnitude == math.inf:
        return sign + "inf"
    hundredths = round(magnitude * 100)
    return f"{sign}{hundredths // 100}.{hundredths % 100:02d}"


def operand(rng):
    """An answer as a user or a script might type it."""
    sign = rng.choice(["", "", "-", "+"])
    kind = rng.randrange(5)
    if kind == 0:  # a small whole number
        digits = str(rng.randrange(1, 1000))
    elif kind == 1:  # a whole number near the limit of exact integers
        digits = str(rng.randrange(1 << 23, 1 << 26))
    elif kind == 2:  # a decimal fraction
        digits = f"{rng.randrange(10**6)}.{rng.randrange(10**4):04d}"
    elif kind == 3:  # a fraction without a whole part
        digits = "." + str(rng.randrange(1, 10**rng.randrange(1, 9)))
    else:  # an exponent, from the subnormals to beyond the largest float
        mantissa = f"{rng.randrange(1, 10)}.{rng.randrange(10**6):06d}"
        exponent = rng.randrange(-46, 40)
        digits = f"{mantissa}{rng.choice('eE')}{exponent:+d}"
    return sign + digits


def triples(rng):
    while True:
        texts = [operand(rng) for _ in range(3)]
        a, b, c = (parse(text) for text in texts)
        yield " ".join(texts), two_decimals(multiply(multiply(a, b), c))


def run(command, answers):
    proc = subprocess.run(command, input=answers.encode(), capture_output=True,
                          timeout=60, check=False)
    return proc.returncode, proc.stdout, proc.stderr


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--triples", type=int, default=TRIPLES)
    args = program.parse(parser)
    count = args.triples
    # A sanitizer's leak check at exit makes each run ten to fifty times
    # slower.
    why = program.instrumented(args.command[-1])
    if why:
        count //= 3
        print(f"{count} triples, not {args.triples}: the program is {why}")
    rng = random.Random(SEED)
    cases = [case for case, _ in zip(triples(rng), range(count))]
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
        outcomes = pool.map(
            lambda case: program.run_with_retry(
                args.windows, lambda: run(args.command, case[0])), cases)
        failed = 0
        for (answers, digits), got in zip(cases, outcomes):
            want = (0, as_written(dialogue(digits.encode()), args.windows),
                    b"")
            if got != want:
                failed += 1
                if failed <= 10:
                    print(f"FAILED  {answers}: want {digits}, got {got!r}")
    print(f"{len(cases) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
