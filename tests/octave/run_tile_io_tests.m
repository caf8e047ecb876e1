## octave-cli -q -H --norc run_tile_io_tests.m PLUGIN_DIR TILES_PRIVATE_DIR
## Runs tile_io_tests.m against the tiler's file functions in
## TILES_PRIVATE_DIR, with the TIFF reader osmericTiff of PLUGIN_DIR: once
## with the block reader and writer osmericBlocks of PLUGIN_DIR, once
## without it (a folder that holds osmericTiff alone), as MATLAB runs them.
## The exit status is non-zero when a test fails or none ran.
1;
args = argv ();
## A private folder is on the path only for these tests, which call its
## functions directly.
warning ("off", "Octave:private-function");
here = fileparts (mfilename ("fullpath"));
alone = tempname ();
mkdir (alone);
tiff = dir (fullfile (args{end-1}, "osmericTiff.*"));
tiff = tiff(! strcmp ({tiff.name}, "osmericTiff.m"));
symlink (fullfile (args{end-1}, tiff(1).name), fullfile (alone, tiff(1).name));
failed = false;
for run = {{args{end-1}, "with osmericBlocks"}, {alone, "without osmericBlocks"}}
  addpath (args{end}, run{1}{1}, here);
  assert (exist ("osmericBlocks", "file") == 3, strcmp (run{1}{2}, "with osmericBlocks"));
  [n, nmax] = test ("tile_io_tests", "quiet", stdout);
  printf ("tile file functions in Octave %s, %s: %d passed, %d failed\n", version (), ...
          run{1}{2}, n, nmax - n);
  failed = failed || nmax == 0 || n != nmax;
  rmpath (run{1}{1});
endfor
confirm_recursive_rmdir (false, "local");
rmdir (alone, "s");
exit (failed);
