#!/usr/bin/env python3
"""The dialogue, byte for byte: each case gives the standard input and what
the program must write to standard output and standard error, and the exit
status it must end with.

usage: dialogue.py COMMAND...   (the program, after any emulator it needs)
"""

import os
import signal
import subprocess
import sys

from tally import Tally
from texts import upto, volume


def not_a_number(name):
    return b"\nbox-volume: " + name + b" is not a number\n"


def ended_before(name):
    return b"\nbox-volume: the input ended before " + name + b"\n"


def cannot_write(reason):
    return b"\nbox-volume: cannot write the output: " + reason + b"\n"


# name, standard input, standard output, exit status, standard error
CASES = [
    ("one line", b"2 3 4", volume(b"24.00"), 0, b""),
    ("three lines", b"2\n3\n4\n", volume(b"24.00"), 0, b""),
    ("any white space", b"\t 2\r\n\n  3\v\f4", volume(b"24.00"), 0, b""),
    ("rest left unread", b"2 3 4 five 6,7\n", volume(b"24.00"), 0, b""),
    ("negative", b"-2 3 4", volume(b"-24.00"), 0, b""),
    ("signs and exponents", b"+2.5e1 -4E-1 -0.1e+1",
     volume(b"10.00"), 0, b""),
    ("decimal point alone", b"2. .5 8", volume(b"8.00"), 0, b""),
    ("hexadecimal", b"0x1.8p1 0X10 0x.8", volume(b"24.00"), 0, b""),
    ("operand is single precision", b"16777217 1 1",
     volume(b"16777216.00"), 0, b""),
    ("product is single precision", b"4097 4097 1",
     volume(b"16785408.00"), 0, b""),
    ("fractions in single precision", b"134.36 847.43 76.38",
     volume(b"8696680.00"), 0, b""),
    ("A * B overflows before c", b"1e20 1e20 1e-20", volume(b"inf"), 0, b""),
    ("negative overflow", b"-1e20 1e20 1e-20", volume(b"-inf"), 0, b""),
    ("operand beyond single precision", b"1e39 1 1", volume(b"inf"), 0, b""),
    ("largest finite", b"3.4028234663852886e38 1 1",
     volume(b"340282346638528859811704183484516925440.00"), 0, b""),
    ("subnormal, not flushed", b"1e-45 1e38 1e7", volume(b"1.40"), 0, b""),
    ("zero", b"3 4 0", volume(b"0.00"), 0, b""),
    ("negative zero", b"-3 4 0", volume(b"-0.00"), 0, b""),
    ("rounds the binary value", b"2.675 1 1", volume(b"2.67"), 0, b""),
    ("infinity typed", b"inf 2 -1", volume(b"-inf"), 0, b""),

    ("letter at A", b"x", upto(b"A"), 1, not_a_number(b"A")),
    ("letter after A", b"2 x 4", upto(b"B"), 1, not_a_number(b"B")),
    ("comma as decimal point", b"3,5", upto(b"B"), 1, not_a_number(b"B")),
    ("letter at c", b"2 3 x", upto(b"c"), 1, not_a_number(b"c")),
    ("sign alone", b"2 - 4", upto(b"B"), 1, not_a_number(b"B")),
    ("empty input", b"", upto(b"A"), 1, ended_before(b"A")),
    ("only white space", b" \n\t\n", upto(b"A"), 1, ended_before(b"A")),
    ("ends before B", b"2\n", upto(b"B"), 1, ended_before(b"B")),
    ("ends before c", b"2 3", upto(b"c"), 1, ended_before(b"c")),
]


def run(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, data=b""):
    with subprocess.Popen(command, stdin=stdin, stdout=stdout,
                          stderr=subprocess.PIPE) as proc:
        out, err = proc.communicate(data if stdin == subprocess.PIPE else None,
                                    timeout=60)
    return proc.returncode, out, err


def main(command):
    tally = Tally()
    for name, data, out, status, err in CASES:
        tally.check(name, run(command, data=data), (status, out, err))

    # Where standard output cannot take the dialogue, the program says so
    # rather than wait for answers to prompts nobody can see.
    with open("/dev/full", "wb") as full:
        status, _, err = run(command, stdout=full, data=b"2 3 4")
    tally.check("output on a full disk", (status, err),
                (1, cannot_write(b"No space left on device")))

    status, _, err = run(["sh", "-c", 'exec "$@" >&-', "sh"] + command,
                         stdout=None, data=b"2 3 4")
    tally.check("output closed", (status, err),
                (1, cannot_write(b"Bad file descriptor")))

    # A reader that went away ends the program the way it ends any filter.
    reader, writer = os.pipe()
    os.close(reader)
    with os.fdopen(writer, "wb") as broken:
        status, _, err = run(command, stdout=broken, data=b"2 3 4")
    tally.check("output to a closed pipe", (status, err),
                (-signal.SIGPIPE, b""))

    # Input that cannot be read at all is reported as input that ended.
    directory = os.open("/", os.O_RDONLY)
    try:
        tally.check("input unreadable", run(command, stdin=directory),
                    (1, upto(b"A"), ended_before(b"A")))
    finally:
        os.close(directory)

    return tally.close()


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1:]))
