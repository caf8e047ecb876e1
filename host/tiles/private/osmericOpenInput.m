function src = osmericOpenInput(path)
%OSMERICOPENINPUT  Opens a MetaImage file or a folder of slices for reading.
%   src = osmericOpenInput(path) reads the header of a MetaImage .mhd (with
%   its data file) or .mha, or lists a folder of 2-D integer TIFF or PNG
%   slices, and returns what osmericReadBlock needs:
%     path     the path given
%     size     1x4 double, the first DimSize entry (the fastest in the file)
%              first, padded with ones; slices: rows x cols x slices x 1
%     class    the class of the elements as read
%     spacing  ElementSpacing as read, or []
%     offset   Offset (or Position, or Origin) as read, or []
%     ndims    NDims (3 for slices)
%   A file or folder that cannot be read exactly raises Osmeric:badInput
%   with a message naming it and what is wrong.

  if exist(path, 'dir') == 7
    src = openSlices(path);
  elseif exist(path, 'file') ~= 2
    fail(path, 'no such file or folder');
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
    fail(path, 'not a MetaImage header (.mhd or .mha) nor a folder of slices');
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

  headerSize = integerField(path, fields, 'HeaderSize');
  if isempty(headerSize)
    headerSize = 0;
  elseif numel(headerSize) ~= 1 || headerSize < -1
    fail(path, 'HeaderSize must be -1 or a byte count');
  end
  [src.dataFile, dataStart] = dataFileOf(path, fieldText(fields, 'ElementDataFile'), headerEnd);
  src.dataOffset = dataOffsetOf(src, dataStart, headerSize);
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

% ------------------------------------------------------------------- slices

function src = openSlices(folder)
  listing = dir(folder);
  names = {listing(~[listing.isdir]).name};
  keep = ~cellfun(@isempty, regexpi(names, '\.(png|tif|tiff)$', 'once'));
  names = sort(names(keep));
  if isempty(names)
    fail(folder, 'the folder holds no TIFF or PNG slices');
  end
  files = fullfile(folder, names);
  if ischar(files)
    files = {files};
  end
  first = imread(files{1});
  firstInfo = sliceInfo(files{1});
  for k = 2:numel(files)
    info = sliceInfo(files{k});
    if info.Width ~= firstInfo.Width || info.Height ~= firstInfo.Height
      fail(folder, 'slice %s is %d x %d, slice %s is %d x %d', names{k}, ...
           info.Height, info.Width, names{1}, firstInfo.Height, firstInfo.Width);
    end
    if info.BitDepth ~= firstInfo.BitDepth
      fail(folder, 'slice %s has %d bits per sample, slice %s has %d', names{k}, ...
           info.BitDepth, names{1}, firstInfo.BitDepth);
    end
  end
  src = struct('path', folder, 'kind', 'slices');
  src.files = files;
  src.class = sliceClass(files{1}, first);
  src.size = [size(first, 1), size(first, 2), numel(files), 1];
  src.spacing = [];
  src.offset = [];
  src.ndims = 3;
  src.bytes = [];
end

function info = sliceInfo(file)
  info = imfinfo(file);
  if numel(info) ~= 1
    fail(file, 'a slice must hold one image, this one holds %d', numel(info));
  end
  if ~strcmpi(info.ColorType, 'grayscale')
    fail(file, 'the slice is %s: only grey-level slices are supported', info.ColorType);
  end
end

function cls = sliceClass(file, image)
% A 1-bit slice reads as logical and counts as uint8.
  cls = class(image);
  if islogical(image)
    cls = 'uint8';
  elseif ~isinteger(image)
    fail(file, 'the slice reads as %s: only integer slices are supported', cls);
  end
end
