#include "choose_n_best.h"

#include <algorithm>
#include <cmath>
#include <vector>

void chooseNBest(const double* costs, int count, int n, int* positions)
{
    bool anyNaN = false;
    for (int i = 0; i < count; ++i)
        if (std::isnan(costs[i]))
            anyNaN = true;

    if (!anyNaN) {
        // Without NaN, (cost, position) is a strict total order: a partial
        // sort gives exactly the repeated first-minimum picks.
        std::vector<int> order(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            order[size_t(i)] = i;
        std::partial_sort(order.begin(), order.begin() + n, order.end(), [costs](int a, int b) {
            return costs[a] < costs[b] || (costs[a] == costs[b] && a < b);
        });
        std::copy(order.begin(), order.begin() + n, positions);
        return;
    }

    std::vector<char> taken(size_t(count), 0);
    for (int r = 0; r < n; ++r) {
        int best = -1;
        for (int i = 0; i < count; ++i) {
            if (taken[size_t(i)])
                continue;
            if (best < 0 || costs[i] < costs[best])
                best = i;
        }
        taken[size_t(best)] = 1;
        positions[r] = best;
    }
}
