#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A whole run with valid input adds at most 25,000 instructions, as
callgrind counts them, to those of an empty program that loads only the C
library, and takes no more heap at its peak.  What the run adds, unlike a
ratio, stays the same in any environment: the loader's work, which a larger
environment makes larger, is the baseline's too.  Skipped (status 77) in an
instrumented build, where the counts mean nothing, and where valgrind is
missing.

usage: cost.py PROGRAM EMPTY
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

from program import instrumented
from tally import Tally

LIMIT = 25_000
ANSWERS = b"134.36 847.43 76.38\n"


def valgrind(tool, program, out, *options):
    subprocess.run(["valgrind", f"--tool={tool}", f"--{tool}-out-file={out}",
                    *options, program],
                   input=ANSWERS, capture_output=True, check=True, timeout=120)
    with open(out, encoding="utf-8") as log:
        return log.read()


def instructions(program, scratch):
    profile = valgrind("callgrind", program, os.path.join(scratch, "cg"))
    return int(re.search(r"^summary: (\d+)", profile, re.M).group(1))


def peak_heap(program, scratch):
    profile = valgrind("massif", program, os.path.join(scratch, "ms"),
                       "--threshold=100")
    snapshots = re.findall(r"^mem_heap_B=(\d+)\nmem_heap_extra_B=(\d+)",
                           profile, re.M)
    return max(int(heap) + int(extra) for heap, extra in snapshots)


def main(program, empty):
    if shutil.which("valgrind") is None:
        print("valgrind not found: skipped")
        return 77
    why = instrumented(program)
    if why:
        print(f"instruction counts and heap mean nothing where the program "
              f"is {why}: skipped")
        return 77
    tally = Tally()
    with tempfile.TemporaryDirectory() as scratch:
        ours, base = (instructions(p, scratch) for p in (program, empty))
        tally.ok(f"instructions: {ours} against {base} for an empty program, "
                 f"{ours - base} more (at most {LIMIT})",
                 ours - base <= LIMIT)
        heap, base_heap = (peak_heap(p, scratch) for p in (program, empty))
        tally.ok(f"peak heap: {heap} bytes against {base_heap}",
                 heap <= base_heap)
    return tally.close()


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
