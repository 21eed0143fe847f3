function select_cases(folder)
  % Runs every unit selection case that the Python tests wrote under FOLDER
  % (case-NN/ folders) through the built framepick / framepick2 modules and
  % writes each result as states.bin (doubles). Matrices arrive as raw
  % doubles: a Python row-major frames x features array is, read column by
  % column, the features x frames matrix the modules take.
  cases = dir(fullfile(folder, 'case-*'));
  for c = 1:numel(cases)
    d = fullfile(folder, cases(c).name);
    meta = load_numbers(fullfile(d, 'meta.bin'));   % variant nbest K F T N M names weights join
    variant = meta(1); nbest = meta(2); K = meta(3); F = meta(4); T = meta(5);
    N = meta(6); M = meta(7);
    source = reshape(load_numbers(fullfile(d, 'source.bin')), F, T);
    centers = reshape(load_numbers(fullfile(d, 'centers.bin')), [], K);
    mfcc = reshape(load_numbers(fullfile(d, 'mfcc.bin')), M, N);
    index = load_numbers(fullfile(d, 'indices.bin'))';
    if meta(8)
      fid = fopen(fullfile(d, 'names.txt'), 'r');
      name = textscan(fid, '%s', 'Delimiter', '\n'){1}';
      fclose(fid);
    else
      name = load_numbers(fullfile(d, 'names.bin'))';
    end
    cluster = cell(1, K);
    for k = 1:K
      frames = load_numbers(fullfile(d, sprintf('members-%d.bin', k)))';
      cluster{k} = struct('center', centers(:, k), 'frames', frames, 'size', numel(frames));
    end
    target = struct('mfcc', mfcc, 'name', {name}, 'index', index);
    args = {source, cluster, target, [], []};
    if meta(9)
      args{4} = load_numbers(fullfile(d, 'weights.bin'));
    end
    if nbest > 0
      args{5} = nbest;
    end
    if variant == 2
      if meta(10)
        args{6} = load_numbers(fullfile(d, 'join.bin'));
      end
      evalc('s = framepick2(args{:});');
    else
      evalc('s = framepick(args{:});');
    end
    fid = fopen(fullfile(d, 'states.bin'), 'w');
    fwrite(fid, s, 'double');
    fclose(fid);
  end
end

function v = load_numbers(file)
  fid = fopen(file, 'r');
  v = fread(fid, Inf, 'double');
  fclose(fid);
end
