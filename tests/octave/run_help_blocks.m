## octave-cli -q -H --norc run_help_blocks.m PLUGIN_DIR
## "test Osmeric" and "demo Osmeric" against the plug-in in PLUGIN_DIR, as
## a user runs them: the %! blocks of the help file beside it. The exit
## status is non-zero when a test fails, none ran, or the demo fails.
1;
args = argv ();
addpath (args{end});
[n, nmax] = test ("Osmeric", "quiet", stdout);
printf ("test Osmeric in Octave %s: %d passed, %d failed\n", version (), n, nmax - n);
demo ("Osmeric");
exit (nmax == 0 || n != nmax);
