function fap = readfap(file)
  % READFAP  A FAP animation file (facereel's output).
  %   F = READFAP(FILE) returns a struct:
  %     version     the header's version text ('2.1 velka')
  %     frameRate   frames a second, from the header
  %     frameCount  the frame count the header states
  %     frames      frames x 1, the frame number of each record
  %     masks       frames x 68 logical, column n: FAP n is in the record
  %     values      frames x 68, column n is FAP n as stored (0 where the mask
  %                 is false)
  %   The values are integers in face units (FAPU) as the file stores them:
  %   frame 0 holds the starting values; later frames hold the smoothed
  %   values, those of FAPs 4, 8, 9, 31-34, 51, 55 and 56 times 0.1 (see
  %   PLOTFAPS, which undoes that).
  %   A file that is missing or malformed raises an error naming the file and
  %   the line: values that are not whole numbers in the int range, a frame
  %   rate below 1 or not finite, frame numbers that do not run 0, 1, 2, ...
  %   in order, a frame count in the header other than the frames present, a
  %   last line without its line end (a cut copy) among others.
  caller = 'readfap';
  lines = loadlines(file, caller, true);
  numbers = [];
  words = {};
  for i = 1:numel(lines)
    w = linewords(lines{i});
    if ~isempty(w)
      numbers(end + 1) = i; %#ok<AGROW>
      words{end + 1} = w;   %#ok<AGROW>
    end
  end
  if isempty(numbers)
    malformed(caller, file, 0, 'the file is empty (a header line is needed)');
  end
  header = words{1};
  rate = NaN;
  countOk = false;
  if numel(header) == 4
    rate = str2double(header{3});
    [count, countOk] = wholenumber(header{4});
  end
  if (isnan(rate) && ~strcmpi(header{3}, 'nan')) || ~isreal(rate) || ~countOk
    malformed(caller, file, numbers(1), 'header is not "<version> <name> <frame rate> <frame count>"');
  end
  % A player needs a whole frame a second at least: below that, or not
  % finite, no frame would ever be shown at its time.
  if ~isfinite(rate)
    malformed(caller, file, numbers(1), 'frame rate "%s" is not a finite number', shownword(header{3}));
  end
  if rate < 1
    malformed(caller, file, numbers(1), 'frame rate "%s" is below 1 frame per second', shownword(header{3}));
  end
  if count < 0
    malformed(caller, file, numbers(1), 'frame count "%s" is negative', header{4});
  end
  fap.version = [header{1} ' ' header{2}];
  fap.frameRate = rate;
  fap.frameCount = count;
  records = floor((numel(numbers) - 1) / 2);
  fap.frames = zeros(records, 1);
  fap.masks = false(records, 68);
  fap.values = zeros(records, 68);
  for r = 1:records + mod(numel(numbers) - 1, 2)
    maskLine = numbers(2 * r);
    mask = words{2 * r};
    if numel(mask) ~= 68
      malformed(caller, file, maskLine, 'mask line holds %d values, 68 needed', numel(mask));
    end
    bad = find(~strcmp(mask, '0') & ~strcmp(mask, '1'), 1);
    if ~isempty(bad)
      malformed(caller, file, maskLine, 'mask value %d is "%s", not 0 or 1', bad, shownword(mask{bad}));
    end
    if 2 * r + 1 > numel(numbers)
      malformed(caller, file, maskLine, 'the file ends after a mask line');
    end
    m = strcmp(mask, '1');
    valueLine = numbers(2 * r + 1);
    v = words{2 * r + 1};
    if numel(v) ~= sum(m) + 1
      malformed(caller, file, valueLine, ...
                'value line holds %d numbers, %d needed (the frame number and one per FAP of the mask)', ...
                numel(v), sum(m) + 1);
    end
    % Whole numbers in the int range: what the C++ readers hold and facereel
    % writes (2147483647 where a value overflowed).
    [ints, isInt, digitsOnly] = cellfun(@wholenumber, v);
    what = {'not an integer', 'outside the int range'};
    if ~isInt(1)
      malformed(caller, file, valueLine, 'frame number "%s" is %s', shownword(v{1}), what{digitsOnly(1) + 1});
    end
    % Frames written out of order or twice would be drawn at the wrong time.
    if ints(1) ~= r - 1
      malformed(caller, file, valueLine, 'frame number %d where %d belongs (frames run 0, 1, 2, ... in order)', ...
                ints(1), r - 1);
    end
    bad = find(~isInt, 1);
    if ~isempty(bad)
      active = find(m);
      malformed(caller, file, valueLine, 'value of FAP %d "%s" is %s', active(bad - 1), shownword(v{bad}), ...
                what{digitsOnly(bad) + 1});
    end
    fap.frames(r) = ints(1);
    fap.masks(r, :) = m;
    fap.values(r, m) = ints(2:end);
  end
  % A copy cut at a line end, or frames run together from two runs, still
  % parse record by record: only the header's count tells.
  if records ~= count
    cause = '';
    if records < count
      cause = ' (a copy cut short, or a facereel run that stopped early)';
    end
    malformed(caller, file, numbers(1), 'the header announces %d frames but the file holds %d%s', ...
              count, records, cause);
  end
end
