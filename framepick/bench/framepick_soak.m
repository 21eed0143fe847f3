function framepick_soak(calls)
  % Soak run (not a test): CALLS framepick calls (default 1000) in one Octave
  % session with names given as file name strings, alternating the cell form
  % and the packed form of the database. Reports the resident memory after
  % the first ten calls and at the end, the growth per call after those ten,
  % and fails if any result differs from the first.
  %
  %   octave-cli --eval "addpath('build/mex'); addpath('framepick/bench'); framepick_soak"
  if nargin < 1
    calls = 1000;
  end
  rand('seed', 12); randn('seed', 12);
  nf = 12; nframes = 3000; nclusters = 16; nsource = 120;
  centers = 2 * randn(nf, nclusters);
  mfcc = zeros(nf, nframes);
  x = centers(:, 1);
  for i = 1:nframes
    x = 0.6 * x + 0.4 * centers(:, 1 + mod(floor(i / 9), nclusters)) + 0.3 * randn(nf, 1);
    mfcc(:, i) = x;
  end
  recording = floor((0:nframes - 1) / 100) + 1;
  index = mod(0:nframes - 1, 100) + 1;
  names = arrayfun(@(r) sprintf('a%04d.wav', r), recording, 'UniformOutput', false);
  d = sum(mfcc .^ 2, 1)' - 2 * mfcc' * centers + sum(centers .^ 2, 1);
  [~, nearest] = min(d, [], 2);
  cluster = cell(1, nclusters);
  for k = 1:nclusters
    members = find(nearest' == k);
    if isempty(members), members = 1; end
    cluster{k} = struct('center', centers(:, k), 'frames', members, 'size', numel(members));
  end
  cells = cell(1, nframes);
  for i = 1:nframes
    cells{i} = struct('name', names{i}, 'mfcc', mfcc(:, i), 'index', index(i));
  end
  packed = struct('mfcc', mfcc, 'name', {names}, 'index', index);
  source = mfcc(:, 1:nsource) + 0.2 * randn(nf, nsource);

  function kib = rss()
    status = fileread('/proc/self/status');
    kib = str2double(regexp(status, 'VmRSS:\s*(\d+)', 'tokens', 'once'){1});
  end

  first = [];
  t0 = tic;
  for c = 1:calls
    if mod(c, 2)
      evalc('s = framepick(source, cluster, cells);');
    else
      evalc('s = framepick(source, cluster, packed);');
    end
    if isempty(first)
      first = s;
    elseif ~isequal(s, first)
      error('framepick_soak: call %d gave another result than the first', c);
    end
    if c == 10
      warm = rss();
    end
  end
  final = rss();
  printf('framepick soak: %d calls (string names, cell and packed forms alternating) in %.1f s\n', ...
         calls, toc(t0));
  printf('resident memory after 10 calls %d KiB, after %d calls %d KiB: %+.1f bytes per call\n', ...
         warm, calls, final, 1024 * (final - warm) / (calls - 10));
  printf('every result equal to the first: yes\n');
end
