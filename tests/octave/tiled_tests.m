## Tests of OsmericTiled and OsmericFile, run inside Octave:
##   [n, nmax] = test ("tiled_tests", "quiet", stdout)
## with a plug-in's directory (which holds the two functions beside it) and
## this one on the load path. The reference is always the plug-in itself:
## one call on the whole image, whose bits, size and class the tiles must
## give back.

%!function same_bits (observed, expected, label)
%!  ## Same class, same size, same bit patterns (NaN, -0 and Inf included).
%!  ok = strcmp (class (observed), class (expected)) && isequal (size (observed), size (expected));
%!  if (ok && isfloat (expected))
%!    ok = isequal (typecast (observed(:), "uint64"), typecast (expected(:), "uint64"));
%!  elseif (ok)
%!    ok = isequal (observed, expected);
%!  endif
%!  if (! ok)
%!    error ("Osmeric:test", "%s: the tiles differ from one call", label);
%!  endif
%!endfunction

%!function planar = is_planar ()
%!  planar = ndims (Osmeric (zeros (1, 1, 2, 2), 1)) == 3;
%!endfunction

%!function n = smallest_tile (sz, g)
%!  ## The fewest elements a tile with its halo can hold: a core of one
%!  ## along each spatial axis, halos clipped at the borders.
%!  sz(end+1:4) = 1;
%!  g = fix (double (single (real (g(1)))));
%!  if (g >= 1 && g < 2^31)
%!    r = floor ((g - 1) / 2);
%!  else
%!    r = 0;
%!  endif
%!  if (is_planar ())
%!    if (sz(4) > 1)
%!      sz = [sz(1:2) sz(4) 1];
%!    endif
%!    n = prod (min (sz(1:2), 2 * r + 1));
%!  else
%!    n = prod (min (sz(1:3), 2 * r + 1));
%!  endif
%!endfunction

%!function A = sample (sz, cls)
%!  ## Values that exercise the class's conversion to single: non-integers
%!  ## for the floats, the extremes and values single cannot hold exactly
%!  ## for the wide integers.
%!  u = rand (sz);
%!  switch (cls)
%!    case "logical"
%!      A = u > 0.5;
%!    case {"double", "single"}
%!      A = cast (4 * u - 1.3, cls);
%!      A(1) = 0.1;
%!    case "complex"
%!      A = complex (3 * u - 1, u);
%!    case {"int64", "uint64"}
%!      A = cast (floor (u * 2^52), cls) * cast (1000, cls) + cast (1, cls);
%!      A(end) = intmax (cls);
%!    otherwise
%!      A = cast (floor (double (intmin (cls)) + u * (double (intmax (cls)) - double (intmin (cls)))), cls);
%!      A(1) = intmax (cls);
%!  endswitch
%!endfunction

%!function check_tiles (A, D, label, smallest)
%!  ## OsmericTiled against one call: at a fifth of the input and one
%!  ## element short of it, and when smallest is true also at the smallest
%!  ## tiles that work (a core of one along each spatial axis) and just above.
%!  expected = Osmeric (A, D);
%!  least = smallest_tile (size (A), D);
%!  sizes = [ceil(numel (A) / 5), numel(A) - 1];
%!  if (smallest)
%!    sizes = [least, 2 * least + 3, sizes];
%!  endif
%!  for m = unique (max (sizes, least))
%!    same_bits (OsmericTiled (A, D, "MaxElements", m), expected,
%!               sprintf ("%s, MaxElements %d", label, m));
%!  endfor
%!endfunction

%!function write_mhd (path, A, type, header)
%!  ## A MetaImage of A, little-endian, with optional extra header lines.
%!  [folder, name] = fileparts (path);
%!  fid = fopen (fullfile (folder, [name ".raw"]), "w", "ieee-le");
%!  fwrite (fid, A, class (A));
%!  fclose (fid);
%!  sz = size (A);
%!  fid = fopen (path, "w");
%!  fprintf (fid, "ObjectType = Image\nNDims = %d\nDimSize =%s\nElementType = %s\n%sElementDataFile = %s.raw\n",
%!           numel (sz), sprintf (" %d", sz), type, header, name);
%!  fclose (fid);
%!endfunction

