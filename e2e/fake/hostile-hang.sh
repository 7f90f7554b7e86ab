#!/bin/sh
# Never ends. The sleep is a child of the shell, so only a kill of the whole
# process group ends both.
sleep 3600
