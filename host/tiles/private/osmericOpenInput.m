function src = osmericOpenInput(path)
%OSMERICOPENINPUT  Opens a MetaImage file, a TIFF stack or a folder of slices.
%   src = osmericOpenInput(path) reads the header of a MetaImage .mhd (with
%   its data file) or .mha, or the pages of a .tif/.tiff stack, or lists a
%   folder of 2-D TIFF or PNG slices, and returns what osmericReadBlock
%   needs:
%     path     the path given
%     kind     'metaimage', 'tiff' (one file of pages) or 'slices'
%     files    slices and TIFF: the files read, in the order used
%     size     1x4 double, the first DimSize entry (the fastest in the file)
%              first, padded with ones; slices and pages: columns x rows x
%              slices x 1, a slice's columns being its fastest axis
%     class    the class of the elements as read
%     spacing  ElementSpacing as read, or []
%     offset   Offset (or Position, or Origin) as read, or []
%     geometry the other geometry keys of a MetaImage, as read (see
%              geometryOf)
%     ndims    NDims (3 for slices and pages)
%     bytes    the bytes of one element as read
%   A file or folder that cannot be read exactly raises Osmeric:badInput
%   with a message naming it and what is wrong.

  if isfolder(path)
    src = openSlices(path);
  elseif ~isfile(path)
    fail(path, 'no such file or folder');
  elseif isTiffName(path)
    src = openTiffStack(path);
  else
    src = openMetaImage(path);
  end
end

function fail(path, what, varargin)
  error('Osmeric:badInput', ['%s: ' what], path, varargin{:});
end

% ---------------------------------------------------------------- MetaImage

