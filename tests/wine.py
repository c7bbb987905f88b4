#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs COMMAND in a wine prefix of its own, made for it and removed after
it, with its status; tests/release.py uses the prefix as a module does.

- A prefix of its own keeps the tests out of ~/.wine, and stopping its
  server stops only what runs in it.
- Debian's wineserver keeps its socket in a folder wine-XXXXXX in TMPDIR,
  which outlives it: TMPDIR is the prefix, so that folder goes with it.
- The first program in a new prefix starts wine's services, which inherit
  its standard output and standard error and would hold them open: they
  are started here, before COMMAND, and a persistent server keeps them
  running from one program to the next.
- A console program needs neither Mono nor Gecko, which wine would offer
  to download, nor the menu builder, which would write folders into the
  home.
- Wine's own messages would reach the programs' standard error, which the
  tests compare byte for byte.

usage: wine.py COMMAND...
"""

import contextlib
import os
import shutil
import subprocess
import sys
import tempfile

# Debian keeps wine's programs out of the PATH.
WINE = "/usr/lib/wine"
WINE64 = os.path.join(WINE, "wine64")
WINESERVER = os.path.join(WINE, "wineserver")


def quietly(command, env):
    subprocess.run(command, env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=False)


@contextlib.contextmanager
def prefix():
    """A new prefix with its services running: gives the environment that
    runs programs in it."""
    folder = tempfile.mkdtemp(prefix="wine-")
    env = dict(os.environ, WINEPREFIX=folder, TMPDIR=folder, WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=")
    try:
        quietly([WINESERVER, "-p"], env)
        quietly([WINE64, "wineboot", "--init"], env)
        yield env
    finally:
        quietly([WINESERVER, "-k"], env)
        shutil.rmtree(folder, ignore_errors=True)


def main(command):
    if not os.access(WINE64, os.X_OK):
        sys.exit(f"wine.py: no {WINE64}: Debian's wine64 brings it")
    with prefix() as env:
        return subprocess.run(command, env=env, check=False).returncode


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1:]))
