// The roster searches and the removal of fallen soldiers.
#include <gtest/gtest.h>

#include "combat_fixture.h"
#include "test_names.h"

using platform::Vec3;

namespace {

// Places soldiers by hand at chosen points and checks which one the controller's two searches
// return, then what removing a soldier does to the roster and to the booked gold. Roster order
// follows the order of the Place calls, so that order is part of each scenario. The frame run in
// SetUp has to come before any removal, since the booked value is drawn from the prices; the
// parameterised price test inherits that frame from this fixture.
class RosterTest : public CombatFixture {
protected:
    void SetUp() override { Frames(1); }  // the controller fills its price table at start-up
};

TEST_F(RosterTest, EmptyRosterOrNoLivingEnemyFindsNobody) {
    // A bare object that is not on the roster can search, because the race is passed separately.
    platform::GameObject* asker = engine.scene().CreateGameObject("asker");
    EXPECT_FALSE(canvas().FindTargetEnemy(asker, ERace::Human));

    Place(ERace::Human, ECombatUnitType::Spear, {0, 0, 0});
    CombatUnit* foe = Place(ERace::Barbarian, ECombatUnitType::Spear, {3, 0, 0});
    foe->SetEnergy(0);
    EXPECT_FALSE(canvas().FindTargetEnemy(asker, ERace::Human));
}

TEST_F(RosterTest, NearestEnemyWithTiesGoingToTheEarlierListed) {
    CombatUnit* me = Place(ERace::Human, ECombatUnitType::Sword, {0, 0, 0});
    // At 0.5 it is nearer than either foe, so it would win if the race were not checked.
    Place(ERace::Human, ECombatUnitType::Sword, {0.5f, 0, 0});  // own race: never a target
    CombatUnit* first = Place(ERace::WoodElf, ECombatUnitType::Spear, {2, 0, 0});
    // Both foes stand exactly 2 away on opposite sides, so only their order in the roster can
    // decide.
    CombatUnit* second = Place(ERace::Barbarian, ECombatUnitType::Spear, {-2, 0, 0});
    Place(ERace::WoodElf, ECombatUnitType::Spear, {5, 0, 0});

    auto t = canvas().FindTargetEnemy(me->gameObject(), ERace::Human);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->combatUnit.get(), first);
    EXPECT_FLOAT_EQ(t->distance, 2.0f);

    // Height counts in the distance: lifting the first makes the second the nearest.
    first->transform().SetPosition({2, 1, 0});
    // The first is now sqrt(4 + 1), about 2.24 away, against 2 for the second.
    t = canvas().FindTargetEnemy(me->gameObject(), ERace::Human);
    EXPECT_EQ(t->combatUnit.get(), second);
}

TEST_F(RosterTest, SearchFromAnyObjectUsesThatObjectsPosition) {
    Place(ERace::Human, ECombatUnitType::Archer, {0, 0, 0});
    Place(ERace::Barbarian, ECombatUnitType::Spear, {1, 0, 0});
    CombatUnit* farFromArcher = Place(ERace::Barbarian, ECombatUnitType::Spear, {10, 0, 0});
    platform::GameObject* arrow = engine.scene().CreateGameObject("arrow");
    // From here the far spear is sqrt(1 + 1) away and the near one sqrt(64 + 1); measured from the
    // archer, the near one would win at 1.
    arrow->transform().SetPosition({9, 1, 0});
    auto t = canvas().FindTargetEnemy(arrow, ERace::Human);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->combatUnit.get(), farFromArcher);
    EXPECT_FLOAT_EQ(t->distance, std::sqrt(2.0f));
}

