function opts = osmericOptions(caller, args, opts)
%OSMERICOPTIONS  Name-value pairs over the defaults in opts.
%   opts = osmericOptions(caller, args, opts) sets the fields of opts that
%   the pairs in args name (any case), each value checked. An unknown name
%   or a bad value raises Osmeric:badOption, the message starting with
%   caller.

  if mod(numel(args), 2) ~= 0
    error('Osmeric:badOption', '%s: options come in name-value pairs', caller);
  end
  names = fieldnames(opts);
  for k = 1:2:numel(args)
    name = args{k};
    if ischar(name)
      hit = find(strcmpi(name, names));
    else
      hit = [];
    end
    if isempty(hit)
      error('Osmeric:badOption', '%s: unknown option %s; the options are %s', ...
            caller, describe(name), sprintf('''%s'' ', names{:}));
    end
    field = names{hit};
    [value, wanted] = checked(field, args{k + 1});
    if ~isempty(wanted)
      error('Osmeric:badOption', '%s: ''%s'' must be %s', caller, field, wanted);
    end
    opts.(field) = value;
  end
end

function text = describe(name)
  if ischar(name)
    text = ['''' name ''''];
  else
    text = ['of class ' class(name)];
  end
end

function [value, wanted] = checked(field, value)
% The value as used, and what was wanted when it does not do.
  wanted = '';
  plain = (isnumeric(value) || islogical(value)) && isreal(value) && ~issparse(value);
  switch field
    case 'MaxElements'
      limit = osmericCallLimit();
      if ~(plain && isscalar(value) && value == fix(value) && value >= 1 && value <= limit)
        wanted = sprintf('a whole number of elements from 1 to %.0f', limit);
      end
    case 'MemoryLimit'
      if ~(plain && isscalar(value) && value > 0)
        wanted = 'a positive number of bytes (Inf for none)';
      end
    case 'Tiles'
      if ~(plain && numel(value) == 2 && all(value == fix(value)) && ...
           value(1) >= 1 && value(1) <= value(2))
        wanted = '[k n], task k of n, 1 <= k <= n';
      end
    case {'Resume', 'Verbose'}
      if ~(plain && isscalar(value) && (value == 0 || value == 1))
        wanted = 'true or false';
      end
    case 'OutputType'
      if ~(ischar(value) && any(strcmp(value, {'single', 'double'})))
        wanted = '''single'' or ''double''';
      end
  end
  if isempty(wanted) && plain
    if any(strcmp(field, {'Resume', 'Verbose'}))
      value = logical(value);
    else
      value = double(value(:)');
    end
  end
end
