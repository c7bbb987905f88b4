#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The manual page renders without a warning from either formatter that is
present, nor a word of mandoc's advice on style, and shows every section.
mandoc finds every page that it refers to: a case that fails where one is
misspelled, and is skipped where the machine has none of them, naming them.
Skipped (status 77) where neither man nor mandoc is installed.

usage: manual.py PAGE
"""

import os
import re
import shutil
import subprocess
import sys

from tally import Tally

SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "EXAMPLES",
            "DIAGNOSTICS", "SEE ALSO", "CAVEATS"]

# What mandoc says of this machine, not of the page: its manual database is
# older than the pages that it indexes.
OUTDATED = re.compile(r"^mandoc: outdated mandoc\.db lacks \S+ entry.*\n?",
                      re.M)
# What mandoc says where a page that this one refers to is not found, after
# the page's path, which may hold any character: "Xr NAME SECTION", and how
# many times where more than once.
NOT_FOUND = "referenced manual not found"
UNFOUND = re.compile(rf"^mandoc: .*: STYLE: {NOT_FOUND}: Xr (\S+ \S+)"
                     r"(?: \(\d+ times\))?\n?", re.M)
# Every page that this one refers to is the C library's, and Debian ships
# them all in one package, manpages-dev: a machine has all of them or none.
# So where mandoc finds some of them, one that it does not find is
# misspelled.  A reference to another package's page would have to be told
# apart here.
# mdoc takes Xr anywhere on a macro line, as in ".Xr strtod 3 , Xr strtof 3".
MACRO_LINE = re.compile(r"^\..*", re.M)
REFERENCE = re.compile(r"(?:^\.|\s)Xr\s+(\S+)\s+(\S+)")

# formatter, and its command with every warning on, down to mandoc's
# advice on style
CHECKS = [
    ("man", ["man", "--warnings", "-l"]),
    ("mandoc", ["mandoc", "-Tlint", "-W", "style"]),
]


def references(tally, page, said, unfound):
    """Passes where mandoc, which SAID what it said, found every page that
    PAGE refers to; skips where it found none of them, the pages UNFOUND."""
    case = "mandoc finds every page that it refers to"
    with open(page, encoding="utf-8") as text:
        referred = {" ".join(ref)
                    for line in MACRO_LINE.findall(text.read())
                    for ref in REFERENCE.findall(line)}
    unfound = set(unfound)
    if NOT_FOUND not in said:
        tally.ok(case, True)
    elif not unfound:
        tally.ok(case, False, ": mandoc says that a page is not found, in "
                 f"words that are not read here:\n{said}")
    elif unfound == referred:
        tally.skip(case, "the C library's pages are not on this machine: "
                   + "; ".join(sorted(referred))
                   + " (Debian's manpages-dev has them)")
    else:
        tally.ok(case, False,
                 f": {'; '.join(sorted(unfound))} not found, where the C "
                 f"library's {'; '.join(sorted(referred - unfound))} is: "
                 f"misspelled\n{said}")


def main(page):
    env = dict(os.environ, MANPAGER="cat", PAGER="cat", MANWIDTH="80",
               LC_ALL="C.UTF-8")
    tally = Tally()
    for name, command in CHECKS:
        if not shutil.which(name):
            tally.skip(f"{name} renders it without a warning",
                       f"{name} not found")
            continue
        proc = subprocess.run(command + [page], env=env, capture_output=True,
                              text=True, check=False)
        warnings = proc.stderr if name == "man" else proc.stdout + proc.stderr
        for line in OUTDATED.findall(warnings):
            print(f"not the page's fault: {line.strip()}")
        warnings = OUTDATED.sub("", warnings)
        unfound = UNFOUND.findall(warnings)
        warnings = UNFOUND.sub("", warnings)
        # mandoc ends with status 1 where it has advice on style alone.
        status = 1 if unfound else 0
        tally.ok(f"{name} renders it without a warning",
                 proc.returncode == status and not warnings,
                 f" (status {proc.returncode}):\n{warnings}")
        if name == "mandoc":
            references(tally, page, proc.stdout + proc.stderr, unfound)
        if name == "man":
            lines = proc.stdout.splitlines()
            tally.check("man shows every section",
                        [s for s in SECTIONS if s not in lines], [])
    if not tally.passed + tally.failed:
        print("neither man nor mandoc found: skipped")
        return 77
    return tally.close()


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
