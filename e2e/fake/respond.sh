#!/bin/sh
# A program under test that prints $1 on standard output and $2 on standard
# error (printf %b escapes allowed) and exits with code $3.
printf '%b' "$1"
printf '%b' "$2" >&2
exit "${3:-0}"
