function [value, ok, digitsOnly] = wholenumber(word)
  % A decimal integer in the int range (what the C++ readers hold): the
  % value and true, or NaN and false; digitsOnly tells a number too large
  % from a word that is no integer at all.
  value = NaN;
  digits = word;
  if ~isempty(digits) && (digits(1) == '-' || digits(1) == '+')
    digits = digits(2:end);
  end
  digitsOnly = ~isempty(digits) && all(digits >= '0' & digits <= '9');
  ok = digitsOnly;
  if ok
    value = str2double(word);
    ok = value >= -2147483648 && value <= 2147483647;
    if ~ok
      value = NaN;
    end
  end
end
