#!/usr/bin/env python3
"""Leaves a process behind in a process group that is not the run's.

    join-group.py PGID

A child moves itself into the existing process group PGID (of the same
session) and sleeps; once it is there, the program answers {} and exits.
"""
import os
import sys
import time

ready_read, ready_write = os.pipe()
if os.fork() == 0:
    os.setpgid(0, int(sys.argv[1]))
    devnull = os.open(os.devnull, os.O_RDWR)
    for fd in (0, 1, 2):
        os.dup2(devnull, fd)
    os.write(ready_write, b"x")
    os.close(ready_write)
    time.sleep(300)
    os._exit(0)
os.close(ready_write)
os.read(ready_read, 1)
sys.stdout.write("{}\n")
