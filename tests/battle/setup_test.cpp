// A set-up: budgets by level, the grid, buying soldiers, and the opponent's answers.
#include <gtest/gtest.h>

#include <set>

#include "battle_fixture.h"
#include "platform/media/shape.h"
#include "test_names.h"

namespace {

// The price list of the purchase bar: Spear, Sword, Archer, Cavalry, Wizard.
constexpr int kPrice[] = {100, 150, 120, 200, 300};

// Tests of what happens before the fight. They steer a set-up through the stored level, the purses
// and the random seed, then buy for either side and read the roster, the gold and the labels.
class SetUpTest : public BattleFixture {
protected:
    // The level is the number of wins stored for the race. It has to be stored before the set-up,
    // which works out both budgets from it.
    void SetUpFor(ERace race, int level) {
        data().dicEndLevel->Set(static_cast<int32_t>(race), level);
        canvas().InitilazieBattle(race);
    }
};

// The player gets 300 gold and 50 more per level; the opponent gets the same plus the square of
// the level. Level 10 gives 800 against 800 + 100 = 900.
struct BudgetCase {
    int level, gold, otherGold;
};
// Names a case by its level alone, which is enough as long as no two cases share one.
void PrintTo(const BudgetCase& c, std::ostream* os) { *os << "level " << c.level; }

class BudgetTest : public SetUpTest, public ::testing::WithParamInterface<BudgetCase> {};

TEST_P(BudgetTest, BothBudgetsFollowTheRaceLevel) {
    const BudgetCase c = GetParam();
    SetUpFor(ERace::WoodElf, c.level);
    EXPECT_EQ(canvas().Gold(), c.gold);
    EXPECT_EQ(canvas().OtherGold(), c.otherGold);
    EXPECT_EQ(canvas().lblGold->text, std::to_string(c.gold));
    EXPECT_EQ(canvas().lblLevel->text, "Level " + std::to_string(c.level + 1));
}

// The square is hardly felt at level 1, 351 against 350, but at level 30 it adds 900 to 1800.
INSTANTIATE_TEST_SUITE_P(Levels, BudgetTest,
                         ::testing::Values(BudgetCase{0, 300, 300}, BudgetCase{1, 350, 351}, BudgetCase{10, 800, 900},
                                           BudgetCase{30, 1800, 2700}),
                         test_names::Printed());

TEST_F(SetUpTest, TheLevelBannerHidesThreeSecondsAfterTheLatestSetUp) {
    auto banner = [&] { return canvas().pnlLevel->activeSelf(); };
    EXPECT_FALSE(banner()) << "not on the main menu";
    canvas().InitilazieBattle(ERace::Human);
    Frames(1);
    EXPECT_TRUE(banner());
    Seconds(2.9);
    EXPECT_TRUE(banner());
    Seconds(0.15);
    EXPECT_FALSE(banner());

    canvas().InitilazieBattle(ERace::Human);
    Seconds(2);
    // Two seconds after this call the previous set-up is 4 seconds old. A timer left over from it
    // would have hidden the banner by then, so the check that follows proves the restart.
    canvas().InitilazieBattle(ERace::Human);  // shown again: its 3 seconds start afresh
    Seconds(2);
    EXPECT_TRUE(banner());
    Seconds(1.05);
    EXPECT_FALSE(banner());
}

// Cells are stored x by x, so a cell's index is x * 10 + y. Cell (1, 2) has index 12, lies 3 units
// down the x axis and 1.5 up the z axis from cube1, and takes the odd colour because 1 + 2 is odd.
TEST_F(SetUpTest, TheGridIsACheckerboardOfTwoHalves) {
    SetUpFor(ERace::Human, 0);
    const auto& cubes = canvas().Cubes();
    ASSERT_EQ(cubes.size(), 40u);
    const platform::Vec3 origin = canvas().cube1->transform().position();
    const platform::Color even = canvas().cube1->GetComponent<platform::Shape>()->color;
    const platform::Color odd = canvas().cube2->GetComponent<platform::Shape>()->color;
    // If both templates had the same colour, the colour check below would pass for any pattern.
    ASSERT_NE(even, odd);
    int i = 0;
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 10; ++y, ++i) {
            CubeS* c = cubes[static_cast<size_t>(i)].get();
            ASSERT_TRUE(c);
            EXPECT_EQ(c->X, x);
            EXPECT_EQ(c->Y, y);
            EXPECT_TRUE(c->gameObject()->activeSelf());
            platform::Vec3 p = c->transform().position();
            EXPECT_FLOAT_EQ(p.x, origin.x - 1.5f * y);
            EXPECT_FLOAT_EQ(p.z, origin.z + 1.5f * x);
            EXPECT_EQ(c->GetComponent<platform::Shape>()->color, (x + y) % 2 == 0 ? even : odd);
        }
    // Strictly rising keys also rule out duplicates, so 20 cells with Y of 5 or more are the whole
    // far half. Across a change of X, (0, 9) counts 9 and comes before (1, 5) with 15.
    const auto& other = canvas().CubesForOther();
    ASSERT_EQ(other.size(), 20u);
    for (size_t k = 0; k < other.size(); ++k) {
        EXPECT_GE(other[k]->Y, 5);
        if (k > 0) {
            EXPECT_LT(other[k - 1]->X * 10 + other[k - 1]->Y, other[k]->X * 10 + other[k]->Y) << "build order";
        }
    }
}

