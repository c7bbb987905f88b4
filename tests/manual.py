#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The manual page renders without a warning from either formatter that is
present, nor a word of mandoc's advice on style, and shows every section.
mandoc finds every page that it refers to: a case skipped where one is not
installed, which says which.  Skipped (status 77) where neither man nor
mandoc is installed.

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
# What mandoc says where a page that this one refers to is not installed, as
# the C library's are not without Debian's manpages-dev.  A misspelled
# reference says the same, so it is a case of its own: skipped, and named.
UNFOUND = re.compile(r"^mandoc: \S+ STYLE: referenced manual not found: "
                     r"(.*)\n?", re.M)

# formatter, and its command with every warning on, down to mandoc's
# advice on style
CHECKS = [
    ("man", ["man", "--warnings", "-l"]),
    ("mandoc", ["mandoc", "-Tlint", "-W", "style"]),
]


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
        if name == "mandoc" and unfound:
            tally.skip("mandoc finds every page that it refers to",
                       "not on this machine, or misspelled: "
                       + "; ".join(unfound))
        elif name == "mandoc":
            tally.ok("mandoc finds every page that it refers to", True)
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
