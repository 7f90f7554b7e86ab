#!/bin/sh
# Prints a JSON array of $1 empty objects on one line and exits with 0: an
# answer that is cheap to print and costly to parse.
cat >/dev/null
printf '['
yes '{},' | head -n "${1:-1000}" | tr -d '\n'
printf '{}]\n'
