// Wizards (healing, self-defence, never approaching an enemy) and the three spell effects a
// soldier can be put under: frozen, a rock strike and a fire strike.
#include <gtest/gtest.h>

#include <cmath>

#include "combat_fixture.h"
#include "test_names.h"

using platform::Vec3;

namespace {

// Shared base for the tests below and for the two parameterised fixtures. It places wizards
// through the combat fixture and reads what they are doing from outside: the ring, the playing
// clip, the energy and the position.
class WizardTest : public CombatFixture {
protected:
    CombatUnit* Wizard(ERace race, Vec3 at, float angle = 0) { return Place(race, ECombatUnitType::Wizard, at, angle); }
    // Asks only for the circle's own active flag. The tests use it as the sign of a heal in
    // progress, never of a dagger blow.
    bool Ring(const CombatUnit* w) const { return w->circle->activeSelf(); }
    bool Playing(CombatUnit* u, const std::string& clip) { return CombatUnitTestAccess::Anim(*u)->IsPlaying(clip); }
};

TEST_F(WizardTest, AWoundedWizardHealsItselfWhereItStandsUntilItIsWhole) {
    CombatUnit* wizard = Wizard(ERace::Human, {0, 0, 0}, -90);
    Wizard(ERace::Barbarian, {-5, 0, 0}, 90);  // an enemy out of reach
    Frames(1);                                  // start-ups take the maxima
    // The wound has to follow the first frame, since it is measured from a maximum that start-up
    // sets. A deficit of 30 closed in exactly three heals means giveEnergy is at least 10 and
    // below 15.
    wizard->SetEnergy(wizard->MaxEnergy() - 30);
    StartFight();

    float last = wizard->Energy();
    int heals = 0;
    bool ringSeen = false;
    for (int f = 0; f < 10 * 60; ++f) {
        Frames(1);
        ASSERT_EQ(wizard->transform().position(), Vec3(0, 0, 0)) << "frame " << f;
        // Latched, because the ring is gone again by the end of the loop and a check made only
        // there would miss it.
        ringSeen |= Ring(wizard);
        // Checked every frame, so each change must be one whole giveEnergy: damage, a partial heal
        // or two heals landing in one frame would all fail here.
        if (wizard->Energy() != last) {
            ASSERT_FLOAT_EQ(wizard->Energy() - last, wizard->giveEnergy);
            ++heals;
            last = wizard->Energy();
        }
    }
    EXPECT_EQ(heals, 3) << "healed past its maximum, then no longer a patient";
    EXPECT_TRUE(ringSeen);
    EXPECT_FALSE(Ring(wizard));
    EXPECT_TRUE(Playing(wizard, wizard->animCombatIdle));
}

TEST_F(WizardTest, ArmiesOfUnhurtWizardsNeverFight) {
    // Opposing wizards stand 1.3 apart (about 2.4 on the diagonal), and allies 2 apart, which is
    // inside healing reach. With nobody wounded, neither closeness may set anything off.
    std::vector<CombatUnit*> all = {Wizard(ERace::Human, {0, 0, 0}, -90), Wizard(ERace::Human, {0, 0, 2}, -90),
                                    Wizard(ERace::Barbarian, {-1.3f, 0, 0}, 90),
                                    Wizard(ERace::Barbarian, {-1.3f, 0, 2}, 90)};
    std::vector<Vec3> at;
    for (CombatUnit* w : all) at.push_back(w->transform().position());
    StartFight();
    Frames(10 * 60);
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i]->Energy(), all[i]->MaxEnergy());
        EXPECT_EQ(all[i]->transform().position(), at[i]) << "nobody walks toward an enemy";
        EXPECT_TRUE(Playing(all[i], all[i]->animCombatIdle));
        EXPECT_FALSE(Ring(all[i]));
    }
}

// A wounded ally below 2.5 is healed where it stands; one at 2.5 is walked to first.
class HealReachTest : public WizardTest, public ::testing::WithParamInterface<std::pair<float, bool>> {};

