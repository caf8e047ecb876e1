## Tests of the tiler's file input and output (host/tiles/private), run
## inside Octave:
##   [n, nmax] = test ("tile_io_tests", "quiet", stdout)
## with host/tiles/private and this folder on the load path. Every image is
## made of random bytes, so each element type meets every bit pattern it
## reads (NaN payloads, 64-bit integers no double holds), and is compared
## bit for bit.

%!function folder = scratch_folder ()
%!  folder = tempname ();
%!  mkdir (folder);
%!endfunction

%!function remove_folder (folder)
%!  confirm_recursive_rmdir (false, "local");
%!  rmdir (folder, "s");
%!endfunction

%!function write_bytes (path, bytes)
%!  fid = fopen (path, "w");
%!  fwrite (fid, bytes, "uint8");
%!  fclose (fid);
%!endfunction

## A MetaImage of the given header lines: the data follow the header when
## its last line is "ElementDataFile = LOCAL", else they go to image.raw.
%!function path = metaimage (folder, extension, lines, data)
%!  path = fullfile (folder, ["image" extension]);
%!  header = uint8 (sprintf ("%s\n", lines{:}))';
%!  if (strcmp (lines{end}, "ElementDataFile = LOCAL"))
%!    write_bytes (path, [header; data(:)]);
%!  else
%!    write_bytes (path, header);
%!    write_bytes (fullfile (folder, "image.raw"), data);
%!  endif
%!endfunction

## Random elements of a class, and their bytes in a file of that byte order.
%!function [A, bytes] = random_image (cls, width, sz, msb)
%!  bytes = uint8 (randi ([0 255], width * prod (sz), 1));
%!  A = reshape (typecast (bytes, cls), [sz 1]);
%!  if (msb)
%!    bytes = reshape (flipud (reshape (bytes, width, [])), [], 1);
%!  endif
%!endfunction

%!function assert_bits (V, A)
%!  assert (class (V), class (A));
%!  assert (size (V), size (A));
%!  assert (isequal (typecast (V(:), "uint8"), typecast (A(:), "uint8")));
%!endfunction

## The whole image, a slab along its last axis, a box cut on every axis,
## a single element.
%!function assert_blocks (src, A)
%!  sz = size (A);
%!  sz(end+1:4) = 1;
%!  lo = min (2, sz);
%!  hi = max (lo, sz - 1);
%!  boxes = {ones(1, 4), sz; [1 1 1 lo(4)], sz; [1 1 lo(3) 1], [sz(1:3) 1];
%!           lo, hi; [1 lo(2) 1 1], [hi(1) sz(2:4)]; hi, hi};
%!  for k = 1:rows (boxes)
%!    [f, l] = boxes{k, :};
%!    assert_bits (osmericReadBlock (src, f, l), A(f(1):l(1), f(2):l(2), f(3):l(3), f(4):l(4)));
%!  endfor
%!endfunction

%!function assert_refused (path, id, pattern)
%!  try
%!    osmericOpenInput (path);
%!  catch err
%!    assert (err.identifier, id);
%!    assert (! isempty (strfind (err.message, path)), "'%s' does not name %s", err.message, path);
%!    assert (! isempty (regexp (err.message, pattern, "once")), "'%s' does not say '%s'", err.message, pattern);
%!    return;
%!  end_try_catch
%!  error ("%s was not refused (expected '%s')", path, pattern);
%!endfunction

%!shared types, layouts
%! types = {"MET_CHAR", "int8", 1; "MET_UCHAR", "uint8", 1; "MET_SHORT", "int16", 2;
%!          "MET_USHORT", "uint16", 2; "MET_INT", "int32", 4; "MET_UINT", "uint32", 4;
%!          "MET_LONG", "int32", 4; "MET_ULONG", "uint32", 4; "MET_LONG_LONG", "int64", 8;
%!          "MET_ULONG_LONG", "uint64", 8; "MET_FLOAT", "single", 4; "MET_DOUBLE", "double", 8};
%! ## extension, HeaderSize line, bytes before the data, where the data are
%! layouts = {".mhd", {}, 0, "image.raw"; ".mhd", {"HeaderSize = 13"}, 13, "image.raw";
%!            ".mhd", {"HeaderSize = -1"}, 7, "image.raw"; ".mha", {}, 0, "LOCAL";
%!            ".mha", {"HeaderSize = 3"}, 3, "LOCAL"; ".mha", {"HeaderSize = -1"}, 5, "LOCAL"};

