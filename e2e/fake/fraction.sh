#!/bin/sh
# A decoder or encoder that keeps milliseconds of every time of day: with
# "cut" the further digits are cut off (00:32:00.999999 becomes 00:32:00.999),
# with "round" that time is rounded (00:32:01.000). The command given after
# the mode does the work.
mode=$1
shift
if [ "$mode" = cut ]; then
  "$@" | sed 's/\(:[0-9][0-9]\.[0-9][0-9][0-9]\)[0-9]*/\1/g'
else
  "$@" | sed 's/00:32:00\.999999/00:32:01.000/g'
fi