TEST_P(HealReachTest, HealsBelowReachAndWalksAtReach) {
    const auto [distance, heals] = GetParam();
    CombatUnit* healer = Wizard(ERace::Human, {0, 0, 0}, 90);
    // The patient is behind the healer, which starts out facing +x, so the rotation check below
    // needs a real half turn. The enemy is on the opposite side, so a step to negative x can only
    // be toward the patient.
    CombatUnit* patient = Wizard(ERace::Human, {-distance, 0, 0}, -90);
    Wizard(ERace::Barbarian, {30, 0, 0}, -90);
    Frames(1);
    patient->SetEnergy(10);
    patient->giveEnergy = 0;  // it heals itself with nothing, and stays where it is
    StartFight();
    // One frame is enough for the healer to choose, turn, and either start the healing clip or
    // take its first step.
    Frames(1);
    EXPECT_EQ(Playing(healer, healer->animLoad), heals);
    EXPECT_EQ(Playing(healer, healer->animCombatWalk), !heals);
    EXPECT_EQ(Ring(healer), heals);
    EXPECT_EQ(healer->transform().position().x < 0, !heals);
    EXPECT_LT(platform::Angle(healer->transform().rotation(), platform::Quat::AngleAxis(-90, Vec3::Up())), 0.1f)
        << "turned toward its patient";
    if (heals) {
        // The patient's own heals add nothing, so the first rise in its energy is the healer's
        // work, and stopping there leaves exactly one heal to measure.
        ASSERT_TRUE(backend.RunUntil([&] { return patient->Energy() > 10; }, 120));
        EXPECT_FLOAT_EQ(patient->Energy(), 10 + healer->giveEnergy);
    }
}

// The two distances straddle the limit and show that it is exclusive: 2.49 heals at once, exactly
// 2.5 walks.
INSTANTIATE_TEST_SUITE_P(Distances, HealReachTest,
                         ::testing::Values(std::pair{2.49f, true}, std::pair{2.5f, false}),
                         test_names::Printed());

TEST_F(WizardTest, StrikesBackWithDaggerBlowsWhenAnEnemyIsWithinReach) {
    CombatUnit* wizard = Wizard(ERace::Human, {0, 0, 0}, 90);
    CombatUnit* spear = Place(ERace::Barbarian, ECombatUnitType::Spear, {-1.0f, 0, 0}, 90);
    wizard->power = 10;
    wizard->SetEnergy(1000);
    CombatUnitTestAccess::SetBonuses(*wizard, 2, 0);
    spear->SetEnergy(1000);
    // The dagger and sword rates differ so that the wrong one would show. The blow is 10 power
    // plus 2 bonus, cut by 0.4 and 0.1, which costs 6; with the sword rate it would cost 10.8.
    spear->defenseRateForDragger = 0.4f;
    spear->defenseRateForSword = 0;
    CombatUnitTestAccess::SetBonuses(*spear, 0, 0.1f);
    StartFight();
    // Stops at the first loss, so the difference measured next is a single blow.
    ASSERT_TRUE(backend.RunUntil([&] { return spear->Energy() < 1000; }, 120));
    EXPECT_NEAR(1000 - spear->Energy(), (1 - 0.4f - 0.1f) * 12, 1e-3f);
    EXPECT_TRUE(Playing(wizard, wizard->animAttackA));
    EXPECT_FALSE(Ring(wizard));
    EXPECT_EQ(wizard->transform().position(), Vec3(0, 0, 0));
}

TEST_F(WizardTest, AFreezeLastsSixSecondsOfGameTimeAndCostsThreeASecond) {
    CombatUnit* spear = Place(ERace::Human, ECombatUnitType::Spear, {0, 0, 0}, -90);
    Wizard(ERace::Barbarian, {-30, 0, 0}, 90);
    Frames(1);
    spear->SetEnergy(20);
    StartFight();
    engine.time().SetTimeScale(0.1f);  // slow motion: the freeze lasts 60 wall-clock seconds
    spear->Frozen();
    // 59.5 wall seconds at a scale of 0.1 are 5.95 game seconds, just short of the end, and cost
    // 17.85 of the 20. The next wall second carries the game time to 6.05, past the thaw.
    backend.Seconds(59.5);
    EXPECT_TRUE(spear->IsFrozen());
    EXPECT_EQ(spear->transform().position(), Vec3(0, 0, 0));
    EXPECT_NEAR(spear->Energy(), 20 - 3 * 5.95f, 0.05f);
    backend.Seconds(1.0);
    EXPECT_FALSE(spear->IsFrozen());
    EXPECT_NEAR(spear->Energy(), 2.0f, 0.05f) << "survives with about 2";
    EXPECT_LT(spear->transform().position().x, 0) << "and walks again";
}

