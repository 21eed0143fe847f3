function expect_error(code, expected, what)
  % Runs code (a string) and expects exactly the error message given.
  expect_call_error(@evalc, {code}, expected, what);
end