TEST_F(SetUpTest, AddWarriorRefusesTheWrongHalfAnOccupiedCellAndAnEmptyPurse) {
    SetUpFor(ERace::Human, 0);
    const ERace other = canvas().OtherRace();
    EXPECT_FALSE(canvas().AddWarrior(Cell(0, 5), ERace::Human, ECombatUnitType::Spear, false)) << "opponent's half";
    EXPECT_FALSE(canvas().AddWarrior(Cell(0, 4), other, ECombatUnitType::Spear, false)) << "player's half";
    ASSERT_TRUE(canvas().AddWarrior(Cell(0, 0), ERace::Human, ECombatUnitType::Spear, false));
    EXPECT_FALSE(canvas().AddWarrior(Cell(0, 0), ERace::Human, ECombatUnitType::Spear, false)) << "occupied";
    // One gold short of the limit, and the next try is on a free cell of the player's own half, so
    // only the purse can refuse it.
    CanvasUITestAccess::SetGold(canvas(), 99, 300);
    EXPECT_FALSE(canvas().AddWarrior(Cell(1, 0), ERace::Human, ECombatUnitType::Spear, false)) << "below 100 gold";
    EXPECT_EQ(canvas().Roster().size(), 1u);
    EXPECT_EQ(canvas().Gold(), 99);

    // With force neither gold nor an occupied cell stops it, and nothing is charged or marked.
    ASSERT_TRUE(canvas().AddWarrior(Cell(0, 0), ERace::Human, ECombatUnitType::Spear, true));
    EXPECT_EQ(canvas().Gold(), 99);
    EXPECT_EQ(canvas().Roster().size(), 2u);
    // The cell goes on pointing away from the forced soldier, although that one stands on it.
    EXPECT_NE(Cell(0, 0)->CombatUnitInfo.get(), canvas().Roster()[1].get());
}

TEST_F(SetUpTest, PlacedSoldiersFaceTheOtherArmyAndOpponentsFightAtBaseLevels) {
    SetUpFor(ERace::Human, 0);
    // The levels are stored under the Human Sword's key before anyone is bought. The player's
    // Sword has to show them as 3 and 0.1, while the opponent's stays at 0 for both.
    auto levels = std::make_shared<CombatUnitData>();
    levels->powerLevel = 2;
    levels->defenseLevel = 1;
    data().dicCombatUnitData->Set(CombatUnitKey(ERace::Human, ECombatUnitType::Sword), levels);
    ASSERT_TRUE(canvas().AddWarrior(Cell(1, 2), ERace::Human, ECombatUnitType::Sword, false));
    ASSERT_TRUE(canvas().AddWarrior(Cell(1, 7), canvas().OtherRace(), ECombatUnitType::Sword, false));
    CombatUnit* mine = canvas().Roster()[0].get();
    CombatUnit* theirs = canvas().Roster()[1].get();
    // Y grows towards negative x, so the player's soldiers in the low rows look along -x and the
    // opponent's look back along +x.
    EXPECT_NEAR(mine->transform().forward().x, -1, 1e-5f);
    EXPECT_NEAR(theirs->transform().forward().x, 1, 1e-5f);
    EXPECT_EQ(mine->transform().localScale(), platform::Vec3(0.8f, 0.8f, 0.8f));
    EXPECT_EQ(mine->transform().position(), Cell(1, 2)->transform().position());
    EXPECT_FLOAT_EQ(mine->EkPower(), 3);
    EXPECT_FLOAT_EQ(mine->EkDefense(), 0.1f);
    EXPECT_FLOAT_EQ(theirs->EkPower(), 0);
    EXPECT_FLOAT_EQ(theirs->EkDefense(), 0);
    ASSERT_TRUE(mine->wepon);
    // The player's weapon takes the soldier's three scale fields as they are; the opponent's is
    // 0.8 times as large, compared with a tolerance because of the float product.
    EXPECT_EQ(mine->wepon->transform().localScale(), platform::Vec3(mine->scaleX, mine->scaleY, mine->scaleZ));
    EXPECT_NEAR(theirs->wepon->transform().localScale().x, 0.8f * theirs->scaleX, 1e-6f);
    EXPECT_EQ(Cell(1, 2)->CombatUnitInfo.get(), mine);
}

