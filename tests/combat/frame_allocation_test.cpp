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
#include "platform/runtime/engine.h"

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

class FrameAllocation : public ::testing::TestWithParam<FightCase> {};

// Frames from the first blows to the battle's result: soldiers walk, collide, strike, die,
// sink and leave the roster. (Archers are left out: every shot is a new copy of the arrow.)
TEST_P(FrameAllocation, FightFramesAllocateNothing) {
    if (!BATTLE_COUNTS_ALLOCATIONS) GTEST_SKIP() << "allocations are the sanitizer's to count";
    RunOptions options;
    options.seed = GetParam().seed;
    GameSession game(options);
    game.backend().Frame();
    SetUpDemoBattle(game.scene(), GetParam().player, GetParam().opponent, GetParam().perSide, false);
    CanvasUI& c = *game.scene().canvasUI;
    // The storm over the field is no part of the fight: each thunder clap is a task of its own,
    // whose frame is allocated when it starts.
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

INSTANTIATE_TEST_SUITE_P(Fights, FrameAllocation,
                         ::testing::Values(FightCase{"human_barbarian_20v20", 11, ERace::Human, ERace::Barbarian, 20},
                                           FightCase{"woodelf_human_8v8", 3, ERace::WoodElf, ERace::Human, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
