#!/bin/sh
# Prints invalid UTF-8 and NUL bytes inside and around a JSON text, on
# standard output ("stdout", exit 0) or on standard error ("stderr", exit 1).
bytes() { printf '\377\376\000{"a": {"type": "string", "value": "\300\000\355\240\200"}}\200\000'; }
if [ "${1:-stdout}" = stderr ]; then
  bytes >&2
  exit 1
fi
bytes
