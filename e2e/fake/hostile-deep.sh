#!/bin/sh
# Prints a value nested a million levels deep and exits with 0. The shape is
# $1: "json-array" and "json-object" for a decoder, "toml-array" and
# "toml-table" for an encoder.
n=1000000
repeat() { yes "$1" | head -n "$2" | tr -d '\n'; }
case "${1:-json-array}" in
  json-array) repeat '[' $n; repeat ']' $n ;;
  json-object) repeat '{"b":' $n; printf '{}'; repeat '}' $n ;;
  toml-array) printf 'a = '; repeat '[' $n; repeat ']' $n ;;
  toml-table) printf 'a = '; repeat '{b=' $n; printf '1'; repeat '}' $n ;;
esac
printf '\n'
