#!/usr/bin/env python3
"""An install into an empty prefix gives a program that runs and the manual
page as it is kept in the source.

usage: install.py [--windows] CMAKE BUILD_DIR PROGRAM PAGE SOURCE_PAGE
                  [EMULATOR...]
       (PROGRAM and PAGE are where they install, below the prefix)
"""

import argparse
import filecmp
import os
import subprocess
import sys
import tempfile

import target
from tally import Tally
from texts import as_written, volume


def main(args):
    tally = Tally()
    with tempfile.TemporaryDirectory() as prefix:
        subprocess.run([args.cmake, "--install", args.build,
                        "--prefix", prefix],
                       check=True, stdout=subprocess.DEVNULL)
        program = os.path.join(prefix, args.program)
        installed = os.path.join(prefix, args.page)
        ran = subprocess.run([*args.emulator, program], input=b"2 3 4",
                             capture_output=True, timeout=60, check=False)
        tally.check("installed program runs",
                    (ran.returncode, ran.stdout, ran.stderr),
                    (0, as_written(volume(b"24.00"), args.windows), b""))
        tally.ok("installed manual page is the source's",
                 os.path.isfile(installed)
                 and filecmp.cmp(installed, args.source_page, shallow=False))
    return tally.close()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    target.add_windows(parser)
    for name in ("cmake", "build", "program", "page", "source_page"):
        parser.add_argument(name)
    parser.add_argument("emulator", nargs=argparse.REMAINDER)
    sys.exit(main(parser.parse_args()))
