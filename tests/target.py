# SPDX-License-Identifier: MIT
"""What each test is told of the program it runs: the command that runs it,
after any emulator it needs, and whether it runs on Windows."""

import argparse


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


def run_started(windows, run):
    """Calls RUN, which runs the program and returns its exit status, what
    it wrote to standard output and what to standard error; calls it once
    more where the program never started.  Once in some thousand runs wine
    fails to start a program, with status 1 and, its messages off, nothing
    said; the program itself always writes its title first."""
    got = run()
    if windows and got == (1, b"", b""):
        print("wine did not start the program: ran it again")
        got = run()
    return got
