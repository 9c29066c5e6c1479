// Battles per second of the battle lab: a 6-against-6 mixed match-up over many seeds, on one
// thread, on four and on one per core. Pin the process to as many cores as it has threads
// (`taskset -c 11 ... threads:1`, `taskset -c 8-11 ... threads:4`) to read a figure per core.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <fstream>
#include <utility>

#include "lab/lab.h"
#include "platform/core/log.h"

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

// The resident memory of the process now, in megabytes.
double ResidentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A run's memory must not grow with its seeds: 25 cells over 2 000 or 20 000 seeds of short
// fights (a tenth of a second each: the fights' length is not what is measured) end at the same
// resident size. The lab once kept every fight, about 1 KB each.
void BM_LabMemoryOverSeeds(benchmark::State& state) {
    auto previous = platform::Log::SetSink([](platform::LogLevel, std::string_view) {});
    std::vector<lab::Matchup> cells;
    const char* types[5] = {"Spear", "Sword", "Archer", "Cavalry", "Wizard"};
    for (const char* x : types)
        for (const char* y : types) {
            lab::Matchup m;
            std::string why;
            lab::ParseArmy(std::string("Human:") + x + "*3", m.a, why);
            lab::ParseArmy(std::string("Barbarian:") + y + "*3", m.b, why);
            m.maxSeconds = 0.1;
            cells.push_back(m);
        }
    const uint64_t seeds = static_cast<uint64_t>(state.range(0));
    const double before = ResidentMegabytes();
    for (auto _ : state) benchmark::DoNotOptimize(lab::Run(cells, {0, seeds - 1}, 0));
    platform::Log::SetSink(std::move(previous));
    state.counters["resident_mb"] = ResidentMegabytes();
    state.counters["growth_mb"] = ResidentMegabytes() - before;
}

}  // namespace

BENCHMARK(BM_LabMemoryOverSeeds)->Arg(2000)->Arg(20000)->ArgNames({"seeds"})->Iterations(1)->UseRealTime()
    ->Unit(benchmark::kSecond);

// Arg: worker threads (0: one per core the process may use). Real time, since the work is spread over threads.
BENCHMARK(BM_LabFights)->Arg(1)->Arg(4)->Arg(0)->ArgNames({"threads"})->UseRealTime()->Unit(benchmark::kMillisecond);
