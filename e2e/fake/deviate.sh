#!/bin/sh
# A decoder that deviates from another one on some inputs: when its input
# matches the basic regular expression $2 it accepts it ($1 = accept, printing
# {}) or rejects it ($1 = reject); any other input goes to the decoder command
# given after the two.
mode=$1
pattern=$2
shift 2
input=$(cat; printf x)
input=${input%x}
if printf '%s' "$input" | grep -q -- "$pattern"; then
  if [ "$mode" = accept ]; then
    echo '{}'
    exit 0
  fi
  echo "deviate: rejected" >&2
  exit 1
fi
printf '%s' "$input" | "$@"
