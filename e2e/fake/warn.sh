#!/bin/sh
# A program under test that prints a debug line on standard error first and
# then runs the command given after it, which answers.
echo "DEBUG: starting" >&2
exec "$@"
