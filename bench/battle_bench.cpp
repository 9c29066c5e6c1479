// Speed of the fight: a 20-against-20 battle from the start of the fight to its end, melee
// armies and mixed ones.
// Reports simulated frames per CPU second and the whole battle's CPU time.
#include <benchmark/benchmark.h>

#include <ctime>

#include "app/demo_battle.h"
#include "app/runner.h"

namespace {

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// state.range(0): 0 melee armies, 1 mixed armies with archers and wizards.
void BM_Battle20v20(benchmark::State& state) {
    double cpu = 0;
    long frames = 0;
    long battles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RunOptions options;
        options.seed = 11;
        GameSession game(options);
        game.backend().Frame();
        SetUpDemoBattle(game.scene(), ERace::Human, ERace::Barbarian, 20, state.range(0) == 1);
        state.ResumeTiming();

        double t0 = CpuSeconds();
        int player = 0, opponent = 0;
        long n = 0;
        for (; n < 60L * 900; ++n) {
            CountSides(game.scene(), player, opponent);
            if (player == 0 || opponent == 0) break;
            game.backend().Frame();
        }
        cpu += CpuSeconds() - t0;
        frames += n;
        ++battles;
        benchmark::DoNotOptimize(player);
    }
    state.counters["frames_per_battle"] = static_cast<double>(frames) / static_cast<double>(battles);
    state.counters["frames_per_cpu_s"] = static_cast<double>(frames) / cpu;
    state.counters["battle_cpu_ms"] = cpu / static_cast<double>(battles) * 1e3;
}

}  // namespace

BENCHMARK(BM_Battle20v20)->Arg(0)->Arg(1)->ArgNames({"mixed"})->Unit(benchmark::kMillisecond);