## Every element type, both byte orders, every layout, 2 to 4 dimensions.
%!test
%! shapes = {[5 4], [5 4 3], [3 4 2 2]};
%! folder = scratch_folder ();
%! for t = 1:rows (types)
%!   for msb = [false true]
%!     for y = 1:rows (layouts)
%!       sz = shapes{mod (t + y, 3) + 1};
%!       [A, bytes] = random_image (types{t, 2}, types{t, 3}, sz, msb);
%!       order = {"False", "True"}{msb + 1};
%!       lines = [{"ObjectType = Image", sprintf("NDims = %d", numel (sz)), ...
%!                 ["DimSize =" sprintf(" %d", sz)], ["ElementType = " types{t, 1}], ...
%!                 "BinaryData = True", ["BinaryDataByteOrderMSB = " order]}, ...
%!                layouts{y, 2}, {["ElementDataFile = " layouts{y, 4}]}];
%!       junk = uint8 (randi ([0 255], layouts{y, 3}, 1));
%!       path = metaimage (folder, layouts{y, 1}, lines, [junk; bytes]);
%!       src = osmericOpenInput (path);
%!       assert (src.size, [sz ones(1, 4 - numel (sz))]);
%!       assert (src.class, types{t, 2});
%!       assert ([src.ndims, src.bytes], [numel(sz), types{t, 3}]);
%!       assert (isempty (src.spacing) && isempty (src.offset));
%!       assert_blocks (src, A);
%!       delete (path);
%!     endfor
%!   endfor
%! endfor
%! remove_folder (folder);

## Offset, Position and Origin are one field; spacing as given; the header
## keys of byte order, the first of them winning.
%!test
%! folder = scratch_folder ();
%! [A, bytes] = random_image ("int16", 2, [3 2], true);
%! base = {"NDims = 2", "DimSize = 3 2", "ElementType = MET_SHORT", "ElementSpacing = 0.5 0.25"};
%! for name = {"Offset", "Position", "Origin"}
%!   for order = {{"ElementByteOrderMSB = True"}, {"BinaryDataByteOrderMSB = True"}, ...
%!                {"ElementByteOrderMSB = False", "BinaryDataByteOrderMSB = True"}, ...
%!                {"BinaryDataByteOrderMSB = True", "ElementByteOrderMSB = False"}}
%!     lines = [base, {[name{1} " = -1.5 1e-3"]}, order{1}, {"ElementDataFile = image.raw"}];
%!     src = osmericOpenInput (metaimage (folder, ".mhd", lines, bytes));
%!     assert (src.offset, [-1.5 1e-3]);
%!     assert (src.spacing, [0.5 0.25]);
%!     assert_bits (osmericReadBlock (src, [1 1 1 1], [3 2 1 1]), A);
%!   endfor
%! endfor
%! remove_folder (folder);

