#!/bin/sh
# Answers correctly for an empty document, but only after sleeping $1
# seconds: just past the time limit.
sleep "$1"
printf '{}\n'
