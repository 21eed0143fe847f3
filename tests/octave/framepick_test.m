% framepick and framepick2 as Octave loads them: texts, arguments, results.
usage = sprintf(['[stateSequence] = framepick(source,cluster,target,weights,NBEST);\n\n' ...
  '\t source is a 2D matrix containing the features (e.g. MFCC) of the source (y_prime)\n' ...
  '\t\t dimension : [numberOfFeatures x numberOfFrames]\n\n' ...
  '\t cluster is an array of cells containing information about the clustering of the target database :\n' ...
  '\t\t dimension : [1 x numberOfClusters]\n' ...
  '\t\t each cell represents one cluster and contains 3 fields :\n' ...
  '\t\t\t center : 1D matrix of double [numberOfMFCC x 1] containing the features of \n\t\t\t\t the center of the cluster\n' ...
  '\t\t\t frames : 1D matrix of int [numberOfFramesInTheCluster] \n' ...
  '\t\t\t\t containing the index of the database (qrv) frames which are in this cluster.\n' ...
  '\t\t\t size : int [1 x 1] containing the number of database frames which are in this cluster.\n\n' ...
  '\t target is an array of cells containing information about the features of the target database :\n' ...
  '\t\t dimension : [1 x numberOfFramesInDatabase]\n' ...
  '\t\t each cell represents one frame and contains 3 fields :\n' ...
  '\t\t\t mfcc : 1D matrix of double [numberOfMFCC x 1] containing the features (mfcc) \n\t\t\t\t of each frame of the database.\n' ...
  '\t\t\t name : a string containing the name of the file from which the frame comes from \n\t\t\t\t (e.g. : ''a0082.wav'')\n' ...
  '\t\t\t index : an integer value [1 x 1] containing the index of that frame in that file \n\t\t\t\t (e.g. : 123, meaning the 123rd frame of ''a0082.wav'')\n\n' ...
  '\t weights (optional) : a 1D matrix of double value containing the weights for the weighted euclidian distance\n\n' ...
  '\t NBEST (optional) : an integer value. It''s the number of states to select for the n-best\n\n' ...
  '\t out : a 1D matrix [numberOfFrames x 1]\n' ...
  '\t\t It contains the index of the frames of the database selected by the Viterbi algorithm\n' ...
  '\t\t (e.g. : 1234 means the 1234th frame of the database \n\t\t\t --> the 1234th element of the target structure\n' ...
  '\t\t --> you can get the frame using target.name(1234) and target.index(1234)\n\n']);
expect_printed('framepick()', usage, 'framepick usage');
expect_printed('framepick2()', usage, 'framepick2 usage');
expect_printed('framepick(1)', '', 'one argument');
expect_printed('framepick2(1, {})', '', 'two arguments');

% The worked example: three database frames, one cluster, source 0 then 5.
source = [0 5];
cluster = {struct('center', 0, 'frames', [1 2 3], 'size', 3)};
target = {struct('name', 1, 'mfcc', 0, 'index', 10), ...
          struct('name', 1, 'mfcc', 1, 'index', 11), ...
          struct('name', 2, 'mfcc', 5, 'index', 3)};
sizes1 = sprintf(['number of features (mfcc) : 1 \nnumber of frames (source) : 2 \n' ...
                  'number of clusters (data) : 1 \nnumber of frames (target) : 3\n']);
sizes2 = sprintf(['number of features (mfcc) : 1 \nclusters features  (mfcc) : 1 \n' ...
                  'number of frames (source) : 2 \nnumber of clusters (data) : 1 \n' ...
                  'number of frames (target) : 3\n']);

function check_report(printed, head, len, transitions, what)
  % head exactly, then the timing lines (elapsed varies) and the count.
  if ~strncmp(printed, head, numel(head))
    error('%s: report starts with\n%s', what, printed);
  end
  rest = printed(numel(head) + 1:end);
  pattern = ['^(\S+) seconds for a length of ' len ' seconds\nreal-time ratio : (\S+) \n' ...
             sprintf('%d', transitions) '\n$'];
  tokens = regexp(rest, pattern, 'tokens', 'once');
  if isempty(tokens)
    error('%s: report ends with\n%s', what, rest);
  end
  elapsed = str2double(tokens{1});
  ratio = str2double(tokens{2});
  if ~(elapsed >= 0) || abs(ratio - elapsed / str2double(len)) > 1e-5 * (ratio + 1e-12)
    error('%s: elapsed %s and ratio %s disagree', what, tokens{1}, tokens{2});
  end
