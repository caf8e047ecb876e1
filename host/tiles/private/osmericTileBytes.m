function bytes = osmericTileBytes(className, isComplex, coreBytes)
%OSMERICTILEBYTES  The working set of one tile, in bytes per element.
%   The tile's input in its class (a complex input twice that, and the
%   copy of its real part that the plug-in reads in GNU Octave), the
%   call's own 12 bytes (its single-precision images, then the double
%   result), and coreBytes for the copy of the core that is kept.

  switch className
    case {'double', 'int64', 'uint64'}
      inBytes = 8;
    case {'single', 'int32', 'uint32'}
      inBytes = 4;
    case {'int16', 'uint16'}
      inBytes = 2;
    otherwise
      inBytes = 1;
  end
  if isComplex
    inBytes = 3 * inBytes;
  end
  bytes = inBytes + 12 + coreBytes;
end