// A purchase needs 100 gold in the purse, not the full price. With 150 the Wizard at 300 is still
// sold and leaves -150.
TEST_F(SetUpTest, TheLastPurchaseMayTakeGoldBelowZero) {
    SetUpFor(ERace::Human, 0);
    CanvasUITestAccess::SetGold(canvas(), 150, 300);
    ASSERT_TRUE(canvas().AddWarrior(Cell(0, 0), ERace::Human, ECombatUnitType::Wizard, false));
    EXPECT_EQ(canvas().Gold(), -150);
    EXPECT_EQ(canvas().lblGold->text, "-150");
}

TEST_F(SetUpTest, TheOpponentBuysOnlyWhatItsPurseAndItsFrontAllow) {
    // Over many set-ups: every purchase is affordable, and wizards come only behind four others.
    for (uint64_t seed = 1; seed <= 30; ++seed) {
        // Seeding before the set-up makes everything drawn from here on repeatable, so a failing
        // seed fails again.
        engine().random().Seed(seed);
        SetUpFor(ERace::Human, 3);  // 459 gold for the opponent
        int before = canvas().OtherGold();
        for (int i = 0; i < 20 && !canvas().CubesForOther().empty(); ++i) {
            size_t listed = canvas().Roster().size();
            // Counted before the purchase, so the soldier about to be bought is not among them.
            int opponents = Listed(canvas().OtherRace());
            canvas().AddEnemyCombatUnit();
            // An unchanged roster is the only sign that nothing was bought; the purse must then be
            // too small for even the cheapest soldier.
            if (canvas().Roster().size() == listed) {
                EXPECT_LT(canvas().OtherGold(), 100) << "it stops only when it cannot pay a Spear";
                break;
            }
            CombatUnit* bought = canvas().Roster().back().get();
            // The enum value is the index into kPrice, so the table has to keep the order of
            // ECombatUnitType.
            const int price = kPrice[static_cast<int>(bought->CombatUnitType())];
            EXPECT_LE(price, before);
            if (bought->CombatUnitType() == ECombatUnitType::Wizard) {
                EXPECT_GE(opponents, 4);
            }
            // Carries the purse over to the next round, where it is what the next price is
            // measured against.
            before = canvas().OtherGold();
            EXPECT_GE(before, 0);
        }
    }
}

TEST_F(SetUpTest, BarbariansAreMetFromTheFifthWinOnAndNeverByBarbarians) {
    // Sets the level and the race directly, without a set-up, and gathers the distinct results of
    // 200 draws, enough for each possible race to turn up. The sets are compared exactly, so a
    // race that should not be drawn fails the test just as a missing one does.
    auto draws = [&](ERace player, int level) {
        data().dicEndLevel->Set(static_cast<int32_t>(player), level);
        CanvasUITestAccess::SetRace(canvas(), player);
        std::set<ERace> seen;
        for (int i = 0; i < 200; ++i) seen.insert(canvas().GetRandomRace());
        return seen;
    };
    // Levels 4 and 5 are the two sides of the limit. A race is never drawn against itself, which
    // leaves a Human below the limit with WoodElf alone, while a Barbarian meets both others from
    // level 0.
    EXPECT_EQ(draws(ERace::Human, 4), (std::set<ERace>{ERace::WoodElf}));
    EXPECT_EQ(draws(ERace::Human, 5), (std::set<ERace>{ERace::WoodElf, ERace::Barbarian}));
    EXPECT_EQ(draws(ERace::WoodElf, 0), (std::set<ERace>{ERace::Human}));
    EXPECT_EQ(draws(ERace::Barbarian, 0), (std::set<ERace>{ERace::Human, ERace::WoodElf}));
}