%!function R = read_output (path)
%!  ## The output's data as doubles, in the shape its header gives, read
%!  ## with nothing of the functions under test.
%!  text = fileread (path);
%!  sz = sscanf (regexp (text, 'DimSize = ([^\n]*)', "tokens", "once"){1}, "%d")';
%!  type = regexp (text, 'ElementType = (\w+)', "tokens", "once"){1};
%!  precision = merge (strcmp (type, "MET_FLOAT"), "float32", "float64");
%!  [folder, name] = fileparts (path);
%!  fid = fopen (fullfile (folder, [name ".raw"]), "r", "ieee-le");
%!  R = fread (fid, Inf, precision);
%!  fclose (fid);
%!  R = reshape (R, [sz 1]);
%!endfunction

%!function remove_folder (folder)
%!  confirm_recursive_rmdir (false, "local");
%!  rmdir (folder, "s");
%!endfunction

## Shapes, classes and diameters, tile sizes down to the smallest that
## works: the same bits as one call, both variants (this file runs once per
## plug-in). Large diameters on small axes leave those axes uncut.
%!test
%! rand ("state", 19);
%! shapes = {[23 19], [1 40], [40 1], [15 14 13], [9 10 11 3], [7 6 5 4], [30 4 3], [3 4 30], ...
%!           [12 13 1 3], [2 2 2 2]};
%! classes = {"logical", "double", "single", "complex", "int8", "uint8", "int16", "uint16", ...
%!            "int32", "uint32", "int64", "uint64"};
%! for s = 1:numel (shapes)
%!   for c = 1:numel (classes)
%!     A = sample (shapes{s}, classes{c});
%!     for D = {3, 9}
%!       check_tiles (A, D{1}, sprintf ("%s %s, D = %g", mat2str (shapes{s}), classes{c}, D{1}), false);
%!     endfor
%!   endfor
%! endfor
%! for c = 1:numel (classes)
%!   A = sample ([7 6 5 2], classes{c});
%!   check_tiles (A, 4, sprintf ("smallest tiles, %s", classes{c}), true);
%! endfor

## Diameters as the plug-in reads them: 4.99999999 is 5 in single (fix would
## say 4), only the first element counts, in any class; D <= 0, NaN and
## +-Inf give zeros; 2147483647 is 2^31 in single and gives zeros too; huge
## diameters against small axes; and sums beyond 2^24.
%!test
%! rand ("state", 23);
%! A = sample ([9 8 7], "single");
%! diameters = {1, 2, 4, 4.99999999, 5, single(5.8), int8(7), uint64(6), [5 7 9], true, ...
%!              0, 0.5, -3, NaN, Inf, -Inf, 2147483647, int64(-5), 13, 30, 61, complex(7, 3)};
%! for k = 1:numel (diameters)
%!   check_tiles (A, diameters{k}, sprintf ("diameter %s of class %s", mat2str (diameters{k}),
%!                                          class (diameters{k})), true);
%! endfor
%! ## Sums past 2^24, where adding a small term no longer changes them:
%! ## the order of the additions shows in the bits.
%! S = single (1 - 2^23 * (rand (19, 18, 17) > 0.3) + rand (19, 18, 17));
%! check_tiles (S, 9, "sums past 2^24", false);
%! assert (max (abs (Osmeric (S, 9)(:))) > 2^24);

