#!/bin/sh
# Exits at once with code 0, without reading its input or printing anything.
exit 0
