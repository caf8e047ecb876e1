function text = osmericShellWords(words)
%OSMERICSHELLWORDS  Words quoted for a POSIX shell, space separated.

  quoted = cell(size(words));
  for k = 1:numel(words)
    quoted{k} = ['''' strrep(words{k}, '''', '''\''''') ''''];
  end
  text = strjoin(quoted, ' ');
end
