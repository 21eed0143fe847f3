function lines = loadlines(file, caller)
  % The lines of a text file as a cell array of strings (line i is lines{i});
  % an error naming the file when it cannot be read.
  [fid, message] = fopen(file, 'r');
  if fid < 0
    error([caller ':cannotOpen'], '%s: cannot open %s: %s', caller, file, message);
  end
  text = fread(fid, Inf, '*char')';
  fclose(fid);
  lines = regexp(text, '\n', 'split');
  % A last line break ends the last line rather than starting another.
  if ~isempty(lines) && isempty(lines{end})
    lines(end) = [];
  end
end
