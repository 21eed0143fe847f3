function points = readcalibration(file)
  % READCALIBRATION  The 10 calibration points of a speaker's neutral face.
  %   P = READCALIBRATION(FILE) returns a 10 x 2 matrix (x, y as fractions of
  %   the picture): rows 1/2 the mouth corners, 3/4 the eye centres, 5 a point
  %   on the eye line and 6 the nose bottom, 7 the nose bottom and 8 the mouth
  %   line, 9/10 the upper and lower edge of an iris. The face units (FAPUs)
  %   are 1/1024 of: MW |x1 - x2|, ES |x3 - x4|, ENS |y5 - y6|, MNS |y7 - y8|,
  %   IRISD |y9 - y10|.
  %   A file that is missing or malformed raises an error naming the file and
  %   the line.
  points = readpoints(file, 10, 'readcalibration');
end
