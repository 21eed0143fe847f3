function expect_equal(actual, expected, what)
  % Exact comparison (values, sizes and class); NaN equals NaN.
  if ~isequal(size(actual), size(expected)) || ~isequaln(actual, expected)
    error('%s: expected %s, got %s', what, mat2str(expected, 17), mat2str(actual, 17));
  end
end