## Every refusal names the file and what is wrong.
%!test
%! folder = scratch_folder ();
%! good = {"NDims = 3", "DimSize = 2 3 4", "ElementType = MET_USHORT", "BinaryData = True"};
%! bytes = zeros (48, 1, "uint8");
%! cases = {{"CompressedData = True"}, "image.raw", "CompressedData = True";
%!          {"BinaryData = False"}, "image.raw", "BinaryData = False";
%!          {"ElementNumberOfChannels = 3"}, "image.raw", "ElementNumberOfChannels = 3";
%!          {}, "LIST", "LIST";
%!          {}, "LIST 2D", "LIST";
%!          {}, "slice%03d.raw 1 4 1", "pattern";
%!          {}, "slice.raw 1 4 1", "pattern";
%!          {"NDims = 5"}, "image.raw", "NDims";
%!          {"NDims = 1"}, "image.raw", "NDims";
%!          {"DimSize = 2 3"}, "image.raw", "DimSize";
%!          {"DimSize = 2 3 x"}, "image.raw", "DimSize";
%!          {"DimSize = 2 0 4"}, "image.raw", "DimSize";
%!          {"ElementType = MET_STRING"}, "image.raw", "MET_STRING";
%!          {"ElementType = MET_BOOL"}, "image.raw", "MET_BOOL";
%!          {"HeaderSize = -2"}, "image.raw", "HeaderSize";
%!          {"HeaderSize = 1"}, "image.raw", "holds 48 bytes";
%!          {"BinaryData = Maybe"}, "image.raw", "BinaryData";
%!          {"just words"}, "image.raw", "Key = Value";
%!          {"ElementSpacing = 1 a 2"}, "image.raw", "ElementSpacing";
%!          {"DimSize = 2 3 5"}, "image.raw", "holds 48 bytes, the header needs 60"};
%! for k = 1:rows (cases)
%!   [extra, data, pattern] = cases{k, :};
%!   lines = [good, extra, {["ElementDataFile = " data]}];
%!   assert_refused (metaimage (folder, ".mhd", lines, bytes), "Osmeric:badInput", pattern);
%! endfor
%! ## A header with no ElementType, or that never reaches ElementDataFile.
%! assert_refused (metaimage (folder, ".mhd", {"NDims = 3", "DimSize = 2 3 4", "ElementDataFile = image.raw"}, bytes),
%!                 "Osmeric:badInput", "no ElementType");
%! assert_refused (metaimage (folder, ".mhd", good, bytes), "Osmeric:badInput", "no ElementDataFile");
%! ## A LOCAL file shorter than its header says.
%! assert_refused (metaimage (folder, ".mha", [good, {"ElementDataFile = LOCAL"}], bytes(1:47)),
%!                 "Osmeric:badInput", "holds");
%! ## A missing data file, a missing header, a file of another kind.
%! path = metaimage (folder, ".mhd", [good, {"ElementDataFile = elsewhere.raw"}], bytes);
%! assert_refused (path, "Osmeric:badInput", "elsewhere.raw does not exist");
%! assert_refused (fullfile (folder, "none.mhd"), "Osmeric:badInput", "no such file");
%! write_bytes (fullfile (folder, "image.nii"), bytes);
%! assert_refused (fullfile (folder, "image.nii"), "Osmeric:badInput", "not a MetaImage");
%! remove_folder (folder);

## A data file cut short after it was opened.
%!test
%! folder = scratch_folder ();
%! [A, bytes] = random_image ("uint8", 1, [4 3 2], false);
%! src = osmericOpenInput (metaimage (folder, ".mhd", {"NDims = 3", "DimSize = 4 3 2", ...
%!                         "ElementType = MET_UCHAR", "ElementDataFile = image.raw"}, bytes));
%! write_bytes (src.dataFile, bytes(1:20));
%! assert_bits (osmericReadBlock (src, [1 1 1 1], [4 3 1 1]), A(:,:,1));
%! fail ("osmericReadBlock (src, [1 1 1 1], [4 3 2 1])", "image.raw: the data ends before");
%! remove_folder (folder);