function src = openMetaImage(path)
  [~, ~, extension] = fileparts(path);
  if ~any(strcmpi(extension, {'.mhd', '.mha'}))
    fail(path, 'not a MetaImage header (.mhd or .mha), a TIFF stack (.tif or .tiff) nor a folder of slices');
  end
  [fields, headerEnd] = readHeaderFields(path);
  src = struct('path', path, 'kind', 'metaimage');

  src.ndims = integerField(path, fields, 'NDims');
  if isempty(src.ndims) || numel(src.ndims) ~= 1 || src.ndims < 2 || src.ndims > 4
    fail(path, 'NDims must be 2, 3 or 4');
  end
  dims = integerField(path, fields, 'DimSize');
  if numel(dims) ~= src.ndims || any(dims < 1)
    fail(path, 'DimSize must give %d positive extents', src.ndims);
  end
  src.size = [dims(:)', ones(1, 4 - src.ndims)];

  if isTrue(path, fields, 'CompressedData', false)
    fail(path, 'CompressedData = True: compressed data is not supported');
  end
  % Absent, BinaryData is taken as True: a raw file beside its header is
  % binary in practice, and the file size is checked against the header.
  if ~isTrue(path, fields, 'BinaryData', true)
    fail(path, 'BinaryData = False: text data is not supported');
  end
  channels = integerField(path, fields, 'ElementNumberOfChannels');
  if ~isempty(channels) && ~isequal(channels, 1)
    fail(path, 'ElementNumberOfChannels = %s: only 1 is supported', ...
         fieldText(fields, 'ElementNumberOfChannels'));
  end

  [src.class, src.bytes] = elementType(path, fieldText(fields, 'ElementType'));

  % BinaryDataByteOrderMSB wins over ElementByteOrderMSB when both are given.
  if hasField(fields, 'BinaryDataByteOrderMSB')
    src.msb = isTrue(path, fields, 'BinaryDataByteOrderMSB', false);
  else
    src.msb = isTrue(path, fields, 'ElementByteOrderMSB', false);
  end

  src.spacing = numberField(path, fields, 'ElementSpacing');
  src.offset = [];
  synonyms = {'Offset', 'Position', 'Origin'};
  for k = 1:numel(synonyms)
    if hasField(fields, synonyms{k})
      src.offset = numberField(path, fields, synonyms{k});
      break;
    end
  end
  src.geometry = geometryOf(path, fields, src.ndims);

  headerSize = integerField(path, fields, 'HeaderSize');
  if isempty(headerSize)
    headerSize = 0;
  elseif numel(headerSize) ~= 1 || headerSize < -1
    fail(path, 'HeaderSize must be -1 or a byte count');
  end
  [src.dataFile, dataStart] = dataFileOf(path, fieldText(fields, 'ElementDataFile'), headerEnd);
  src.dataOffset = dataOffsetOf(src, dataStart, headerSize);
end

function geometry = geometryOf(path, fields, ndims)
% TransformMatrix (NDims x NDims, row after row), CenterOfRotation
% (NDims) and AnatomicalOrientation (a code such as RAI), as the header
% gives them, [] or '' when absent; the output carries them.
  geometry.transform = numberField(path, fields, 'TransformMatrix');
  geometry.center = numberField(path, fields, 'CenterOfRotation');
  geometry.orientation = fieldText(fields, 'AnatomicalOrientation');
  if ~isempty(geometry.transform) && numel(geometry.transform) ~= ndims^2
    fail(path, 'malformed header: TransformMatrix must give %d numbers', ndims^2);
  end
  if ~isempty(geometry.center) && numel(geometry.center) ~= ndims
    fail(path, 'malformed header: CenterOfRotation must give %d numbers', ndims);
  end
end

function [fields, headerEnd] = readHeaderFields(path)
% The header's "Key = Value" lines up to ElementDataFile, which ends it
% (the data of a LOCAL file follows that line); headerEnd is the byte
% count up to and including that line.
  fid = fopen(path, 'r');
  if fid < 0
    fail(path, 'cannot be opened for reading');
  end
  fields = struct('key', {}, 'value', {});
  headerEnd = [];
  while isempty(headerEnd)
    line = fgetl(fid);
    if ~ischar(line) || ftell(fid) > 1048576
      fclose(fid);
      fail(path, 'malformed header: no ElementDataFile line');
    end
    line = strtrim(line);
    if isempty(line)
      continue;
    end
    equals = find(line == '=', 1);
    if isempty(equals)
      fclose(fid);
      fail(path, 'malformed header: "%s" is not of the form Key = Value', ...
           line(1:min(end, 60)));
    end
    key = strtrim(line(1:equals - 1));
    fields(end + 1) = struct('key', key, 'value', strtrim(line(equals + 1:end)));
    if strcmpi(key, 'ElementDataFile')
      headerEnd = ftell(fid);
    end
  end
  fclose(fid);
end

function found = hasField(fields, key)
  found = any(strcmpi({fields.key}, key));
end

function text = fieldText(fields, key)
% The value of the last line with this key, or '' when there is none.
  k = find(strcmpi({fields.key}, key), 1, 'last');
  if isempty(k)
    text = '';
  else
    text = fields(k).value;
  end
end

function values = numberField(path, fields, key)
% The numbers of a field as a row, or [] when it is absent.
  text = fieldText(fields, key);
  values = [];
  if isempty(text)
    return;
  end
  [values, ~, message, next] = sscanf(text, '%f');
  if ~isempty(message) || next <= numel(text) || isempty(values)
    fail(path, 'malformed header: %s = %s is not a list of numbers', key, text);
  end
  values = values(:)';
end

function values = integerField(path, fields, key)
  values = numberField(path, fields, key);
  if any(values ~= round(values)) || any(~isfinite(values))
    fail(path, 'malformed header: %s = %s is not a list of integers', key, ...
         fieldText(fields, key));
  end
end

function value = isTrue(path, fields, key, absent)
  text = fieldText(fields, key);
  if isempty(text)
    value = absent;
  elseif strcmpi(text, 'True')
    value = true;
  elseif strcmpi(text, 'False')
    value = false;
  else
    fail(path, 'malformed header: %s = %s is neither True nor False', key, text);
  end
end

function [cls, bytes] = elementType(path, type)
  table = {'MET_CHAR', 'int8', 1; 'MET_UCHAR', 'uint8', 1; ...
           'MET_SHORT', 'int16', 2; 'MET_USHORT', 'uint16', 2; ...
           'MET_INT', 'int32', 4; 'MET_UINT', 'uint32', 4; ...
           'MET_LONG', 'int32', 4; 'MET_ULONG', 'uint32', 4; ...
           'MET_LONG_LONG', 'int64', 8; 'MET_ULONG_LONG', 'uint64', 8; ...
           'MET_FLOAT', 'single', 4; 'MET_DOUBLE', 'double', 8};
  if isempty(type)
    fail(path, 'malformed header: no ElementType');
  end
  k = find(strcmp(table(:, 1), type), 1);
  if isempty(k)
    fail(path, 'ElementType = %s is not supported (integer types, MET_FLOAT, MET_DOUBLE)', type);
  end
  cls = table{k, 2};
  bytes = table{k, 3};
end

function [dataFile, dataStart] = dataFileOf(path, name, headerEnd)
% The data file and where its data may begin: after the header for LOCAL.
  if strcmpi(name, 'LOCAL')
    dataFile = path;
    dataStart = headerEnd;
    return;
  end
  if strncmpi(name, 'LIST', 4) && (numel(name) == 4 || isspace(name(5)))
    fail(path, 'ElementDataFile = LIST: a list of data files is not supported');
  end
  if any(name == '%') || ~isempty(regexp(name, '\s[-+]?\d+\s+[-+]?\d+(\s+[-+]?\d+)?$', 'once'))
    fail(path, 'ElementDataFile = %s: a pattern of data files is not supported', name);
  end
  if isAbsolute(name)
    dataFile = name;
  else
    dataFile = fullfile(fileparts(path), name);
  end
  dataStart = 0;
end

function absolute = isAbsolute(name)
  absolute = name(1) == '/' || name(1) == '\' || ...
             (numel(name) > 1 && name(2) == ':' && isletter(name(1)));
end

function offset = dataOffsetOf(src, dataStart, headerSize)
% HeaderSize -1 puts the data at the end of the file; a byte count skips
% that many bytes from where the data may begin.
  listing = dir(src.dataFile);
  if numel(listing) ~= 1 || listing.isdir
    fail(src.path, 'its data file %s does not exist', src.dataFile);
  end
  needed = prod(src.size) * src.bytes;
  if headerSize == -1
    offset = listing.bytes - needed;
  else
    offset = dataStart + headerSize;
  end
  if offset < dataStart || listing.bytes < offset + needed
    fail(src.path, 'its data file %s holds %.0f bytes, the header needs %.0f', ...
         src.dataFile, listing.bytes, max(offset, dataStart) + needed);
  end
end

% ------------------------------------------------------------ TIFF, slices

function tiff = isTiffName(path)
  [~, ~, extension] = fileparts(path);
  tiff = any(strcmpi(extension, {'.tif', '.tiff'}));
end

function src = openTiffStack(path)
% One file of pages, every page a slice, read by osmericTiff.
  info = tiffInfo(path);
  src = sliceSource(path, 'tiff', {path}, info, info.pages);
end

function src = openSlices(folder)
% One 2-D TIFF or PNG file per slice, in natural name order.
  names = sliceNames(folder);
  files = cell(1, numel(names));
  for k = 1:numel(names)
    files{k} = fullfile(folder, names{k});
    info = sliceInfo(files{k});
    if k == 1
      first = info;
    elseif info.width ~= first.width || info.height ~= first.height
      fail(folder, 'slice %s is %d x %d (width x height), slice %s is %d x %d', names{k}, ...
           info.width, info.height, names{1}, first.width, first.height);
    elseif info.bits ~= first.bits || ~strcmp(info.class, first.class)
      fail(folder, ['slice %s holds %d-bit %s samples, slice %s %d-bit %s: every slice ' ...
                    'must have the same depth and sample format (ImageMagick writes a ' ...
                    'blank or two-level slice at 1 bit unless told -define png:color-type=0 ' ...
                    '-define png:bit-depth=8)'], names{k}, info.bits, info.class, names{1}, ...
           first.bits, first.class);
    end
  end
  src = sliceSource(folder, 'slices', files, first, numel(files));
end

function src = sliceSource(path, kind, files, info, count)
% Slices and pages: output(x, y, z) is slice z's column x, row y.
  src = struct('path', path, 'kind', kind);
  src.files = files;
  src.class = info.class;
  src.bits = info.bits;
  src.size = [info.width, info.height, count, 1];
  src.spacing = [];
  src.offset = [];
  src.geometry = struct('transform', [], 'center', [], 'orientation', '');
  src.ndims = 3;
  src.bytes = numel(typecast(zeros(1, 1, src.class), 'uint8'));
end

function names = sliceNames(folder)
% The folder's TIFF and PNG files in natural order: runs of digits compare
% by value, whatever their length and leading zeros, other runs byte by
% byte; the extension is ignored, and so are names that start with a dot.
% Two names equal under this rule are refused.
  listing = dir(folder);
  names = {listing(~[listing.isdir]).name};
  keep = ~cellfun(@isempty, regexpi(names, '^[^.].*\.(png|tif|tiff)$', 'once'));
  names = names(keep);
  if isempty(names)
    fail(folder, 'the folder holds no TIFF or PNG slices');
  end
  keys = cellfun(@naturalKey, names, 'UniformOutput', false);
  width = max(cellfun(@numel, keys));
  table = -ones(numel(keys), width);
  for k = 1:numel(keys)
    table(k, 1:numel(keys{k})) = keys{k};
  end
  [table, order] = sortrows(table);
  names = names(order);
  same = find(all(table(1:end - 1, :) == table(2:end, :), 2), 1);
  if ~isempty(same)
    fail(folder, 'slices %s and %s have the same place in name order (digits compare by value, the extension is ignored): keep one', ...
         names{same}, names{same + 1});
  end
end

function key = naturalKey(name)
% A row of numbers whose order (as sortrows gives it, shorter rows padded
% with -1) is the natural order of the names. A run of digits is 48 (the
% code of '0', which decides it against any other run, since that starts
% with a byte that is not a digit), its length without leading zeros, then
% its digits; any other run is its bytes then 0, below every byte, so that
% a run that is a prefix of another comes first.
  [~, base] = fileparts(name);
  if exist('OCTAVE_VERSION', 'builtin')
    bytes = double(base);
  else
    bytes = double(unicode2native(base, 'UTF-8'));
  end
  digit = bytes >= 48 & bytes <= 57;
  starts = [1, find(diff(digit) ~= 0) + 1];
  ends = [starts(2:end) - 1, numel(bytes)];
  key = [];
  for k = 1:numel(starts)
    run = bytes(starts(k):ends(k));
    if digit(starts(k))
      significant = run(find(run ~= 48, 1):end);
      if isempty(significant)
        significant = 48;
      end
      key = [key, 48, numel(significant), significant]; %#ok<AGROW>
    else
      key = [key, run, 0]; %#ok<AGROW>
    end
  end
end

function info = sliceInfo(file)
% A slice's extents, class and bits per sample, from the file itself.
  if isTiffName(file)
    info = tiffInfo(file);
    if info.pages ~= 1
      fail(file, ['a slice must hold one page, this file holds %d: give a stack of pages ' ...
                  'as the file itself, not in a folder'], info.pages);
    end
  else
    info = pngInfo(file);
  end
end

function info = tiffInfo(file)
  if exist('osmericTiff', 'file') ~= 3
    fail(file, ['the TIFF reader osmericTiff was not found: it is built with the Octave ' ...
                'plug-ins and lies beside OsmericFile']);
  end
  info = osmericTiff(file);
end

function info = pngInfo(file)
% The header chunk (IHDR) says the depth; imread does not (it makes a
% two-level 8-bit slice logical).
  fid = fopen(file, 'r');
  if fid < 0
    fail(file, 'cannot be opened for reading');
  end
  header = fread(fid, [1 33], 'uint8=>double');
  fclose(fid);
  signature = [137 80 78 71 13 10 26 10];
  if numel(header) < 33 || ~isequal(header(1:8), signature) || ~strcmp(char(header(13:16)), 'IHDR')
    fail(file, 'not a PNG file (no PNG signature and IHDR chunk)');
  end
  word = [2^24 2^16 2^8 1];
  info.width = header(17:20) * word';
  info.height = header(21:24) * word';
  info.bits = header(25);
  colour = header(26);
  kinds = {0, ''; 2, 'colour (RGB)'; 3, 'a palette image'; 4, 'grey with alpha'; 6, 'colour with alpha (RGBA)'};
  k = find([kinds{:, 1}] == colour, 1);
  if isempty(k)
    fail(file, 'PNG colour type %d is not one a PNG can have', colour);
  elseif colour ~= 0
    fail(file, 'the slice is %s: only grey slices of one sample are read', kinds{k, 2});
  end
  info.class = 'uint8';
  if info.bits == 16
    info.class = 'uint16';
  end
  info.pages = 1;
end
