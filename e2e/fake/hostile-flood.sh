#!/bin/sh
# Prints without end on standard output, or on standard error with "stderr".
if [ "${1:-}" = stderr ]; then
  exec yes flood >&2
fi
exec yes flood
