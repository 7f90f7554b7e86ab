#!/bin/sh
# Answers and exits, but leaves a child behind that holds standard output and
# standard error open.
sleep 30 &
printf '{}\n'
exit 0
