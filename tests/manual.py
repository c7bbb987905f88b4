#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The manual page renders without a warning from either formatter that is
present, nor a word of mandoc's advice on style, and shows every section.
mandoc finds every page that it refers to: a case that fails where one is
not found and the C library's pages are on the machine, as one of them
tells, and is skipped where they are not, naming what mandoc did not find.
The same page with a reference planted gives the verdict that it must.
Skipped (status 77) where neither man nor mandoc is installed.

usage: manual.py PAGE
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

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
# Whether it has them, mandoc tells of a page that refers to one of them,
# under the same MANPATH.  A reference to another package's page fails
# where it is not found.
LIBRARY_PAGE = "malloc 3"
PROBE = (".Dd January 1, 2026\n.Dt PROBE 1\n.Os\n.Sh NAME\n.Nm probe\n"
         f".Nd probe\n.Sh SEE ALSO\n.Xr {LIBRARY_PAGE}\n")
LINT = ["mandoc", "-Tlint", "-W", "style"]

# what is planted at the end of a copy of the page, and the verdict that the
# copy must then be given, from the page's own
PLANTED = [
    ("a reference commented out", '.\\" Xr strtol 3', lambda own: own),
    ("a misspelled reference", ".Pp\n.Xr strtodd 3",
     lambda own: "skipped" if own == "skipped" else "failed"),
]

# formatter, and its command with every warning on, down to mandoc's
# advice on style
CHECKS = [
    ("man", ["man", "--warnings", "-l"]),
    ("mandoc", LINT),
]


def library_pages(env):
    """Whether mandoc finds one of the C library's pages, in ENV."""
    proc = subprocess.run(LINT, input=PROBE, env=env, capture_output=True,
                          text=True, check=False)
    return LIBRARY_PAGE not in UNFOUND.findall(proc.stdout + proc.stderr)


def references(said, unfound, env):
    """The verdict on what mandoc SAID of the pages that the page refers
    to, of which it found none of UNFOUND, in ENV: passed, skipped or
    failed, and why."""
    if NOT_FOUND not in said:
        return "passed", ""
    if not unfound:
        return "failed", (": mandoc says that a page is not found, in words "
                          f"that are not read here:\n{said}")
    missed = "; ".join(sorted(set(unfound)))
    if not library_pages(env):
        return "skipped", (f"the C library's pages are not on this machine: "
                           f"{missed} (Debian's manpages-dev has them)")
    return "failed", (f": {missed} not found, where the C library's "
                      f"{LIBRARY_PAGE} is: misspelled, or not the C "
                      f"library's\n{said}")


def lint(page, env):
    """What mandoc says of PAGE, and the pages that it did not find."""
    proc = subprocess.run(LINT + [page], env=env, capture_output=True,
                          text=True, check=False)
    said = proc.stdout + proc.stderr
    return said, UNFOUND.findall(OUTDATED.sub("", said))


def planted(tally, page, env, own):
    """Copies of PAGE with each line of PLANTED at its end get the verdict
    that it says, where the page's own is OWN."""
    with open(page, encoding="utf-8") as text:
        source = text.read()
    with tempfile.TemporaryDirectory() as folder:
        for what, line, want in PLANTED:
            copy = os.path.join(folder, "box-volume.1")
            with open(copy, "w", encoding="utf-8") as text:
                text.write(f"{source}{line}\n")
            got, why = references(*lint(copy, env), env)
            tally.ok(f"with {what}: mandoc's references {want(own)}",
                     got == want(own), f"\n    got {got}{why}")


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
            own, why = references(proc.stdout + proc.stderr, unfound, env)
            case = "mandoc finds every page that it refers to"
            if own == "skipped":
                tally.skip(case, why)
            else:
                tally.ok(case, own == "passed", why)
            planted(tally, page, env, own)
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
