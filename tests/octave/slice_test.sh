#!/usr/bin/env bash
# slice_test.sh OCTAVE_CLI PLUGIN_DIR
# Fixtures written by tifffile and PIL, read by OsmericFile (run_slice_tests.m);
# two of its outputs read back by VTK's vtkMetaImageReader, whose slice z,
# row y, column x must be the input's. The writers run in /usr/bin/python3,
# the system's, which has numpy, tifffile, PIL and VTK.
set -euo pipefail
octave=$1
plugins=$2
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
/usr/bin/python3 "$here/slice_fixtures.py" write "$scratch"
"$octave" -q -H --norc --no-window-system "$here/run_slice_tests.m" "$plugins" "$scratch"
/usr/bin/python3 "$here/slice_fixtures.py" vtk "$scratch/vtk_unpadded.mhd" "$scratch/unpadded.ref" 7 5 13 uint16
/usr/bin/python3 "$here/slice_fixtures.py" vtk "$scratch/vtk_i16_tiles.mhd" "$scratch/i16_tiles.ref" 37 21 3 int16
