## octave-cli -q -H --norc run_osmeric_tests.m PLUGIN_DIR
## Runs osmeric_tests.m against the plug-in in PLUGIN_DIR; the exit status
## is non-zero when a test fails or none ran.
1;
args = argv ();
addpath (args{end}, fileparts (mfilename ("fullpath")));
[n, nmax] = test ("osmeric_tests", "quiet", stdout);
printf ("Osmeric in Octave %s: %d passed, %d failed\n", version (), n, nmax - n);
exit (nmax == 0 || n != nmax);
