% The Octave readers and plotfaps on every file the tools write: a generated
% sentence (landmark and calibration files), facereel's FAP and gesture files,
% and the landmark files fapview --points writes; then malformed files.
top = fileparts(fileparts(fileparts(mfilename('fullpath'))));
addpath(fullfile(top, 'octave'));
bin = getenv('FACEREEL_BIN_DIR');
if isempty(bin)
  error('FACEREEL_BIN_DIR must name the directory of make-sentence, facereel and fapview');
end
tool = @(name, args) system(sprintf('"%s" %s > /dev/null 2>&1', fullfile(bin, name), args));
expect_equal(tool('make-sentence', '--dir . --frames 12 --motion talk'), 0, 'make-sentence');
expect_equal(tool('facereel', '160'), 0, 'facereel');
expect_equal(tool('fapview', '--points points --out view.avi 160'), 0, 'fapview');

landmarkFile = 'd:/tomel/final/asfs/arctic_a0160_0003.asf';
fapFile = 'C:/Program Files/Zorvix/Faps/arctic_a0160.fap';

% Landmark files: the generator's and fapview's, against a plain fscanf.
points = readlandmarks(landmarkFile);
fid = fopen(landmarkFile); raw = fscanf(fid, '%f'); fclose(fid);
expect_equal(points, reshape(raw, 2, 72)', 'landmarks as the file holds them');
rebuilt = readlandmarks('points/arctic_a0160_0000.asf');
expect_equal(rebuilt, readlandmarks('d:/tomel/final/asfs/arctic_a0160_0000.asf'), ...
             'fapview frame 0 is the frame-0 landmarks');
expect_equal(size(readlandmarks('points/arctic_a0160_0011.asf')), [72 2], 'last rebuilt frame');

calibration = readcalibration('D:/tomel/final/fapu-arctic_a0005_0050.asf');
expect_equal(size(calibration), [10 2], 'calibration size');
if ~(abs(calibration(1, 1) - calibration(2, 1)) > 0)
  error('mouth width from the calibration points is 0');
end

% The FAP file: header, masks, values as stored, checked against the text.
fap = readfap(fapFile);
expect_equal(fap.version, '2.1 velka', 'version');
expect_equal(fap.frameRate, 25, 'frame rate');
expect_equal(fap.frameCount, 12, 'frame count');
expect_equal(fap.frames, (0:11)', 'frame numbers');
expect_equal(class(fap.masks), 'logical', 'mask class');
expect_equal(sum(fap.masks, 2), repmat(44, 12, 1), '44 FAPs a frame');
expect_equal(any(fap.masks(:, [1 2 18 23:30 39:47 65:68]), 1), false(1, 24), 'FAPs never carried');
expect_equal(fap.values(~fap.masks), zeros(nnz(~fap.masks), 1), 'values outside the mask');
text = fileread(fapFile);
lines = regexp(text, '\n', 'split');
for r = [1 7 12]
  stored = sscanf(lines{2 * r + 1}, '%d')';
  expect_equal([fap.frames(r), fap.values(r, fap.masks(r, :))], stored, sprintf('value line %d', r));
end

% The gesture file: one line a frame, a0..a7 and the frame position.
g = readgestures('c:/head_gestures.dat');
expect_equal(fieldnames(g)', {'a0', 'a1', 'a2', 'a3', 'a4', 'a5', 'a6', 'a7', 'framePosition'}, ...
             'gesture fields');
expect_equal(g.framePosition, (1:12)', 'frame positions');
expect_equal(g.a3(1), 0, 'first frame has no motion');
gestureLines = regexp(fileread('c:/head_gestures.dat'), '\n', 'split');
expect_equal([g.a0(5) g.a1(5) g.a2(5) g.a3(5) g.a4(5) g.a5(5) g.a6(5) g.a7(5) g.framePosition(5)], ...
             sscanf(gestureLines{5}, '%f')', 'gesture line 5');

% plotfaps draws headlessly into a PNG, from a struct or a file name.
warning('off', 'all');
graphics_toolkit('gnuplot');
h = plotfaps(fap);
print(h, 'faps.png', '-dpng', '-r50');
close(h);
info = dir('faps.png');
if isempty(info) || info.bytes < 2000
  error('plotfaps wrote no picture');
end
h = plotfaps(fapFile);
expect_equal(numel(findobj(h, 'type', 'axes', '-not', 'tag', 'legend')) >= 5, true, 'region panels');
close(h);

% Malformed files: the error names the function, the file and the line.
mask = [repmat('1 ', 1, 3) repmat('0 ', 1, 65)];
cases = {
  'readlandmarks', sprintf('0.1 0.2\n0.3 abc\n'), 'bad.asf, line 2: "abc" is not a number'
  'readlandmarks', sprintf('0.1 0.2\n0.3 0.4\n0.5 0.6\n'), 'bad.asf: ends after 3 of 72 number pairs'
  'readcalibration', sprintf('20 0.2\n'), 'bad.asf, line 1: value 20 lies outside'
  'readfap', sprintf('2.1 velka fast 3\n'), 'bad.asf, line 1: header is not'
  'readfap', sprintf('2.1 velka 25 1\n1 1\n0 1 2 3\n'), 'bad.asf, line 2: mask line holds 2 values, 68 needed'
  'readfap', sprintf('2.1 velka 25 1\n%s\n0 1 2\n', mask), 'bad.asf, line 3: value line holds 3 numbers, 4 needed'
  'readfap', sprintf('2.1 velka 25 1\n%s\n0 1 x 3\n', mask), 'bad.asf, line 3: value of FAP 2 "x" is not an integer'
  'readfap', sprintf('2.1 velka 25 1\n%s\n0 1 2 3\n%s\n', mask, mask), 'bad.asf, line 4: the file ends after a mask line'
  'readfap', sprintf('2.1 velka 25 1\n%s\n0 1 2.5 3\n', strrep(mask, '1 1 1', '1 2 1')), 'bad.asf, line 2: mask value 2 is "2"'
  'readgestures', sprintf('0 0 0 0 0 0 0 0 1\n0 0 0 0 0 0 0 2\n'), 'bad.asf, line 2: the line holds 8 numbers'
  'readgestures', sprintf('0 0 0 0 0 0 0 0 1.5\n'), 'bad.asf, line 1: frame position "1.5" is not an integer'
  'readgestures', sprintf('0 0 nan 0 0 0 0 0 1\n'), 'bad.asf, line 1: "nan" is not a number'
  % A file cut inside its last line: "-204" cut to "-20", "50" to "5".
  'readfap', sprintf('2.1 velka 25 1\n%s\n0 1 2 -20', mask), 'bad.asf, line 3: the last line has no line end: the file is cut off'
  'readgestures', sprintf('0 0 0 0 0 0 0 0 1\n0 0 0 0 0 0 0 5'), 'bad.asf, line 2: the last line has no line end: the file is cut off'
  % One pair a line: a third column would shift every later pair.
  'readlandmarks', sprintf('0.1 0.2 0.9\n0.3 0.4\n'), 'bad.asf, line 1: the line holds 3 numbers, a point is one pair "x y" a line'
  'readcalibration', sprintf('0.1 0.2\n\n0.3\n0.4 0.5\n'), 'bad.asf, line 3: the line holds 1 number, a point is one pair "x y" a line'
  % The int range and the frame rate, as the C++ reader holds them.
  'readfap', sprintf('2.1 velka 25 1\n%s\n0 2147483648 2 3\n', mask), 'bad.asf, line 3: value of FAP 1 "2147483648" is outside the int range'
  'readfap', sprintf('2.1 velka 25 1\n%s\n0 1 2 -2147483649\n', mask), 'bad.asf, line 3: value of FAP 3 "-2147483649" is outside the int range'
  'readfap', sprintf('2.1 velka -25 1\n%s\n0 1 2 3\n', mask), 'bad.asf, line 1: frame rate "-25" is below 1 frame per second'
  'readfap', sprintf('2.1 velka 0.5 1\n%s\n0 1 2 3\n', mask), 'bad.asf, line 1: frame rate "0.5" is below 1 frame per second'
  'readfap', sprintf('2.1 velka inf 1\n%s\n0 1 2 3\n', mask), 'bad.asf, line 1: frame rate "inf" is not a finite number'
  'readfap', sprintf('2.1 velka 25 -1\n'), 'bad.asf, line 1: frame count "-1" is negative'
  % The header's count against the frames present; frames 0, 1, 2, ... in order.
  'readfap', sprintf('2.1 velka 25 3\n%s\n0 1 2 3\n%s\n1 1 2 3\n', mask, mask), 'bad.asf, line 1: the header announces 3 frames but the file holds 2 (a copy cut short'
  'readfap', sprintf('2.1 velka 25 1\n%s\n0 1 2 3\n\n%s\n1 1 2 3\n', mask, mask), 'bad.asf, line 1: the header announces 1 frames but the file holds 2'
  'readfap', sprintf('\n2.1 velka 25 0\n%s\n0 1 2 3\n', mask), 'bad.asf, line 2: the header announces 0 frames but the file holds 1'
  'readfap', sprintf('2.1 velka 25 2\n%s\n1 1 2 3\n%s\n0 1 2 3\n', mask, mask), 'bad.asf, line 3: frame number 1 where 0 belongs (frames run 0, 1, 2, ... in order)'
  'readfap', sprintf('2.1 velka 25 3\n%s\n0 1 2 3\n%s\n1 1 2 3\n%s\n1 x 2 3\n', mask, mask, mask), 'bad.asf, line 7: frame number 1 where 2 belongs'
  % Bytes that are not plain text: named, with the file and the line.
  'readgestures', sprintf('0 0 0 0 0 0 0 0 1\n0 0 0\xE9 0 0 0 0 0 2\n'), 'bad.asf, line 2: byte 0xE9 is not part of a number (in "0\xE9")'
  'readlandmarks', sprintf('0.1 0.2\n\xFF\xFE0.3 0.4\n'), 'bad.asf, line 2: byte 0xFF is not part of a number (in "\xFF\xFE0.3")'
  'readfap', sprintf('2.1 velka 25 1\n%s \xC3\n0 1 2 3\n', mask(1:end - 2)), 'bad.asf, line 2: mask value 68 is "\xC3", not 0 or 1'
  'readcalibration', sprintf('0.1 0.2\n0.3 0.4\0\n'), 'bad.asf, line 2: byte 0x00 is not part of a number (a binary file?)'
};
for i = 1:size(cases, 1)
  fid = fopen('bad.asf', 'w'); fputs(fid, cases{i, 2}); fclose(fid);
  expected = [cases{i, 1} ': ' cases{i, 3}];
  try
    feval(cases{i, 1}, 'bad.asf');
    error('no error');
  catch err
    if ~strncmp(err.message, expected, numel(expected))
      error('%s case %d: expected "%s...", got "%s"', cases{i, 1}, i, expected, err.message);
    end
  end
end
% A UTF-8 byte-order mark at the start is skipped: the same values as
% without it.
bom = char([239 187 191]);
for file = {landmarkFile, fapFile, 'c:/head_gestures.dat'}
  fid = fopen(file{1}, 'r'); text = fread(fid, Inf, '*char')'; fclose(fid);
  fid = fopen('bom.txt', 'w'); fwrite(fid, [bom text]); fclose(fid);
  reader = 'readlandmarks';
  if strcmp(file{1}, fapFile), reader = 'readfap'; end
  if strcmp(file{1}, 'c:/head_gestures.dat'), reader = 'readgestures'; end
  expect_equal(feval(reader, 'bom.txt'), feval(reader, file{1}), [reader ' with a byte-order mark']);
end

% A header alone with a count of 0 is a whole file of no frames.
fid = fopen('empty.fap', 'w'); fputs(fid, sprintf('2.1 velka 25 0\n')); fclose(fid);
empty = readfap('empty.fap');
expect_equal([empty.frameCount, size(empty.frames, 1), size(empty.masks, 1)], [0 0 0], 'a file of no frames');

for reader = {'readlandmarks', 'readcalibration', 'readfap', 'readgestures'}
  try
    feval(reader{1}, 'no-such-file.txt');
    error('no error');
  catch err
    expect_equal(strncmp(err.message, [reader{1} ': cannot open no-such-file.txt'], 30 + numel(reader{1})), ...
                 true, [reader{1} ' on a missing file: ' err.message]);
  end
end

disp('OCTAVE TEST PASSED');
