#!/bin/sh
# Leaves processes behind that a kill of its process group does not reach:
# one in a session of its own that keeps standard output and standard error
# open, and a daemon (forked twice, in a new session, with a child of its
# own) detached from every pipe. Then it answers and exits.
setsid sleep 3600 &
(setsid sh -c 'sleep 3600 & exec sleep 3600' </dev/null >/dev/null 2>&1 &)
printf '{}\n'
exit 0
