#!/bin/sh
# A decoder or encoder whose answer is that of the command given after the
# sed script $1, rewritten by the script (sed -e "$1").
script=$1
shift
"$@" | sed -e "$script"
