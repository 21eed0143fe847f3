function shown = shownword(word)
  % A word for a message: bytes outside printable ASCII shown as \xHH, so a
  % message stays one readable line whatever the file holds.
  shown = '';
  for c = double(word)
    if c >= 32 && c < 127
      shown(end + 1) = char(c); %#ok<AGROW>
    else
      shown = [shown sprintf('\\x%02X', c)]; %#ok<AGROW>
    end
  end
end
