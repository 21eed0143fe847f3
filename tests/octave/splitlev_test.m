% splitlev from GNU Octave: results, one or two outputs, the printed index
% before an error, exact messages and malformed calls.
[a, k] = splitlev([1 0.5 0.25], 2);
expect_equal(a, [1 -0.5 0], 'order 2: a');
expect_equal(k, [1 -0.5 0], 'order 2: k');
[a, k] = splitlev([1 0.5 0.25 0.125]', 3);
expect_equal(a, [1 -0.5 0 0], 'order 3, column r: a');
expect_equal(k, [1 -0.5 0 0], 'order 3, column r: k');
a = splitlev([1 0.5 0.25], 2);
expect_equal(a, [1 -0.5 0], 'one output');
splitlev([1 0.5 0.25], 2);
expect_equal(ans, [1 -0.5 0], 'no output: ans');
[a, k] = splitlev([4 -2 0], 1);
expect_equal([a; k], [1 0.5; 1 0.5], 'order 1');
[a, k] = splitlev([2 0 0], 0);
expect_equal([a; k], [1; 1], 'order 0');
[a, k] = splitlev([1 0.5 0.25], 2.9);
expect_equal(a, [1 -0.5 0], 'p 2.9 truncates to 2');

% lagsum feeds splitlev: against Levinson-Durbin written here.
rand('seed', 5);
e = rand(1, 2000) - 0.5;
x = filter(1, [1 -1.3 0.8], e);
p = 12;
r = lagsum(numel(x), x, p, 2);
[a, k] = splitlev(r, p);
ald = 1; kld = 1; err = r(1);
for i = 1:p
  ki = -(r(i + 1) + sum(ald(2:i) .* r(i:-1:2))) / err;
  ald = [ald 0] + ki * [0 fliplr(ald)];
  ald(end) = ki;
  kld(end + 1) = ki;
  err = err * (1 - ki^2);
end
expect_near(a, ald, 1e-12 * max(abs(ald)), 'a against Levinson-Durbin');
expect_near(k, kld, 1e-12, 'k against Levinson-Durbin');
% The predictor whitens the AR(2) signal: its first two coefficients are near
% the generating filter.
expect_near(a(2:3), [-1.3 0.8], 0.1, 'predictor recovers the AR(2) model');

% The failing recursion step prints its index on a line, then the error.
printed = evalc('try, splitlev([1 0 0 1], 3); catch err, message = err.message; end');
expect_equal(printed, sprintf('2\n'), 'index printed before the error');
expect_equal(message, 'splitlev:  k[m+1] >= 1 ', 'k[m+1] message');
expect_error('[a, k] = splitlev([1 1 1], 2)', 'splitlev:  k[1] >= 1 ', 'k[1] = -1');
expect_error('[a, k] = splitlev([1 0 1], 2)', 'splitlev:  k[2] >= 1 ', 'k[2] = -1');
expect_error('[a, k] = splitlev([0.99e-8 0 0], 2)', 'splitlev: r[0] < 1.0E-8', 'small r[0]');
[a, k] = splitlev([1e-8 0 0], 2);
expect_equal(a, [1 0 0], 'r[0] = 1e-8 passes');
expect_error('[a, k] = splitlev([1 0.5 0.25], 101)', ...
             'splitlev: Order > MAX_PREDICTOR_ORDER (100) ', 'order 101');
[a, k] = splitlev(0.5 .^ (0:100), 100);
expect_equal(size(a), [1 101], 'order 100 accepted');
expect_near(a(2), -0.5, 1e-15, 'order 100: a(2)');

% Malformed calls.
expect_error('splitlev([1 0.5 0.25])', 'splitlev: expected 2 arguments (r, p), got 1', 'one argument');
expect_error('splitlev()', 'splitlev: expected 2 arguments (r, p), got 0', 'no arguments');
expect_equal(splitlev([1 0.5 0.25], 2, 7), [1 -0.5 0], 'an argument past the last one is ignored');
expect_error('[a, k, c] = splitlev([1 0.5 0.25], 2)', ...
             'splitlev: returns at most 2 outputs (a, k), 3 asked for', 'three outputs');
class_message = 'splitlev: r must be a real double array (not complex, sparse or of another class)';
expect_error('splitlev([1 0.5 0.25] * 1i, 2)', class_message, 'complex r');
expect_error('splitlev(sparse([1 0.5 0.25]), 2)', class_message, 'sparse r');
expect_error('splitlev(single([1 0.5 0.25]), 2)', class_message, 'single r');
expect_error('splitlev([1 0.5 0.25], ''2'')', 'splitlev: p must be a real number', 'text p');
expect_error('splitlev([1 0.5 0.25], -1)', 'splitlev: Order < 0: p must not be negative', ...
             'negative p');
expect_error('splitlev([1 0.5 0.25], 3)', ...
             'splitlev: r holds 3 values, order p = 3 needs at least 4 (max(p + 1, 3))', 'short r');
expect_error('splitlev([1 0.5], 1)', ...
             'splitlev: r holds 2 values, order p = 1 needs at least 3 (max(p + 1, 3))', ...
             'r shorter than 3');
disp('OCTAVE TEST PASSED');
