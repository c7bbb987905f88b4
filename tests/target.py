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