## Folders of slices: PNG and TIFF, 8 and 16 bits, in natural name order,
## other files ignored; a slice's columns are the first axis. Fixtures of
## other writers, every TIFF sample type and the refusals are in
## slice_fixtures.py.
%!test
%! for format = {"png", "tif"}
%!   for cls = {"uint8", "uint16"}
%!     folder = scratch_folder ();
%!     A = cast (randi ([0 double(intmax (cls{1}))], 7, 5, 3), cls{1});
%!     names = {"s02", "s10", "s1"};  # natural order: s1, s02, s10
%!     place = [2 3 1];
%!     for k = 1:3
%!       imwrite (A(:,:,place(k)).', fullfile (folder, [names{k} "." format{1}]));
%!     endfor
%!     write_bytes (fullfile (folder, "notes.txt"), uint8 ("not a slice"));
%!     src = osmericOpenInput (folder);
%!     assert (src.size, [7 5 3 1]);
%!     assert ([src.ndims, src.bytes], [3, 1 + strcmp(cls{1}, "uint16")]);
%!     assert (isempty (src.spacing) && isempty (src.offset));
%!     assert (src.files, strcat (fullfile (folder, {"s1", "s02", "s10"}), ["." format{1}]));
%!     assert_blocks (src, A);
%!     remove_folder (folder);
%!   endfor
%! endfor

## Slices that cannot make one volume, and slices that change once opened.
%!test
%! folder = scratch_folder ();
%! imwrite (zeros (4, 3, "uint8"), fullfile (folder, "a.png"));
%! imwrite (zeros (4, 2, "uint8"), fullfile (folder, "b.png"));
%! assert_refused (folder, "Osmeric:badInput", "b.png is 2 x 4 .width x height., slice a.png is 3 x 4");
%! imwrite (zeros (4, 3, "uint16"), fullfile (folder, "b.png"));
%! assert_refused (folder, "Osmeric:badInput", "16-bit uint16 samples, slice a.png 8-bit uint8");
%! imwrite (uint8 (randi ([0 255], 4, 3, 3)), fullfile (folder, "b.png"));
%! assert_refused (folder, "Osmeric:badInput", "colour");
%! delete (fullfile (folder, "b.png"));
%! src = osmericOpenInput (folder);
%! imwrite (zeros (4, 2, "uint8"), fullfile (folder, "a.png"));
%! fail ("osmericReadBlock (src, [1 1 1 1], [3 4 1 1])", "a.png: the slice is 2 x 4");
%! delete (fullfile (folder, "a.png"));
%! assert_refused (folder, "Osmeric:badInput", "no TIFF or PNG");
%! remove_folder (folder);

## A 1-bit slice counts as uint8; an 8-bit one of only 0 and 255, or only
## zeros, which imread makes logical, keeps its values.
%!test
%! folder = scratch_folder ();
%! A = rand (6, 4, 2) > 0.5;
%! imwrite (A(:,:,1), fullfile (folder, "a.png"));
%! imwrite (A(:,:,2), fullfile (folder, "b.png"));
%! src = osmericOpenInput (folder);
%! assert (src.class, "uint8");
%! assert_bits (osmericReadBlock (src, [1 1 1 1], [4 6 2 1]), permute (uint8 (A), [2 1 3]));
%! imwrite (uint8 (A(:,:,1)) * 255, fullfile (folder, "a.png"));
%! imwrite (zeros (6, 4, "uint8"), fullfile (folder, "b.png"));
%! src = osmericOpenInput (folder);
%! assert_bits (osmericReadBlock (src, [1 1 1 1], [4 6 2 1]), cat (3, uint8 (A(:,:,1)).' * 255, zeros (4, 6, "uint8")));
%! remove_folder (folder);

## A MetaImage's other geometry keys, as read.
%!test
%! folder = scratch_folder ();
%! src = osmericOpenInput (metaimage (folder, ".mha", {"NDims = 2", "DimSize = 2 1", ...
%!                         "ElementType = MET_UCHAR", "TransformMatrix = 0 1 -1 0", ...
%!                         "CenterOfRotation = 0.5 -2", "AnatomicalOrientation = RA", ...
%!                         "ElementDataFile = LOCAL"}, uint8 ([1 2])));
%! assert (src.geometry, struct ("transform", [0 1 -1 0], "center", [0.5 -2], "orientation", "RA"));
%! remove_folder (folder);

## Output: blocks cut on every axis fill the data file; the header makes it
## a MetaImage that reads back with the bits written, spacing and offset
## exactly as given.
%!test
%! folder = scratch_folder ();
%! R = randn (5, 4, 3, 2) * 1e3;
%! R(1:4) = [NaN, Inf, -Inf, -0];
%! cuts = {[1 1 1 1], [2 4 3 1]; [3 1 1 1], [5 2 3 1]; [3 3 1 1], [5 4 3 1];
%!         [1 1 1 2], [5 4 1 2]; [1 1 2 2], [5 4 3 2]};
%! for type = {"single", "double"}
%!   path = fullfile (folder, ["out_" type{1} ".mhd"]);
%!   out = osmericCreateOutput (path, [5 4 3 2], type{1}, [0.1 1/3 2 1], [-1.5 0 1e-300 7], 4);
%!   for k = 1:rows (cuts)
%!     [f, l] = cuts{k, :};
%!     osmericWriteBlock (out, f, l, R(f(1):l(1), f(2):l(2), f(3):l(3), f(4):l(4)));
%!   endfor
%!   assert (! exist (path, "file"));
%!   osmericWriteHeader (out);
%!   src = osmericOpenInput (path);
%!   assert ([src.ndims, src.size], [4 5 4 3 2]);
%!   assert (src.spacing, [0.1 1/3 2 1]);
%!   assert (src.offset, [-1.5 0 1e-300 7]);
%!   assert (src.msb, false);
%!   assert_bits (osmericReadBlock (src, [1 1 1 1], [5 4 3 2]), cast (R, type{1}));
%! endfor
%! listing = dir (folder);
%! assert (sort ({listing(! [listing.isdir]).name}),
%!         {"out_double.mhd", "out_double.raw", "out_single.mhd", "out_single.raw"});
%! remove_folder (folder);

## Blocks beyond one piece of 4 MiB, and rows cut where the rows left out
## are too many to read through: the same bits.
%!test
%! folder = scratch_folder ();
%! for c = {{[4100 1030 1 1], "single", [3 1 1 1], [4099 1030 1 1]}, ...
%!          {[20000 3 2 1], "double", [5 2 1 1], [10 3 2 1]}}
%!   [sz, type, f, l] = c{1}{:};
%!   path = fullfile (folder, ["out_" type ".mhd"]);
%!   R = randn (sz);
%!   out = osmericCreateOutput (path, sz, type, [], [], 3);
%!   osmericWriteBlock (out, [1 1 1 1], sz, R);
%!   osmericWriteHeader (out);
%!   src = osmericOpenInput (path);
%!   assert_bits (osmericReadBlock (src, [1 1 1 1], sz), cast (R, type));
%!   assert_bits (osmericReadBlock (src, f, l), cast (R(f(1):l(1), f(2):l(2), f(3):l(3)), type));
%! endfor
%! remove_folder (folder);

## A header of fewer dimensions than four, with no spacing or offset; the
## data file of an existing output is kept, never truncated; one of
## another size is refused.
%!test
%! folder = scratch_folder ();
%! path = fullfile (folder, "out.mhd");
%! out = osmericCreateOutput (path, [3 2 1 1], "single", [], [], 2);
%! osmericWriteBlock (out, [1 1 1 1], [3 2 1 1], magic (3)(:, 1:2));
%! osmericWriteHeader (out);
%! text = fileread (path);
%! assert (isempty (strfind (text, "ElementSpacing")) && isempty (strfind (text, "Offset")));
%! assert (! isempty (strfind (text, "DimSize = 3 2\n")));
%! again = osmericCreateOutput (path, [3 2 1 1], "single", [], [], 2);
%! osmericWriteBlock (again, [2 1 1 1], [2 1 1 1], -1);
%! src = osmericOpenInput (path);
%! assert (osmericReadBlock (src, [1 1 1 1], [3 2 1 1]), single ([8 1; -1 5; 4 9]));
%! fail ("osmericCreateOutput (path, [3 3 1 1], 'single', [], [], 2)",
%!       "out.raw: the data file exists with 24 bytes, this output needs 36");
%! fail ("osmericCreateOutput (path, [3 2 1 1], 'double', [], [], 2)", "exists with 24 bytes");
%! fail ("osmericCreateOutput (fullfile (folder, 'out.raw'), [3 2 1 1], 'single', [], [], 2)",
%!       "must be a MetaImage header");
%! fail ("osmericCreateOutput (path, [3 2 1 1], 'int16', [], [], 2)", "must be 'single' or 'double'");
%! remove_folder (folder);

## Writes that do not reach the disk, which Octave's fwrite and fclose do
## not report: /dev/full, and a full tmpfs (when this user may mount one).
%!test
%! folder = scratch_folder ();
%! out = osmericCreateOutput (fullfile (folder, "out.mhd"), [4 4 1 1], "double", [], [], 2);
%! out.dataFile = "/dev/full";
%! fail ("osmericWriteBlock (out, [1 1 1 1], [4 4 1 1], ones (4))", "/dev/full: .*not on disk");
%! symlink ("/dev/full", fullfile (folder, "full.raw"));
%! fail ("osmericCreateOutput (fullfile (folder, 'full.mhd'), [4 4 1 1], 'single', [], [], 2)",
%!       "full.raw: the data file exists with 0 bytes");
%! remove_folder (folder);

%!test
%! folder = scratch_folder ();
%! [status, message] = system (sprintf ("mount -t tmpfs -o size=64k tmpfs '%s' 2>&1", folder));
%! if (status != 0)
%!   printf ("SKIPPED: the writes to a full tmpfs: no tmpfs could be mounted here (%s)\n", strtrim (message));
%!   remove_folder (folder);
%!   return;
%! endif
%! unwind_protect
%!   ## Too large to be made at all: nothing is left under the output's name.
%!   fail ("osmericCreateOutput (fullfile (folder, 'big.mhd'), [100 100 10 1], 'single', [], [], 3)",
%!         "big.raw: could not be written at its full size");
%!   listing = dir (folder);
%!   assert (sum (! [listing.isdir]), 0);
%!   ## A sparse data file made elsewhere, on a disk that then fills.
%!   system (sprintf ("truncate -s 40000 '%s'", fullfile (folder, "out.raw")));
%!   out = osmericCreateOutput (fullfile (folder, "out.mhd"), [100 100 1 1], "single", [], [], 2);
%!   system (sprintf ("dd if=/dev/zero of='%s' bs=4096 2>/dev/null", fullfile (folder, "fill")));
%!   fail ("osmericWriteBlock (out, [1 1 1 1], [100 100 1 1], ones (100))", "out.raw: (the write at byte 0 failed|.*not on disk)");
%!   ## The header is not put in place either.
%!   fail ("osmericWriteHeader (out)", "out.mhd: the header could not be written");
%!   listing = dir (folder);
%!   assert (sort ({listing(! [listing.isdir]).name}), {"fill", "out.raw"});
%! unwind_protect_cleanup
%!   system (sprintf ("umount '%s'", folder));
%!   remove_folder (folder);
%! end_unwind_protect

## Locks: one taker of several; a waiter says whom it waits for and stops
## waiting when what it waits for is there; a lock whose owner is on
## another host is broken only after the patience without progress, with
## a line, its partial files going with it; a lock whose owner is gone on
## this machine is broken at once.
%!test
%! folder = scratch_folder ();
%! path = fullfile (folder, "made", "plan.lock");
%! lock = osmericLock ("try", path);
%! assert (! isempty (lock));
%! assert (isempty (osmericLock ("try", path)));
%! assert (! isempty (strfind (fileread (fullfile (path, "owner")), sprintf ("pid %d\n", getpid ()))));
%! started = tic;
%! text = evalc ("assert (isempty (osmericLock ('wait', path, @() toc (started) > 0.3, 60)))");
%! assert (! isempty (regexp (text, sprintf ("held by process %d on .*; waiting", getpid ()), "once")), text);
%! osmericLock ("release", lock);
%! assert (exist (path, "dir"), 0);
%! ## Another host's, with a partial file inside; then one of a PID that has ended.
%! ended = strrep (osmericLock ("owner"), sprintf ("pid %d\n", getpid ()), "pid 999999999\n");
%! owners = {"host elsewhere\nboot 0\npidns pid:[1]\npid 1\nstart 1\ntoken t1\n", "no progress for";
%!           ended, "owner is no longer running"};
%! for k = 1:rows (owners)
%!   mkdir (path);
%!   write_bytes (fullfile (path, "owner"), uint8 (owners{k, 1}));
%!   write_bytes (fullfile (path, ".data.raw.partial"), zeros (100, 1, "uint8"));
%!   started = tic;
%!   text = evalc ("lock = osmericLock ('wait', path, @() false, 1)");
%!   waited = toc (started);
%!   assert (! isempty (lock));
%!   assert (! isempty (regexp (text, ["plan.lock: broken, since .*" owners{k, 2}], "once")), text);
%!   assert (waited >= (k == 1), "waited %g s", waited);
%!   assert (exist (fullfile (path, ".data.raw.partial"), "file"), 0);
%!   osmericLock ("release", lock);
%! endfor
%! listing = dir (fullfile (folder, "made"));
%! assert ({listing.name}, {".", ".."});
%! remove_folder (folder);

## osmericBlocks, where it is there: a read and a write that run beside the
## caller, also on one thread (where each runs when started); errors with
## their ids, raised at the wait, the file named; a file sized at once.
%!test
%! if (exist ("osmericBlocks", "file") != 3)
%!   return;
%! endif
%! folder = scratch_folder ();
%! path = fullfile (folder, "blocks.raw");
%! R = reshape (-(1:60) / 4, 3, 4, 5);
%! ## The core R(2:3, 2:3, 2:4) as elements 2:3, 2:3, 2:4 of a 4 x 4 x 5 file.
%! [y, z] = ndgrid (1:2, 1:3);
%! starts = (1 + 4 * y(:) + 16 * z(:)) * 4;
%! for threads = {"", "1"}
%!   setenv ("OSMERIC_NUM_THREADS", threads{1});
%!   assert (osmericJobWait (struct ("id", osmericBlocks ("size", path, 320, path), "value", [])), []);
%!   job = osmericBlocks ("write", path, R, [2 2 2 1], [2 2 3 1], "single", starts, 8, "[x]");
%!   assert (osmericBlocks ("wait", job), []);
%!   job = osmericBlocks ("read", path, starts, 8, "single", [2 2 3 1], 0, 320);
%!   assert_bits (osmericBlocks ("wait", job), single (R(2:3, 2:3, 2:4)));
%!   job = osmericBlocks ("read", path, 316, 8, "uint16", [4 1 1 1], 0, 320);
%!   fail ("osmericBlocks ('wait', job)", "blocks.raw: the data ends before the 320 bytes");
%!   job = osmericBlocks ("write", "/dev/full", R, [1 1 1 1], [3 1 1 1], "double", 0, 24, "[y]");
%!   fail ("osmericBlocks ('wait', job)", "/dev/full: the write at byte 0 failed .*: the block \\[y\\] is not on disk");
%! endfor
%! unsetenv ("OSMERIC_NUM_THREADS");
%! try
%!   osmericBlocks ("wait", osmericBlocks ("write", fullfile (folder, "none.raw"), R, [1 1 1 1], [3 1 1 1], "single", 0, 12, "[z]"));
%!   error ("no error raised");
%! catch err
%!   assert (err.identifier, "Osmeric:writeFailed");
%!   assert (err.message, [fullfile(folder, "none.raw") ": cannot be opened for writing"]);
%! end_try_catch
%! assert (! exist (fullfile (folder, "none.raw"), "file"));
%! for bad = {{"read", path, 0, 4, "logical", [4 1 1 1], 0, 320}, {"wait", 1e9}, {"frobnicate"}, ...
%!            {"write", path, single(R), [1 1 1 1], [1 1 1 1], "single", 0, 4, ""}, ...
%!            {"write", path, R, [3 1 1 1], [2 1 1 1], "single", 0, 8, ""}}
%!   try
%!     osmericBlocks (bad{1}{:});
%!     error ("no error raised");
%!   catch err
%!     assert (err.identifier, "Osmeric:internal");
%!   end_try_catch
%! endfor
%! osmericBlocks ("drain");
%! remove_folder (folder);

## A sync that fails names the path, with osmericBlocks or coreutils' sync;
## one that works is silent.
%!test
%! folder = scratch_folder ();
%! file = fullfile (folder, "synced.raw");
%! write_bytes (file, uint8 (1:10));
%! osmericSync ({file}, true);
%! osmericSync ({file, folder}, false);
%! for bad = {{fullfile(folder, "none.raw"), true}, {fullfile(folder, "none"), false}, ...
%!            {"/dev/null", true}, {"/dev/null", false}}
%!   [path, dataOnly] = bad{1}{:};
%!   try
%!     osmericSync ({path, folder}, dataOnly);
%!     error ("no error raised");
%!   catch err
%!     assert (err.identifier, "Osmeric:writeFailed");
%!     assert (strncmp (err.message, [path ": could not be synced to disk: "], numel (path) + 31), ...
%!             "'%s' does not name %s", err.message, path);
%!   end_try_catch
%! endfor
%! remove_folder (folder);

## osmericBlocks' file facts are coreutils' stat's, to the nanosecond,
## links followed; '' for a file that is not there.
%!test
%! if (exist ("osmericBlocks", "file") != 3)
%!   return;
%! endif
%! folder = scratch_folder ();
%! file = fullfile (folder, "facts.raw");
%! write_bytes (file, uint8 (1:10));
%! symlink (file, fullfile (folder, "link.raw"));
%! paths = {file, fullfile(folder, "link.raw"), folder};
%! [status, text] = system (["stat -L -c '%i %s %.9Y' -- " osmericShellWords(paths)]);
%! assert (status, 0);
%! assert (osmericBlocks ("stat", paths), strsplit (strtrim (text), "\n")');
%! assert (osmericBlocks ("stat", {fullfile(folder, "none.raw")}), {""});
%! remove_folder (folder);
