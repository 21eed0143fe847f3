function words = linewords(line)
  % The white-space separated words of one line (a trailing carriage return
  % included in the white space). Works on the bytes, so any byte values do.
  blank = line == ' ' | line == sprintf('\t') | line == sprintf('\r') | ...
          line == sprintf('\v') | line == sprintf('\f');
  edges = diff([true, blank, true]);
  first = find(edges == -1);
  last = find(edges == 1) - 1;
  words = cell(1, numel(first));
  for i = 1:numel(first)
    words{i} = line(first(i):last(i));
  end
end
