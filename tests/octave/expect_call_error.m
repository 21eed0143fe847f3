function expect_call_error(f, args, expected, what, nout)
  % Calls f(args{:}), asking for nout outputs (default none), and expects
  % exactly the error message given.
  if nargin < 5
    nout = 0;
  end
  outs = cell(1, nout);
  try
    if nout == 0
      evalc('f(args{:})');
    else
      evalc('[outs{:}] = f(args{:});');
    end
  catch err
    if ~strcmp(err.message, expected)
      error('%s: expected error "%s", got "%s"', what, expected, err.message);
    end
    return;
  end
  error('%s: expected error "%s", but the call succeeded', what, expected);
end
