#!/bin/sh
# Closes standard input without reading it, then answers after a moment, so
# that the tester's writes meet a closed pipe.
exec 0<&-
sleep 0.1
printf '{}\n'