TEST_F(RosterTest, WoundedAllySearch) {
    CombatUnit* wizard = Place(ERace::Human, ECombatUnitType::Wizard, {0, 0, 0});
    CombatUnit* ally = Place(ERace::Human, ECombatUnitType::Spear, {1, 0, 0});
    Place(ERace::Barbarian, ECombatUnitType::Spear, {0.5f, 0, 0});  // enemies are never patients
    Frames(1);                                                       // start-ups take the maxima

    EXPECT_FALSE(canvas().FindTarget(wizard->gameObject(), ERace::Human)) << "nobody is wounded";

    // The smallest shortfall counts as a wound; there is no threshold to reach.
    ally->SetEnergy(ally->MaxEnergy() - 0.01f);
    auto t = canvas().FindTarget(wizard->gameObject(), ERace::Human);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->combatUnit.get(), ally);

    // The ally is still 0.01 short at distance 1, so the asker wins by being nearer, not by being
    // the only one wounded.
    wizard->SetEnergy(50);  // a wounded asker finds itself at distance 0
    t = canvas().FindTarget(wizard->gameObject(), ERace::Human);
    EXPECT_EQ(t->combatUnit.get(), wizard);
    EXPECT_EQ(t->distance, 0.0f);

    wizard->SetEnergy(wizard->MaxEnergy() + 5);  // over-healed counts as unhurt
    // Zero is also below the maximum, so only the check for the living keeps this ally out.
    ally->SetEnergy(0);                           // fallen allies are skipped
    EXPECT_FALSE(canvas().FindTarget(wizard->gameObject(), ERace::Human));
}

// The value is the gold expected after one removal: 2.4 stands for a price of 120 divided by 50.
struct FallenCase {
    ECombatUnitType type;
    ERace race;
    float value;
};
void PrintTo(const FallenCase& c, std::ostream* os) { *os << RaceName(c.race) << " " << UnitTypeName(c.type); }

// RosterTest is a plain fixture, so the parameter comes in through the separate interface.
class RemoveWarriorTest : public RosterTest, public ::testing::WithParamInterface<FallenCase> {};

TEST_P(RemoveWarriorTest, BooksOneFiftiethOfThePriceWhateverTheRace) {
    const FallenCase c = GetParam();
    CombatUnit* other = Place(ERace::Human, ECombatUnitType::Spear, {0, 0, 0});
    // Listed between two others, so the checks below show that removal closes the gap and keeps
    // the order, on which ties depend.
    CombatUnit* fallen = Place(c.race, c.type, {1, 0, 0});
    CombatUnit* last = Place(ERace::WoodElf, ECombatUnitType::Spear, {2, 0, 0});
    canvas().RemoveWarrior(fallen);
    EXPECT_FLOAT_EQ(canvas().WinGoldVal(), c.value);
    ASSERT_EQ(canvas().Roster().size(), 2u);
    EXPECT_EQ(canvas().Roster()[0].get(), other);
    EXPECT_EQ(canvas().Roster()[1].get(), last);
}

INSTANTIATE_TEST_SUITE_P(Prices, RemoveWarriorTest,
                         ::testing::Values(FallenCase{ECombatUnitType::Spear, ERace::Barbarian, 2.0f},
                                           FallenCase{ECombatUnitType::Archer, ERace::Barbarian, 2.4f},
                                           FallenCase{ECombatUnitType::Sword, ERace::Human, 3.0f},
                                           FallenCase{ECombatUnitType::Cavalry, ERace::WoodElf, 4.0f},
                                           FallenCase{ECombatUnitType::Wizard, ERace::Human, 6.0f}),
                         test_names::Printed());

TEST_F(RosterTest, RemovingAnUnlistedSoldierLeavesTheListAlone) {
    CombatUnit* a = Place(ERace::Human, ECombatUnitType::Spear, {0, 0, 0});
    canvas().RemoveWarrior(a);
    // The pointer is used again after the first removal, so taking a soldier off the list must not
    // destroy it at once. The booking does not depend on being listed: 2 + 2 = 4.
    canvas().RemoveWarrior(a);
    EXPECT_TRUE(canvas().Roster().empty());
    EXPECT_FLOAT_EQ(canvas().WinGoldVal(), 4.0f) << "each call books the soldier's value";
}

}  // namespace