TEST_F(SetUpTest, TheOpponentRaceIsRememberedPerRace) {
    SetUpFor(ERace::Human, 0);
    const ERace first = canvas().OtherRace();
    // The dictionary is keyed by the number of the player's race, and 0 is Human.
    ASSERT_TRUE(data().dicOtherRace && data().dicOtherRace->Find(0));
    for (int i = 0; i < 5; ++i) {
        canvas().InitilazieBattle(ERace::Human);
        EXPECT_EQ(canvas().OtherRace(), first);
    }
}

// The player's gold goes 300, 200, 100, 0, so only after the third Spear is it below the 100
// needed to buy, and only then does ControlForBattle show the start button.
TEST_F(SetUpTest, BuyingEndsWhenThePlayerIsOutOfGoldAndTheOpponentSpendsItsRest) {
    SetUpFor(ERace::Human, 0);
    EXPECT_FALSE(canvas().btStartBattle->gameObject()->activeSelf());
    // Three Spears use up 300 gold: each is answered, then the opponent spends the rest.
    for (int y = 0; y < 3; ++y) {
        ASSERT_TRUE(canvas().AddWarrior(Cell(0, y), ERace::Human, ECombatUnitType::Spear, false));
        canvas().AddEnemyCombatUnit();
        canvas().ControlForBattle();
        EXPECT_EQ(canvas().btStartBattle->gameObject()->activeSelf(), y == 2);
    }
    EXPECT_EQ(canvas().Gold(), 0);
    EXPECT_LT(canvas().OtherGold(), 100);
    // One purchase cannot use up 300 gold: a Wizard needs four others in front, and the dearest
    // other soldier, Cavalry at 200, leaves 100 for a Spear.
    EXPECT_GE(Listed(canvas().OtherRace()), 2);
    EXPECT_FALSE(canvas().pnlGold->activeSelf());
}

TEST_F(SetUpTest, AFullHalfWithGoldLeftKeepsTheStartButtonHidden) {
    SetUpFor(ERace::Human, 30);  // 1800 gold against 2700
    // The level's 1800 gold would end after 18 Spears. With 5000 all 20 cells fill up and 3000 is
    // left, so the button stays hidden because of the gold, whether or not a cell is free.
    CanvasUITestAccess::SetGold(canvas(), 5000, 5000);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 5; ++y) ASSERT_TRUE(canvas().AddWarrior(Cell(x, y), ERace::Human, ECombatUnitType::Spear, false));
    canvas().ControlForBattle();
    EXPECT_FALSE(canvas().btStartBattle->gameObject()->activeSelf());
    EXPECT_FALSE(canvas().AddWarrior(Cell(0, 0), ERace::Human, ECombatUnitType::Spear, false));
}

}  // namespace

