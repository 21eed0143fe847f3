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
        // Without NaN, (cost, position) is a strict total order: the n first
        // in it, in its order, are exactly the repeated first-minimum picks.
        // A selection and a sort of those n find them in linear time.
        struct Entry {
            double cost;
            int position;
        };
        std::vector<Entry> order(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            order[size_t(i)] = Entry {costs[i], i};
        auto before = [](const Entry& a, const Entry& b) {
            return a.cost < b.cost || (a.cost == b.cost && a.position < b.position);
        };
        if (n < count)
            std::nth_element(order.begin(), order.begin() + n, order.end(), before);
        std::sort(order.begin(), order.begin() + n, before);
        for (int r = 0; r < n; ++r)
            positions[r] = order[size_t(r)].position;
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
