# SPDX-License-Identifier: MIT
"""The program's own texts, as the tests expect them byte for byte."""

HEAD = b"--------------------------------" \
       b"\nProgram :Finding the area of a cube Volume"
PROMPT = {name: b"\nInput " + name + b" : " for name in (b"A", b"B", b"c")}
CREDIT = b"\nBy : Belworimostec Quembro No.12"


def upto(name):
    """What is written up to and including the prompt for operand NAME."""
    out = HEAD
    for operand, prompt in PROMPT.items():
        out += prompt
        if operand == name:
            return out
    raise ValueError(name)


def dialogue(digits):
    """The whole dialogue, ending in a result of DIGITS."""
    return upto(b"c") + b"\nResult : " + digits + CREDIT


def as_written(text, windows):
    """TEXT as the program writes it: on Windows the C runtime's text mode
    turns each line feed into CR LF."""
    return text.replace(b"\n", b"\r\n") if windows else text
