function lines = osmericFileFacts(files)
%OSMERICFILEFACTS  What identifies each input file, as lines for a tile plan.
%   lines = osmericFileFacts(files) gives, for each name in the cell files,
%   one line with its full name, inode, size, modification time in
%   nanoseconds and a fingerprint: the SHA-256 of 9 blocks of 4 KiB spread
%   evenly over the file, its first and its last included (the whole file
%   when it is smaller). Another file, a file rewritten (a new time or
%   size), or one whose sampled bytes changed gives other lines. What it
%   cannot see: bytes changed between the samples in a file whose size,
%   inode and time were kept (for example reset with touch). The device is
%   left out: on a network file system it differs from host to host, and
%   the tasks of one run on several hosts must agree.
%
%   The times come from osmericBlocks where it is there, else coreutils'
%   stat, in the same format (the hosts' own stat gives whole seconds);
%   where both are missing, whole seconds are recorded.

  full = cellfun(@osmericFullPath, files, 'UniformOutput', false);
  facts = statFacts(full);
  lines = cell(numel(full), 1);
  for k = 1:numel(full)
    lines{k} = sprintf('file %s: inode %s, %s bytes, modified %s, sampled SHA-256 %s', ...
                       full{k}, facts{k, :}, fingerprint(full{k}));
  end
end

function facts = statFacts(files)
% inode, bytes and modification time per file, as text.
  facts = cell(numel(files), 3);
  step = 256;  % names per stat process, well inside any command-line limit
  for first = 1:step:numel(files)
    chunk = files(first:min(end, first + step - 1));
    status = 1;
    rows = {};
    if isunix && osmericHasBlocks()
      rows = osmericBlocks('stat', chunk);
      status = any(cellfun(@isempty, rows));
    elseif isunix && ~ismac
      [status, text] = system(['stat -L -c ''%i %s %.9Y'' -- ' osmericShellWords(chunk) ...
                               ' 2>/dev/null']);
      if status == 0
        rows = strsplit(strtrim(text), char(10));
      end
    end
    if status ~= 0 || numel(rows) ~= numel(chunk)
      rows = wholeSeconds(chunk);
    end
    for k = 1:numel(chunk)
      facts(first + k - 1, :) = strsplit(strtrim(rows{k}), ' ');
    end
  end
end

function rows = wholeSeconds(files)
  rows = cell(size(files));
  for k = 1:numel(files)
    if exist('OCTAVE_VERSION', 'builtin')
      info = stat(files{k});
      rows{k} = sprintf('%d %d %d', info.ino, info.size, info.mtime);
    else
      info = dir(files{k});
      rows{k} = sprintf('unknown %d %.0f', info.bytes, (info.datenum - 719529) * 86400);
    end
  end
end

function text = fingerprint(path)
  fid = fopen(path, 'r');
  if fid < 0
    error('Osmeric:badInput', '%s: cannot be opened for reading', path);
  end
  fseek(fid, 0, 'eof');
  bytes = ftell(fid);
  block = 4096;
  if bytes <= 9 * block
    starts = 0;
    block = bytes;
  else
    starts = round((0:8) * (bytes - block) / 8);
  end
  sample = zeros(1, numel(starts) * block, 'uint8');
  for k = 1:numel(starts)
    fseek(fid, starts(k), 'bof');
    sample((k - 1) * block + 1:k * block) = fread(fid, [1, block], 'uint8=>uint8');
  end
  fclose(fid);
  text = sha256(sample);
end

function text = sha256(bytes)
  if exist('OCTAVE_VERSION', 'builtin')
    text = hash('sha256', char(bytes));
  else
    digest = java.security.MessageDigest.getInstance('SHA-256');
    value = typecast(int8(digest.digest(typecast(bytes, 'int8'))), 'uint8');
    text = lower(reshape(dec2hex(value, 2)', 1, []));
  end
end
