#pragma once

// Writes to positions the n positions (n <= count) of the n smallest costs,
// in ascending order of cost, equal costs by lower position first; each
// position is chosen at most once. The result is that of n rounds of a
// first-minimum scan over the positions not yet chosen, which also fixes
// where NaN costs go: a NaN is chosen only when it is the first position left.
void chooseNBest(const double* costs, int count, int n, int* positions);
