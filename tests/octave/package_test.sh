#!/usr/bin/env bash
# package_test.sh OCTAVE_CLI PACKAGE_TARBALL
# Installs the Octave package into a scratch prefix, as a user would with
# pkg install, loads it and calls Osmeric. Nothing outside the scratch
# directory is touched, also as root (when pkg install would write the
# machine's own package list): both package lists and the prefixes are the
# scratch ones, and the machine's list is checked to be as it was.
set -euo pipefail
octave=$1
package=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The machine's package list, as it is before: its bytes, or "absent".
machine_list=$(HOME=$scratch "$octave" -q -H --norc --no-window-system --eval "disp(pkg('global_list'))")
list_state() { if [ -e "$machine_list" ]; then md5sum <"$machine_list"; else echo absent; fi; }
before=$(list_state)
HOME=$scratch "$octave" -q -H --norc --no-window-system --eval "
  pkg prefix '$scratch/prefix' '$scratch/arch';
  pkg local_list '$scratch/octave_packages';
  pkg global_list '$scratch/global_packages';
  pkg install '$package';
  pkg load osmeric;
  where = which ('Osmeric');
  printf ('Osmeric from %s\n', where);
  assert (strncmp (where, '$scratch', numel ('$scratch')));
  assert (Osmeric (0, 3), 19);
  assert (size (Osmeric (zeros (4, 5, 6, 'single'), 9)), [4 5 6]);
  text = evalc ('help Osmeric');
  assert (! isempty (strfind (text, 'R = Osmeric(I, D)')));
  try
    Osmeric (1, 46341);
    error ('no error raised');
  catch err
    assert (err.identifier, 'Osmeric:badArgument');
  end_try_catch
  % The tiled and file functions come with it, their private helpers too.
  assert (strncmp (which ('OsmericFile'), '$scratch', numel ('$scratch')));
  I = rand (20, 21, 22);
  assert (isequal (OsmericTiled (I, 9, 'MaxElements', 2000), Osmeric (I, 9)));
  assert (! isempty (strfind (evalc ('help OsmericFile'), 'Shares')));
  % OsmericFile's TIFF reader is built and installed with it.
  assert (strncmp (which ('osmericTiff'), '$scratch', numel ('$scratch')));
  stack = fullfile ('$scratch', 'stack.tif');
  S = uint16 (randi (65535, 6, 7));
  imwrite (S, stack);
  assert (osmericTiff (stack).class, 'uint16');
  assert (isequal (osmericTiff (stack, [1 1], [1 6], [1 7]), S.'));
  % So is its block reader and writer, which OsmericFile then uses.
  assert (strncmp (which ('osmericBlocks'), '$scratch', numel ('$scratch')));
  fid = fopen (fullfile ('$scratch', 'in.raw'), 'w'); fwrite (fid, S, 'uint16'); fclose (fid);
  fid = fopen (fullfile ('$scratch', 'in.mhd'), 'w');
  fprintf (fid, 'NDims = 2\nDimSize = 6 7\nElementType = MET_USHORT\nElementDataFile = in.raw\n');
  fclose (fid);
  OsmericFile (fullfile ('$scratch', 'in.mhd'), 3, fullfile ('$scratch', 'out.mhd'), 'Verbose', false);
  fid = fopen (fullfile ('$scratch', 'out.raw'), 'r');
  assert (isequal (reshape (fread (fid, Inf, 'single'), 6, 7), Osmeric (S, 3)));
  fclose (fid);
  [n, nmax] = test ('Osmeric', 'quiet', stdout);
  assert (nmax > 0 && n == nmax, 'test Osmeric: %d of %d passed', n, nmax);
  demo ('Osmeric');
  description = evalc ('pkg describe osmeric');
  assert (! isempty (strfind (description, 'R = Osmeric(I, D) sums 1 - I')), description);
  printf ('the package works\n');
"
if [ "$(list_state)" != "$before" ]; then
  echo "the machine's package list $machine_list changed" >&2
  exit 1
fi
echo "the machine's package list $machine_list is as it was"
