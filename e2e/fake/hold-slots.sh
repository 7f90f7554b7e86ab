#!/bin/sh
# Rejects every input (exit 1). Before it rejects the input that holds
# "tab.arr" it creates $1/go and waits until $1/full exists, so that the
# tester's process slots can be taken away meanwhile.
input=$(cat)
case $input in
*tab.arr*)
  : >"$1/go"
  i=0
  while [ ! -e "$1/full" ] && [ $i -lt 400 ]; do
    sleep 0.05
    i=$((i + 1))
  done
  ;;
esac
echo rejected >&2
exit 1
