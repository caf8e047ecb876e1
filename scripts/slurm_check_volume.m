% slurm_check_volume(BASE, D): the test volume of scripts/slurm-check.sh, an
% odd-sized single volume in MetaImage (BASE.mhd, BASE.raw), and the bits
% of one Osmeric call on it (BASE-expected.raw, little-endian single).
function slurm_check_volume(base, D)
  rand('seed', 20);
  I = single(rand(61, 47, 39));
  [~, name] = fileparts(base);
  write_raw([base '.raw'], I);
  fid = fopen([base '.mhd'], 'w');
  fprintf(fid, ['ObjectType = Image\nNDims = 3\nDimSize = 61 47 39\n' ...
                'ElementType = MET_FLOAT\nBinaryData = True\n' ...
                'BinaryDataByteOrderMSB = False\nElementDataFile = %s.raw\n'], name);
  if fclose(fid) ~= 0
    error('slurm_check_volume: cannot write %s.mhd', base);
  end
  write_raw([base '-expected.raw'], single(Osmeric(I, D)));
end

function write_raw(path, A)
  fid = fopen(path, 'w');
  if fid < 0 || fwrite(fid, A, 'float32', 0, 'ieee-le') ~= numel(A) || fclose(fid) ~= 0
    error('slurm_check_volume: cannot write %s', path);
  end
end
