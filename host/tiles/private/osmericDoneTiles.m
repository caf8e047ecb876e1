function done = osmericDoneTiles(state, total)
%OSMERICDONETILES  Which of the total tiles carry a done marker (logical row).

  done = false(1, total);
  listing = dir(fullfile(state.doneFolder, 'tile-*'));
  for k = 1:numel(listing)
    t = sscanf(listing(k).name, 'tile-%d');
    if numel(t) == 1 && t >= 1 && t <= total
      done(t) = true;
    end
  end
end
