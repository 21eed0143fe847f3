function words = linewords(line)
  % The white-space separated words of one line (a trailing carriage return
  % included in the white space).
  words = regexp(line, '\S+', 'match');
end
