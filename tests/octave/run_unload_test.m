## octave-cli -q -H --norc run_unload_test.m PLUGIN_DIR
## Loads the plug-in in PLUGIN_DIR, calls it, unloads it with "clear Osmeric"
## and calls it again, many times, with calls large enough for the parallel
## build's threads. Each unload must unmap the plug-in and leave no thread of
## its own behind; each call must give the bits of the first.
1;
args = argv ();
addpath (args{end});
pid = getpid ();
maps = @() numel (regexp (fileread (sprintf ("/proc/%d/maps", pid)),
                          'Osmeric\.(mex|oct)$', "lineanchors"));
threads = @() numel (dir (sprintf ("/proc/%d/task", pid))) - 2;
## A joined thread can stay listed for a moment, until the system reaps it.
function n = settled (threads, expected)
  n = threads ();
  for i = 1:100
    if (n == expected) break; endif
    pause (0.01);
    n = threads ();
  endfor
endfunction

I = rand (128, 128, 64, "single");
M = rand (96, 96, 48) > 0.5;            # a mask: the integer path
before = threads ();
R = Osmeric (I, 9);
RM = Osmeric (M, 11);
printf ("after the first calls: %d mappings, %d threads (%d before)\n", maps (), threads (), before);
failed = 0;
for k = 1:40
  clear Osmeric
  if (maps () != 0 || settled (threads, before) != before)
    printf ("unload %d: %d mappings, %d threads left\n", k, maps (), threads ());
    failed = 1;
    break;
  endif
  if (! isequal (Osmeric (I, 9), R) || ! isequal (Osmeric (M, 11), RM))
    printf ("call %d after an unload: different bits\n", k);
    failed = 1;
    break;
  endif
endfor
clear Osmeric
if (failed)
  printf ("unload test FAILED\n");
else
  printf ("unload test passed: 40 unloads\n");
endif
exit (failed);
