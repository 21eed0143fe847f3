function malformed(caller, file, line, varargin)
  % Raises the error of a malformed file: the function, the file, the line
  % (none when 0) and the problem.
  problem = sprintf(varargin{:});
  if line > 0
    error([caller ':malformed'], '%s: %s, line %d: %s', caller, file, line, problem);
  end
  error([caller ':malformed'], '%s: %s: %s', caller, file, problem);
end
