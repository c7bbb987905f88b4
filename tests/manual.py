#!/usr/bin/env python3
"""The manual page renders without a warning from either formatter that is
present, and shows every section.  Skipped (status 77) where neither man nor
mandoc is installed.

usage: manual.py PAGE
"""

import os
import shutil
import subprocess
import sys

SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "EXAMPLES",
            "CAVEATS"]

# formatter, and its command with warnings on
CHECKS = [
    ("man", ["man", "--warnings", "-l"]),
    ("mandoc", ["mandoc", "-Tlint", "-W", "warning"]),
]


def main(page):
    env = dict(os.environ, MANPAGER="cat", PAGER="cat", MANWIDTH="80",
               LC_ALL="C.UTF-8")
    present = [(name, command) for name, command in CHECKS
               if shutil.which(name)]
    if not present:
        print("neither man nor mandoc found: skipped")
        return 77
    passed = failed = 0
    for name, command in present:
        proc = subprocess.run(command + [page], env=env, capture_output=True,
                              text=True, check=False)
        warnings = proc.stderr if name == "man" else proc.stdout + proc.stderr
        if proc.returncode == 0 and not warnings:
            print(f"ok      {name} renders it without a warning")
            passed += 1
        else:
            print(f"FAILED  {name} (status {proc.returncode}):\n{warnings}")
            failed += 1
        if name == "man":
            lines = proc.stdout.splitlines()
            missing = [s for s in SECTIONS if s not in lines]
            if missing:
                print(f"FAILED  man shows no {', '.join(missing)}")
                failed += 1
            else:
                print("ok      man shows every section")
                passed += 1
    for name, _ in CHECKS:
        if not shutil.which(name):
            print(f"{name} not found: not checked")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
