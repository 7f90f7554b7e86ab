#!/bin/sh
# An encoder that writes a full stop at the end of a string as the escape
# \x2E, which exists only in TOML 1.1.0; the encoding itself is done by the
# command given after it.
"$@" | sed 's/\."$/\\x2E"/'
