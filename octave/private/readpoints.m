function points = readpoints(file, count, caller)
  % count x 2 points (x, y) of a landmark or calibration file: white-space
  % separated decimal numbers, pairs in order; anything after the last pair
  % is ignored. Coordinates are fractions of the picture size, so a value
  % beyond 10 in size is no measurement.
  lines = loadlines(file, caller);
  values = zeros(1, 2 * count);
  n = 0;
  for i = 1:numel(lines)
    words = linewords(lines{i});
    for w = 1:numel(words)
      v = str2double(words{w});
      if ~isreal(v) || ~isfinite(v)
        malformed(caller, file, i, '"%s" is not a number', words{w});
      end
      if abs(v) > 10
        malformed(caller, file, i, ...
                  'value %g lies outside -10 to 10 (coordinates are fractions of the picture size)', v);
      end
      n = n + 1;
      values(n) = v;
      if n == 2 * count
        points = reshape(values, 2, count)';
        return;
      end
    end
  end
  malformed(caller, file, 0, 'ends after %d of %d number pairs', floor(n / 2), count);
end
