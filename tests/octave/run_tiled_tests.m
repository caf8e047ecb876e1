## octave-cli -q -H --norc run_tiled_tests.m PLUGIN_DIR
## Runs tiled_tests.m, and the tests in OsmericTiled.m and OsmericFile.m,
## against the plug-in in PLUGIN_DIR and the functions beside it; the exit
## status is non-zero when a test fails or none ran.
1;
args = argv ();
addpath (args{end}, fileparts (mfilename ("fullpath")));
passed = 0;
total = 0;
for name = {"tiled_tests", "OsmericTiled", "OsmericFile"}
  [n, nmax] = test (name{1}, "quiet", stdout);
  passed += n;
  total += nmax;
endfor
printf ("OsmericTiled and OsmericFile in Octave %s: %d passed, %d failed\n", version (), passed, total - passed);
exit (total == 0 || passed != total);
