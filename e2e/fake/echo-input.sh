#!/bin/sh
# Copies its standard input to standard output.
exec cat
