// Speed of the fight: a 20-against-20 battle from the start of the fight to its end, melee
// armies and mixed ones, beside its compute floor; the growth of a frame's cost with armies
// beyond the grid; and the resident memory over a hundred battles in one process.
// Reports simulated frames per CPU second, times real time (60 frames a second), the ratio to
// the floor, the growth exponent and the memory figures as counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <new>
#include <unistd.h>
#include <vector>

#include "app/demo_battle.h"
#include "app/runner.h"
#include "battle/canvas_ui.h"
#include "platform/core/log.h"

// The allocations a thread makes while its count is switched on (the fight frames timed), by
// this program's own global allocation functions.
namespace {

// The benchmarks print their figures and the run time's warnings and errors; the information
// lines of the fights they play (battle codes, ad events) are not what they measure.
const bool kQuietInfo = [] {
    platform::LogSink shown = platform::Log::SetSink({});
    platform::Log::SetSink([shown](platform::LogLevel level, std::string_view text) {
        if (level != platform::LogLevel::Info) shown(level, text);
    });
    return true;
}();

}  // namespace

namespace {
thread_local bool countingAllocations = false;
thread_local long allocationCount = 0;

void* CountedAllocation(std::size_t size) {
    if (countingAllocations) ++allocationCount;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return CountedAllocation(size); }
void* operator new[](std::size_t size) { return CountedAllocation(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr double kFramesPerRealSecond = 60.0;

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The compute floor of one fight frame for `n` soldiers (half a side) on plain arrays: the
// distance checks and pair tests the frame itself needs, done as cheaply as they can be. Every
// soldier searches its nearest enemy among the other side's soldiers (squared distances in
// roster order, the earlier one kept on a tie, one square root for the one found) and, as a
// moving controller does, tests every soldier for overlap (height span, then squared horizontal
// distance against the summed radii; its own test counts once and is taken off). Positions
// drift a little every frame so that nothing can be hoisted out of the frame loop. Seconds per
// frame. A function of its own on a cache line's start, so that its loops lie alike in every
// build of the game and the floor is the same whatever else the binary holds.
[[gnu::noinline, gnu::aligned(64)]] double FloorSecondsPerFrame(int n, int frames) {
    const int half = n / 2;
    // Soldier i of side s is element s * half + i: each side is one contiguous run.
    std::vector<float> x(n), y(n), z(n), radius(n, 0.4f), height(n, 1.8f);
    std::vector<int> found(n);
    std::vector<float> foundDistance(n), squares(half);
    for (int i = 0; i < n; ++i) {
        const int k = i % half;
        x[i] = static_cast<float>(k % 8) * 1.5f;
        y[i] = 0;
        z[i] = static_cast<float>(k / 8) * 1.5f + (i >= half ? 9.0f : 0.0f);
    }
    long overlaps = 0;
    const double t0 = CpuSeconds();
    for (int f = 0; f < frames; ++f) {
        for (int i = 0; i < n; ++i) {
            const int from = i < half ? half : 0;
            // Squares first, then their least, then the first soldier at it: each pass a
            // straight loop over one side.
            for (int j = 0; j < half; ++j) {
                const float dx = x[i] - x[from + j], dy = y[i] - y[from + j], dz = z[i] - z[from + j];
                squares[j] = dx * dx + dy * dy + dz * dz;
            }
            float bestSquared = 3.4028235e38f;
            for (int j = 0; j < half; ++j) bestSquared = std::min(bestSquared, squares[j]);
            int who = 0;
            while (who < half - 1 && squares[who] != bestSquared) ++who;
            found[i] = from + who;
            foundDistance[i] = std::sqrt(bestSquared);
            long touching = -1;
            for (int j = 0; j < n; ++j) {
                const float dx = x[i] - x[j], dz = z[i] - z[j];
                const float minD = radius[i] + radius[j];
                touching += (std::fabs(y[i] - y[j]) < (height[i] + height[j]) * 0.5f) &
                            (dx * dx + dz * dz < minD * minD);
            }
            overlaps += touching;
            x[i] += 1e-6f;
        }
    }
    const double t = CpuSeconds() - t0;
    benchmark::DoNotOptimize(overlaps);
    benchmark::DoNotOptimize(found.data());
    benchmark::DoNotOptimize(foundDistance.data());
    return t / frames;
}

// One timed frame of the fight, a function of its own so that a profiler can be told to
// count only these.
[[gnu::noinline]] void FightFrame(GameSession& game) { game.backend().Frame(); }

// state.range(0): 0 melee armies, 1 mixed armies with archers and wizards. From BATTLE! to the
// result. The floor is measured after each battle, so that both see the same states of the
// machine (a shared machine's speed can change from one second to the next).
void BM_Battle20v20(benchmark::State& state) {
    double cpu = 0, floorSeconds = 0;
    long frames = 0;
    long battles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RunOptions options;
        options.seed = 11;
        GameSession game(options);
        game.backend().Frame();
        // The battle screen as the player leaves it: the armies placed, the screen and its
        // soldiers started (with the saves a battle screen writes as it opens) a second before
        // BATTLE! is pressed. The fight is timed from there.
        PlaceDemoArmies(game.scene(), ERace::Human, ERace::Barbarian, 20, state.range(0) == 1);
        game.backend().Seconds(1.0);
        game.scene().canvasUI->StartFight();
        state.ResumeTiming();

        double t0 = CpuSeconds();
        int player = 0, opponent = 0;
        long n = 0;
        for (; n < 60L * 900; ++n) {
            CountSides(game.scene(), player, opponent);
            if (player == 0 || opponent == 0) break;
            // From the second second on: the first frames start the soldiers and make their bars.
            countingAllocations = n >= 60;
            FightFrame(game);
            countingAllocations = false;
        }
        cpu += CpuSeconds() - t0;
        frames += n;
        ++battles;
        benchmark::DoNotOptimize(player);
        state.PauseTiming();
        floorSeconds += FloorSecondsPerFrame(40, 4000);
        state.ResumeTiming();
    }
    const double perFrame = cpu / static_cast<double>(frames);
    const double floor = floorSeconds / static_cast<double>(battles);
    state.counters["frames_per_battle"] = static_cast<double>(frames) / static_cast<double>(battles);
    state.counters["frames_per_cpu_s"] = 1.0 / perFrame;
    state.counters["x_real_time"] = 1.0 / perFrame / kFramesPerRealSecond;
    state.counters["frame_us"] = perFrame * 1e6;
    state.counters["floor_us"] = floor * 1e6;
    state.counters["x_floor"] = perFrame / floor;
    state.counters["battle_cpu_ms"] = cpu / static_cast<double>(battles) * 1e3;
    // Allocations of the frames after the first second: none, the storm's thunder and the
    // archers' shots included (spent arrows are made into new ones).
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocationCount) / static_cast<double>(frames - 60 * battles);
    allocationCount = 0;
}

// The cost of a frame for field battles of 20, 40, 80 and 160 a side (mixed armies), measured
// over the first ten seconds of each fight in one run, and the exponent of its growth.
void BM_FieldBattleGrowth(benchmark::State& state) {
    const int sizes[] = {20, 40, 80, 160};
    double perFrame[4] = {};
    for (auto _ : state) {
        for (int k = 0; k < 4; ++k) {
            state.PauseTiming();
            RunOptions options;
            options.seed = 13;
            GameSession game(options);
            game.backend().Frame();
            SetUpFieldBattle(game.scene(), ERace::Human, ERace::WoodElf, sizes[k], true);
            state.ResumeTiming();
            const long frames = 600;
            const double t0 = CpuSeconds();
            for (long n = 0; n < frames; ++n) FightFrame(game);
            perFrame[k] = (CpuSeconds() - t0) / static_cast<double>(frames);
        }
    }
    for (int k = 0; k < 4; ++k) state.counters["us_" + std::to_string(sizes[k])] = perFrame[k] * 1e6;
    state.counters["growth_exponent"] = std::log(perFrame[3] / perFrame[0]) / std::log(8.0);
    state.counters["x_real_time_160"] = 1.0 / perFrame[3] / kFramesPerRealSecond;
}

// One line of /proc/self/status in kB ("RssAnon", "RssFile"), 0 if absent.
long StatusKb(const char* key) {
    long value = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const size_t n = std::strlen(key);
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, key, n) == 0 && line[n] == ':') value = std::atol(line + n + 1);
        std::fclose(f);
    }
    return value;
}

