#!/bin/sh
# Answers and exits, but leaves a grandchild behind that holds standard output
# and standard error open and would outlive it by an hour.
sleep 3600 &
printf '{}\n'
exit 0
