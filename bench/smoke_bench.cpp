/*
 * Times single NextU64 draws from one generator seeded with 1.
 */
#include <benchmark/benchmark.h>
#include "platform/random.h"
static void BM_Random(benchmark::State& s) { platform::Random r(1); for (auto _ : s) benchmark::DoNotOptimize(r.NextU64()); }
BENCHMARK(BM_Random);
