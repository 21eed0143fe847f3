function framepick_call_bench(runs)
  % Whole framepick calls from Octave against the search time they print.
  % The problem: 50,000 database frames x 25 features in 400 recordings of
  % smooth feature tracks, 128 clusters by nearest centre, a 3 s source of 375
  % frames. For the cell form and the packed form (names as numbers and as
  % file name strings) it prints the best whole-call time of RUNS calls
  % (default 5), the search time the call printed on that run and their ratio.
  %
  %   octave-cli --eval "addpath('build/mex'); addpath('framepick/bench'); framepick_call_bench"
  if nargin < 1
    runs = 5;
  end
  rand('seed', 2024); randn('seed', 2024);
  nf = 25; nframes = 50000; nrec = 400; nclusters = 128; nsource = 375;
  centers = 2 * randn(nf, nclusters);

  % Tracks dwell near one centre for 3 to 12 frames, then glide to another.
  function x = track(len)
    x = zeros(nf, len);
    k = randi(nclusters);
    cur = centers(:, k);
    dwell = 0;
    noise = 0.3 * randn(nf, len);
    for f = 1:len
      if dwell <= 0
        k = randi(nclusters);
        dwell = randi([3 12]);
      end
      dwell = dwell - 1;
      cur = 0.6 * cur + 0.4 * centers(:, k) + noise(:, f);
      x(:, f) = cur;
    end
  end

  per = nframes / nrec;
  mfcc = zeros(nf, nframes);
  name = zeros(1, nframes);
  index = zeros(1, nframes);
  for r = 1:nrec
    cols = (r - 1) * per + (1:per);
    mfcc(:, cols) = track(per);
    name(cols) = r;
    index(cols) = 1:per;
  end
  d = sum(mfcc .^ 2, 1)' - 2 * mfcc' * centers + sum(centers .^ 2, 1);
  [~, nearest] = min(d, [], 2);
  cluster = cell(1, nclusters);
  for k = 1:nclusters
    members = find(nearest' == k);
    if isempty(members), members = 1; end
    cluster{k} = struct('center', centers(:, k), 'frames', members, 'size', numel(members));
  end
  source = track(nsource);

  texts = arrayfun(@(n) sprintf('a%04d.wav', n), name, 'UniformOutput', false);
  packed_numbers = struct('mfcc', mfcc, 'name', name, 'index', index);
  packed_texts = struct('mfcc', mfcc, 'name', {texts}, 'index', index);
  cells = cell(1, nframes);
  for i = 1:nframes
    cells{i} = struct('name', name(i), 'mfcc', mfcc(:, i), 'index', index(i));
  end

  printf('framepick from Octave %s: 50000 x 25 database, 128 clusters, 375 source frames; best of %d calls\n\n', ...
         version(), runs);
  printf('| database form | whole call | search it printed | whole / search |\n|---|---|---|---|\n');
  forms = {'cell array of structures', cells; 'packed, numeric names', packed_numbers; ...
           'packed, string names', packed_texts};
  reference = [];
  for f = 1:rows(forms)
    best = Inf; search = NaN;
    for r = 1:runs
      t0 = tic;
      out = evalc('s = framepick(source, cluster, forms{f, 2});');
      whole = toc(t0);
      if whole < best
        best = whole;
        tok = regexp(out, '(\S+) seconds for a length', 'tokens', 'once');
        search = str2double(tok{1});
      end
    end
    if isempty(reference)
      reference = s;
    elseif ~isequal(s, reference)
      error('framepick_call_bench: %s gave another state sequence', forms{f, 1});
    end
    printf('| %s | %.4f s | %.4f s | %.2f |\n', forms{f, 1}, best, search, best / search);
  end
end
