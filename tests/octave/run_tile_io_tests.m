## octave-cli -q -H --norc run_tile_io_tests.m PLUGIN_DIR TILES_PRIVATE_DIR
## Runs tile_io_tests.m against the tiler's file functions in
## TILES_PRIVATE_DIR, with the TIFF reader osmericTiff of PLUGIN_DIR; the exit status is non-zero when a test fails or none
## ran.
1;
args = argv ();
## A private folder is on the path only for these tests, which call its
## functions directly.
warning ("off", "Octave:private-function");
addpath (args{end}, args{end-1}, fileparts (mfilename ("fullpath")));
[n, nmax] = test ("tile_io_tests", "quiet", stdout);
printf ("tile file functions in Octave %s: %d passed, %d failed\n", version (), n, nmax - n);
exit (nmax == 0 || n != nmax);
