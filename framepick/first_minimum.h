#pragma once

// Position of the smallest of the n values (n >= 1); ties go to the lowest
// position. A NaN never compares smaller, so it wins only from position 0.
int firstMinimum(const double* values, int n);
