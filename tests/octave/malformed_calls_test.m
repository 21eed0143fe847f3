% Every module called with malformed arguments, table-driven: each argument
% in turn replaced by values of the wrong class, size or value, 0 to 8
% inputs, 0 to 3 outputs. Octave must survive every call, and each call must
% either return the documented result or fail with an error that starts with
% the module's name and names an argument (or the argument or output count).

bad = {[], '', 'abc', {}, {1, 2}, struct(), struct('a', 1), struct('a', {1, 2}), ...
       1i, sparse([1 2]), single(3), int8(3), uint16(7), int64(9e18), true, [true false], ...
       NaN, Inf, -Inf, -1, 0.5, 1e10, -2147483648, zeros(2, 3), 1:200, @sin};

function [outs, msg] = call_module(f, args, nout)
  % The call's outputs, or the message of the error it raised (msg is
  % empty when the call succeeded).
  outs = cell(1, nout);
  msg = '';
  try
    if nout == 0
      evalc('f(args{:});');
    else
      evalc('[outs{:}] = f(args{:});');
    end
  catch err
    msg = err.message;
    if isempty(msg)
      msg = '(empty error message)';
    end
  end
end

function check_call(module, f, args, nout, names, valid, what)
  % valid(outs, args) says whether outputs are the documented result.
  [outs, msg] = call_module(f, args, nout);
  if ~isempty(msg)
    if ~strncmp(msg, [module ': '], numel(module) + 2)
      error('%s: error not raised by %s: "%s"', what, module, msg);
    end
    named = @(n) ~isempty(regexp(msg, ['(^|[^A-Za-z])' regexptranslate('escape', n) '([^A-Za-z]|$)'], 'once'));
    if ~any(cellfun(named, names))
      error('%s: error names no argument: "%s"', what, msg);
    end
  elseif nout > 0 && ~valid(outs, args)
    error('%s: the call returned an undocumented result', what);
  end
end

function n = as_count(v)
  n = fix(double(v(1)));
end

% lagsum: the documented result is the running sum of the truncated scalars.
function ok = lagsum_valid(outs, args)
  n = as_count(args{1}); x = args{2}; maxLag = as_count(args{3}); t = as_count(args{4});
  r = zeros(1, maxLag + 1);
  for lag = 0:maxLag
    s = 0;
    for j = 1:n - lag
      s = x(j) * x(j + lag) + s;
    end
    if t == 1
      s = s / (n - lag);
    elseif t == 2
      s = s / n;
    end
    r(lag + 1) = s;
  end
  ok = numel(outs) == 1 && isequaln(outs{1}, r);
end

% splitlev: a and k rows of p + 1 values starting with 1, k ending with a's last.
function ok = splitlev_valid(outs, args)
  p = as_count(args{2});
  ok = true;
  for i = 1:numel(outs)
    ok = ok && isa(outs{i}, 'double') && isequal(size(outs{i}), [1 p + 1]) && outs{i}(1) == 1;
  end
  ok = ok && outs{1}(end) == outs{end}(end);
end

% framepick: one column of frame numbers of the database.
function ok = framepick_valid(outs, args)
  s = outs{1};
  ok = numel(outs) == 1 && isequal(size(s), [size(args{1}, 2) 1]) && all(s >= 1 & s <= 3) ...
       && all(s == fix(s));
end

source = [0 5];
cluster = {struct('center', 0, 'frames', [1 2 3], 'size', 3)};
target = {struct('name', 1, 'mfcc', 0, 'index', 10), struct('name', 1, 'mfcc', 1, 'index', 11), ...
          struct('name', 2, 'mfcc', 5, 'index', 3)};
packed = struct('mfcc', [0 1 5], 'name', {{'a.wav', 'a.wav', 'b.wav'}}, 'index', [10 11 3]);

modules = {
  'lagsum', @lagsum, {3, [1 2 3], 2, 0}, {'numSamples', 'x', 'maxLag', 'normType', 'arguments', 'output'}, @lagsum_valid, 1;
  'splitlev', @splitlev, {[1 0.5 0.25], 2}, {'r', 'p', 'Order', 'k[', 'arguments', 'output'}, @splitlev_valid, 2;
  'framepick', @framepick, {source, cluster, target, [], []}, {'source', 'cluster', 'target', 'weights', 'NBEST', 'output'}, @framepick_valid, 1;
  'framepick2', @framepick2, {source, cluster, packed, [], [], []}, {'source', 'cluster', 'target', 'weights', 'NBEST', 'joinWeights', 'output'}, @framepick_valid, 1};