// The bytes in use on the heap, the large blocks that are mapped on their own included.
long HeapBytes() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<long>(m.uordblks + m.hblkhd);
}

long ResidentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// A hundred battles one after the other in one game, each played to its result and payout
// as the game does; the resident memory after the first and after the last.
void BM_HundredBattlesResidentMemory(benchmark::State& state) {
    long afterFirst = 0, afterLast = 0, heapFirst = 0, heapLast = 0;
    long anonFirst = 0, anonLast = 0, fileFirst = 0, fileLast = 0;
    for (auto _ : state) {
        RunOptions options;
        options.seed = 19;
        GameSession game(options);
        game.backend().Frame();
        CanvasUI& c = *game.scene().canvasUI;
        for (int battle = 0; battle < 100; ++battle) {
            SetUpDemoBattle(game.scene(), ERace::Human, ERace::Barbarian, 10, true);
            for (long n = 0; n < 60L * 600 && c.GameState() == EGameState::Default; ++n) game.backend().Frame();
            game.backend().Seconds(3.2);  // the payout and the next set-up
            if (battle == 0) afterFirst = ResidentBytes();
            if (battle == 0) heapFirst = HeapBytes();
            if (battle == 0) anonFirst = StatusKb("RssAnon"), fileFirst = StatusKb("RssFile");
        }
        afterLast = ResidentBytes();
        heapLast = HeapBytes();
        anonLast = StatusKb("RssAnon");
        fileLast = StatusKb("RssFile");
    }
    state.counters["rss_first_kb"] = static_cast<double>(afterFirst) / 1024.0;
    state.counters["rss_after_100_kb"] = static_cast<double>(afterLast) / 1024.0;
    state.counters["growth_kb"] = static_cast<double>(afterLast - afterFirst) / 1024.0;
    // The bytes in use on the heap: a growth here is memory kept, not only pages not returned.
    // Private memory and pages of mapped files (the program's own code among them) apart.
    state.counters["anon_growth_kb"] = static_cast<double>(anonLast - anonFirst);
    state.counters["file_growth_kb"] = static_cast<double>(fileLast - fileFirst);
    state.counters["heap_growth_kb"] = static_cast<double>(heapLast - heapFirst) / 1024.0;
}

}  // namespace

BENCHMARK(BM_Battle20v20)->Arg(0)->Arg(1)->ArgNames({"mixed"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FieldBattleGrowth)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_HundredBattlesResidentMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
