// A fight frame allocates nothing: once a battle is under way, its frames run on the memory
// the set-up made. The global allocation functions of this test program count the calls made
// on a thread while that thread's count is switched on (for the frames under test only). Under
// AddressSanitizer the program keeps the sanitizer's own allocation functions and the test is
// skipped.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "app/demo_battle.h"
#include "app/runner.h"
#include "battle/canvas_ui.h"
#include "effects/lightning.h"
#include "platform/scene/engine.h"

#if defined(__SANITIZE_ADDRESS__)
#define BATTLE_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BATTLE_COUNTS_ALLOCATIONS 0
#endif
#endif
#ifndef BATTLE_COUNTS_ALLOCATIONS
#define BATTLE_COUNTS_ALLOCATIONS 1
#endif

namespace {

thread_local bool counting = false;
thread_local long allocations = 0;

#if BATTLE_COUNTS_ALLOCATIONS
void* Allocate(std::size_t size) {
    if (counting) ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
    if (counting) ++allocations;
    const std::size_t a = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
#endif

}  // namespace

#if BATTLE_COUNTS_ALLOCATIONS
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
#endif

namespace {

struct FightCase {
    const char* name;
    uint64_t seed;
    ERace player, opponent;
    int perSide;
};

// A mixed fight (archers, wizards) under the storm, with the player's magic strikes.
struct MixedFightCase {
    const char* name;
    uint64_t seed;
    ERace player, opponent;
    int perSide;
    std::vector<long> strikes;  // the frames before which the player clicks the strike
};

class FrameAllocation : public ::testing::TestWithParam<FightCase> {};

// Frames from the first blows to the battle's result: soldiers walk, collide, strike, die,
// sink and leave the roster, with the storm stopped.
TEST_P(FrameAllocation, FightFramesAllocateNothing) {
    if (!BATTLE_COUNTS_ALLOCATIONS) GTEST_SKIP() << "allocations are the sanitizer's to count";
    RunOptions options;
    options.seed = GetParam().seed;
    GameSession game(options);
    game.backend().Frame();
    SetUpDemoBattle(game.scene(), GetParam().player, GetParam().opponent, GetParam().perSide, false);
    CanvasUI& c = *game.scene().canvasUI;
    // Melee alone: the storm is stopped (the mixed fights below keep it).
    std::vector<Lightning*> storms;
    game.engine().scene().FindObjectsOfType(storms, true);
    for (Lightning* l : storms) {
        l->StopAllCoroutines();
        l->enabled = false;
    }
    for (int n = 0; n < 60; ++n) game.backend().Frame();  // starts and first searches

    // The frame that decides the battle shows and saves the result: not a fight frame.
    long frames = 0, worst = 0, worstFrame = -1, total = 0;
    for (; frames < 60L * 600; ++frames) {
        allocations = 0;
        counting = true;
        game.backend().Frame();
        counting = false;
        if (c.GameState() != EGameState::Default) break;
        total += allocations;
        if (allocations > worst) worst = allocations, worstFrame = frames;
    }
    EXPECT_GT(frames, 600) << "the fight lasted long enough to mean something";
    EXPECT_EQ(total, 0) << "the most in one frame: " << worst << " at frame " << worstFrame;
}

class MixedFrameAllocation : public ::testing::TestWithParam<MixedFightCase> {};

// Arrows fly and are cleared away, wizards heal, thunder claps follow the flashes and the
// strikes freeze, crush or burn: once the first volleys have come down, no frame allocates.
// The click itself (the strike's effects, the saved charge) is the player's, between frames.
TEST_P(MixedFrameAllocation, WarmedUpFramesAllocateNothing) {
    if (!BATTLE_COUNTS_ALLOCATIONS) GTEST_SKIP() << "allocations are the sanitizer's to count";
    const MixedFightCase& f = GetParam();
    RunOptions options;
    options.seed = f.seed;
    GameSession game(options);
    game.backend().Frame();
    SetUpDemoBattle(game.scene(), f.player, f.opponent, f.perSide, true);
    CanvasUI& c = *game.scene().canvasUI;
    const int charges = c.gameDataRecord().magicCount;

    // Each archer's first arrows are new copies, until its spent shots come back to be fired again.
    constexpr long kWarmUp = 60L * 12;
    long frames = 0, worst = 0, worstFrame = -1, total = 0, countedFrames = 0;
    size_t next = 0;
    for (; frames < 60L * 600; ++frames) {
        while (next < f.strikes.size() && f.strikes[next] == frames) c.OnClickMagic(), ++next;
        allocations = 0;
        counting = frames >= kWarmUp;
        game.backend().Frame();
        counting = false;
        if (c.GameState() != EGameState::Default) break;
        if (frames < kWarmUp) continue;
        ++countedFrames;
        total += allocations;
        if (allocations > worst) worst = allocations, worstFrame = frames;
    }
    EXPECT_GT(countedFrames, 600) << "the fight lasted long enough to mean something";
    EXPECT_EQ(c.gameDataRecord().magicCount, charges - static_cast<int>(f.strikes.size())) << "every strike was made";
    std::vector<Lightning*> storms;
    game.engine().scene().FindObjectsOfType(storms, true);
    bool thundered = false;
    for (const Lightning* l : storms) thundered = thundered || l->ThunderRND == 0;
    EXPECT_TRUE(thundered) << "a thunder clap was heard";
    EXPECT_EQ(total, 0) << "the most in one frame: " << worst << " at frame " << worstFrame;
}

INSTANTIATE_TEST_SUITE_P(
    Fights, MixedFrameAllocation,
    ::testing::Values(MixedFightCase{"human_rock_20v20", 11, ERace::Human, ERace::Barbarian, 20, {240, 900}},
                      MixedFightCase{"woodelf_freeze_20v20", 11, ERace::WoodElf, ERace::Human, 20, {200, 800}},
                      MixedFightCase{"barbarian_fire_16v16", 9, ERace::Barbarian, ERace::Human, 16, {150, 1000}}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Fights, FrameAllocation,
                         ::testing::Values(FightCase{"human_barbarian_20v20", 11, ERace::Human, ERace::Barbarian, 20},
                                           FightCase{"woodelf_human_8v8", 3, ERace::WoodElf, ERace::Human, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
