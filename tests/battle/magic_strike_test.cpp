// The magic strike: cool-down, charges, and the three races' strikes.
#include <gtest/gtest.h>

#include "../combat/combat_fixture.h"
#include "battle_fixture.h"

namespace {

// Fires the strike through OnClickMagic in staged fights and checks its cost, its targets, its
// effects in the scene and what the renderer is told. FightAs builds the same line-up for a given
// race, and the game clock is then moved to points just before and after each expected change.
// Effects finds the live copies of an effect template in the scene. Pending rock and fire are read
// through CombatUnitTestAccess, so a case need not wait for the harm itself.
class MagicStrikeTest : public BattleFixture {
protected:
    // A set-up for `race` with one soldier of the player's own and two enemies 4.5 apart that
    // stay where they stand (unhurt wizards far from any enemy do not move).
    void FightAs(ERace race) {
        canvas().InitilazieBattle(race);
        ASSERT_TRUE(canvas().AddWarrior(Cell(0, 0), race, ECombatUnitType::Spear, false));
        ASSERT_TRUE(canvas().AddWarrior(Cell(0, 9), canvas().OtherRace(), ECombatUnitType::Wizard, false));
        ASSERT_TRUE(canvas().AddWarrior(Cell(3, 9), canvas().OtherRace(), ECombatUnitType::Wizard, false));
        canvas().OnClickStartBattle();
        Frames(1);
    }
    int EffectsInScene(const platform::Ref<platform::GameObject>& effect) { return static_cast<int>(Effects(effect).size()); }
    // Walks the whole scene tree from its roots with a stack of its own, keeping active objects
    // named after the template plus "(Clone)". The template itself and hidden copies are therefore
    // not counted.
    std::vector<platform::GameObject*> Effects(const platform::Ref<platform::GameObject>& effect) {
        std::vector<platform::GameObject*> found;
        std::vector<platform::GameObject*> stack;
        for (auto& r : engine().scene().roots()) stack.push_back(r.get());
        while (!stack.empty()) {
            auto* g = stack.back();
            stack.pop_back();
            if (g->name == effect->name + "(Clone)" && g->activeInHierarchy()) found.push_back(g);
            for (auto& c : g->children()) stack.push_back(c.get());
        }
        return found;
    }
};

TEST_F(MagicStrikeTest, ACoolDownOfMoreThanFiveSecondsBetweenStrikes) {
    FightAs(ERace::WoodElf);
    // Charges are compared with the count at the start, so the case does not depend on how many a
    // new game gives.
    const int charges = data().magicCount;
    canvas().OnClickMagic();
    EXPECT_EQ(data().magicCount, charges - 1);
    EXPECT_EQ(canvas().lblMagic->text, std::to_string(charges - 1));
    Seconds(4);
    canvas().OnClickMagic();
    EXPECT_EQ(data().magicCount, charges - 1) << "4 s later: ignored";
    Seconds(1);
    canvas().OnClickMagic();
    EXPECT_EQ(data().magicCount, charges - 1) << "exactly 5 s later: still too early";
    // Now 6 seconds after the first strike. The ignored presses at 4 and 5 seconds must not have
    // restarted the wait, or this one would be refused as well.
    Seconds(1);
    canvas().OnClickMagic();
    EXPECT_EQ(data().magicCount, charges - 2);
    // A new launch on the same data folder reads the count back from what was saved.
    Launch();
    EXPECT_EQ(data().magicCount, charges - 2) << "every strike is saved";
}

TEST_F(MagicStrikeTest, NoChargeOrNoLivingEnemyCostsNothing) {
    FightAs(ERace::Human);
    data().magicCount = 0;
    canvas().OnClickMagic();
    // With no charges left the count stays at 0 and does not go down to -1.
    EXPECT_EQ(data().magicCount, 0);
    // One charge is given back, so that from here the lack of a living enemy is the only thing in
    // the way.
    data().magicCount = 1;
    for (auto& u : canvas().Roster())
        if (u->Race() != ERace::Human) u->Damage(1e6f, EDamageType::Rock);
    Frames(1);
    canvas().OnClickMagic();
    EXPECT_EQ(data().magicCount, 1);
    EXPECT_EQ(EffectsInScene(canvas().effectHuman), 0);
}

TEST_F(MagicStrikeTest, WoodElvesFreezeEveryLivingEnemyEachWithItsOwnFrost) {
    FightAs(ERace::WoodElf);
    canvas().OnClickMagic();
    for (auto& u : canvas().Roster()) {
        bool enemy = u->Race() != ERace::WoodElf;
        EXPECT_EQ(u->IsFrozen(), enemy);
        int frosts = 0;
        // Each match adds 1, and only direct children are looked at: the frost must hang on the
        // struck soldier itself.
        for (auto& c : u->gameObject()->children()) frosts += c->name == canvas().effectWoodElf->name + "(Clone)";
        EXPECT_EQ(frosts, enemy ? 1 : 0);
    }
    Seconds(10.1);
    EXPECT_EQ(EffectsInScene(canvas().effectWoodElf), 0) << "removed 10 seconds later";
}

TEST_F(MagicStrikeTest, HumansDropOneRockOnTheCentreOfTheLivingEnemies) {
    FightAs(ERace::Human);
    platform::Vec3 centre{};
    for (auto& u : canvas().Roster())
        if (u->Race() != ERace::Human) centre += u->transform().position() * 0.5f;
    canvas().OnClickMagic();
    EXPECT_EQ(EffectsInScene(canvas().effectHuman), 1);
    // The rock's two impacts hurt only enemies within 4 of the centre; the two stand 4.5 apart.
    std::vector<std::pair<CombatUnit*, float>> before;
    // Energies are noted after the click but before a frame is run, so any loss comes from the
    // impacts. Each enemy stands 4.5 / 2 = 2.25 from the centre, well within the reach of 4.
    for (auto& u : canvas().Roster()) before.emplace_back(u.get(), u->Energy());
    Seconds(0.6);
    for (auto& [u, e] : before) {
        if (u->Race() == ERace::Human)
            EXPECT_EQ(u->Energy(), e);
        else
            EXPECT_LT(u->Energy(), e);
    }
    // With the 0.6 seconds above, this makes 10.6 since the click.
    Seconds(10);
    EXPECT_EQ(EffectsInScene(canvas().effectHuman), 0);
}

TEST_F(MagicStrikeTest, BarbariansSetFireThatBurnsLater) {
    FightAs(ERace::Barbarian);
    std::vector<std::pair<CombatUnit*, float>> before;
    for (auto& u : canvas().Roster()) before.emplace_back(u.get(), u->Energy());
    canvas().OnClickMagic();
    EXPECT_EQ(EffectsInScene(canvas().effectBarbarian), 1);
    // Stops 0.2 seconds short of the first burst, when the fire is already in the scene but has
    // hurt nobody.
    Seconds(2.0);
    for (auto& [u, e] : before)
        if (u->Race() != ERace::Barbarian) {
            EXPECT_EQ(u->Energy(), e) << "the first burst comes at 2.2 s";
        }
    // Now 6 seconds after the click, well past the first burst.
    Seconds(4);
    for (auto& [u, e] : before)
        if (u->Race() != ERace::Barbarian) {
            EXPECT_LT(u->Energy(), e);
        }
}

// One of the two enemies has fallen (it stays listed for 5 seconds): the strike passes over it,
// and a rock or fire lands on the one left standing rather than between the two.
class StrikeOverTheFallenTest : public MagicStrikeTest, public ::testing::WithParamInterface<ERace> {};

TEST_P(StrikeOverTheFallenTest, TheFallenEnemyIsNeitherCountedNorStruck) {
    const ERace race = GetParam();
    FightAs(race);
    CombatUnit *fallen = nullptr, *standing = nullptr;
    // The first enemy found becomes the fallen one and the second the one left standing.
    for (auto& u : canvas().Roster())
        if (u->Race() != race) (fallen ? standing : fallen) = u.get();
    ASSERT_TRUE(fallen && standing);
    fallen->Damage(1e6f, EDamageType::Rock);
    Frames(1);
    ASSERT_LE(fallen->Energy(), 0);
    // The dead enemy is still in the roster, so the strike has to look at its energy and cannot
    // rely on it being gone.
    ASSERT_EQ(Listed(canvas().OtherRace()), 2);
    const int charges = data().magicCount;
    canvas().OnClickMagic();
    EXPECT_EQ(data().magicCount, charges - 1);

    // Covers the three races with one question: frost shows at once, while rock and fire are read
    // as pending because their harm comes later.
    auto struck = [&](const CombatUnit* u) {
        return u->IsFrozen() || CombatUnitTestAccess::RockPending(*u) || CombatUnitTestAccess::FirePending(*u);
    };
    EXPECT_FALSE(struck(fallen));
    EXPECT_TRUE(struck(standing));
    if (race == ERace::WoodElf) {
        EXPECT_EQ(EffectsInScene(canvas().effectWoodElf), 1) << "one frost, on the standing enemy";
        for (auto& c : fallen->gameObject()->children()) EXPECT_NE(c->name, canvas().effectWoodElf->name + "(Clone)");
    } else {
        const auto effects = Effects(race == ERace::Human ? canvas().effectHuman : canvas().effectBarbarian);
        // Asserted, not just expected, because the next line reads the first element.
        ASSERT_EQ(effects.size(), 1u);
        // Counting the fallen enemy would put the centre half of 4.5, or 2.25, away from the one
        // standing, far outside this tolerance.
        EXPECT_LT(platform::Distance(effects[0]->transform().position(), standing->transform().position()), 1e-4f)
            << "the centre of the living enemies alone";
    }
}

// The suffix comes from RaceName, and GoogleTest accepts only letters, digits and underscores
// there, with no two alike.
INSTANTIATE_TEST_SUITE_P(Races, StrikeOverTheFallenTest,
                         ::testing::Values(ERace::Human, ERace::WoodElf, ERace::Barbarian),
                         [](const auto& info) { return std::string(RaceName(info.param)); });

}  // namespace

