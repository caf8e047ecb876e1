function V = osmericReadSlice(src, k, rows, columns)
%OSMERICREADSLICE  Columns x rows of slice k of a folder opened by osmericOpenInput.
%   V = osmericReadSlice(src, k, rows, columns) returns the slice's columns
%   columns(1)..columns(2) of its rows rows(1)..rows(2) as columns x rows:
%   the input's first axis is a slice's columns. A TIFF slice is read by
%   osmericTiff, only the rows asked for; a PNG slice by imread, its values
%   as the file stores them (imread makes a two-level slice logical and
%   scales 2- and 4-bit grey to 8 bits). A slice that no longer matches the
%   first one raises Osmeric:badInput naming it.

  file = src.files{k};
  [~, ~, extension] = fileparts(file);
  if any(strcmpi(extension, {'.tif', '.tiff'}))
    info = osmericTiff(file);
    if info.pages ~= 1 || info.width ~= src.size(1) || info.height ~= src.size(2) || ...
       ~strcmp(info.class, src.class) || info.bits ~= src.bits
      changed(file, src, info.width, info.height, info.class);
    end
    V = osmericTiff(file, [1 1], rows, columns);
    return;
  end
  image = imread(file);
  if ~ismatrix(image) || size(image, 2) ~= src.size(1) || size(image, 1) ~= src.size(2) || ...
     ~(islogical(image) || isa(image, src.class))
    changed(file, src, size(image, 2), size(image, 1), class(image));
  end
  image = image(rows(1):rows(2), columns(1):columns(2)).';
  V = storedValues(file, image, src.bits, src.class);
end

function V = storedValues(file, image, bits, cls)
% What the file stores, from what imread returns.
  if islogical(image)
    V = cast(image, cls) * cast(2^bits - 1, cls);
  elseif bits < 8
    step = uint8(255 / (2^bits - 1));
    V = image / step;
    if any(V(:) * step ~= image(:))
      error('Osmeric:badInput', '%s: imread gave values that are not %d-bit values scaled to 8 bits', ...
            file, bits);
    end
  else
    V = image;
  end
end

function changed(file, src, width, height, cls)
  error('Osmeric:badInput', '%s: the slice is %d x %d (width x height) %s, the first slice %d x %d %s', ...
        file, width, height, cls, src.size(1), src.size(2), src.class);
end
