#!/bin/sh
# Leaves a short-lived helper behind in a session of its own (out of reach of
# a kill of the program's group), answers {} and exits.
setsid sleep 0.05 </dev/null >/dev/null 2>&1 &
cat >/dev/null
printf '{}\n'
