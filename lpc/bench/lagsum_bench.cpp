// lagsum against the one-lag-at-a-time loop, n = 65536 samples.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "lagsum.h"
#include "lagsum_direct.h"

namespace {

constexpr int kSamples = 65536;

std::vector<double> signal()
{
    // The fixed seed gives both routines the same samples.
    std::mt19937_64 gen(7);
    std::normal_distribution<double> normal;
    std::vector<double> x(kSamples);
    for (double& v : x)
        v = normal(gen);
    return x;
}

template<void (*Routine)(double*, int, const double*, int, int)> void run(benchmark::State& state)
{
    const std::vector<double> x = signal();
    const int maxLag = int(state.range(0));
    std::vector<double> r(maxLag + 1);
    for (auto _ : state) {
        Routine(r.data(), kSamples, x.data(), maxLag, 2);
        // Makes the result count as used, so the compiler cannot drop the work.
        benchmark::DoNotOptimize(r.data());
        benchmark::ClobberMemory();
    }
    // An item is one sample at one lag: maxLag 8 counts 65536 * 9 = 589824 per iteration.
    state.SetItemsProcessed(state.iterations() * int64_t(kSamples) * (maxLag + 1));
}

void BM_lagsum(benchmark::State& state)
{
    run<lagsum>(state);
}
void BM_direct(benchmark::State& state)
{
    run<lagsumDirect>(state);
}

} // namespace

BENCHMARK(BM_direct)->Arg(8)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);
// These maxLag values give 9, 33 and 65 lags, which lagsum takes as 8+1, 16+16+1 and four blocks
// of 16 plus 1.
BENCHMARK(BM_lagsum)->Arg(8)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
