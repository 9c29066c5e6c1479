// Battles per second of the battle lab: a 6-against-6 mixed match-up over many seeds, on one
// thread, on four and on one per core. Pin the process to as many cores as it has threads
// (`taskset -c 11 ... threads:1`, `taskset -c 8-11 ... threads:4`) to read a figure per core.
#include <benchmark/benchmark.h>

#include <utility>

#include "lab/lab.h"
#include "platform/runtime/log.h"

namespace {

void BM_LabFights(benchmark::State& state) {
    // The fights' information lines (battle codes, ad events) are not what is measured.
    auto previous = platform::Log::SetSink([](platform::LogLevel, std::string_view) {});
    lab::Matchup m;
    std::string why;
    lab::ParseArmy("Human:Spear*2,Sword,Archer*2,Wizard", m.a, why);
    lab::ParseArmy("Barbarian:Spear*2,Cavalry,Archer*2,Sword", m.b, why);
    m.maxSeconds = 300;
    const int threads = state.range(0) == 0 ? lab::UsableCores() : static_cast<int>(state.range(0));
    const uint64_t perRun = static_cast<uint64_t>(16 * threads);
    uint64_t seed = 0;
    long fights = 0;
    for (auto _ : state) {
        auto t = lab::Run({m}, {seed, seed + perRun - 1}, threads);
        seed += perRun;
        fights += t[0].fights;
        benchmark::DoNotOptimize(t);
    }
    platform::Log::SetSink(std::move(previous));
    state.counters["battles_per_s"] = benchmark::Counter(static_cast<double>(fights), benchmark::Counter::kIsRate);
}

}  // namespace

// Arg: worker threads (0: one per core the process may use). Real time, since the work is spread over threads.
BENCHMARK(BM_LabFights)->Arg(1)->Arg(4)->Arg(0)->ArgNames({"threads"})->UseRealTime()->Unit(benchmark::kMillisecond);