end

r = [];
printed = evalc('r = framepick(source, cluster, target);');
expect_equal(r, [1; 2], 'framepick worked example');
check_report(printed, sizes1, '0.016', 1, 'framepick report');
printed = evalc('r = framepick2(source, cluster, target);');
expect_equal(r, [1; 1], 'framepick2 worked example');
check_report(printed, sizes2, '0.016', 1, 'framepick2 report');

% Integer-class size, index and numeric names read as their values.
icluster = {struct('center', 0, 'frames', [1 2 3], 'size', int32(3))};
itarget = {struct('name', int32(1), 'mfcc', 0, 'index', int32(10)), ...
           struct('name', uint8(1), 'mfcc', 1, 'index', int16(11)), ...
           struct('name', 2, 'mfcc', 5, 'index', true)};
evalc('r = framepick(source, icluster, itarget);');
expect_equal(r, [1; 2], 'framepick with integer classes');
evalc('r = framepick2(source, icluster, itarget);');
expect_equal(r, [1; 1], 'framepick2 with integer classes');

% 100 source frames: a length of 0.8 seconds, last line 99.
printed = evalc('r = framepick(mod(0:99, 6), cluster, target);');
check_report(printed, strrep(sizes1, 'source) : 2 ', 'source) : 100 '), '0.8', 99, '100 frames');
expect_equal(size(r), [100 1], '100 frames result');

% N-best: truncated, limited to the smallest chosen cluster, off when empty.
nbest = @(n) sprintf('N-best is activated : %d states will be selected for each step of Viterbi\n', n);
printed = evalc('r = framepick(source, cluster, target, [], 2.9);');
check_report(printed, [sizes1 nbest(2)], '0.016', 1, 'NBEST 2.9');
expect_equal(r, [1; 2], 'NBEST 2.9 result');
printed = evalc('r = framepick(source, cluster, target, [], 50);');
check_report(printed, [sizes1 nbest(3)], '0.016', 1, 'NBEST 50');
printed = evalc('r = framepick2(source, cluster, target, [], []);');
check_report(printed, sizes2, '0.016', 1, 'empty NBEST');

% Weights: two features; weight 0 on the second makes member 2 the match.
wsource = [1; 0];
wcluster = {struct('center', [0; 0], 'frames', [1 2], 'size', 2)};
wtarget = {struct('name', 1, 'mfcc', [0; 0], 'index', 1), ...
           struct('name', 2, 'mfcc', [1; 3], 'index', 1)};
cases = {{[1 0], 2, 'row'}, {[1; 0], 2, 'column'}, {[], 1, 'empty'}, ...
         {[1 0 0], 1, 'wrong length'}, {[1 1], 1, 'all ones'}};
for k = 1:numel(cases)
  c = cases{k};
  evalc('r1 = framepick(wsource, wcluster, wtarget, c{1});');
  evalc('r2 = framepick2(wsource, wcluster, wtarget, c{1});');
  expect_equal([r1 r2], [c{2} c{2}], ['weights ' c{3}]);
end

% framepick2's sixth argument weights the join over the longer vectors.
jcluster = {struct('center', 0, 'frames', 1, 'size', 1), ...
            struct('center', 10, 'frames', [2 3], 'size', 2)};
jtarget = {struct('name', 1, 'mfcc', [0; 0], 'index', 1), ...
           struct('name', 2, 'mfcc', [1; 0], 'index', 1), ...
           struct('name', 3, 'mfcc', [0; 2], 'index', 1)};
