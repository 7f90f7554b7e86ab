#!/bin/sh
# A decoder that rejects everything, naming the TOML version it was told.
echo "version $SPECPROBE_TOML_VERSION" >&2
exit 1
