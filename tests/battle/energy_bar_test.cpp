// Soldiers' energy bars: made hidden, shown and filled on a change, hidden 3 seconds after the
// last one, placed over the head, gone at death.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "battle_fixture.h"
#include "platform/media/camera.h"

namespace {

// Sets up a fight of one Sword soldier against another and follows their energy bars through hits,
// healing and death. Changes are made directly with Damage and GiveEnergy, and a frame is run
// before the bar is looked at. Frames and Seconds from the base fixture move the game's clock, so
// the three seconds of showing pass without real waiting.
class EnergyBarTest : public BattleFixture {
protected:
    // A Human set-up with one soldier each, the fight started and the soldiers' start-ups run.
    void SetUp() override {
        canvas().InitilazieBattle(ERace::Human);
        ASSERT_TRUE(canvas().AddWarrior(Cell(0, 0), ERace::Human, ECombatUnitType::Sword, false));
        ASSERT_TRUE(canvas().AddWarrior(Cell(3, 9), canvas().OtherRace(), ECombatUnitType::Sword, false));
        // The roster keeps the order of the AddWarrior calls, so index 0 is the player's soldier
        // and index 1 the enemy.
        mine = canvas().Roster()[0].get();
        theirs = canvas().Roster()[1].get();
        canvas().OnClickStartBattle();
        Frames(1);
    }
    // A soldier without a bar counts as not shown, and a bar under an inactive parent does too.
    bool Shown(CombatUnit* u) { return u->Bar() && u->Bar()->gameObject()->activeInHierarchy(); }
    CombatUnit* mine = nullptr;
    CombatUnit* theirs = nullptr;
};

TEST_F(EnergyBarTest, EachArmyGetsItsOwnBarTemplateAndBarsStartHidden) {
    ASSERT_TRUE(mine->Bar() && theirs->Bar());
    EXPECT_NE(mine->Bar(), canvas().energyBar.get());
    // A copy carries its template's name with "(Clone)" added, which tells which of the two
    // templates was used.
    EXPECT_EQ(mine->Bar()->gameObject()->name, canvas().energyBar->gameObject()->name + "(Clone)");
    EXPECT_EQ(theirs->Bar()->gameObject()->name, canvas().energyBarRed->gameObject()->name + "(Clone)");
    EXPECT_TRUE(mine->Bar()->gameObject()->IsChildOf(canvas().pnlGame.get()));
    EXPECT_FALSE(Shown(mine));
    EXPECT_FALSE(Shown(theirs));
}

TEST_F(EnergyBarTest, AHitShowsTheShareForThreeSecondsAndAnOverhealShowsFull) {
    // Losing a quarter of the full energy leaves a share of 0.75.
    mine->Damage(mine->MaxEnergy() / 4, EDamageType::Rock);
    Frames(1);
    ASSERT_TRUE(Shown(mine));
    EXPECT_NEAR(mine->Bar()->healthBar->Value(), 0.75f, 1e-5f);
    // 2.9 seconds stops just short of the limit, and the next 0.2 brings the total to about 3.1,
    // just past it.
    Seconds(2.9);
    EXPECT_TRUE(Shown(mine));
    Seconds(0.2);
    EXPECT_FALSE(Shown(mine));

    // This would bring the soldier from 0.75 to 1.75 of the maximum; the bar must stop at 1.
    mine->GiveEnergy(mine->MaxEnergy());
    Frames(1);
    EXPECT_TRUE(Shown(mine));
    EXPECT_FLOAT_EQ(mine->Bar()->healthBar->Value(), 1.0f);
}

TEST_F(EnergyBarTest, TheBarFloatsOverTheHeadAndGoesAtDeath) {
    mine->Damage(1, EDamageType::Rock);
    Frames(2);
    auto* rt = mine->Bar()->GetComponent<platform::ui::RectTransform>();
    platform::Vec3 head = canvas().mainCamera->WorldToScreenPoint(mine->transform().position() + platform::Vec3{0, 0.9f, 0});
    // The bar is placed before the step's walk, so it may trail by one frame of walking
    // (1.5 units a second): that many pixels on this camera, and a pixel more.
    const platform::Vec3 step = canvas().mainCamera->WorldToScreenPoint(
        mine->transform().position() + platform::Vec3{0, 0.9f, 0} + mine->transform().forward() * (1.5f / 60));
    const float lag = std::hypot(step.x - head.x, step.y - head.y) + 1.0f;
    EXPECT_NEAR(rt->ScreenPosition().x, head.x, std::max(2.0f, lag));
    EXPECT_NEAR(rt->ScreenPosition().y, head.y, std::max(2.0f, lag));

    platform::Ref<EnergyBar> bar(mine->Bar());
    mine->Damage(1e6f, EDamageType::Rock);
    Frames(1);
    EXPECT_TRUE(mine->IsDead());
    EXPECT_FALSE(bar) << "destroyed at death, while the soldier still sinks";
    EXPECT_EQ(canvas().Roster().size(), 2u);
}

}  // namespace