evalc('r = framepick2([0 10], jcluster, jtarget);');
expect_equal(r, [1; 2], 'no join weights');
evalc('r = framepick2([0 10], jcluster, jtarget, 5, []);');
expect_equal(r, [1; 2], 'weights do not reach the join');
printed = evalc('r = framepick2([0 10], jcluster, jtarget, [], [], [3 1]);');
expect_equal(r, [1; 3], 'join weights');
if isempty(strfind(printed, sprintf('clusters features  (mfcc) : 2 \n')))
  error('framepick2 size line for 2 MFCC missing');
end

% Names as file name strings: the same first letter is not the same file.
ncluster = jcluster;
ntarget = {struct('name', 'a0082.wav', 'mfcc', 0, 'index', 10), ...
           struct('name', 'a0083.wav', 'mfcc', 10, 'index', 11), ...
           struct('name', 'a0082.wav', 'mfcc', 9, 'index', 5)};
evalc('r = framepick2([0 10], ncluster, ntarget);');
expect_equal(r, [1; 3], 'different files are different recordings');
ntarget{2}.name = 'a0082.wav';
evalc('r = framepick2([0 10], ncluster, ntarget);');
expect_equal(r, [1; 2], 'same file continues');

% The packed database: one structure, frame i in column i. Same results and
% the same printed text as the cell form, with names as numbers or strings.
function t = packed_target(cells)
  % Packs a cell-form database into the one-structure form.
  mfcc = zeros(numel(cells{1}.mfcc), numel(cells));
  names = cell(1, numel(cells));
  index = zeros(1, numel(cells));
  for i = 1:numel(cells)
    mfcc(:, i) = cells{i}.mfcc;
    names{i} = cells{i}.name;
    index(i) = cells{i}.index;
  end
  if all(cellfun(@isnumeric, names))
    names = cell2mat(names);
  end
  t = struct('mfcc', mfcc, 'name', {names}, 'index', index);
end
function out = before_timing(printed)
  out = printed(1:strfind(printed, ' seconds for a length') - 1);
  out = out(1:find(out == sprintf('\n'), 1, 'last'));
end
ptarget = packed_target(target);
printed = evalc('r = framepick(source, cluster, ptarget);');
expect_equal(r, [1; 2], 'framepick packed worked example');
check_report(printed, sizes1, '0.016', 1, 'framepick packed report');
printed = evalc('r = framepick2(source, cluster, ptarget);');
expect_equal(r, [1; 1], 'framepick2 packed worked example');
check_report(printed, sizes2, '0.016', 1, 'framepick2 packed report');
evalc('r = framepick2([0 10], ncluster, packed_target(ntarget));');
expect_equal(r, [1; 2], 'packed string names');

% A generated database: recordings of smooth feature tracks, clusters by
% nearest centre; both forms, both variants, plain and N-best, both name kinds.
rand('seed', 5); randn('seed', 5);
nf = 4; nframes = 600; nclusters = 6;
centers = 3 * randn(nf, nclusters);
feats = zeros(nf, nframes); gname = zeros(1, nframes); gindex = zeros(1, nframes);
x = centers(:, 1); rec = 1; pos = 0;
for i = 1:nframes
  if mod(i, 50) == 1, rec = rec + 1; pos = 0; end
  x = 0.6 * x + 0.4 * centers(:, 1 + mod(floor(i / 7), nclusters)) + 0.3 * randn(nf, 1);
  pos = pos + 1;
  feats(:, i) = x; gname(i) = rec; gindex(i) = pos;
end
gcluster = cell(1, nclusters);
[~, nearest] = min(sum((permute(feats, [1 3 2]) - centers) .^ 2, 1), [], 2);
nearest = squeeze(nearest)';
for k = 1:nclusters
  members = find(nearest == k);
  if isempty(members), members = 1; end
  gcluster{k} = struct('center', centers(:, k), 'frames', members, 'size', numel(members));
