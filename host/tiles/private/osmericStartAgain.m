function text = osmericStartAgain(state)
%OSMERICSTARTAGAIN  What a user removes to start an output again, by name.

  text = sprintf(['To start again, stop every task writing this output, then remove %s ' ...
                  '(if it is there), %s and the folder %s.'], state.outPath, state.dataFile, ...
                 state.folder);
end
