function expect_printed(code, expected, what)
  % Runs code (a string) and compares everything it printed, byte for byte.
  printed = evalc(code);
  if ~strcmp(printed, expected)
    error('%s: printed text differs\n--- expected ---\n%s\n--- got ---\n%s', what, ...
          expected, printed);
  end
end
