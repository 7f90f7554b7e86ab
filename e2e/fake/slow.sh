#!/bin/sh
# Sleeps $1 seconds, then runs the rest of its arguments as the program.
sleep "$1"
shift
exec "$@"
