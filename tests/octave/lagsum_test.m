% lagsum from GNU Octave: results, truncation, NaN lags and malformed calls.
x = [1 2 3];
expect_equal(lagsum(3, x, 2, 0), [14 8 3], 'raw sums');
expect_equal(lagsum(3, x, 2, 1), [14/3 4 3], 'unbiased');
expect_equal(lagsum(3, x, 2, 2), [14/3 8/3 1], 'biased');
expect_equal(lagsum(3, x, 2, 3), [14 8 3], 'unknown normType 3 gives raw sums');
expect_equal(lagsum(3, x, 2, -1), [14 8 3], 'unknown normType -1 gives raw sums');
expect_equal(lagsum(3, x, 0, 1), 14/3, 'maxLag 0: mean square');
expect_equal(lagsum(3, x', 2.9, 0), [14 8 3], 'column x, maxLag 2.9 gives three lags');
expect_equal(lagsum(2.7, x, 1, 0), [5 2], 'numSamples 2.7 uses two samples');
expect_equal(lagsum(int32(3), x, int32(1), 0), [14 8], 'integer-class scalars');
expect_equal(lagsum(0, [], 2, 0), [0 0 0], 'no samples');
r = lagsum(3, x, 5, 1);
expect_equal(r(1:3), [14/3 4 3], 'lags before numSamples');
if ~isnan(r(4)), error('lag at numSamples with normType 1 must be NaN, got %g', r(4)); end
expect_equal(r(5:6), [0 0], 'lags beyond numSamples');

% A long signal against the running sum in increasing j, bit for bit.
rand('seed', 3);
y = rand(1, 3000) - 0.5;
n = 2999; maxLag = 40;
expected = zeros(1, maxLag + 1);
for lag = 0:maxLag
  s = 0;
  for j = 1:n - lag
    s = y(j) * y(j + lag) + s;
  end
  expected(lag + 1) = s / n;
end
expect_equal(lagsum(n, y, maxLag, 2), expected, 'long signal, biased');

% Malformed calls end with an error that says what to fix.
usage = 'lagsum: expected 4 arguments (numSamples, x, maxLag, normType), got %d';
expect_error('lagsum()', sprintf(usage, 0), 'no arguments');
expect_error('lagsum(3, [1 2 3], 2)', sprintf(usage, 3), 'three arguments');
expect_equal(lagsum(3, [1 2 3], 2, 0, 1), [14 8 3], 'an argument past the last one is ignored');
expect_error('[r1, r2] = lagsum(3, [1 2 3], 2, 0)', ...
             'lagsum: returns at most 1 output (r), 2 asked for', 'two outputs');
class_message = 'lagsum: x must be a real double array (not complex, sparse or of another class)';
expect_error('lagsum(3, [1 2 3] * 1i, 2, 0)', class_message, 'complex x');
expect_error('lagsum(3, sparse([1 2 3]), 2, 0)', class_message, 'sparse x');
expect_error('lagsum(3, single([1 2 3]), 2, 0)', class_message, 'single x');
expect_error('lagsum(3, ''abc'', 2, 0)', class_message, 'text x');
expect_error('lagsum(3, {1, 2, 3}, 2, 0)', class_message, 'cell x');
expect_error('lagsum(''3'', [1 2 3], 2, 0)', 'lagsum: numSamples must be a real number', 'text numSamples');
expect_error('lagsum(3, [1 2 3], [], 0)', 'lagsum: maxLag must be a real number', 'empty maxLag');
expect_error('lagsum(3, [1 2 3], 2, {0})', 'lagsum: normType must be a real number', 'cell normType');
expect_error('lagsum(NaN, [1 2 3], 2, 0)', ...
             'lagsum: numSamples must be finite and between -2147483647 and 2147483646', 'NaN');
expect_error('lagsum(3, [1 2 3], Inf, 0)', ...
             'lagsum: maxLag must be finite and between -2147483647 and 2147483646', 'Inf');
expect_error('lagsum(-1, [1 2 3], 2, 0)', 'lagsum: numSamples must not be negative, got -1', ...
             'negative numSamples');
expect_error('lagsum(4, [1 2 3], 2, 0)', ...
             'lagsum: numSamples (4) exceeds the number of elements of x (3)', 'numSamples too large');
expect_error('lagsum(3, [1 2 3], -1, 0)', 'lagsum: maxLag must not be negative, got -1', 'negative maxLag');
disp('OCTAVE TEST PASSED');
