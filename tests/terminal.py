#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""At a terminal, nothing typed on the line that answers the last prompt is
left for whatever reads the terminal after the program, however long the
line: were it left, the shell would run the rest of it as a command.

usage: terminal.py COMMAND...
       (COMMAND is the program, after any emulator it needs)
"""

import os
import pty
import select
import subprocess
import sys
import threading

import program
from tally import Tally
from texts import dialogue

# Far longer than any buffer of the C library's own, and short of the 4096
# bytes that end a line of a Linux terminal.
LINE = b"2 3 4 " + b"x" * 3000 + b"; echo LEAKED\n"


def drain(fd):
    """Reads the terminal's echo of the line, so that the echo never fills
    and blocks the terminal."""
    try:
        while os.read(fd, 4096):
            pass
    except OSError:  # the terminal is gone
        pass


def main(command):
    controller, terminal = pty.openpty()
    threading.Thread(target=drain, args=(controller,), daemon=True).start()
    os.write(controller, LINE)
    proc = subprocess.run(command, stdin=terminal, capture_output=True,
                          timeout=60, check=False)
    # The next reader: a whole line, or nothing within the time it waits.
    left = b""
    if select.select([terminal], [], [], 1)[0]:
        left = os.read(terminal, 8192)
    os.close(terminal)
    os.close(controller)

    tally = Tally()
    tally.check("answers read from a terminal",
                (proc.returncode, proc.stdout, proc.stderr),
                (0, dialogue(b"24.00"), b""))
    tally.check("nothing of the line left for the next reader", left, b"")
    return tally.close()


if __name__ == "__main__":
    sys.exit(main(program.parse().command))