TEST_F(WizardTest, ASecondFreezeRestartsItsSixSeconds) {
    CombatUnit* spear = Place(ERace::Human, ECombatUnitType::Spear, {0, 0, 0}, -90);
    Wizard(ERace::Barbarian, {-30, 0, 0}, 90);
    Frames(1);
    spear->SetEnergy(100);
    StartFight();
    spear->Frozen();
    backend.Seconds(4);
    ASSERT_TRUE(spear->IsFrozen());
    spear->Frozen();
    backend.Seconds(5.9);  // 9.9 s after the first freeze, 5.9 s after the second
    EXPECT_TRUE(spear->IsFrozen());
    EXPECT_EQ(spear->transform().position(), Vec3(0, 0, 0));
    // The freezes overlap for two seconds; if their costs added up, 6 more would be missing, far
    // outside the tolerance.
    EXPECT_NEAR(spear->Energy(), 100 - 3 * 9.9f, 0.1f) << "3 a second all the while";
    backend.Seconds(0.2);
    EXPECT_FALSE(spear->IsFrozen());
}

// One strike and what it should cost. The times are in game seconds whatever the time scale, and a
// cost of 0 means the impact falls outside that strike's radius.
struct SpellCase {
    const char* name;
    bool fire;  // otherwise a rock
    float distance;
    float timeScale;
    float firstAt, secondAt;  // game seconds after the call
    float firstCost, secondCost;
};

class SpellTest : public WizardTest, public ::testing::WithParamInterface<SpellCase> {
protected:
    // A wizard that heals itself with nothing stands still and keeps every cost visible.
    void SetUp() override {
        target = Wizard(ERace::Human, {0, 0, 0});
        target->giveEnergy = 0;
        target->SetEnergy(1000);
        // If defence counted, a first rock impact would cost 25 instead of 50.
        target->defenseRateForSword = target->defenseRateForArrow = target->defenseRateForSpear =
            target->defenseRateForDragger = 0.5f;  // spells ignore defence
        Wizard(ERace::Barbarian, {40, 0, 0});
        StartFight();
        Frames(1);
        engine.time().SetTimeScale(GetParam().timeScale);
        // Taken after the start-up frame and with no time passing before the test's first cast, so
        // it marks the moment of that cast.
        called = engine.Now();
    }
    void Cast() {
        const Vec3 point{GetParam().distance, 0, 0};
        if (GetParam().fire)
            target->Fire(point);
        else
            target->Rock(point);
    }
    bool Pending() const {
        return GetParam().fire ? CombatUnitTestAccess::FirePending(*target) : CombatUnitTestAccess::RockPending(*target);
    }
    // Runs until `gameSeconds` of game time after the first cast, on the wall clock.
    void Until(double gameSeconds) {
        // Every wait is measured from the first cast, so overshoot does not add up from one wait
        // to the next. Game time is turned into wall time: 0.55 s at a scale of 0.25 is 2.2 s.
        backend.RunUntil([&] { return engine.Now().SecondsSince(called) >= gameSeconds / GetParam().timeScale; },
                         100000);
    }

    CombatUnit* target = nullptr;
    platform::DateTime called;
};

TEST_P(SpellTest, HurtsWithinItsRadiusAtEachImpactThenRunsOut) {
    const SpellCase c = GetParam();
    Cast();
    Until(c.firstAt - 0.05);
    EXPECT_FLOAT_EQ(target->Energy(), 1000) << "nothing before the first impact";
    Until(c.firstAt + 0.05);
    EXPECT_FLOAT_EQ(target->Energy(), 1000 - c.firstCost);
    Until(c.secondAt - 0.05);
    EXPECT_FLOAT_EQ(target->Energy(), 1000 - c.firstCost);
    // Still pending between the impacts, even in the cases where the first one cost nothing.
    EXPECT_TRUE(Pending());
    Until(c.secondAt + 0.05);
    EXPECT_FLOAT_EQ(target->Energy(), 1000 - c.firstCost - c.secondCost);
    EXPECT_FALSE(Pending()) << "the strike has run out, hurt or not";
}

