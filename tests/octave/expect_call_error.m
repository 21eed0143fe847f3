function expect_call_error(f, args, expected, what)
  % Calls f(args{:}) and expects exactly the error message given.
  try
    evalc('f(args{:})');
  catch err
    if ~strcmp(err.message, expected)
      error('%s: expected error "%s", got "%s"', what, expected, err.message);
    end
    return;
  end
  error('%s: expected error "%s", but the call succeeded', what, expected);
end
