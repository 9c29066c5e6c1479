// The soldier's step: booked damage and healing, death and removal, melee reach, walking,
// the strike rhythm and the height hold.
#include <gtest/gtest.h>

#include <cmath>

#include "combat_fixture.h"
#include "platform/core/log.h"
#include "test_names.h"

using platform::Vec3;

namespace {

class CombatUnitTest : public CombatFixture {};

// A target with known defences against every kind of blow.
CombatUnit* Armour(CombatUnit* u) {
    u->defenseRateForSword = 0.3f;
    u->defenseRateForArrow = 0.5f;
    u->defenseRateForSpear = 0.2f;
    u->defenseRateForDragger = 0.4f;
    return u;
}

struct DamageCase {
    EDamageType type;
    float blow;
    float ekDefense;
    float booked;
};
void PrintTo(const DamageCase& c, std::ostream* os) {
    const char* const kinds[] = {"sword", "arrow", "spear", "dagger", "rock", "fire"};
    *os << kinds[static_cast<int>(c.type)] << " blow " << c.blow << ", bonus " << c.ekDefense;
}

class DamageTableTest : public CombatUnitTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamageTableTest, BooksTheReducedBlow) {
    const DamageCase c = GetParam();
    CombatUnit* target = Armour(Place(ERace::Barbarian, ECombatUnitType::Sword, {0, 0, 0}));
    CombatUnitTestAccess::SetBonuses(*target, 0, c.ekDefense);
    target->Damage(c.blow, c.type);
    EXPECT_NEAR(target->PendingDamage(), c.booked, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DamageTableTest,
    ::testing::Values(DamageCase{EDamageType::Sword, 11, 0.1f, 6.6f},   // power 10 + ekPower 1
                      DamageCase{EDamageType::Sword, 10, 0.2f, 5.0f},   // defence level 2
                      DamageCase{EDamageType::Arrow, 10, 0.2f, 3.0f},
                      DamageCase{EDamageType::Spear, 10, 0.0f, 8.0f},
                      DamageCase{EDamageType::Dragger, 13, 0.0f, 7.8f},
                      DamageCase{EDamageType::Rock, 50, 0.2f, 50.0f},    // unreduced
                      DamageCase{EDamageType::Fire, 30, 0.2f, 30.0f},
                      DamageCase{EDamageType::Sword, 10, 0.9f, -2.0f}),
                         test_names::Printed());  // not clamped

TEST_F(CombatUnitTest, GetDefenseIsTheTruncatedMeanPercentage) {
    CombatUnit* u = Place(ERace::Human, ECombatUnitType::Spear, {0, 0, 0});
    u->defenseRateForArrow = 0.1f;
    u->defenseRateForDragger = 0.2f;
    u->defenseRateForSpear = 0.3f;
    u->defenseRateForSword = 0.45f;
    CombatUnitTestAccess::SetBonuses(*u, 0, 0.2f);  // the level bonus is not included
    EXPECT_EQ(u->GetDefense(), 26);
    // Means whose fraction would round up: truncation keeps the whole percent below.
    struct Case {
        float arrow, dagger, spear, sword;
        int shown;
    };
    const Case cases[] = {{0.1f, 0.2f, 0.3f, 0.47f, 26}, {0.0f, 0.0f, 0.0f, 0.039f, 0}, {0.5f, 0.5f, 0.5f, 0.64f, 53}};
    for (const Case& c : cases) {
        u->defenseRateForArrow = c.arrow;
        u->defenseRateForDragger = c.dagger;
        u->defenseRateForSpear = c.spear;
        u->defenseRateForSword = c.sword;
        EXPECT_EQ(u->GetDefense(), c.shown) << c.sword;
    }
}

TEST_F(CombatUnitTest, BookedDamageWaitsForTheBattleThenLandsInOneSubtraction) {
    CombatUnit* u = Place(ERace::Human, ECombatUnitType::Spear, {0, 0, 0});
    Place(ERace::Barbarian, ECombatUnitType::Spear, {8, 0, 0});
    u->SetEnergy(100);
    Frames(1);
    u->Damage(10, EDamageType::Rock);
    Frames(3);
    EXPECT_FLOAT_EQ(u->Energy(), 100) << "no damage is applied before the battle starts";
    EXPECT_TRUE(CombatUnitTestAccess::Anim(*u)->IsPlaying(u->animCombatIdle));

    u->Damage(15, EDamageType::Rock);  // two blows between two steps
    StartFight();
    Frames(1);
    EXPECT_FLOAT_EQ(u->Energy(), 75);
    EXPECT_FLOAT_EQ(u->PendingDamage(), 0);
}

TEST_F(CombatUnitTest, DamageEqualToEnergyKillsAndTheFallenLeavesFiveWallSecondsLater) {
    CombatUnit* u = Place(ERace::Human, ECombatUnitType::Sword, {0, 0, 0});
    Place(ERace::Barbarian, ECombatUnitType::Spear, {15, 0, 0});
    u->SetEnergy(40);
    StartFight();
    Frames(1);
    engine.time().SetTimeScale(0.1f);  // removal is measured on the wall clock
    u->Damage(40, EDamageType::Rock);
    Frames(1);
    ASSERT_TRUE(u->IsDead());
    EXPECT_EQ(u->Energy(), 0);
    EXPECT_FALSE(CombatUnitTestAccess::Controller(*u)->enabled);
    auto* anim = CombatUnitTestAccess::Anim(*u);
    EXPECT_TRUE(anim->IsPlaying(u->animDeathA) || anim->IsPlaying(u->animDeathB));
    EXPECT_FALSE(canvas().FindTargetEnemy(canvas().Roster()[1]->gameObject(), ERace::Barbarian))
        << "a fallen soldier is never a target";

    platform::Ref<CombatUnit> ref(u);
    const float y0 = u->transform().position().y;
    // 5 s at 60 frames a second: still listed (and sinking) until the 300th frame after death.
    Frames(299);
    ASSERT_TRUE(ref);
    EXPECT_EQ(canvas().Roster().size(), 2u);
    EXPECT_NEAR(u->transform().position().y, y0 - 299 * 0.05f * (0.1f / 60.0f), 1e-5f);
    Frames(1);
    EXPECT_FALSE(ref) << "destroyed at the end of the frame 5 wall-clock seconds after death";
    EXPECT_EQ(canvas().Roster().size(), 1u);
    EXPECT_FLOAT_EQ(canvas().WinGoldVal(), 3.0f);
}

TEST_F(CombatUnitTest, HealingIsNotCappedAtTheMaximum) {
    CombatUnit* u = Place(ERace::Human, ECombatUnitType::Spear, {0, 0, 0});
    Place(ERace::Barbarian, ECombatUnitType::Spear, {15, 0, 0});
    u->SetEnergy(100);
    StartFight();
    Frames(1);
    u->Damage(5, EDamageType::Fire);
    Frames(1);
    ASSERT_TRUE(canvas().FindTarget(u->gameObject(), ERace::Human));
    u->GiveEnergy(10);
    Frames(1);
    EXPECT_FLOAT_EQ(u->Energy(), 105);
    EXPECT_FALSE(canvas().FindTarget(u->gameObject(), ERace::Human));
}

// Melee reach: 1.19 strikes, exactly 1.2 walks. The enemy is an unhurt wizard, which neither
// walks toward enemies nor strikes beyond reach.
class ReachTest : public CombatUnitTest, public ::testing::WithParamInterface<std::pair<float, bool>> {};

TEST_P(ReachTest, StrikesBelowReachAndWalksAtReach) {
    const auto [distance, strikes] = GetParam();
    CombatUnit* sword = Place(ERace::Human, ECombatUnitType::Sword, {0, 0, 0}, -90);
    Place(ERace::Barbarian, ECombatUnitType::Wizard, {-distance, 0, 0}, 90);
    StartFight();
    Frames(1);  // start-up and the first step
    auto* anim = CombatUnitTestAccess::Anim(*sword);
    EXPECT_EQ(anim->IsPlaying(sword->animAttackA), strikes);
    EXPECT_EQ(anim->IsPlaying(sword->animCombatWalk), !strikes);
    EXPECT_EQ(sword->transform().position().x == 0.0f, strikes) << "only the walker moves";
}

INSTANTIATE_TEST_SUITE_P(Distances, ReachTest,
                         ::testing::Values(std::pair{1.19f, true}, std::pair{1.2f, false}),
                         test_names::Printed());

struct BlowCase {
    ECombatUnitType attacker;
    float expected;  // booked on a target with the Armour() rates from power 10
};
void PrintTo(const BlowCase& c, std::ostream* os) { *os << UnitTypeName(c.attacker); }

class BlowKindTest : public CombatUnitTest, public ::testing::WithParamInterface<BlowCase> {};

TEST_P(BlowKindTest, EachMeleeTypeBooksItsOwnKind) {
    CombatUnit* attacker = Place(ERace::Human, GetParam().attacker, {0, 0, 0}, -90);
    CombatUnit* target = Armour(Place(ERace::Barbarian, ECombatUnitType::Wizard, {-1, 0, 0}, 90));
    attacker->power = 10;
    target->SetEnergy(1000);
    StartFight();
    // Run until the first blow has landed on the target.
    ASSERT_TRUE(backend.RunUntil([&] { return target->Energy() < 1000; }, 600));
    EXPECT_NEAR(1000 - target->Energy(), GetParam().expected, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Types, BlowKindTest,
                         ::testing::Values(BlowCase{ECombatUnitType::Spear, 8.0f},     // spear defence 0.2
                                           BlowCase{ECombatUnitType::Sword, 7.0f},     // sword defence 0.3
                                           BlowCase{ECombatUnitType::Cavalry, 7.0f}),
                         test_names::Printed());  // cavalry strikes as a sword

// The power bonus of an upgraded soldier rides on every melee blow, the archer's dagger too.
class PowerBonusBlowTest : public CombatUnitTest, public ::testing::WithParamInterface<BlowCase> {};

TEST_P(PowerBonusBlowTest, ReachesTheTargetInAFight) {
    CombatUnit* attacker = Place(ERace::Human, GetParam().attacker, {0, 0, 0}, -90);
    CombatUnit* target = Armour(Place(ERace::Barbarian, ECombatUnitType::Wizard, {-1, 0, 0}, 90));
    attacker->power = 10;
    attacker->SetLevel(CombatUnitData{2, 0});  // power level 2: a bonus of 3
    target->SetEnergy(1000);
    StartFight();
    ASSERT_TRUE(backend.RunUntil([&] { return target->Energy() < 1000; }, 600));
    EXPECT_NEAR(1000 - target->Energy(), GetParam().expected, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Types, PowerBonusBlowTest,
                         ::testing::Values(BlowCase{ECombatUnitType::Spear, 13 * 0.8f},
                                           BlowCase{ECombatUnitType::Sword, 13 * 0.7f},
                                           BlowCase{ECombatUnitType::Cavalry, 13 * 0.7f},
                                           BlowCase{ECombatUnitType::Archer, 13 * 0.6f}),
                         test_names::Printed());  // the dagger

TEST_F(CombatUnitTest, SoldiersWalkOneAndAHalfMetresPerSecondTowardTheEnemy) {
    CombatUnit* walker = Place(ERace::Human, ECombatUnitType::Spear, {0, 0, 0}, -90);
    CombatUnit* enemy = Place(ERace::Barbarian, ECombatUnitType::Spear, {-30, 0, 0}, 90);
    StartFight();
    Frames(10);  // settled on the ground and under way
    const Vec3 a = walker->transform().position();
    const double t0 = engine.time().time();
    Frames(60);
    const Vec3 b = walker->transform().position();
    const double seconds = engine.time().time() - t0;
    ASSERT_GT(seconds, 0.5);
    const float moved = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.z - a.z) * (b.z - a.z));
    EXPECT_NEAR(moved / seconds, 1.5, 0.02);
    EXPECT_LT(b.x, a.x) << "toward the enemy";
    EXPECT_GT(platform::Distance(b, enemy->transform().position()), 1.2f) << "still walking, not striking";
}

TEST_F(CombatUnitTest, OneBlowLandsPerPassOfTheStrikeClip) {
    CombatUnit* attacker = Place(ERace::Human, ECombatUnitType::Sword, {0, 0, 0}, -90);
    CombatUnit* target = Place(ERace::Barbarian, ECombatUnitType::Wizard, {-1, 0, 0}, 90);
    attacker->power = 1;
    target->SetEnergy(1e6f);
    target->defenseRateForSword = 0;
    StartFight();
    int blows = 0;
    float last = target->Energy();
    const float clip = 1.0f;  // the Human Sword's strike length
    for (int f = 0; f < 600; ++f) {  // 10 s
        Frames(1);
        if (target->Energy() < last) {
            ++blows;
            EXPECT_NEAR(last - target->Energy(), 1.0f, 1e-3f) << "exactly one blow per step";
            last = target->Energy();
        }
    }
    // Each pass takes the clip's length plus the step in which it restarts.
    EXPECT_GE(blows, static_cast<int>(10 / clip) - 1);
    EXPECT_LE(blows, static_cast<int>(10 / clip));
}

TEST_F(CombatUnitTest, WithNoEnemyLeftTheSoldierStandsIdle) {
    CombatUnit* u = Place(ERace::Human, ECombatUnitType::Spear, {0, 0, 0});
    CombatUnit* foe = Place(ERace::Barbarian, ECombatUnitType::Spear, {6, 0, 0});
    foe->SetEnergy(0);  // fallen before the fight: the search skips it
    StartFight();
    Frames(5);
    EXPECT_TRUE(CombatUnitTestAccess::Anim(*u)->IsPlaying(u->animCombatIdle));
    EXPECT_EQ(u->transform().position(), Vec3(0, 0, 0));
}

TEST_F(CombatUnitTest, WalkingSoldiersHoldTheirHeightAndKeepApart) {
    // One soldier starts in the air (as if on a slope), others crowd toward the same enemy.
    CombatUnit* high = Place(ERace::Human, ECombatUnitType::Spear, {0, 0.7f, 0}, -90);
    CombatUnit* a = Place(ERace::Human, ECombatUnitType::Sword, {0, 0, 1}, -90);
    CombatUnit* b = Place(ERace::Human, ECombatUnitType::Sword, {0, 0, -1}, -90);
    Place(ERace::Barbarian, ECombatUnitType::Wizard, {-10, 0, 0}, 90);
    StartFight();
    platform::LogCapture log;
    for (int i = 0; i < 240; ++i) {
        Frames(1);
        ASSERT_FLOAT_EQ(high->transform().position().y, 0.7f);
        ASSERT_FLOAT_EQ(a->transform().position().y, 0.0f);
    }
    // 4 s of walking at 1.5 units a second toward the enemy.
    EXPECT_LT(high->transform().position().x, -4.0f);
    float apart = platform::Distance(a->transform().position(), b->transform().position());
    EXPECT_GE(apart, 2 * 0.4f * 0.8f - 1e-3f) << "controllers keep the walkers apart";
    EXPECT_FALSE(log.Contains("inactive controller")) << "controllers were enabled at start-up";
}

}  // namespace
