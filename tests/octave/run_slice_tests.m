## octave-cli -q -H --norc run_slice_tests.m PLUGIN_DIR FIXTURES
## OsmericFile on every case of FIXTURES/cases.txt (written by
## slice_fixtures.py): a case that reads gives the bits of one call on the
## array numpy read from the same files, cut into slabs of one page and,
## where the slices are wide, into rows and columns too; a case that cannot
## be one volume is refused with Osmeric:badInput, its file and its reason.
## Leaves FIXTURES/vtk_*.mhd, outputs of D = 1, for VTK to read. The exit
## status is non-zero when a case fails.
1;
args = argv ();
addpath (args{end-1});
fixtures = args{end};

function [I, extents] = reference (fixtures, name, cls, extents)
  fid = fopen (fullfile (fixtures, [name ".ref"]), "r", "ieee-le");
  I = reshape (fread (fid, Inf, [cls "=>" cls]), extents);
  fclose (fid);
endfunction

function same_bits (R, E, label)
  if (! (isequal (size (R), size (E)) && isequal (typecast (R(:), "uint32"), typecast (E(:), "uint32"))))
    error ("%s: OsmericFile differs from one call", label);
  endif
endfunction

function R = read_output (path, extents)
  fid = fopen (strrep (path, ".mhd", ".raw"), "r", "ieee-le");
  R = reshape (fread (fid, Inf, "single=>single"), extents);
  fclose (fid);
endfunction

function remove_output (out)
  confirm_recursive_rmdir (false, "local");
  for file = {out, strrep(out, ".mhd", ".raw")}
    if (exist (file{1}, "file"))
      delete (file{1});
    endif
  endfor
  if (exist ([out ".tiles"], "dir"))
    rmdir ([out ".tiles"], "s");
  endif
endfunction

lines = strsplit (strtrim (fileread (fullfile (fixtures, "cases.txt"))), "\n");
failed = 0;
out = fullfile (fixtures, "out.mhd");
for k = 1:numel (lines)
  fields = strsplit (lines{k}, "|");
  [name, input, expect] = fields{1:3};
  input = fullfile (fixtures, input);
  try
    if (strcmp (expect, "ok"))
      extents = sscanf (fields{5}, "%d")';
      I = reference (fixtures, name, fields{4}, extents);
      limits = prod (extents(1:2)) * min (3, extents(3));
      if (extents(1) >= 20)
        limits(end+1) = 12 * 10 * 3;
      endif
      for m = limits
        OsmericFile (input, 3, out, "MaxElements", m, "Verbose", false);
        same_bits (read_output (out, extents), single (Osmeric (I, 3)), sprintf ("%s, MaxElements %d", name, m));
        remove_output (out);
      endfor
      if (any (strcmp (name, {"unpadded", "i16_tiles"})))
        OsmericFile (input, 1, fullfile (fixtures, ["vtk_" name ".mhd"]), "Verbose", false);
      endif
    else
      try
        OsmericFile (input, 3, out, "Verbose", false);
        error ("%s: not refused (expected '%s')", name, expect);
      catch err
        if (! strcmp (err.identifier, "Osmeric:badInput") || isempty (strfind (err.message, input)) ...
            || isempty (regexp (err.message, expect, "once")))
          error ("%s: refused with %s '%s', expected Osmeric:badInput naming %s and saying '%s'", ...
                 name, err.identifier, err.message, input, expect);
        endif
      end_try_catch
    endif
  catch err
    failed += 1;
    printf ("FAILED %s\n", err.message);
    remove_output (out);
  end_try_catch
endfor
printf ("slices and TIFF stacks: %d cases, %d failed\n", numel (lines), failed);
exit (failed > 0);
