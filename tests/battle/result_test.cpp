// The end of a battle: win and loss, the payout of fallen gold 3 seconds later, leaving early,
// and what a launch counts and gives.
#include <gtest/gtest.h>

#include "battle_fixture.h"
#include "test_names.h"

namespace {

// The result is forced by who is on the field: a side without a soldier has lost by the first
// frame after the start, so no test waits for real fighting. Whatever must be in place when the
// result is found has to be set before the Frames(1) that follows FightWith.
class ResultTest : public BattleFixture {
protected:
    // A set-up for the Human race with one soldier per side far apart, then the fight.
    void FightWith(bool playerSoldier, bool opponentSoldier) {
        canvas().InitilazieBattle(ERace::Human);
        if (playerSoldier) {
            ASSERT_TRUE(canvas().AddWarrior(Cell(0, 0), ERace::Human, ECombatUnitType::Spear, false));
        }
        if (opponentSoldier) {
            ASSERT_TRUE(canvas().AddWarrior(Cell(3, 9), canvas().OtherRace(), ECombatUnitType::Spear, false));
        }
        canvas().OnClickStartBattle();
    }
};

TEST_F(ResultTest, AFirstWinPaysTwoDiamondsAndTheNextBannerShowsLevelTwo) {
    // Baselines, so that the test checks what the win adds and not what the record held before.
    const int diamonds = data().diamondCount, total = data().totalDiamondCount;
    FightWith(true, false);
    Frames(1);
    EXPECT_EQ(canvas().GameState(), EGameState::Win);
    EXPECT_EQ(canvas().lblResult->text, "WIN");
    EXPECT_EQ(canvas().lblResult->color, platform::Color::Blue());
    EXPECT_EQ(canvas().lblEarnDiamond->text, "+ 2");
    EXPECT_EQ(data().diamondCount, diamonds + 2);
    EXPECT_EQ(data().totalDiamondCount, total + 2);
    EXPECT_EQ(canvas().GetLevel(ERace::Human), 1);
    EXPECT_TRUE(canvas().pnlResult->activeSelf());

    // One win is stored as level 1, but the banner counts from one and reads Level 2. The 40 cells
    // are the new 4 by 10 grid.
    Seconds(3.05);  // the payout and the next set-up
    EXPECT_EQ(canvas().GameState(), EGameState::Default);
    EXPECT_FALSE(canvas().IsBattleStarted());
    EXPECT_EQ(canvas().lblLevel->text, "Level 2");
    EXPECT_EQ(canvas().Cubes().size(), 40u);
    EXPECT_TRUE(canvas().Roster().empty());
}

TEST_F(ResultTest, ALossPaysOneScorePointAndKeepsTheOpponent) {
    canvas().InitilazieBattle(ERace::Human);
    // Read from a set-up made ahead of the one in FightWith, so the opponent has to survive two
    // more set-ups: that one and the one after the loss.
    const ERace opponent = canvas().OtherRace();
    const int diamonds = data().diamondCount, total = data().totalDiamondCount;
    FightWith(false, true);
    Frames(1);
    EXPECT_EQ(canvas().GameState(), EGameState::Lost);
    EXPECT_EQ(canvas().lblResult->text, "LOST");
    EXPECT_EQ(canvas().lblResult->color, platform::Color::Red());
    EXPECT_EQ(canvas().lblEarnDiamond->text, "---");
    EXPECT_EQ(data().diamondCount, diamonds);
    // The point goes to the total alone, so the two diamond counters move apart after a loss.
    EXPECT_EQ(data().totalDiamondCount, total + 1);
    Seconds(3.05);
    EXPECT_EQ(canvas().GetLevel(ERace::Human), 0);
    EXPECT_EQ(canvas().OtherRace(), opponent);
    EXPECT_EQ(canvas().lblLevel->text, "Level 1");
}

// An empty opponent side decides the result even when the player has nobody left either: the win
// takes precedence over the loss.
TEST_F(ResultTest, BothSidesGoneIsAWin) {
    FightWith(false, false);
    Frames(1);
    EXPECT_EQ(canvas().GameState(), EGameState::Win);
}

// The won gold is cut to a whole number and added to magicGoldBefore; each full 100 becomes a
// charge and the rest stays. So 70 and 40 make 110: one charge, 10 left.
struct PayoutCase {
    int magicGoldBefore;
    float winGoldVal;
    int magicGoldAfter;
    int chargesAdded;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PayoutCase.
void PrintTo(const PayoutCase& c, std::ostream* os) {
    *os << c.magicGoldBefore << " magic gold, " << c.winGoldVal << " won";
}

// ResultTest already brings in the test base class, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second one.
class PayoutTest : public ResultTest, public ::testing::WithParamInterface<PayoutCase> {};

TEST_P(PayoutTest, FallenGoldBecomesMagicChargesAndTheRemainderStays) {
    const PayoutCase c = GetParam();
    data().magicGold = c.magicGoldBefore;
    const int charges = data().magicCount;
    FightWith(true, false);
    // Set after the start and before the first frame, in which the win is found. With no opponent
    // on the field nobody can fall and change the amount.
    CanvasUITestAccess::SetWinGoldVal(canvas(), c.winGoldVal);
    Frames(1);
    ASSERT_EQ(canvas().GameState(), EGameState::Win);
    Seconds(2.9);
    EXPECT_EQ(data().magicGold, c.magicGoldBefore) << "not before 3 seconds";
    Seconds(0.15);
    EXPECT_EQ(data().magicGold, c.magicGoldAfter);
    EXPECT_EQ(data().magicCount, charges + c.chargesAdded);
    EXPECT_EQ(canvas().lblMagic->text, std::to_string(charges + c.chargesAdded));
}

INSTANTIATE_TEST_SUITE_P(Amounts, PayoutTest,
                         ::testing::Values(PayoutCase{70, 40.0f, 10, 1},  // ten Spears and five Cavalry
                                           PayoutCase{99, 1.5f, 0, 1},    // cut toward zero: 1
                                           PayoutCase{0, 99.9f, 99, 0}, PayoutCase{50, 350.0f, 0, 4}),
                         test_names::Printed());

TEST_F(ResultTest, LeavingDuringTheThreeSecondsForfeitsThePayoutButKeepsTheWin) {
    // A payout would make 90 and 50 into one charge with 40 left, so an unchanged 90 shows that
    // none took place in the 5 seconds.
    data().magicGold = 90;
    FightWith(true, false);
    CanvasUITestAccess::SetWinGoldVal(canvas(), 50);
    Frames(1);
    ASSERT_EQ(canvas().GameState(), EGameState::Win);
    canvas().GoHome();
    Seconds(5);
    EXPECT_EQ(data().magicGold, 90);
    EXPECT_EQ(canvas().GetLevel(ERace::Human), 1);
    EXPECT_TRUE(canvas().pnlMain->activeSelf());
    EXPECT_FALSE(canvas().pnlGame->activeSelf());
    EXPECT_TRUE(canvas().selectCamera->enabled);
    EXPECT_FALSE(canvas().mainCamera->enabled);
    // The win was saved: a new launch still has it.
    Launch();
    EXPECT_EQ(canvas().GetLevel(ERace::Human), 1);
}

TEST_F(ResultTest, TheFirstStartGivesTwentyChargesOnce) {
    EXPECT_EQ(data().magicCount, 20);
    EXPECT_TRUE(data().givedGold);
    // With 3 saved, a second gift would show up either way, as 20 if it replaced the count or as
    // 23 if it added to it.
    data().magicCount = 3;
    canvas().Save(data());
    Launch();
    EXPECT_EQ(data().magicCount, 3);
    EXPECT_EQ(canvas().lblMagic->text, "3");
}

// The cover shows when the counter stands at exactly 2, and running to its end puts the counter
// back to 0. A launch that interrupts it goes on to 3 instead, past the one value that shows it.
TEST_F(ResultTest, TheLoadingCoverShowsOnEverySecondLaunchUntilOneIsCutShort) {
    // Both lambdas look the value up on each call, so they read the current state after every
    // Launch.
    auto counter = [&] { return *canvas().adsDataRecord().dicAds->Find("first"); };
    auto cover = [&] { return canvas().pnlLoading->activeSelf(); };
    EXPECT_EQ(counter(), 1);  // the fixture's launch
    EXPECT_FALSE(cover());
    Launch();
    EXPECT_EQ(counter(), 2);
    EXPECT_TRUE(cover());
    // At half speed 10 seconds are 5 of game time, with the cover still up; 20.1 seconds are
    // 10.05, and it is gone.
    engine().time().SetTimeScale(0.5f);  // the cover counts game time
    Seconds(10);
    EXPECT_TRUE(cover());
    Seconds(10.1);
    EXPECT_FALSE(cover());
    EXPECT_EQ(counter(), 0);
    Launch();
    EXPECT_EQ(counter(), 1);
    EXPECT_FALSE(cover());
    Launch();
    EXPECT_TRUE(cover());
    Launch();  // closed while the cover was up: from now on the counter only grows
    EXPECT_EQ(counter(), 3);
    EXPECT_FALSE(cover());
    Launch();
    EXPECT_EQ(counter(), 4);
    EXPECT_FALSE(cover());
}

}  // namespace
