#!/bin/sh
# Leaves a chain of DEPTH processes behind, each in a session of its own and
# the parent of the next, so that ending one only orphans the next:
#
#   session-chain.sh DEPTH DONE-FILE
#
# It answers {} once the last link has made DONE-FILE.
depth=$1 done=$2
if [ "${3:-}" = link ]; then
  if [ "$depth" -gt 1 ]; then
    setsid "$0" $((depth - 1)) "$done" link </dev/null >/dev/null 2>&1 &
  else
    : >"$done"
  fi
  exec sleep 300
fi
setsid "$0" "$depth" "$done" link </dev/null >/dev/null 2>&1 &
while [ ! -e "$done" ]; do sleep 0.05; done
printf '{}\n'
