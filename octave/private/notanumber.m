function problem = notanumber(word)
  % The problem of a word where a number belongs: names the first byte that
  % is not plain text (a file in another encoding, a binary file), or quotes
  % the word.
  codes = double(word);
  bad = find(codes < 32 | codes >= 127, 1);
  if ~isempty(bad)
    problem = sprintf('byte 0x%02X is not part of a number (in "%s")', codes(bad), shownword(word));
  else
    problem = sprintf('"%s" is not a number', word);
  end
end