namespace {

// What the renderer is told of each strike: the fire and the frost on every struck enemy and
// on nobody else, one rock centre for all, and the looks gone when the strike is over.
TEST_F(MagicStrikeTest, StrikesShowOnEveryStruckEnemyAndNobodyElse) {
    // overAfter is how many seconds after the strike's first frame that race's look must be gone.
    const struct {
        ERace race;
        bool burning, frozen, rock;
        double overAfter;
    } cases[] = {
        {ERace::Barbarian, true, false, false, 5.6},
        {ERace::WoodElf, false, true, false, 6.1},
        {ERace::Human, false, false, true, 2.6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.race));
        // The three fights follow each other in one session, so each set-up must leave no looks
        // behind from the strike before it.
        FightAs(c.race);
        canvas().OnClickMagic();
        Frames(1);
        std::optional<platform::Vec3> centre;
        for (auto& u : canvas().Roster()) {
            const platform::FigureLook look = u->Look();
            const bool enemy = u->Race() != c.race;
            EXPECT_EQ(look.burning, enemy && c.burning);
            EXPECT_EQ(look.frozen, enemy && c.frozen);
            // A negative time means no rock has struck, so zero already counts as struck.
            EXPECT_EQ(look.secondsSinceRock >= 0, enemy && c.rock);
            if (enemy && c.rock) {
                EXPECT_LT(look.secondsSinceRock, 0.2f);
                // The first struck enemy only sets the centre, and the next is compared with it.
                // The optional keeps "not set yet" apart from a centre at the origin.
                if (centre) {
                    EXPECT_LT(Distance(*centre, look.rockAt), 1e-4f) << "one rock for the strike";
                }
                centre = look.rockAt;
            }
        }
        Seconds(c.overAfter);
        for (auto& u : canvas().Roster()) {
            const platform::FigureLook look = u->Look();
            EXPECT_FALSE(look.burning || look.frozen || look.secondsSinceRock >= 0);
        }
    }
}

TEST_F(MagicStrikeTest, ABlowIsStampedWhenItLandsButTheColdOfTheFrostIsNot) {
    FightAs(ERace::WoodElf);
    CombatUnit* enemy = nullptr;
    for (auto& u : canvas().Roster())
        if (u->Race() != ERace::WoodElf) enemy = u.get();
    ASSERT_NE(enemy, nullptr);
    canvas().OnClickMagic();
    // A second passes so that the frost has time to do its harm before the stamp is checked.
    Seconds(1);
    ASSERT_TRUE(enemy->IsFrozen());
    EXPECT_LT(enemy->Look().secondsSinceHit, 0) << "the cold hurts without flashing";
    enemy->Damage(5, EDamageType::Sword);
    // No frame runs between the blow and this check, so the stamp must be set by Damage itself.
    EXPECT_GE(enemy->Look().secondsSinceHit, 0);
    EXPECT_LT(enemy->Look().secondsSinceHit, 0.05f);
    Seconds(1);
    // The stamp has aged by the whole second. Had the cold renewed it in the meantime, the time
    // would read less.
    EXPECT_GT(enemy->Look().secondsSinceHit, 0.9f);
}

}  // namespace
