#!/bin/sh
# Never answers in time; the sleep runs as a child of the shell, so only a
# kill of the whole process group ends both.
sleep 30
