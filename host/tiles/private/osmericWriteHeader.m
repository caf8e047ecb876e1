function osmericWriteHeader(out)
%OSMERICWRITEHEADER  Writes the .mhd header of an output made by osmericCreateOutput.
%   The header is written under a name of its own in the same folder,
%   checked, and renamed into place, so that a reader never finds a header
%   that is only partly written.

  [folder, name] = fileparts(out.path);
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

  [~, suffix] = fileparts(tempname());
  partial = fullfile(folder, [name '.mhd.' suffix]);
  fid = fopen(partial, 'w');
  written = fid >= 0;
  if written
    fwrite(fid, text, 'char');
    fclose(fid);
    fid = fopen(partial, 'r');
    written = fid >= 0;
  end
  if written
    written = strcmp(fread(fid, [1, Inf], 'char=>char'), text);
    fclose(fid);
  end
  if ~written
    if isfile(partial)
      delete(partial);
    end
    error('Osmeric:writeFailed', '%s: the header could not be written (disk full?)', out.path);
  end
  if exist('OCTAVE_VERSION', 'builtin')
    [status, message] = rename(partial, out.path);
  else
    [moved, message] = movefile(partial, out.path, 'f');
    status = ~moved;
  end
  if status ~= 0
    error('Osmeric:writeFailed', '%s: the header could not be put in place: %s', out.path, message);
  end
end
