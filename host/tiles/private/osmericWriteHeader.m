function osmericWriteHeader(out, varargin)
%OSMERICWRITEHEADER  Writes the .mhd header of an output made by osmericCreateOutput.
%   osmericWriteHeader(out) writes the header whole and durably (see
%   osmericWriteAtomic), so that a reader never finds a header that is only
%   partly written; osmericWriteHeader(out, partialFolder) keeps the
%   partial file in partialFolder, on the same file system.

  [~, dataName, dataExtension] = fileparts(out.dataFile);
  types = struct('single', 'MET_FLOAT', 'double', 'MET_DOUBLE');
  lines = {'ObjectType = Image', ...
           sprintf('NDims = %d', out.ndims), ...
           'BinaryData = True', ...
           'BinaryDataByteOrderMSB = False', ...
           'CompressedData = False', ...
           ['DimSize =' sprintf(' %d', out.size(1:out.ndims))]};
  if ~isempty(out.spacing)
    lines{end + 1} = ['ElementSpacing =' sprintf(' %.17g', out.spacing)];
  end
  if ~isempty(out.offset)
    lines{end + 1} = ['Offset =' sprintf(' %.17g', out.offset)];
  end
  if isfield(out, 'geometry') && ~isempty(out.geometry.transform)
    lines{end + 1} = ['TransformMatrix =' sprintf(' %.17g', out.geometry.transform)];
  end
  if isfield(out, 'geometry') && ~isempty(out.geometry.center)
    lines{end + 1} = ['CenterOfRotation =' sprintf(' %.17g', out.geometry.center)];
  end
  if isfield(out, 'geometry') && ~isempty(out.geometry.orientation)
    lines{end + 1} = ['AnatomicalOrientation = ' out.geometry.orientation];
  end
  lines{end + 1} = ['ElementType = ' types.(out.class)];
  lines{end + 1} = ['ElementDataFile = ' dataName dataExtension];
  text = sprintf('%s\n', lines{:});

  osmericWriteAtomic(out.path, text, 'the header', varargin{:});
end
