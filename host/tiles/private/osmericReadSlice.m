function image = osmericReadSlice(src, k)
%OSMERICREADSLICE  Slice k of a folder opened by osmericOpenInput.
%   A slice that no longer matches the first one in size or class, or
%   holds colour, raises Osmeric:badInput naming it. A 1-bit slice reads as
%   logical and is returned as uint8.

  file = src.files{k};
  image = imread(file);
  if islogical(image)
    image = uint8(image);
  end
  if ~ismatrix(image)
    error('Osmeric:badInput', '%s: the slice holds colour: only grey-level slices are supported', file);
  end
  if ~isinteger(image)
    error('Osmeric:badInput', '%s: the slice reads as %s: only integer slices are supported', ...
          file, class(image));
  end
  if size(image, 1) ~= src.size(1) || size(image, 2) ~= src.size(2) || ~isa(image, src.class)
    error('Osmeric:badInput', '%s: the slice is %d x %d %s, the first slice %d x %d %s', ...
          file, size(image, 1), size(image, 2), class(image), src.size(1), src.size(2), src.class);
  end
end
