// The timeline that explains a fight, on a real scene: the cold of a freeze reported like every
// other kind of damage, and heals counted only when they reached the soldier.
#include <gtest/gtest.h>

#include "../combat/combat_fixture.h"
#include "battle/battle_timeline.h"

namespace {

class TimelineTest : public CombatFixture {
protected:
    bool Said(const BattleTimeline& w, const std::string& piece) const {
        for (const auto& e : w.events)
            if (e.text.find(piece) != std::string::npos) return true;
        return false;
    }
};

TEST_F(TimelineTest, TheColdOfAFreezeIsDamageTakenAndItsKill) {
    CombatUnit* spear = Place(ERace::Human, ECombatUnitType::Spear, {0, 0, 0}, -90);
    Place(ERace::Barbarian, ECombatUnitType::Spear, {-30, 0, 0}, 90);
    Frames(1);
    spear->SetEnergy(5);
    StartFight();
    BattleTimeline w(engine, canvas(), true);
    canvas().observer = &w;
    spear->Frozen();
    backend.Seconds(3);
    canvas().observer = nullptr;
    w.Finish();
    const int type = static_cast<int>(ECombatUnitType::Spear);
    EXPECT_NEAR(w.takenA[type], 5.0f, 0.1f) << "the cold took all it had";
    EXPECT_TRUE(Said(w, "is frozen: the cold costs it 3 energy a second"));
    EXPECT_TRUE(Said(w, "falls, killed by the cold"));
    bool summed = false;
    for (const std::string& s : w.Summary()) summed |= s.rfind("A Human Spear x1: dealt 0.0, took 5.", 0) == 0;
    EXPECT_TRUE(summed);
}

TEST_F(TimelineTest, AHealIsListedOnlyWhenItReachedTheSoldier) {
    CombatUnit* wizard = Place(ERace::Human, ECombatUnitType::Wizard, {0, 0, 3}, -90);
    CombatUnit* dying = Place(ERace::Human, ECombatUnitType::Spear, {0, 0, 0}, -90);
    CombatUnit* healed = Place(ERace::Human, ECombatUnitType::Sword, {0, 0, 6}, -90);
    Place(ERace::Barbarian, ECombatUnitType::Spear, {-30, 0, 0}, 90);
    Frames(1);
    StartFight();
    BattleTimeline w(engine, canvas(), true);
    canvas().observer = &w;
    // Both heals are booked; one soldier falls in the same step the heal was to land.
    for (CombatUnit* u : {dying, healed}) {
        u->GiveEnergy(10);
        w.OnHeal(*wizard, *u, 10);
    }
    dying->Damage(10000, EDamageType::Rock);
    Frames(1);
    canvas().observer = nullptr;
    w.Finish();
    EXPECT_FLOAT_EQ(w.healA[static_cast<int>(ECombatUnitType::Wizard)], 10.0f);
    int heals = 0;
    for (const auto& e : w.events) heals += e.text.find(" heals ") != std::string::npos;
    EXPECT_EQ(heals, 1);
    EXPECT_FALSE(Said(w, "heals A Human Spear"));
}

}  // namespace
