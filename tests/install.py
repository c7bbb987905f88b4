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

from tally import Tally
from texts import volume


def main(cmake, build, bindir, mandir, page, *emulator):
    tally = Tally()
    with tempfile.TemporaryDirectory() as prefix:
        subprocess.run([cmake, "--install", build, "--prefix", prefix],
                       check=True, stdout=subprocess.DEVNULL)
        program = os.path.join(prefix, bindir, "box-volume")
        installed = os.path.join(prefix, mandir, "man1", "box-volume.1")
        ran = subprocess.run([*emulator, program], input=b"2 3 4",
                             capture_output=True, timeout=60, check=False)
        tally.check("installed program runs",
                    (ran.returncode, ran.stdout, ran.stderr),
                    (0, volume(b"24.00"), b""))
        tally.ok("installed manual page is the source's",
                 os.path.isfile(installed)
                 and filecmp.cmp(installed, page, shallow=False))
    return tally.close()


if __name__ == "__main__":
    if len(sys.argv) < 6:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
