# SPDX-License-Identifier: MIT
"""What each test is told of the program it runs, and what it learns from
the program itself: the command that runs it, after any emulator it needs;
whether it runs on Windows; what instruments it; and wine's retry."""

import argparse

# What sanitizers, coverage and profiling leave in a program, however their
# flags reached the compiler, and even once it is stripped: the names of
# their runtimes' functions, and the names of the files that they write.
INSTRUMENTS = [
    (b"__asan_", "AddressSanitizer"),
    (b"__hwasan_", "HWAddressSanitizer"),
    (b"__msan_", "MemorySanitizer"),
    (b"__tsan_", "ThreadSanitizer"),
    (b"__ubsan_", "UndefinedBehaviorSanitizer"),
    (b".gcda", "gcov's counters"),
    (b"__llvm_profile_", "LLVM's profile counters"),
    (b"mcount", "gprof's profiling"),
    (b"gmon.out", "gprof's profiling"),
]


def add_windows(parser):
    parser.add_argument("--windows", action="store_true",
                        help="the program runs on Windows, where the C "
                        "runtime's text mode writes each line feed as CR LF")


def parse(parser=None):
    """Parses the command line of PARSER (a new one by default), with
    --windows and the COMMAND... that runs the program last."""
    parser = parser or argparse.ArgumentParser()
    add_windows(parser)
    parser.add_argument("command", nargs=argparse.REMAINDER,
                        help="the program, after any emulator it needs")
    args = parser.parse_args()
    if not args.command:
        parser.error("no program to run")
    return args


def instrumented(path):
    """Why the program at PATH runs otherwise than as built for use: the
    instruments built into it, or None."""
    with open(path, "rb") as program:
        data = program.read()
    found = dict.fromkeys(name for mark, name in INSTRUMENTS if mark in data)
    return "built with " + ", ".join(found) if found else None


def run_with_retry(windows, run):
    """Calls RUN, which runs the program and returns its exit status, what
    it wrote to standard output and what to standard error, first of what
    it returns; calls it once more where the program never started.  Once
    in some thousand runs wine fails to start a program, with status 1
    and, its messages off, nothing said; the program itself always writes
    its title first."""
    got = run()
    if windows and got[:3] == (1, b"", b""):
        print("wine did not start the program: ran it again")
        got = run()
    return got
