#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The dialogue, byte for byte: each case gives the standard input and what
the program must write to standard output and standard error, and the exit
status it must end with.

usage: dialogue.py [--windows] [--emulated] COMMAND...
       (COMMAND is the program, after any emulator it needs)
"""

import argparse
import contextlib
import os
import resource
import signal
import subprocess
import sys
import tempfile
from dataclasses import dataclass

import program
from tally import Tally
from texts import as_written, upto, dialogue

# Standard input or output other than a pipe, as only a POSIX system sets it
# up, and a pipe whose reader has gone, which ends the program by SIGPIPE,
# as only a POSIX system has it.  Where one stands for the output, what is
# written there goes unchecked.
CLOSED = "closed"  # the descriptor is not open
DIRECTORY = "a directory"  # opened, but it cannot be read
FULL = "/dev/full"  # a full disk
NO_READER = "a pipe whose reader has gone"

# Far more than the program needs, and far less than an endless answer
# would take were it read whole.
ADDRESS_LIMIT = 32 << 20

# The longest answer that is read, as a terminal's line holds it.
LONGEST = 4095


@dataclass(frozen=True)
class AddressLimited:
    """Standard input DATA, to a program whose address space is limited to
    ADDRESS_LIMIT bytes."""
    data: bytes


@dataclass(frozen=True)
class FromFile:
    """Standard input from a regular file that holds DATA, of which the
    program must leave LEFT unread for whatever reads the file next."""
    data: bytes
    left: bytes


@dataclass(frozen=True)
class FileSizeLimited:
    """Standard output to a regular file that may grow to SIZE bytes and no
    further: the write that would pass it fails."""
    size: int


def not_a_number(name, found):
    """What the program writes, and its exit status, where the answer for
    NAME is not a number: FOUND is what it shows of the answer."""
    return (upto(name), 1,
            b"\nbox-volume: " + name + b" is not a number: " + found + b"\n")


# What the diagnostic adds where the answer holds a comma, whatever the
# comma was meant to be.
COMMA = b"; no answer takes a comma: a point marks decimals, nothing " \
    b"groups thousands, white space separates answers"


def too_long(name, found):
    return (upto(name), 1, b"\nbox-volume: " + name + b" is too long: " +
            found + b"; an answer holds at most " + str(LONGEST).encode() +
            b" bytes\n")


def cut(byte):
    """What a diagnostic shows of a long answer of BYTE over and over: its
    first 16 bytes, quoted, and "..."."""
    return b'"' + byte * 16 + b'"...'


def ended_before(name):
    return (upto(name), 1,
            b"\nbox-volume: the input ended before " + name + b"\n")


def cannot_read(reason):
    return b"\nbox-volume: cannot read the input: " + reason + b"\n"


def cannot_write(reason):
    return b"\nbox-volume: cannot write the output: " + reason + b"\n"


# name, standard input, standard output, exit status, standard error; the
# input or the output may name one of the set-ups above instead
CASES = [
    ("one line", b"2 3 4", dialogue(b"24.00"), 0, b""),
    ("three lines", b"2\n3\n4\n", dialogue(b"24.00"), 0, b""),
    ("any white space", b"\t 2\r\n\n  3\v\f4", dialogue(b"24.00"), 0, b""),
    ("rest ignored", b"2 3 4 five 6,7\n", dialogue(b"24.00"), 0, b""),
    # White space ends an answer, even within a number grouped by it.
    ("a number grouped with a space", b"1 000 1 1", dialogue(b"0.00"), 0,
     b""),
    ("negative", b"-2 3 4", dialogue(b"-24.00"), 0, b""),
    ("signs and exponents", b"+2.5e1 -4E-1 -0.1e+1",
     dialogue(b"10.00"), 0, b""),
    ("decimal point alone", b"2. .5 8", dialogue(b"8.00"), 0, b""),
    ("hexadecimal", b"0x1.8p1 0X10 0x.8", dialogue(b"24.00"), 0, b""),
    ("operand is single precision", b"16777217 1 1",
     dialogue(b"16777216.00"), 0, b""),
    ("product is single precision", b"4097 4097 1",
     dialogue(b"16785408.00"), 0, b""),
    ("fractions in single precision", b"134.36 847.43 76.38",
     dialogue(b"8696680.00"), 0, b""),
    # An answer just past or just short of the point halfway between two
    # floats, by far less than a double's precision: read through a double,
    # it would round to that point, then to the even float of the two.
    ("just past halfway", b"16777217.0000000001 1 1",
     dialogue(b"16777218.00"), 0, b""),
    ("just short of halfway", b"16777218.9999999999 1 1",
     dialogue(b"16777218.00"), 0, b""),
    ("just past halfway, negative",
     b"-1.0000000596046447753906250001 0x1p23 1", dialogue(b"-8388609.00"), 0,
     b""),
    ("just short of halfway, near 1",
     b"1.0000001788139343261718749999 0x1p23 1", dialogue(b"8388609.00"), 0,
     b""),
    ("just short of halfway, subnormal",
     b"2.101947696487225606385594e-45 0x1p127 0x1p22", dialogue(b"1.00"), 0,
     b""),
    ("just past halfway, subnormal, negative",
     b"-3.503246160812042677309324e-45 0x1p127 0x1p22", dialogue(b"-3.00"), 0,
     b""),
    ("A * B overflows before c", b"1e20 1e20 1e-20", dialogue(b"inf"), 0, b""),
    ("negative overflow", b"-1e20 1e20 1e-20", dialogue(b"-inf"), 0, b""),
    ("operand beyond single precision", b"1e39 1 1", dialogue(b"inf"), 0, b""),
    ("operand rounded down to the largest finite", b"3.40282356e38 1 1",
     dialogue(b"340282346638528859811704183484516925440.00"), 0, b""),
    ("operand below half the smallest subnormal", b"1e-46 1e30 1e15",
     dialogue(b"0.00"), 0, b""),
    ("operand rounded up to the smallest subnormal", b"8e-46 1e30 1e15",
     dialogue(b"1.40"), 0, b""),
    ("largest finite", b"3.4028234663852886e38 1 1",
     dialogue(b"340282346638528859811704183484516925440.00"), 0, b""),
    ("subnormal, not flushed", b"1e-45 1e38 1e7", dialogue(b"1.40"), 0, b""),
    ("A * B below the smallest subnormal", b"1e-30 1e-30 1e30",
     dialogue(b"0.00"), 0, b""),
    ("zero", b"3 4 0", dialogue(b"0.00"), 0, b""),
    ("negative zero", b"-3 4 0", dialogue(b"-0.00"), 0, b""),
    # %.2f rounds the single-precision volume to the nearest, ties to
    # even: 0.125 is a tie, and 2.675, which has no single-precision value,
    # is held as the nearest, which lies below it.
    ("rounds the binary value", b"2.675 1 1", dialogue(b"2.67"), 0, b""),
    ("a tie rounds to even", b"0.125 1 1", dialogue(b"0.12"), 0, b""),
    ("infinity typed", b"inf 2 -1", dialogue(b"-inf"), 0, b""),
    # The sign of a NaN is the processor's, and means nothing.
    ("NaN made by A * B", b"0 inf 1", dialogue(b"nan"), 0, b""),
    ("NaN made by the product * c", b"inf 2 0", dialogue(b"nan"), 0, b""),
    ("NaN typed with a sign", b"-nan 2 3", dialogue(b"nan"), 0, b""),
    # Where C libraries differ in what their scanf takes, the number is
    # the whole answer or none.
    ("exponent without digits", b"1e 2 3", *not_a_number(b"A", b'"1e"')),
    ("signed exponent without digits", b"2 1e+ 3",
     *not_a_number(b"B", b'"1e+"')),
    ("binary exponent without digits", b"2 3 0x1p",
     *not_a_number(b"c", b'"0x1p"')),
    ("0x alone", b"0x 2 3", *not_a_number(b"A", b'"0x"')),
    ("NaN with its digits", b"nan(123) 2 3", dialogue(b"nan"), 0, b""),
    ("infinity in full", b"INFINITY 2 -1", dialogue(b"-inf"), 0, b""),
    ("longest answer", b"0" * (LONGEST - 1) + b"2 3 4", dialogue(b"24.00"), 0,
     b""),

    ("letter at A", b"x", *not_a_number(b"A", b'"x"')),
    ("word after A", b"2 abc 4", *not_a_number(b"B", b'"abc"')),
    ("letter at c", b"2 3 x\n", *not_a_number(b"c", b'"x"')),
    # The whole answer is shown, and it is the one named.
    ("number, then letters", b"inch 2 3", *not_a_number(b"A", b'"inch"')),
    ("sign, then letters", b"2 -abc 4", *not_a_number(b"B", b'"-abc"')),
    ("two points", b"1.5.3 2 3", *not_a_number(b"A", b'"1.5.3"')),
    ("a number, a minus and a number", b"2-3 4 5",
     *not_a_number(b"A", b'"2-3"')),
    ("0x, then no digit", b"2 3 0xg", *not_a_number(b"c", b'"0xg"')),
    ("a number, then a NUL", b"2\x00 3 4", *not_a_number(b"A", b'"2\\x00"')),
    ("sign alone", b"2 - 4", *not_a_number(b"B", b'"-"')),
    ("point alone", b".\n", *not_a_number(b"A", b'"."')),
    # No answer takes a comma, and one hint tells every answer that holds
    # one, wherever it is and whatever it was meant to be; an answer that
    # holds none gets no hint, as above.
    ("a list's comma", b"2, 3, 4", *not_a_number(b"A", b'"2,"' + COMMA)),
    ("a list's comma at c", b"2 3 inf,",
     *not_a_number(b"c", b'"inf,"' + COMMA)),
    ("a comma alone", b", 2 3", *not_a_number(b"A", b'","' + COMMA)),
    ("a list in one word", b"2,3,4", *not_a_number(b"A", b'"2,3,4"' + COMMA)),
    ("a list in one word, then the rest", b"4,5, 2, 3",
     *not_a_number(b"A", b'"4,5,"' + COMMA)),
    ("a list of groups", b"1,000, 2 3",
     *not_a_number(b"A", b'"1,000,"' + COMMA)),
    ("a list of infinities", b"2 inf,inf",
     *not_a_number(b"B", b'"inf,inf"' + COMMA)),
    ("a list with a word in it", b"2,x,4",
     *not_a_number(b"A", b'"2,x,4"' + COMMA)),
    ("a word, then a comma", b"x, 2, 3",
     *not_a_number(b"A", b'"x,"' + COMMA)),
    ("a word, a comma, a number", b"x,5 2 3",
     *not_a_number(b"A", b'"x,5"' + COMMA)),
    ("a list with an empty piece", b"2,,3 4 5",
     *not_a_number(b"A", b'"2,,3"' + COMMA)),
    ("decimal comma at A", b"1,5 2 3",
     *not_a_number(b"A", b'"1,5"' + COMMA)),
    ("decimal comma at c", b"2 3 4,5",
     *not_a_number(b"c", b'"4,5"' + COMMA)),
    ("comma first", b",5 2 3", *not_a_number(b"A", b'",5"' + COMMA)),
    ("comma and exponent", b"-1,25e1 2 3",
     *not_a_number(b"A", b'"-1,25e1"' + COMMA)),
    ("four digits before a comma", b"1000,000 2 3",
     *not_a_number(b"A", b'"1000,000"' + COMMA)),
    ("thousands separators", b"1,000,000 2 3",
     *not_a_number(b"A", b'"1,000,000"' + COMMA)),
    ("thousands separator and a point", b"2 1,000.5 3",
     *not_a_number(b"B", b'"1,000.5"' + COMMA)),
    ("groups, then a point alone", b"1,000. 2 3",
     *not_a_number(b"A", b'"1,000."' + COMMA)),
    ("groups, then an exponent", b"1,000e3 2 3",
     *not_a_number(b"A", b'"1,000e3"' + COMMA)),
    ("a comma that may be either", b"1,000 2 3",
     *not_a_number(b"A", b'"1,000"' + COMMA)),
    ("either, with a sign", b"2 3 -12,500",
     *not_a_number(b"c", b'"-12,500"' + COMMA)),
    ("two commas", b"1,000,5 2 3",
     *not_a_number(b"A", b'"1,000,5"' + COMMA)),
    ("a group of four digits", b"1,0000,000 2 3",
     *not_a_number(b"A", b'"1,0000,000"' + COMMA)),
    ("comma and a point", b"1,5.0 2 3",
     *not_a_number(b"A", b'"1,5.0"' + COMMA)),
    ("comma, no digits", b"2 a,b 3",
     *not_a_number(b"B", b'"a,b"' + COMMA)),
    ("decimal comma, points between thousands", b"1.234,56 2 3",
     *not_a_number(b"A", b'"1.234,56"' + COMMA)),
    ("grouped in lakhs", b"1,00,000 2 3",
     *not_a_number(b"A", b'"1,00,000"' + COMMA)),
    ("commas between spaces", b"2 , 3 , 4",
     *not_a_number(b"B", b'","' + COMMA)),
    ("a comma before a number", b"2 ,3 4",
     *not_a_number(b"B", b'",3"' + COMMA)),
    ("a comma past what is shown", b"x" * 16 + b",5 2 3",
     *not_a_number(b"A", cut(b"x") + COMMA)),
    ("a comma after a NUL", b"2\x00,5 3 4",
     *not_a_number(b"A", b'"2\\x00,5"' + COMMA)),
    # What the answer holds reaches a terminal only as printable ASCII.
    ("control characters", b"2 \x1b[2J\x00\x7f\xff\"\\\r4",
     *not_a_number(b"B", b'"\\x1b[2J\\x00\\x7f\\xff\\"\\\\"')),
    ("sixteen bytes", b"x" * 16 + b" 2 3",
     *not_a_number(b"A", b'"' + b"x" * 16 + b'"')),
    ("seventeen bytes", b"x" * 17, *not_a_number(b"A", cut(b"x"))),
    ("long answer, escaped", b"\x1b[" * 1500,
     *not_a_number(b"A", b'"' + b"\\x1b[" * 8 + b'"...')),
    # An answer is read whole, up to the longest that a terminal's line
    # holds, and no further.
    ("one byte too long", b"0" * LONGEST + b"2 3 4",
     *too_long(b"A", cut(b"0"))),
    ("too long, with a comma", b"1," * LONGEST,
     *too_long(b"A", b'"' + b"1," * 8 + b'"...')),
    ("too long at c", b"2 3 " + b"9" * 5000, *too_long(b"c", cut(b"9"))),
    ("too long, the rest left unread",
     FromFile(b"0" * 10000, left=b"0" * (10000 - LONGEST)),
     *too_long(b"A", cut(b"0"))),
    ("endless answer, in bounded memory",
     AddressLimited(b"1" * 2 * ADDRESS_LIMIT), *too_long(b"A", cut(b"1"))),
    ("what follows c left unread",
     FromFile(b"2 3 4 echo rest\nnext\n", left=b" echo rest\nnext\n"),
     dialogue(b"24.00"), 0, b""),
    ("empty input", b"", *ended_before(b"A")),
    ("only white space", b" \n\t\n", *ended_before(b"A")),
    ("ends before B", b"2\n", *ended_before(b"B")),
    ("ends before c", b"2 3", *ended_before(b"c")),
    ("input closed", CLOSED, upto(b"A"), 1,
     cannot_read(b"Bad file descriptor")),
    ("input a directory", DIRECTORY, upto(b"A"), 1,
     cannot_read(b"Is a directory")),

    # Where standard output cannot take the dialogue, the program says so
    # rather than wait for answers to prompts nobody can see; a reader that
    # went away ends it the way it ends any filter.
    ("output on a full disk", b"2 3 4", FULL, 1,
     cannot_write(b"No space left on device")),
    ("output closed", b"2 3 4", CLOSED, 1,
     cannot_write(b"Bad file descriptor")),
    ("output to a pipe with no reader", b"2 3 4", NO_READER, -signal.SIGPIPE,
     b""),
    # The prompts get through; only the last write, of the volume, fails.
    ("last write fails", b"2 3 4", FileSizeLimited(len(upto(b"c"))), 1,
     cannot_write(b"File too large")),
]


def run(command, stdin, stdout):
    """Runs COMMAND with standard input and output as a case sets them up.
    Returns the exit status, what was written to standard output where that
    is a pipe (else None), what was written to standard error, and what was
    left unread of a regular file on standard input (else None)."""
    data, closed, limits, from_file = None, [], [], None
    with contextlib.ExitStack() as stack:
        if stdin == CLOSED:
            stdin = None
            closed.append(0)
        elif stdin == DIRECTORY:
            stdin = os.open("/", os.O_RDONLY)
            stack.callback(os.close, stdin)
        elif isinstance(stdin, AddressLimited):
            data, stdin = stdin.data, subprocess.PIPE
            limits.append((resource.RLIMIT_AS, ADDRESS_LIMIT))
        elif isinstance(stdin, FromFile):
            from_file = stack.enter_context(tempfile.TemporaryFile())
            from_file.write(stdin.data)
            from_file.seek(0)
            stdin = from_file
        else:
            data, stdin = stdin, subprocess.PIPE

        if stdout == CLOSED:
            stdout = None
            closed.append(1)
        elif stdout == FULL:
            stdout = stack.enter_context(open(FULL, "wb"))
        elif isinstance(stdout, FileSizeLimited):
            limits.append((resource.RLIMIT_FSIZE, stdout.size))
            stdout = stack.enter_context(tempfile.TemporaryFile())
        elif stdout == NO_READER:
            reader, stdout = os.pipe()
            os.close(reader)
            stack.callback(os.close, stdout)
        else:
            stdout = subprocess.PIPE

        def in_child():
            for fd in closed:
                os.close(fd)
            for which, limit in limits:
                resource.setrlimit(which, (limit, limit))
            # A write past the size limit is to fail, not to kill.
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)

        with subprocess.Popen(command, stdin=stdin, stdout=stdout,
                              stderr=subprocess.PIPE,
                              preexec_fn=in_child) as proc:
            out, err = proc.communicate(data, timeout=60)
        left = from_file and from_file.read()
    return proc.returncode, out, err, left


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--emulated", action="store_true",
                        help="the program runs under an emulator, where an "
                        "address-space limit means nothing")
    args = program.parse(parser)
    # The sanitizers reserve terabytes of address space for themselves, and
    # coverage writes its counts at exit, to files that a size limit holds
    # too.
    instruments = program.instrumented(args.command[-1])
    no_limits = instruments and f"the program is {instruments}"
    no_address_limit = "under an emulator" if args.emulated else no_limits

    tally = Tally()
    for name, stdin, stdout, status, err in CASES:
        piped = isinstance(stdin, bytes) and isinstance(stdout, bytes)
        # What an emulator lacks is told before what Windows does.
        why = (isinstance(stdin, AddressLimited) and no_address_limit
               or args.windows and stdout == NO_READER
               and "Windows has no SIGPIPE"
               or args.windows and not piped
               and "only pipes are set up on Windows"
               or isinstance(stdout, FileSizeLimited) and no_limits)
        if why:
            tally.skip(name, why)
            continue
        out = None  # what goes anywhere but to a pipe is not read
        if isinstance(stdout, bytes):
            out = as_written(stdout, args.windows)
        got = program.run_with_retry(
            args.windows, lambda: run(args.command, stdin, stdout))
        left = stdin.left if isinstance(stdin, FromFile) else None
        tally.check(name, got,
                    (status, out, as_written(err, args.windows), left))
    return tally.close()


if __name__ == "__main__":
    sys.exit(main())
