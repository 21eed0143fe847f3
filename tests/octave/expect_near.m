function expect_near(actual, expected, tolerance, what)
  % Element-wise |actual - expected| <= tolerance, sizes equal.
  if ~isequal(size(actual), size(expected)) || any(abs(actual(:) - expected(:)) > tolerance)
    error('%s: expected %s within %g, got %s', what, mat2str(expected, 17), tolerance, ...
          mat2str(actual, 17));
  end
end
