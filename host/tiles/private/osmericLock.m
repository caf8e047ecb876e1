function varargout = osmericLock(action, varargin)
%OSMERICLOCK  Locks that know their owner, so that no task waits on a dead one.
%   A lock is a folder holding the file 'owner': the host, its boot id, the
%   PID namespace, the PID and that process's start time, and a token of
%   its own. The folder is made complete under a hidden name, then renamed
%   into place: a lock is never seen without its owner, and of several
%   tasks that rename at once only one wins (a folder replaces only an
%   empty one). Files a holder makes on the way (partial data files) live
%   inside the lock folder, so that they go when it goes.
%
%   lock = osmericLock('try', path) takes the lock path, or gives [] when
%   it is held. When path's folder does not exist, it is made with the
%   lock inside it, by the same single rename.
%
%   lock = osmericLock('wait', path, done, patience) takes the lock, or
%   gives [] as soon as done() is true. While it waits it says so, with the
%   owner, at the start and then at most once a minute. A lock whose owner
%   is gone on this very machine (same host, boot id and PID namespace; no
%   such PID, or one with another start time) is broken at once; any other
%   lock after patience seconds in which it showed no progress. Breaking
%   is a rename to a name of this task's own, which only one waiter wins;
%   a line says so, and the broken folder, with its partial files, is
%   removed.
%
%   osmericLock('beat', lock) shows progress to those who wait (a holder
%   at work calls it at least every few seconds); osmericLock('release',
%   lock) gives the lock up. owner = osmericLock('owner') is this
%   process's record.

  switch action
    case 'try'
      varargout{1} = tryTake(varargin{1});
    case 'wait'
      varargout{1} = waitFor(varargin{:});
    case 'beat'
      beat(varargin{1});
    case 'release'
      release(varargin{1});
    case 'owner'
      varargout{1} = ownerRecord('');
    otherwise
      error('Osmeric:internal', 'osmericLock: no action %s', action);
  end
end

function lock = tryTake(path)
  [parent, name, extension] = fileparts(path);
  token = newToken();
  lock = struct('path', path, 'token', token);
  if exist(parent, 'dir') == 7
    top = fullfile(parent, ['.' name extension '.' token]);
    inside = top;
    target = path;
  else
    [grand, parentName, parentExtension] = fileparts(parent);
    top = fullfile(grand, ['.' parentName parentExtension '.' token]);
    inside = fullfile(top, [name extension]);
    target = parent;
    if ~mkdir(top)
      error('Osmeric:writeFailed', '%s: cannot be created', top);
    end
  end
  [made, message] = mkdir(inside);
  if made
    fid = fopen(fullfile(inside, 'owner'), 'w');
    made = fid >= 0;
  end
  if made
    text = ownerRecord(token);
    made = fwrite(fid, text, 'char') == numel(text);
    made = fclose(fid) == 0 && made;
  end
  if ~made
    removeFolder(top);
    error('Osmeric:writeFailed', '%s: the lock cannot be made (disk full?) %s', path, message);
  end
  if ~osmericRename(top, target)
    removeFolder(top);
    lock = [];
  end
end

function lock = waitFor(path, done, patience)
  started = tic;
  said = -Inf;
  seen = '';
  changed = tic;
  delay = 0.05;
  while true
    if done()
      lock = [];
      return;
    end
    lock = tryTake(path);
    if ~isempty(lock)
      return;
    end
    [owner, signature] = readOwner(path);
    if isempty(signature)
      continue;  % released or broken meanwhile
    end
    if ~strcmp(signature, seen)
      seen = signature;
      changed = tic;
    end
    if ownerGone(owner)
      breakLock(path, owner, 'its owner is no longer running');
    elseif toc(changed) > patience
      breakLock(path, owner, sprintf('it showed no progress for %.0f s', toc(changed)));
    else
      if toc(started) - said >= 60
        said = toc(started);
        osmericSay('%s: held by %s; waiting (%.0f s so far)\n', path, describe(owner), said);
      end
      pause(delay);
      delay = min(1, 2 * delay);
    end
  end
end

function beat(lock)
  fid = fopen(fullfile(lock.path, 'beat'), 'w');
  if fid >= 0
    fprintf(fid, '%.6f', now() * 86400);
    fclose(fid);
  end
end

function release(lock)
  [parent, name] = fileparts(lock.path);
  away = fullfile(parent, ['.' name '.released.' lock.token]);
  if osmericRename(lock.path, away)
    removeFolder(away);
  end
