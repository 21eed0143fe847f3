% The shared checks work in this Octave: they catch what they should.
expect_equal([1 2 NaN], [1 2 NaN], 'NaN equal');
expect_near(0.1 + 0.2, 0.3, 1e-15, 'near');
expect_printed('printf("a\tb\n")', sprintf('a\tb\n'), 'printed');
expect_error('error("boom")', 'boom', 'error');
caught = false;
try
  expect_equal(1, 2, 'must fail');
catch
  caught = true;
end
if ~caught, error('expect_equal did not fail on a mismatch'); end
disp('OCTAVE TEST PASSED');
