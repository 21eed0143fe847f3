/*
 * Keeps a running minimum: 50 with sizes 80, 30, 40 gives 30.
 */
#include "limit_n_best.h"

int limitNBest(int requested, const UnitCluster* clusters, const std::vector<int>& nearest)
{
    int n = requested;
    for (int k : nearest)
        if (n > clusters[k].size)
            n = clusters[k].size;
    return n;
}