end

function breakLock(path, owner, why)
  [parent, name] = fileparts(path);
  away = fullfile(parent, ['.' name '.broken.' newToken()]);
  if ~osmericRename(path, away)
    return;  % another waiter broke it first, or its owner let it go
  end
  taken = readOwner(away);
  if ~strcmp(taken.token, owner.token)
    % Between the look and the rename, another task took the lock anew:
    % it goes back to that task.
    if ~osmericRename(away, path)
      osmericSay('%s: a lock taken meanwhile by %s was moved aside; that task will stop\n', ...
                 path, describe(taken));
    end
    return;
  end
  osmericSay('%s: broken, since %s (%s); its partial files are removed\n', path, why, describe(owner));
  removeFolder(away);
end

function [owner, signature] = readOwner(path)
% The owner's fields ('' where unknown) and what shows its progress:
% the record with the beat file's content ('' when the lock is gone).
  owner = parseOwner('');
  signature = '';
  if exist(path, 'dir') ~= 7
    return;
  end
  record = readText(fullfile(path, 'owner'));
  signature = [record '|' readText(fullfile(path, 'beat')) '|'];
  owner = parseOwner(record);
end

function owner = parseOwner(record)
  owner = struct('host', '', 'boot', '', 'pidns', '', 'pid', '', 'start', '', 'token', '');
  lines = strsplit(record, char(10));
  for k = 1:numel(lines)
    [key, value] = strtok(lines{k});
    if isfield(owner, key)
      owner.(key) = strtrim(value);
    end
  end
end

function text = readText(path)
  text = '';
  fid = fopen(path, 'r');
  if fid >= 0
    text = fread(fid, [1, Inf], 'char=>char');
    fclose(fid);
  end
end

function gone = ownerGone(owner)
  me = parseOwner(ownerRecord(''));
  gone = false;
  if isempty(owner.host) || isempty(me.boot) || ~strcmp(owner.host, me.host) || ...
     ~strcmp(owner.boot, me.boot) || ~strcmp(owner.pidns, me.pidns)
    return;
  end
  stat = processStart(owner.pid);
  gone = isempty(stat) || ~strcmp(stat, owner.start);
end

function text = describe(owner)
  if isempty(owner.pid)
    text = 'an owner it does not name';
  else
    text = sprintf('process %s on %s', owner.pid, owner.host);
  end
end

function text = ownerRecord(token)
% The parts that name this process do not change while it runs.
  persistent mine
  if isempty(mine)
    pid = sprintf('%d', processId());
    if exist('OCTAVE_VERSION', 'builtin')
      [pidns, status] = readlink('/proc/self/ns/pid');
      if status ~= 0
        pidns = '';
      end
    else
      [~, pidns] = system('readlink /proc/self/ns/pid 2>/dev/null');
    end
    mine = sprintf('host %s\nboot %s\npidns %s\npid %s\nstart %s\n', hostName(), ...
                   strtrim(readText('/proc/sys/kernel/random/boot_id')), strtrim(pidns), pid, ...
                   processStart(pid));
  end
  text = sprintf('%stoken %s\n', mine, token);
end

function start = processStart(pid)
% The process's start time in clock ticks after boot, field 22 of
% /proc/PID/stat (counted after the command's closing parenthesis, which
% may itself hold spaces); '' where there is no such process.
  start = '';
  text = readText(sprintf('/proc/%s/stat', pid));
  close = find(text == ')', 1, 'last');
  if isempty(close)
    return;
  end
  fields = strsplit(strtrim(text(close + 1:end)), ' ');
  if numel(fields) >= 20
    start = fields{20};
  end
end

function pid = processId()
  if exist('OCTAVE_VERSION', 'builtin')
    pid = getpid();
  else
    pid = feature('getpid');
  end
end

function name = hostName()
  if exist('OCTAVE_VERSION', 'builtin')
    name = gethostname();
  else
    name = char(java.net.InetAddress.getLocalHost().getHostName());
  end
end

function token = newToken()
  [~, token] = fileparts(tempname());
  token = regexprep(token, '[^A-Za-z0-9]', '');
end

function removeFolder(path)
  if exist(path, 'dir') == 7
    if exist('OCTAVE_VERSION', 'builtin')
      confirm_recursive_rmdir(false, 'local');
    end
    [~] = rmdir(path, 's');
  end
end
