function lines = loadlines(file, caller, needsLineEnd)
  % The lines of a text file of numbers as a cell array of strings (line i is
  % lines{i}); an error naming the file when it cannot be read. The bytes are
  % handled as bytes, never decoded: a file that is not UTF-8 gets a message
  % about its content, not about text decoding. A UTF-8 byte-order mark at
  % the start (editors on other systems add one) is dropped; a NUL byte is
  % refused with its line (a binary file). With needsLineEnd (FAP and gesture
  % files), a last line without its line end is refused: the writers end
  % every line, so a missing one means the copy stopped inside a number
  % ("-204" would read as "-20").
  if nargin < 3
    needsLineEnd = false;
  end
  [fid, message] = fopen(file, 'r');
  if fid < 0
    error([caller ':cannotOpen'], '%s: cannot open %s: %s', caller, file, message);
  end
  bytes = fread(fid, Inf, '*uint8')';
  fclose(fid);
  if numel(bytes) >= 3 && isequal(bytes(1:3), uint8([239 187 191]))
    bytes = bytes(4:end);
  end
  ends = find(bytes == 10);
  nul = find(bytes == 0, 1);
  if ~isempty(nul)
    malformed(caller, file, 1 + sum(ends < nul), 'byte 0x00 is not part of a number (a binary file?)');
  end
  starts = [1, ends + 1];
  stops = [ends - 1, numel(bytes)];
  % A last line break ends the last line rather than starting another.
  if starts(end) > numel(bytes)
    starts(end) = [];
    stops(end) = [];
  end
  lines = cell(1, numel(starts));
  for i = 1:numel(starts)
    lines{i} = char(bytes(starts(i):stops(i)));
  end
  if needsLineEnd && ~isempty(bytes) && bytes(end) ~= 10 && ~isempty(linewords(lines{end}))
    malformed(caller, file, numel(lines), 'the last line has no line end: the file is cut off');
  end
end
