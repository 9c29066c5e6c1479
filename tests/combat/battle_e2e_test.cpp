// A whole melee battle between two races, headless, from the start of the fight to its end.
#include <gtest/gtest.h>

#include <map>

#include "app/demo_battle.h"
#include "app/runner.h"
#include "battle/canvas_ui.h"

namespace {

// Melee armies, and mixed armies of all five unit types.
class WholeBattle : public ::testing::TestWithParam<bool> {};

TEST_P(WholeBattle, OnlyTheLosersAndTheFallenLeaveTheRosterAndTheirValueIsBooked) {
    RunOptions options;
    options.seed = 7;
    GameSession game(options);
    game.backend().Frame();
    SetUpDemoBattle(game.scene(), ERace::WoodElf, ERace::Barbarian, GetParam() ? 10 : 6, GetParam());
    CanvasUI& c = *game.scene().canvasUI;

    std::vector<platform::Ref<CombatUnit>> everyone = c.Roster();
    std::map<const CombatUnit*, std::pair<ERace, ECombatUnitType>> who;
    for (auto& r : everyone) who[r.get()] = {r->Race(), r->CombatUnitType()};

    int player = 0, opponent = 0;
    bool over = game.backend().RunUntil(
        [&] {
            CountSides(game.scene(), player, opponent);
            return player == 0 || opponent == 0;
        },
        60 * 600);
    ASSERT_TRUE(over) << "the battle ends within ten minutes";

    const ERace loser = player == 0 ? ERace::WoodElf : ERace::Barbarian;
    float fallenValue = 0;
    int survivors = 0;
    for (auto& r : everyone) {
        if (r) {  // still in the scene: must be a listed, living winner
            EXPECT_NE(r->Race(), loser);
            EXPECT_FALSE(r->IsDead());
            ++survivors;
        }
    }
    for (auto& [unit, info] : who) {
        bool listed = false;
        for (auto& r : c.Roster()) listed |= r.get() == unit;
        // One fiftieth of the price list's Spear, Sword, Archer, Cavalry and Wizard.
        constexpr float kFallenValue[] = {2, 3, 2.4f, 4, 6};
        if (!listed) fallenValue += kFallenValue[static_cast<int>(info.second)];
    }
    EXPECT_GT(survivors, 0);
    EXPECT_EQ(static_cast<size_t>(survivors), c.Roster().size());
    EXPECT_FLOAT_EQ(c.WinGoldVal(), fallenValue);
}

INSTANTIATE_TEST_SUITE_P(Armies, WholeBattle, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Mixed" : "Melee"; });

TEST(MeleeBattle, TheSameSeedPlaysTheSameBattle) {
    // Each call builds its own session, so only the seed differs between runs.
    auto play = [](uint64_t seed) {
        RunOptions options;
        options.seed = seed;
        GameSession game(options);
        game.backend().Frame();
        SetUpDemoBattle(game.scene(), ERace::Human, ERace::WoodElf, 5);
        game.backend().Frames(900);
        return game.Dump();
    };
    // The unequal pair below shows that the dump really depends on the seed, without which this
    // equality would prove little.
    EXPECT_EQ(play(3), play(3));
    EXPECT_NE(play(3), play(4)) << "the start-up shift and the death clips follow the seed";
}

}  // namespace
