#!/bin/sh
# Prints one enormous line of digits (6 MB, no line feed) and exits with 0:
# to a JSON reader a number far beyond any float, to a TOML reader a bare
# key without a value.
head -c 6000000 /dev/zero | tr '\0' 7