## The halo never fits: the error gives the smallest 'MaxElements' or
## 'MemoryLimit' that works, and that value does work.
%!test
%! A = rand (20, 21, 22);
%! least = smallest_tile (size (A), 9);
%! try
%!   OsmericTiled (A, 9, "MaxElements", least - 1);
%!   error ("no error raised");
%! catch err
%!   assert (err.identifier, "Osmeric:tileTooLarge");
%!   assert (! isempty (strfind (err.message, sprintf ("'MaxElements' of at least %d", least))));
%! end_try_catch
%! same_bits (OsmericTiled (A, 9, "MaxElements", least), Osmeric (A, 9), "the smallest tile");
%! try
%!   OsmericTiled (A, 9, "MemoryLimit", 1000);
%!   error ("no error raised");
%! catch err
%!   assert (err.identifier, "Osmeric:tileTooLarge");
%!   bytes = str2double (regexp (err.message, "'MemoryLimit' of at least (\\d+)", "tokens", "once"){1});
%! end_try_catch
%! same_bits (OsmericTiled (A, 9, "MemoryLimit", bytes), Osmeric (A, 9), "the smallest memory");
%! assert (bytes, least * (8 + 12 + 8));

## Where tiling has nothing to do, one call passes through: its result or
## its error, whatever the limits say.
%!test
%! I = rand (6, 7, 8);
%! inputs = {"text", {1, 2}, struct("a", 1), sparse([1 0; 0 1]), zeros(0, 5), zeros(3, 0, 2), ...
%!           rand(2, 2, 2, 2, 2), @sin, zeros(4, 5, 0, 3), int8([])};
%! for k = 1:numel (inputs)
%!   same_bits (OsmericTiled (inputs{k}, 9, "MaxElements", 1), Osmeric (inputs{k}, 9),
%!              sprintf ("input %d", k));
%! endfor
%! diameters = {[], "x", {5}, struct("d", 5), sparse(5), 46341, 2147483520, single(1e9), zeros(1,1,1,1,2)};
%! for k = 1:numel (diameters)
%!   try
%!     Osmeric (I, diameters{k});
%!     expected = "";
%!   catch err
%!     expected = [err.identifier ": " err.message];
%!   end_try_catch
%!   try
%!     OsmericTiled (I, diameters{k}, "MaxElements", 8);
%!     observed = "";
%!   catch err
%!     observed = [err.identifier ": " err.message];
%!   end_try_catch
%!   assert (observed, expected);
%!   assert (! isempty (observed));
%! endfor
%! same_bits (OsmericTiled (I, 9), Osmeric (I, 9), "fits one call");

## Options: a bad name or value is refused before anything is computed.
%!error <unknown option> OsmericTiled (1, 3, "MaxElement", 5)
%!error <MaxElements> OsmericTiled (1, 3, "MaxElements", 2^32)
%!error <MaxElements> OsmericTiled (1, 3, "MaxElements", 0.5)
%!error <MemoryLimit> OsmericTiled (1, 3, "MemoryLimit", -1)
%!error <pairs> OsmericTiled (1, 3, "MaxElements")

## From a file to a file: every class, slabs of pages, and tiles that cut
## rows and columns too; single and double output; a folder of slices; the
## same bits as one call, in the shape Osmeric returns for the variant.
%!function check_file (folder, A, type, D, m, outType, label)
%!  input = fullfile (folder, "in.mhd");
%!  output = fullfile (folder, "out.mhd");
%!  write_mhd (input, A, type, "ElementSpacing = 0.5 0.5 2\n");
%!  OsmericFile (input, D, output, "MaxElements", m, "OutputType", outType, "Verbose", false);
%!  same_bits (read_output (output), Osmeric (A, D), label);
%!  delete (output, fullfile (folder, "out.raw"));
%!  remove_folder ([output ".tiles"]);
%!endfunction