TEST_F(SetUpTest, TheOpponentsPurseLimitsItsChoicesAtTheirEdges) {
    using T = ECombatUnitType;
    // One purse and one number of standing soldiers, with the exact set of types that the opponent
    // may then buy.
    struct Case {
        int otherGold;
        int standing;  // opponent soldiers already on the field
        std::set<T> bought;
    };
    // Each edge of the purse from both sides, with four opponents standing so that only the
    // purse limits the choice; then the wizard's rule, which the purse does not decide.
    const Case cases[] = {
        {300, 4, {T::Archer, T::Cavalry, T::Spear, T::Sword, T::Wizard}},
        {299, 4, {T::Archer, T::Cavalry, T::Spear, T::Sword}},
        {200, 4, {T::Archer, T::Cavalry, T::Spear, T::Sword}},
        {199, 4, {T::Archer, T::Spear, T::Sword}},
        {150, 4, {T::Archer, T::Spear, T::Sword}},
        {149, 4, {T::Archer, T::Spear}},
        {120, 4, {T::Archer, T::Spear}},
        {119, 4, {T::Spear}},
        {100, 4, {T::Spear}},
        {99, 4, {}},
        {1000, 0, {T::Archer, T::Cavalry, T::Spear, T::Sword}},
        {1000, 3, {T::Archer, T::Cavalry, T::Spear, T::Sword}},  // a wizard only behind four others
        {1000, 4, {T::Archer, T::Cavalry, T::Spear, T::Sword, T::Wizard}},
        {1000, 5, {T::Archer, T::Cavalry, T::Spear, T::Sword, T::Wizard}},
    };
    for (const Case& c : cases) {
        // All cases run inside one test, so this tells which of them a failure belongs to.
        SCOPED_TRACE(::testing::Message() << c.otherGold << " gold, " << c.standing << " standing");
        std::set<T> seen;
        // The set has to match exactly, so there must be enough seeds for each allowed type to
        // come up at least once. The seeds are fixed, which keeps the outcome the same on every
        // run.
        for (uint64_t seed = 1; seed <= 80; ++seed) {
            engine().random().Seed(seed);
            SetUpFor(ERace::Human, 0);
            // Fills the back row first: the first four soldiers stand at (0, 9) to (3, 9) and a
            // fifth at (0, 8).
            for (int i = 0; i < c.standing; ++i)
                ASSERT_TRUE(canvas().AddWarrior(Cell(i % 4, 9 - i / 4), canvas().OtherRace(), T::Spear, false));
            // Set after the standing soldiers are placed, so that AddEnemyCombatUnit meets exactly
            // the purse of the case, whatever was there before.
            CanvasUITestAccess::SetGold(canvas(), 1000, c.otherGold);
            const size_t listed = canvas().Roster().size();
            canvas().AddEnemyCombatUnit();
            // Buying nothing must not cost anything either. With 99 gold every seed ends here and
            // the set stays empty.
            if (canvas().Roster().size() == listed) {
                EXPECT_EQ(canvas().OtherGold(), c.otherGold);
                continue;
            }
            seen.insert(canvas().Roster().back()->CombatUnitType());
        }
        EXPECT_EQ(seen, c.bought);
    }
}

// The bad values go in by way of the saved record and a new launch. The selection has to be put
// right by the launch itself and the opponent by the time the battle is set up.
TEST_F(SetUpTest, ASavedOpponentOrSelectionThatCannotBePlayedCountsAsNone) {
    struct Case {
        int32_t selectedIndex, storedOpponent;
        ERace race;  // what the battle is fought with
    };
    const Case cases[] = {
        {0, 5, ERace::Human},      // Orc: never played
        {0, -1, ERace::Human},
        {0, 0, ERace::Human},      // the player's own race
        {1, 1, ERace::WoodElf},
        {3, 0, ERace::Human},      // a selection outside the three races
        {-2, 1, ERace::Human},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "selected " << c.selectedIndex << ", opponent " << c.storedOpponent);
        data().selectedIndex = c.selectedIndex;
        // Starts from an empty dictionary, so no opponent from the case before is left under
        // another key.
        data().dicOtherRace = IntDictionary{};
        data().dicOtherRace->Set(c.selectedIndex, c.storedOpponent);
        // A selection outside the three races falls back to Human, whose key is 0, so the stored
        // opponent has to be there as well. With selection 3 and opponent 0, the Human then finds
        // its own race and needs another.
        data().dicOtherRace->Set(0, c.storedOpponent);
        canvas().Save(data());
        Launch();
        ASSERT_EQ(canvas().SelectedIndex(), static_cast<int>(c.race));
        canvas().OnClickStart();
        ASSERT_EQ(canvas().Race(), c.race);
        const ERace other = canvas().OtherRace();
        EXPECT_NE(other, c.race);
        EXPECT_TRUE(other == ERace::Human || other == ERace::WoodElf || other == ERace::Barbarian);
        // The opponent that is fought must also be the one stored under the race in play, so the
        // unusable entry has been overwritten and later set-ups find a valid one.
        ASSERT_TRUE(data().dicOtherRace->Find(static_cast<int32_t>(c.race)));
        EXPECT_EQ(*data().dicOtherRace->Find(static_cast<int32_t>(c.race)), static_cast<int32_t>(other));
        // The set-up works: the player's purse pays, the opponent answers, buying can end.
        const int gold = canvas().Gold();
        ASSERT_TRUE(canvas().AddWarrior(Cell(0, 0), c.race, ECombatUnitType::Spear, false));
        EXPECT_EQ(canvas().Gold(), gold - 100);
        canvas().AddEnemyCombatUnit();
        EXPECT_EQ(Listed(other), 1);
    }
}
