#!/bin/sh
# Dies by the signal named in $1 (SEGV, KILL...) after reading its input.
cat >/dev/null
kill -"$1" $$
