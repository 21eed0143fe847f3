function expect_error(code, expected, what)
  % Runs code (a string) and expects exactly the error message given.
  try
    evalc(code);
  catch err
    if ~strcmp(err.message, expected)
      error('%s: expected error "%s", got "%s"', what, expected, err.message);
    end
    return;
  end
  error('%s: expected error "%s", but the call succeeded', what, expected);
end
