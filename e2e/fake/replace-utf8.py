#!/usr/bin/env python3
"""A decoder that reads its input as a web browser's TextDecoder does.

    replace-utf8.py CHAR COMMAND...

Each ill-formed UTF-8 sequence of the input becomes one U+FFFD (one for each
maximal subpart, as Python's "replace" handler does), or CHAR when CHAR is
not "-"; COMMAND then gets the result on standard input, and its output and
exit status are this program's.
"""
import subprocess
import sys

char = sys.argv[1]
text = sys.stdin.buffer.read().decode("utf-8", "replace")
if char != "-":
    text = text.replace("\ufffd", char)
sys.exit(subprocess.run(sys.argv[2:], input=text.encode("utf-8")).returncode)
