function g = readgestures(file)
  % READGESTURES  The head-gesture file facereel writes, one line a frame.
  %   G = READGESTURES(FILE) returns a struct with one field per column, each
  %   a frames x 1 column: a0 ... a7, the planar head motion from the previous
  %   frame into this one (pixels, about the picture centre: a point (x, y)
  %   moves by u = a0 + a1 x + a2 y - a6 x^2 - a7 x y,
  %   v = a3 + a4 x + a5 y - a6 x y - a7 y^2; all 0 when no motion was
  %   measured), and framePosition, the video reader's frame position (1 for
  %   the first frame).
  %   A file that is missing or malformed raises an error naming the file and
  %   the line.
  caller = 'readgestures';
  lines = loadlines(file, caller, true);
  values = zeros(numel(lines), 9);
  n = 0;
  for i = 1:numel(lines)
    words = linewords(lines{i});
    if isempty(words)
      continue;
    end
    if numel(words) ~= 9
      malformed(caller, file, i, 'the line holds %d numbers, 9 needed (a0 ... a7, frame position)', numel(words));
    end
    v = str2double(words);
    bad = find(~isfinite(v) | imag(v) ~= 0, 1);
    if ~isempty(bad)
      malformed(caller, file, i, '%s', notanumber(words{bad}));
    end
    [~, isInt] = wholenumber(words{9});
    if ~isInt
      malformed(caller, file, i, 'frame position "%s" is not an integer', words{9});
    end
    n = n + 1;
    values(n, :) = real(v);
  end
  values = values(1:n, :);
  g = struct();
  for k = 0:7
    g.(sprintf('a%d', k)) = values(:, k + 1);
  end
  g.framePosition = values(:, 9);
end
