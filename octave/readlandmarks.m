function points = readlandmarks(file)
  % READLANDMARKS  The 72 facial landmarks of one video frame.
  %   P = READLANDMARKS(FILE) reads a landmark file (the per-frame input of
  %   facereel, or a file fapview --points wrote) and returns a 72 x 2 matrix:
  %   row j + 1 is landmark j, columns x and y as fractions of the picture
  %   width and height (origin top-left, y downwards).
  %   A file that is missing or malformed raises an error naming the file and
  %   the line.
  points = readpoints(file, 72, 'readlandmarks');
end