calls = zeros(1, rows(modules));
for m = 1:rows(modules)
  [module, f, good, names, valid, most] = modules{m, :};
  % Each argument replaced by each bad value, with no output and with one.
  for a = 1:numel(good)
    for b = 1:numel(bad)
      args = good;
      args{a} = bad{b};
      for nout = 0:1
        check_call(module, f, args, nout, names, valid, sprintf('%s argument %d, bad value %d, %d outputs', module, a, b, nout));
        calls(m) = calls(m) + 1;
      end
    end
  end
  % 0 to 8 inputs (the valid ones, then extra values that must be ignored).
  extra = [good, {7, 'x', {}, [1 2], struct(), @sin, NaN, 'y'}];
  for k = 0:8
    nouts = 0:1;
    if strncmp(module, 'framepick', 9) && k < 3
      nouts = 0; % documented: usage text or nothing, and no result
    end
    for nout = nouts
      check_call(module, f, extra(1:k), nout, names, valid, sprintf('%s with %d inputs', module, k));
      calls(m) = calls(m) + 1;
    end
  end
  % 0 to 3 outputs of a valid call: beyond what the module makes, a clear error.
  for nout = 0:3
    [~, msg] = call_module(f, good, nout);
    if nout > most
      if isempty(strfind(msg, sprintf('%s: returns at most %d output', module, most)))
        error('%s with %d outputs: expected an error about the outputs, got "%s"', module, nout, msg);
      end
    elseif ~isempty(msg)
      error('%s with %d outputs failed: %s', module, nout, msg);
    end
    calls(m) = calls(m) + 1;
  end
end

% Fields of the unit-selection structures: missing, misnamed, struct arrays,
% wrong classes, NaN and Inf, in both database forms.
cell_cases = {
  {struct('centre', 0, 'frames', [1 2 3], 'size', 3)}, ...
  {struct('center', 0, 'frames', [1 2 3])}, ...
  {struct('center', {0, 0}, 'frames', [1 2 3], 'size', 3)}, ...
  {struct('center', 'a', 'frames', [1 2 3], 'size', 3)}, ...
  {struct('center', NaN, 'frames', [1 2 3], 'size', 3)}, ...
  {struct('center', 0, 'frames', [1 Inf 3], 'size', 3)}, ...
  {struct('center', 0, 'frames', int32([1 2 3]), 'size', 3)}, ...
  {struct('center', 0, 'frames', [1 2 3], 'size', NaN)}, ...
  {struct('center', 0, 'frames', [1 2 3], 'size', [1 2])}, ...
  {struct('center', 0, 'frames', [1 2 3], 'size', {3})}, ...
  {struct('center', 0, 'frames', {}, 'size', 3)}, ...
  {cluster{1}, []}};
target_cases = {
  {struct('name', 1, 'mfcc', 0), target{2:3}}, ...
  {struct('name', {1, 2}, 'mfcc', 0, 'index', 10), target{2:3}}, ...
  {struct('name', {{}}, 'mfcc', 0, 'index', 10), target{2:3}}, ...
  {struct('name', 1, 'mfcc', 'abc', 'index', 10), target{2:3}}, ...
  {struct('name', 1, 'mfcc', NaN, 'index', NaN), target{2:3}}, ...
  {struct('name', @sin, 'mfcc', 0, 'index', 10), target{2:3}}, ...
  {struct('name', 1, 'mfcc', 0, 'index', 'x'), target{2:3}}, ...
  struct('mfcc', [0 1 5], 'name', [1 1 2]), ...
  struct('mfcc', [0 1 5], 'name', [1 1 2], 'index', [10 11]), ...
  struct('mfcc', [0 1 5], 'name', {{'a', 2, {}}}, 'index', [10 11 3]), ...
  struct('mfcc', [0 1 5], 'name', 'abc', 'index', [10 11 3]), ...
  struct('mfcc', single([0 1 5]), 'name', [1 1 2], 'index', [10 11 3]), ...
  struct('mfcc', [0 1 5], 'name', [1 1 2], 'index', int8([10 11 3])), ...
  struct('mfcc', [0 NaN Inf], 'name', [1 NaN 2], 'index', [10 Inf 3]), ...
  struct('mfcc', {[0 1 5], [0 1 5]}, 'name', [1 1 2], 'index', [10 11 3]), ...
  struct('MFCC', [0 1 5], 'name', [1 1 2], 'index', [10 11 3])};
for m = 3:4
  [module, f, good, names, valid] = modules{m, :};
  for c = 1:numel(cell_cases)
    args = good; args{2} = cell_cases{c};
    check_call(module, f, args, 1, names, valid, sprintf('%s cluster case %d', module, c));
    calls(m) = calls(m) + 1;
  end
  for c = 1:numel(target_cases)
    args = good; args{3} = target_cases{c};
    check_call(module, f, args, 1, names, valid, sprintf('%s target case %d', module, c));
    calls(m) = calls(m) + 1;
  end
end

% A maxLag far past the signal is refused before anything is allocated.
expect_error('lagsum(3, [1 2 3], 2147483646, 0)', ...
  'lagsum: maxLag (2147483646) must be below numSamples (3) or at most 1048575: lags past the signal hold no data', ...
  'huge maxLag');

for m = 1:rows(modules)
  printf('%s: %d malformed calls\n', modules{m, 1}, calls(m));
end
disp('OCTAVE TEST PASSED');
