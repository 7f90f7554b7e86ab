#!/bin/sh
# Rejects every input, with the input itself as its message.
cat >&2
exit 1