// Cast again just after the first impact: the pending second impact is lost and the whole
// sequence, first impact included, runs again from the second cast.
TEST_P(SpellTest, ASecondCastStartsAfreshAndThePendingImpactIsLost) {
    const SpellCase c = GetParam();
    Cast();
    Until(c.firstAt + 0.1);
    ASSERT_FLOAT_EQ(target->Energy(), 1000 - c.firstCost);
    Cast();
    // For a rock the second cast comes at 0.6, so its impacts fall at 1.1 and 3.1, while the lost
    // one was due at 2.5. For fire the times are 2.3, 4.5 and 7.8, with the lost one at 5.5.
    const double again = c.firstAt + 0.1;
    Until(again + c.firstAt - 0.05);
    EXPECT_FLOAT_EQ(target->Energy(), 1000 - c.firstCost);
    Until(again + c.firstAt + 0.05);
    EXPECT_FLOAT_EQ(target->Energy(), 1000 - 2 * c.firstCost) << "a new first impact";
    Until(c.secondAt + 0.05);
    EXPECT_FLOAT_EQ(target->Energy(), 1000 - 2 * c.firstCost) << "the first cast's second impact never comes";
    EXPECT_TRUE(Pending());
    Until(again + c.secondAt + 0.05);
    EXPECT_FLOAT_EQ(target->Energy(), 1000 - 2 * c.firstCost - c.secondCost);
    EXPECT_FALSE(Pending());
}

// A rock has one radius for both impacts, and 4.0 itself is outside it. Fire's first impact
// reaches less far than its second: at 3.5 only the second hurts, and at 4.0 neither does.
INSTANTIATE_TEST_SUITE_P(
    Strikes, SpellTest,
    ::testing::Values(SpellCase{"RockNear", false, 3.9f, 1.0f, 0.5f, 2.5f, 50, 25},
                      SpellCase{"RockAtRadius", false, 4.0f, 1.0f, 0.5f, 2.5f, 0, 0},
                      SpellCase{"RockInSlowMotion", false, 3.9f, 0.25f, 0.5f, 2.5f, 50, 25},
                      SpellCase{"FireNear", true, 2.9f, 1.0f, 2.2f, 5.5f, 30, 60},
                      SpellCase{"FireBetweenRadii", true, 3.5f, 1.0f, 2.2f, 5.5f, 0, 60},
                      SpellCase{"FireAtOuterRadius", true, 4.0f, 1.0f, 2.2f, 5.5f, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WizardTest, OnlyTheStruckSoldierWhereItStandsAtEachImpactIsHurt) {
    CombatUnit* target = Wizard(ERace::Human, {0, 0, 0});
    // About 1.4 from the rock's point, well within its radius, so distance alone would not spare
    // it.
    CombatUnit* neighbour = Wizard(ERace::Human, {0, 0, 1});
    target->giveEnergy = neighbour->giveEnergy = 0;
    Wizard(ERace::Barbarian, {40, 0, 0});
    StartFight();
    Frames(1);
    const float full = target->Energy();
    target->Rock({1, 0, 0});
    backend.Seconds(0.6);
    EXPECT_FLOAT_EQ(target->Energy(), full - 50);
    // Now 9 from the rock's point. The distance is taken anew at each impact, so the second costs
    // nothing, yet the strike still runs out.
    target->transform().SetPosition({10, 0, 0});  // out of the rock's reach before the second impact
    backend.Seconds(2.0);
    EXPECT_FLOAT_EQ(target->Energy(), full - 50);
    EXPECT_FALSE(CombatUnitTestAccess::RockPending(*target));
    EXPECT_FLOAT_EQ(neighbour->Energy(), neighbour->MaxEnergy()) << "no call was made on it";
}

}  // namespace
