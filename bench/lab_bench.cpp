// Battles per second of the battle lab: a 6-against-6 mixed match-up over many seeds, on one
// core and on all of them (each fight builds its own engine and game scene).
#include <benchmark/benchmark.h>

#include <thread>

#include "lab/lab.h"

namespace {

void BM_LabFights(benchmark::State& state) {
    lab::Matchup m;
    std::string why;
    lab::ParseArmy("Human:Spear*2,Sword,Archer*2,Wizard", m.a, why);
    lab::ParseArmy("Barbarian:Spear*2,Cavalry,Archer*2,Sword", m.b, why);
    m.maxSeconds = 300;
    const int threads = state.range(0) == 0 ? static_cast<int>(std::thread::hardware_concurrency()) : 1;
    const uint64_t perRun = static_cast<uint64_t>(4 * threads);
    uint64_t seed = 0;
    long fights = 0;
    for (auto _ : state) {
        auto t = lab::Run({m}, {seed, seed + perRun - 1}, threads);
        seed += perRun;
        fights += t[0].fights;
        benchmark::DoNotOptimize(t);
    }
    state.counters["threads"] = threads;
    state.counters["battles_per_s"] = benchmark::Counter(static_cast<double>(fights), benchmark::Counter::kIsRate);
}

}  // namespace

// Arg 1: one core; arg 0: every core. Real time, since the work is spread over threads.
BENCHMARK(BM_LabFights)->Arg(1)->Arg(0)->ArgNames({"one_core"})->UseRealTime()->Unit(benchmark::kMillisecond);