end
gsource = feats(:, 1:3:120) + 0.1 * randn(nf, 40);
for names_as_text = [false true]
  gtarget = cell(1, nframes);
  for i = 1:nframes
    if names_as_text
      nm = sprintf('a%04d.wav', gname(i));
    else
      nm = gname(i);
    end
    gtarget{i} = struct('name', nm, 'mfcc', feats(:, i), 'index', gindex(i));
  end
  gpacked = packed_target(gtarget);
  if names_as_text != iscell(gpacked.name)
    error('packed names of the wrong kind');
  end
  for f = {@framepick, @framepick2}
    for nb = {[], 5}
      c1 = evalc('r1 = f{1}(gsource, gcluster, gtarget, [], nb{1});');
      c2 = evalc('r2 = f{1}(gsource, gcluster, gpacked, [], nb{1});');
      what = sprintf('%s, text names %d, NBEST %d', func2str(f{1}), names_as_text, isempty(nb{1}));
      expect_equal(r2, r1, ['packed result: ' what]);
      expect_equal(before_timing(c2), before_timing(c1), ['packed report: ' what]);
    end
  end
end

expect_call_error(@framepick, {source, cluster, struct('mfcc', [0 1 5], 'index', [10 11 3])}, ...
  'framepick: target has no field ''name''', 'packed without name');
expect_call_error(@framepick, {source, cluster, struct('mfcc', [0 1 5], 'name', [1 1], 'index', [10 11 3])}, ...
  'framepick: target.name must be a real double vector or a cell array of strings with one name per database frame (3)', ...
  'packed names too few');
expect_call_error(@framepick2, {source, cluster, [ptarget ptarget]}, ...
  'framepick2: target given as a structure must be 1 x 1, with fields mfcc, name and index holding one column or value per database frame', ...
  'struct array target');
expect_call_error(@framepick, {source, cluster, target}, ...
  'framepick: returns at most 1 output (stateSequence), 2 asked for', 'two outputs', 2);

% Malformed calls end with a message naming the argument.
expect_call_error(@framepick, {[], cluster, target}, ...
  'framepick: source must be a non-empty real double matrix [numberOfFeatures x numberOfFrames]', 'empty source');
expect_call_error(@framepick2, {source, {cluster{1}; cluster{1}}, target}, ...
  'framepick2: cluster must be a 1 x numberOfClusters cell array of structures', 'cluster column');
expect_call_error(@framepick2, {source, cluster, {target{:}; target{:}}}, ...
  'framepick2: target must be a 1 x numberOfFramesInDatabase cell array of structures', 'target matrix');
expect_call_error(@framepick, {source, {struct('center', 0, 'size', 1)}, target}, ...
  'framepick: cluster{1} has no field ''frames''', 'missing field');
expect_call_error(@framepick, {source, {struct('center', 0, 'frames', [1 4], 'size', 2)}, target}, ...
  'framepick: cluster{1}.frames(2) = 4 is not a frame number of target (1 .. 3)', 'frame out of range');
expect_call_error(@framepick, {source, {struct('center', 0, 'frames', [1 NaN], 'size', 2)}, target}, ...
  'framepick: cluster{1}.frames(2) = nan is not a frame number of target (1 .. 3)', 'frame NaN');
expect_call_error(@framepick, {source, {struct('center', 0, 'frames', [1 2], 'size', 3)}, target}, ...
  'framepick: cluster{1}.size must be between 0 and the number of frames values (2)', 'size too large');
expect_call_error(@framepick, {source, {struct('center', 0, 'frames', [1 2], 'size', 0)}, target}, ...
  'framepick: cluster{1} is empty (size 0) but is the nearest cluster of source frame 1', 'empty cluster');
expect_call_error(@framepick, {source, {struct('center', [], 'frames', 1, 'size', 1)}, target}, ...
  'framepick: cluster{1}.center must hold at least 1 real double values', 'short center');
expect_call_error(@framepick, {source, cluster, target, [], 0.5}, ...
  'framepick: NBEST must be at least 1 (it is truncated toward zero)', 'NBEST below 1');
expect_call_error(@framepick2, {source, cluster, {struct('name', 1, 'mfcc', [], 'index', 1), target{2:3}}}, ...
  'framepick2: target{1}.mfcc must hold at least 1 real double values', 'short mfcc');
expect_call_error(@framepick, {source, {1}, target}, ...
  'framepick: cluster{1} must hold a structure with fields center, frames and size', 'cell not a structure');

disp('OCTAVE TEST PASSED');
