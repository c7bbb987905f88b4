#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""An install of the configuration under test, under a throw-away root
(DESTDIR), puts every file below that root and nowhere else: the program,
which runs, and the manual page as it is kept in the source, both found in
what the install says it wrote.

usage: install.py [--windows] [--config CONFIG] [--page SOURCE_PAGE]
                  CMAKE BUILD_DIR PROGRAM_NAME [EMULATOR...]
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
            paths = installed.read().splitlines()
        tally.check("every file installed below the root",
                    [path for path in paths
                     if not os.path.isfile(root + path)], [])

        def installed(name):
            """The one path of the file NAME installed below the root."""
            found = [path for path in paths if os.path.basename(path) == name]
            if tally.check(f"{name} installed once", len(found), 1):
                return root + found[0]
            return None

        installed_program = installed(args.program_name)
        if installed_program:
            ran = subprocess.run([*args.emulator, installed_program],
                                 input=b"2 3 4", capture_output=True,
                                 timeout=60, check=False)
            tally.check("installed program runs",
                        (ran.returncode, ran.stdout, ran.stderr),
                        (0, as_written(dialogue(b"24.00"), args.windows), b""))
        if args.page:
            page = installed(os.path.basename(args.page))
            tally.ok("installed manual page is the source's",
                     page and filecmp.cmp(page, args.page, shallow=False))
    return tally.close()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    program.add_windows(parser)
    parser.add_argument("--config", default="")
    parser.add_argument("--page", metavar="SOURCE_PAGE")
    for name in ("cmake", "build", "program_name"):
        parser.add_argument(name)
    parser.add_argument("emulator", nargs=argparse.REMAINDER)
    sys.exit(main(parser.parse_args()))
