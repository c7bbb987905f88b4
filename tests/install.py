#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""An install of the configuration under test, under a throw-away root
(DESTDIR), puts every file below that root and nowhere else: the program
where the build says it goes, and runs, and the manual page as it is kept in
the source.

usage: install.py [--windows] [--config CONFIG] [--page PAGE SOURCE_PAGE]
                  CMAKE BUILD_DIR PROGRAM [EMULATOR...]
       (PROGRAM and PAGE are the absolute paths they install to)
"""

import argparse
import filecmp
import os
import subprocess
import sys
import tempfile

import program
from tally import Tally
from texts import as_written, dialogue


def main(args):
    tally = Tally()
    with tempfile.TemporaryDirectory() as root:
        subprocess.run([args.cmake, "--install", args.build,
                        "--config", args.config],
                       env=dict(os.environ, DESTDIR=root),
                       check=True, stdout=subprocess.DEVNULL)
        manifest = os.path.join(args.build, "install_manifest.txt")
        with open(manifest, encoding="utf-8") as installed:
            missing = [path for path in installed.read().splitlines()
                       if not os.path.isfile(root + path)]
        tally.check("every file installed below the root", missing, [])

        installed = root + args.program
        if tally.ok(f"program installed at {args.program}",
                    os.path.isfile(installed)):
            ran = subprocess.run([*args.emulator, installed], input=b"2 3 4",
                                 capture_output=True, timeout=60, check=False)
            tally.check("installed program runs",
                        (ran.returncode, ran.stdout, ran.stderr),
                        (0, as_written(dialogue(b"24.00"), args.windows), b""))
        if args.page:
            page, source = args.page
            page = root + page
            tally.ok("installed manual page is the source's",
                     os.path.isfile(page)
                     and filecmp.cmp(page, source, shallow=False))
    return tally.close()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    program.add_windows(parser)
    parser.add_argument("--config", default="")
    parser.add_argument("--page", nargs=2, metavar=("PAGE", "SOURCE_PAGE"))
    for name in ("cmake", "build", "program"):
        parser.add_argument(name)
    parser.add_argument("emulator", nargs=argparse.REMAINDER)
    sys.exit(main(parser.parse_args()))
