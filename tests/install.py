#!/usr/bin/env python3
"""An install into an empty prefix gives a program that runs and the manual
page as it is kept in the source.

usage: install.py CMAKE BUILD_DIR BINDIR MANDIR PAGE [EMULATOR...]
"""

import filecmp
import os
import subprocess
import sys
import tempfile

from texts import volume


def check(name, ok):
    print(("ok      " if ok else "FAILED  ") + name)
    return ok


def main(cmake, build, bindir, mandir, page, *emulator):
    with tempfile.TemporaryDirectory() as prefix:
        subprocess.run([cmake, "--install", build, "--prefix", prefix],
                       check=True, stdout=subprocess.DEVNULL)
        program = os.path.join(prefix, bindir, "box-volume")
        installed = os.path.join(prefix, mandir, "man1", "box-volume.1")
        ran = subprocess.run([*emulator, program], input=b"2 3 4",
                             capture_output=True, timeout=60, check=False)
        results = [
            check("installed program runs",
                  (ran.returncode, ran.stdout, ran.stderr) == (0, volume(b"24.00"), b"")),
            check("installed manual page is the source's",
                  os.path.isfile(installed)
                  and filecmp.cmp(installed, page, shallow=False)),
        ]
    failed = results.count(False)
    print(f"{len(results) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) < 6:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
