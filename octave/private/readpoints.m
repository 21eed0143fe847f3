function points = readpoints(file, count, caller)
  % count x 2 points (x, y) of a landmark or calibration file: one pair of
  % white-space separated decimal numbers a line, blank lines skipped;
  % anything after the last pair is ignored. A line of one or three numbers
  % would pair every later number with the wrong partner, so it is refused.
  % Coordinates are fractions of the picture size, so a value beyond 10 in
  % size is no measurement.
  lines = loadlines(file, caller);
  points = zeros(count, 2);
  n = 0;
  for i = 1:numel(lines)
    words = linewords(lines{i});
    if isempty(words)
      continue;
    end
    v = zeros(1, numel(words));
    for w = 1:numel(words)
      v(w) = str2double(words{w});
      if ~isreal(v(w)) || ~isfinite(v(w))
        malformed(caller, file, i, '%s', notanumber(words{w}));
      end
      if abs(v(w)) > 10
        malformed(caller, file, i, ...
                  'value %g lies outside -10 to 10 (coordinates are fractions of the picture size)', v(w));
      end
    end
    if numel(words) ~= 2
      malformed(caller, file, i, 'the line holds %d number%s, a point is one pair "x y" a line', ...
                numel(words), repmat('s', 1, numel(words) ~= 1));
    end
    n = n + 1;
    points(n, :) = v;
    if n == count
      return;
    end
  end
  malformed(caller, file, 0, 'ends after %d of %d number pairs', n, count);
end
