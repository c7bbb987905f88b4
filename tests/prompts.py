#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Each prompt reaches a program on the other end of a pipe before the read
that follows it waits: this driver answers a prompt only once it has seen it,
so a prompt left in a buffer stalls the dialogue and fails the test.

usage: prompts.py [--windows] COMMAND...
       (COMMAND is the program, after any emulator it needs)
"""

import os
import select
import subprocess
import sys
import time

import program
from tally import Tally
from texts import CREDIT, PROMPT, as_written, upto

# what the program must have written, and the answer then sent to it
EXCHANGES = [
    (upto(b"A"), b"2\n"),
    (PROMPT[b"B"], b"3\n"),
    (PROMPT[b"c"], b"4\n"),
    (b"\nResult : 24.00" + CREDIT, None),
]

PATIENCE = 20  # seconds, generous for an emulator


def read_exactly(fd, want):
    """Reads until WANT has arrived, or returns what came before the wait
    ran out or the output ended."""
    got = b""
    deadline = time.monotonic() + PATIENCE
    while len(got) < len(want):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            break
        chunk = os.read(fd, len(want) - len(got))
        if not chunk:
            break
        got += chunk
    return got


def main(command, windows):
    proc = subprocess.Popen(command, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    fd = proc.stdout.fileno()
    tally = Tally()
    try:
        for want, answer in EXCHANGES:
            want = as_written(want, windows)
            if not tally.check(f"saw {want!r}", read_exactly(fd, want), want):
                break
            if answer is not None:
                proc.stdin.write(answer)
                proc.stdin.flush()
        proc.stdin.close()
        rest = proc.stdout.read()
        status = proc.wait(timeout=PATIENCE)
        err = proc.stderr.read()
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    if not tally.failed:
        tally.check("nothing more, and success", (rest, status, err),
                    (b"", 0, b""))
    return tally.close()


if __name__ == "__main__":
    args = program.parse()
    sys.exit(main(args.command, args.windows))