%!test
%! folder = tempname ();
%! mkdir (folder);
%! rand ("state", 29);
%! types = {"uint8", "MET_UCHAR"; "int8", "MET_CHAR"; "int16", "MET_SHORT"; "uint32", "MET_UINT"; ...
%!          "int64", "MET_LONG_LONG"; "uint64", "MET_ULONG_LONG"; "single", "MET_FLOAT"; ...
%!          "double", "MET_DOUBLE"};
%! shapes = {[21 22 23], [11 12 13 2], [25 26]};
%! for s = 1:numel (shapes)
%!   for t = 1:rows (types)
%!     A = sample (shapes{s}, types{t,1});
%!     m = max (ceil (numel (A) / 4), smallest_tile (size (A), 7));
%!     check_file (folder, A, types{t,2}, 7, m, "single",
%!                 sprintf ("%s %s in slabs", mat2str (shapes{s}), types{t,1}));
%!   endfor
%! endfor
%! for t = [1 5 8]
%!   A = sample ([21 22 9], types{t,1});
%!   for D = [1 7 10]
%!     r = floor ((D - 1) / 2);
%!     m = min (21, 2 * r + 8) * min (22, 2 * r + 8) * min (9, 2 * r + 1);
%!     for outType = {"single", "double"}
%!       check_file (folder, A, types{t,2}, D, m, outType{1},
%!                   sprintf ("%s cut in rows and columns, D = %d, %s", types{t,1}, D, outType{1}));
%!     endfor
%!   endfor
%! endfor
%! ## A folder of PNG slices, one page each, read as the help says:
%! ## permute (cat (3, S{:}), [2 1 3]) of the slices S as imread gives them.
%! A = sample ([30 31 12], "uint16");
%! mkdir (fullfile (folder, "slices"));
%! for k = 1:12
%!   imwrite (A(:,:,k).', fullfile (folder, "slices", sprintf ("slice%d.png", k)));
%! endfor
%! output = fullfile (folder, "slices.mhd");
%! OsmericFile (fullfile (folder, "slices"), 5, output, "MaxElements", 30 * 31 * 6, "Verbose", false);
%! same_bits (read_output (output), Osmeric (A, 5), "slices");
%! remove_folder (folder);

## The geometry of a MetaImage input reaches the output, along the output's
## axes: a planar 4-D input m x n x p x q gives m x n x q, axes 1, 2 and 4.
%!test
%! folder = tempname ();
%! mkdir (folder);
%! A = sample ([6 5 4 3], "uint8");
%! write_mhd (fullfile (folder, "in.mhd"), A, "MET_UCHAR", ["ElementSpacing = 1 2 3 4\n" ...
%!            "Offset = -1 -2 -3 -4\nTransformMatrix = 11 12 13 14 21 22 23 24 31 32 33 34 41 42 43 44\n" ...
%!            "CenterOfRotation = 0.5 1.5 2.5 3.5\nAnatomicalOrientation = RAIT\nUnknownKey = 7\n"]);
%! output = fullfile (folder, "out.mhd");
%! OsmericFile (fullfile (folder, "in.mhd"), 3, output, "Verbose", false);
%! text = fileread (output);
%! if (is_planar ())
%!   expected = {"ElementSpacing = 1 2 4", "Offset = -1 -2 -4", "TransformMatrix = 11 12 14 21 22 24 41 42 44", ...
%!               "CenterOfRotation = 0.5 1.5 3.5", "AnatomicalOrientation = RAT"};
%! else
%!   expected = {"ElementSpacing = 1 2 3 4", "Offset = -1 -2 -3 -4", ...
%!               "TransformMatrix = 11 12 13 14 21 22 23 24 31 32 33 34 41 42 43 44", ...
%!               "CenterOfRotation = 0.5 1.5 2.5 3.5", "AnatomicalOrientation = RAIT"};
%! endif
%! for k = 1:numel (expected)
%!   assert (! isempty (strfind (text, [expected{k} "\n"])), "%s not in the header:\n%s", expected{k}, text);
%! endfor
%! assert (isempty (strfind (text, "UnknownKey")));
%! same_bits (read_output (output), Osmeric (A, 3), "geometry");
%! remove_folder (folder);

## Stopped and resumed: a run that did only part of the tiles (here one
## task's share) leaves no header, 'Resume', false refuses to touch it, a
## task with another plan stops, and resuming completes it with the bits of
## an uninterrupted run.
%!test
%! folder = tempname ();
%! mkdir (folder);
%! A = sample ([30 20 40], "uint16");
%! input = fullfile (folder, "in.mhd");
%! output = fullfile (folder, "out.mhd");
%! write_mhd (input, A, "MET_USHORT", "");
%! options = {"MaxElements", 30 * 20 * 12, "Verbose", false};
%! OsmericFile (input, 9, output, options{:}, "Tiles", [2 3]);
%! assert (exist (output, "file"), 0);
%! done = dir (fullfile ([output ".tiles"], "done", "tile-*"));
%! assert (numel (done) > 0);
%! data = dir (fullfile (folder, "out.raw"));
%! try
%!   OsmericFile (input, 9, output, options{:}, "Resume", false);
%!   error ("no error raised");
%! catch err
%!   assert (err.identifier, "Osmeric:outputExists");
%! end_try_catch
%! try
%!   OsmericFile (input, 9, output, "MaxElements", 30 * 20 * 13, "Verbose", false);
%!   error ("no error raised");
%! catch err
%!   assert (err.identifier, "Osmeric:planMismatch");
%! end_try_catch
%! try
%!   OsmericFile (input, 10, output, options{:});
%!   error ("no error raised");
%! catch err
%!   assert (err.identifier, "Osmeric:planMismatch");
%! end_try_catch
%! assert (numel (dir (fullfile ([output ".tiles"], "done", "tile-*"))), numel (done));
%! assert (dir (fullfile (folder, "out.raw")).bytes, data.bytes);
%! assert (exist (output, "file"), 0);
%! warning ("off", "Osmeric:smallTiles", "local");
%! text = evalc ("OsmericFile (input, 9, output, options{:})");
%! assert (isempty (text));
%! same_bits (read_output (output), Osmeric (A, 9), "resumed");
%! OsmericFile (input, 9, output, options{:});
%! same_bits (read_output (output), Osmeric (A, 9), "resumed once more");
%! remove_folder (folder);

## A MetaImage volume is cut into blocks of whole rows where they read less
## than slabs of pages; an output in progress whose plan records the slabs
## (as every input was cut before) goes on with them, skipping its marked
## tiles, and ends with the bits of one call. The planar plug-in cuts no
## pages with a halo, so there is nothing to test.
%!test
%! if (is_planar ())
%!   return;
%! endif
%! folder = tempname ();
%! mkdir (folder);
%! A = sample ([30 40 20], "uint16");
%! input = fullfile (folder, "in.mhd");
%! output = fullfile (folder, "out.mhd");
%! write_mhd (input, A, "MET_USHORT", "");
%! options = {"MaxElements", 30 * 40 * 8};
%! text = evalc ("OsmericFile (input, 5, output, options{:}, 'Tiles', [1 2])");
%! assert (! isempty (strfind (text, "5 tiles, cores of 30x8x20x1")), text);
%! plan = fullfile ([output ".tiles"], "plan");
%! recorded = fileread (plan);
%! slabs = strrep (recorded, "tiles 1x5x1x1, cores of 30x8x20x1", "tiles 1x1x5x1, cores of 30x40x4x1");
%! assert (! strcmp (slabs, recorded));
%! fid = fopen (plan, "w");
%! fwrite (fid, slabs);
%! fclose (fid);
%! delete (fullfile ([output ".tiles"], "done", "tile-*"));
%! ## Slab tiles 1 and 2, pages 1 to 8, written and marked as before.
%! expected = Osmeric (A, 5);
%! fid = fopen (fullfile (folder, "out.raw"), "r+", "ieee-le");
%! fwrite (fid, expected(:,:,1:8), "float32");
%! fclose (fid);
%! for t = 1:2
%!   fclose (fopen (fullfile ([output ".tiles"], "done", sprintf ("tile-%d", t)), "w"));
%! endfor
%! text = evalc ("OsmericFile (input, 5, output, options{:})");
%! assert (! isempty (strfind (text, "5 tiles, cores of 30x40x4x1")), text);
%! assert (! isempty (strfind (text, "2 done before")), text);
%! same_bits (read_output (output), expected, "resumed in slabs");
%! assert (fileread (plan), slabs);
%! remove_folder (folder);

## Progress lines, at most about one a second and the last; the output
## refused where it is the input, or a header that the protocol did not make.
%!test
%! folder = tempname ();
%! mkdir (folder);
%! A = sample ([10 11 12], "uint8");
%! input = fullfile (folder, "in.mhd");
%! write_mhd (input, A, "MET_UCHAR", "");
%! started = tic;
%! text = evalc ("OsmericFile (input, 3, fullfile (folder, 'out.mhd'), 'MaxElements', 10 * 11 * 4)");
%! seconds = toc (started);
%! lines = regexp (text, "(\\d+) of (\\d+) tiles done, [0-9.e+]+ voxels/s, \\d+:\\d\\d:\\d\\d left", "tokens");
%! counts = str2double (vertcat (lines{:}));
%! assert (counts(end, 1), counts(end, 2));
%! assert (all (diff (counts(:, 1)) > 0));
%! assert (rows (counts) <= seconds + 2);
%! try
%!   OsmericFile (input, 3, input);
%!   error ("no error raised");
%! catch err
%!   assert (err.identifier, "Osmeric:samePath");
%! end_try_catch
%! copyfile (input, fullfile (folder, "other.mhd"));
%! try
%!   OsmericFile (input, 3, fullfile (folder, "other.mhd"), "Verbose", false);
%!   error ("no error raised");
%! catch err
%!   assert (err.identifier, "Osmeric:outputExists");
%! end_try_catch
%! try
%!   OsmericFile (input, 46341, fullfile (folder, "refused.mhd"));
%!   error ("no error raised");
%! catch err
%!   assert (err.identifier, "Osmeric:badArgument");
%! end_try_catch
%! assert (exist (fullfile (folder, "refused.mhd.tiles"), "dir"), 0);
%! remove_folder (folder);

## A resume that finds another input, or another data file, than the plan
## recorded: it stops with an error that says what changed and names the
## files to remove, before any tile is computed, and leaves the output as
## it was. The output is the first of two shares of a run.
%!function resumeWith = change_output (change, folder)
%!  input = fullfile (folder, "in.mhd");
%!  data = fullfile (folder, "in.raw");
%!  out = fullfile (folder, "out.raw");
%!  resumeWith = input;
%!  switch (change)
%!    case "input rewritten in place"
%!      fid = fopen (data, "r+");
%!      fwrite (fid, 1:4096, "uint16");
%!      fclose (fid);
%!    case "another input of the same shape"
%!      copyfile (input, fullfile (folder, "other.mhd"));
%!      copyfile (data, fullfile (folder, "other.raw"));
%!      text = strrep (fileread (input), "in.raw", "other.raw");
%!      fid = fopen (fullfile (folder, "other.mhd"), "w");
%!      fputs (fid, text);
%!      fclose (fid);
%!      resumeWith = fullfile (folder, "other.mhd");
%!    case "byte order switched"
%!      text = strrep (fileread (input), "ElementDataFile", "BinaryDataByteOrderMSB = True\nElementDataFile");
%!      fid = fopen (input, "w");
%!      fputs (fid, text);
%!      fclose (fid);
%!    case "data file deleted"
%!      delete (out);
%!    case "data file replaced"
%!      copyfile (out, [out ".copy"]);
%!      delete (out);
%!      rename ([out ".copy"], out);
%!    case "plan of an earlier version"
%!      fid = fopen (fullfile (folder, "out.mhd.tiles", "plan"), "w");
%!      fputs (fid, "Osmeric tile plan\ninput uint16 30x20x40x1\n");
%!      fclose (fid);
%!  endswitch
%!endfunction

%!test
%! cases = {"input rewritten in place", "Osmeric:planMismatch", "in.raw: inode";
%!          "another input of the same shape", "Osmeric:planMismatch", "other.mhd";
%!          "byte order switched", "Osmeric:planMismatch", "big-endian";
%!          "data file deleted", "Osmeric:dataFileChanged", "data file is gone";
%!          "data file replaced", "Osmeric:dataFileChanged", "is another file";
%!          "plan of an earlier version", "Osmeric:planMismatch", "earlier version"};
%! options = {"MaxElements", 30 * 20 * 12, "Verbose", false};
%! warning ("off", "Osmeric:smallTiles", "local");
%! for k = 1:rows (cases)
%!   [change, id, pattern] = cases{k, :};
%!   folder = tempname ();
%!   mkdir (folder);
%!   write_mhd (fullfile (folder, "in.mhd"), sample ([30 20 40], "uint16"), "MET_USHORT", "");
%!   output = fullfile (folder, "out.mhd");
%!   OsmericFile (fullfile (folder, "in.mhd"), 9, output, options{:}, "Tiles", [1 2]);
%!   resumeWith = change_output (change, folder);
%!   markers = dir (fullfile ([output ".tiles"], "done"));
%!   try
%!     OsmericFile (resumeWith, 9, output, options{:});
%!     error ("%s: no error raised", change);
%!   catch err
%!     assert (err.identifier, id, change);
%!     assert (! isempty (regexp (err.message, pattern, "once")), "%s: %s", change, err.message);
%!     for name = {output, fullfile(folder, "out.raw"), [output ".tiles"]}
%!       assert (! isempty (strfind (err.message, name{1})), "%s: %s does not name %s", change,
%!               err.message, name{1});
%!     endfor
%!   end_try_catch
%!   assert (exist (output, "file"), 0, change);
%!   assert (numel (dir (fullfile ([output ".tiles"], "done"))), numel (markers), change);
%!   remove_folder (folder);
%! endfor

## A slice folder's plan holds its files in the order read: a slice
## renamed (here past the last) stops the resume, naming the slice.
%!test
%! folder = tempname ();
%! mkdir (fullfile (folder, "slices"));
%! for k = 1:8
%!   imwrite (uint8 (randi (255, 20, 30)), fullfile (folder, "slices", sprintf ("s_%d.png", k)));
%! endfor
%! output = fullfile (folder, "out.mhd");
%! options = {"MaxElements", 20 * 30 * 6, "Verbose", false};
%! warning ("off", "Osmeric:smallTiles", "local");
%! OsmericFile (fullfile (folder, "slices"), 5, output, options{:}, "Tiles", [1 2]);
%! rename (fullfile (folder, "slices", "s_3.png"), fullfile (folder, "slices", "s_9.png"));
%! fail ("OsmericFile (fullfile (folder, 'slices'), 5, output, options{:})", "this run: file .*s_9.png");
%! remove_folder (folder);

## What no plan owns is refused at once and left as it was: an unrelated
## data file of the output's size, the input under another name (a hard
## link, a symbolic link) as the output, a folder where a file must go, a
## .tiles folder with no plan that no task is making.
%!test
%! cases = {"unrelated data file", "Osmeric:outputExists", "no tile plan";
%!          "hard link to the input", "Osmeric:samePath", "overwrite the input";
%!          "symbolic link to the input", "Osmeric:samePath", "overwrite the input";
%!          "header as a symbolic link", "Osmeric:samePath", "overwrite the input";
%!          "folder at the output", "Osmeric:badOutput", "is a folder";
%!          "tiles folder without a plan", "Osmeric:outputExists", "no tile plan"};
%! for k = 1:rows (cases)
%!   [change, id, pattern] = cases{k, :};
%!   folder = tempname ();
%!   mkdir (folder);
%!   input = fullfile (folder, "in.mhd");
%!   write_mhd (input, sample ([10 11 12], "int16"), "MET_SHORT", "");
%!   output = fullfile (folder, "out.mhd");
%!   data = fullfile (folder, "out.raw");
%!   switch (change)
%!     case "unrelated data file"
%!       fid = fopen (data, "w");
%!       fwrite (fid, 1:10 * 11 * 12, "single");
%!       fclose (fid);
%!     case "hard link to the input"
%!       link (fullfile (folder, "in.raw"), data);
%!     case "symbolic link to the input"
%!       symlink (fullfile (folder, "in.raw"), data);
%!     case "header as a symbolic link"
%!       symlink (input, output);
%!     case "folder at the output"
%!       mkdir (output);
%!     case "tiles folder without a plan"
%!       mkdir ([output ".tiles"]);
%!   endswitch
%!   before = cellfun (@(f) hash ("md5", fileread (f)), {input, fullfile(folder, "in.raw")},
%!                     "UniformOutput", false);
%!   listing = dir (folder);
%!   try
%!     OsmericFile (input, 5, output, "Verbose", false);
%!     error ("%s: no error raised", change);
%!   catch err
%!     assert (err.identifier, id, change);
%!     assert (! isempty (regexp (err.message, pattern, "once")), "%s: %s", change, err.message);
%!   end_try_catch
%!   assert (cellfun (@(f) hash ("md5", fileread (f)), {input, fullfile(folder, "in.raw")},
%!                    "UniformOutput", false), before, change);
%!   assert (sort ({dir(folder).name}), sort ({listing.name}), change);
%!   if (strcmp (change, "unrelated data file"))
%!     fid = fopen (data);
%!     assert (fread (fid, Inf, "single")', 1:10 * 11 * 12);
%!     fclose (fid);
%!   endif
%!   remove_folder (folder);
%! endfor

## A double output whose read-back parts hold one element each.
%!test
%! folder = tempname ();
%! mkdir (folder);
%! A = sample ([4 3], "double");
%! write_mhd (fullfile (folder, "in.mhd"), A, "MET_DOUBLE", "");
%! warning ("off", "Osmeric:smallTiles", "local");
%! OsmericFile (fullfile (folder, "in.mhd"), 4, fullfile (folder, "out.mhd"), "MaxElements", 9,
%!              "OutputType", "double", "Verbose", false);
%! same_bits (read_output (fullfile (folder, "out.mhd")), Osmeric (A, 4), "one-element parts");
%! remove_folder (folder);

## Tiles whose halos are most of the work: one warning, which gives the
## cost and a limit that makes efficient tiles; that limit gives no
## warning. The "too small" error gives such a limit too.
%!test
%! A = rand (200, 201, "single");
%! for limit = {"MaxElements", 200 * 12; "MemoryLimit", 200 * 12 * 24}'
%!   lastwarn ("");
%!   R = OsmericTiled (A, 9, limit{:});
%!   [message, id] = lastwarn ();
%!   assert (id, "Osmeric:smallTiles");
%!   assert (! isempty (strfind (message, "1.00 times with the default limits")), message);
%!   better = str2double (regexp (message, sprintf ("'%s' of (\\d+)", limit{1}), "tokens", "once"){1});
%!   lastwarn ("");
%!   same_bits (OsmericTiled (A, 9, limit{1}, better), R, "efficient tiles");
%!   assert (lastwarn (), "");
%! endfor
%! try
%!   OsmericTiled (A, 9, "MaxElements", 50);
%!   error ("no error raised");
%! catch err
%!   better = str2double (regexp (err.message, "(\\d+) gives tiles that read at most 1.5", "tokens", "once"){1});
%! end_try_catch
%! lastwarn ("");
%! same_bits (OsmericTiled (A, 9, "MaxElements", better), Osmeric (A, 9), "from the error's limit");
%! assert (lastwarn (), "");

## The help says what a user of a large volume needs to know.
%!test
%! text = evalc ("help OsmericFile");
%! for word = {"Tiles and memory", "12 bytes", "Resume", "Shares", "floor((k-1)*T/n)+1", "parfor", ...
%!             "MATLAB itself is not tested", "2 GiB"}
%!   assert (! isempty (strfind (text, word{1})), word{1});
%! endfor
