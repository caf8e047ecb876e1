#!/bin/sh
# The make of the configure presets: a job per core this machine has online,
# since a build preset cannot name a count that is not a literal. A -j on
# the command line (cmake --build --preset NAME -jN) comes later and wins.
exec make -j"$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 1)" "$@"
