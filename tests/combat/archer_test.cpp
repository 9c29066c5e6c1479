// Archers and their arrows: the three ranges, the switch to the dagger for good, and the
// arrow's flight, hit test and rest on the ground.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "combat/arrow_s.h"
#include "combat_fixture.h"
#include "test_names.h"

using platform::Vec3;

namespace {

constexpr float kFrame = 1.0f / 60.0f;  // the headless frame length

class ArcherTest : public CombatFixture {
protected:
    // The shots in flight or on the ground: free copies of the templates, not yet destroyed.
    std::vector<ArrowS*> LiveArrows() {
        std::vector<ArrowS*> all, live;
        engine.scene().FindObjectsOfType(all);
        for (ArrowS* a : all)
            if (!a->gameObject()->parent() && !a->gameObject()->IsDestroyPending()) live.push_back(a);
        return live;
    }

    // Runs `frames` frames and counts the arrows that appeared meanwhile (some may already
    // have hit and gone).
    int ShotsDuring(int frames) {
        std::vector<platform::Ref<ArrowS>> seen;
        for (int i = 0; i < frames; ++i) {
            Frames(1);
            for (ArrowS* a : LiveArrows()) {
                bool known = false;
                for (auto& r : seen) known |= r.get() == a;
                if (!known) seen.emplace_back(a);
            }
        }
        return static_cast<int>(seen.size());
    }

    // An archer at the origin facing -x, the way a target at negative x lies.
    CombatUnit* Archer() { return Place(ERace::Human, ECombatUnitType::Archer, {0, 0, 0}, -90); }

    // An unhurt wizard stands where it is put and never walks toward its enemies.
    CombatUnit* StandingFoe(Vec3 at) { return Place(ERace::Barbarian, ECombatUnitType::Wizard, at, 90); }
};

struct RangeCase {
    float distance;
    const char* clip;  // which of the archer's clips is playing
    bool moves;
    int shotsInOneSecond;
};
void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.clip << " at " << c.distance; }

class ArcherRangeTest : public ArcherTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(ArcherRangeTest, WalksShootsOrDrawsTheDagger) {
    const RangeCase c = GetParam();
    CombatUnit* archer = Archer();
    StandingFoe({-c.distance, 0, 0});
    StartFight();
    const int shots = ShotsDuring(60);
    auto* anim = CombatUnitTestAccess::Anim(*archer);
    const std::string clip = c.clip;
    EXPECT_TRUE(anim->IsPlaying(clip == "walk" ? archer->animCombatWalk
                                : clip == "shoot" ? archer->animAttackA
                                                  : archer->animDragg));
    EXPECT_EQ(archer->transform().position().x < -1.0f, c.moves);
    EXPECT_EQ(shots, c.shotsInOneSecond) << "one arrow per pass of the shooting clip";
    EXPECT_EQ(archer->IsDragger(), clip == "dagger");
}

INSTANTIATE_TEST_SUITE_P(Distances, ArcherRangeTest,
                         ::testing::Values(RangeCase{25.0f, "walk", true, 0},  // beyond bow range
                                           RangeCase{19.9f, "shoot", false, 1},
                                           RangeCase{1.2f, "shoot", false, 1},
                                           RangeCase{1.19f, "dagger", false, 0}),
                         test_names::Printed());

// Wherever it stands in bow range, a soldier that does not move is hit by the arrows shot at it.
class ArrowReachTest : public ArcherTest, public ::testing::WithParamInterface<float> {};

TEST_P(ArrowReachTest, AStandingTargetIsHit) {
    CombatUnit* archer = Archer();
    CombatUnit* foe = StandingFoe({-GetParam(), 0, 0});
    foe->giveEnergy = 0;  // no healing itself back up
    foe->defenseRateForArrow = 0.25f;
    archer->power = 50;
    const float full = foe->Energy();
    StartFight();
    ASSERT_TRUE(backend.RunUntil([&] { return foe->Energy() < full; }, 4 * 60));
    EXPECT_FLOAT_EQ(full - foe->Energy(), 7.5f);
}

INSTANTIATE_TEST_SUITE_P(Distances, ArrowReachTest, ::testing::Values(1.5f, 4.0f, 12.0f, 19.9f),
                         test_names::Printed("at"));

TEST_F(ArcherTest, TheDaggerIsForGood) {
    CombatUnit* archer = Archer();
    CombatUnit* close = StandingFoe({-1.19f, 0, 0});
    close->defenseRateForDragger = 0.4f;
    close->defenseRateForArrow = 0;
    close->SetEnergy(1000);
    StandingFoe({-15, 0, 0});
    archer->power = 10;
    StartFight();
    ASSERT_TRUE(backend.RunUntil([&] { return close->Energy() < 1000; }, 120));
    EXPECT_NEAR(1000 - close->Energy(), 6.0f, 1e-3f) << "a dagger blow, reduced by the dagger defence";

    // The bow and the back dagger are put away and the dagger drawn.
    EXPECT_TRUE(archer->dragger->activeSelf());
    EXPECT_FALSE(archer->backDragger->activeSelf());
    EXPECT_FALSE(archer->bow->activeSelf());
    ASSERT_TRUE(archer->bowEnd) << "a shown bow part stays on the bow";
    EXPECT_FALSE(archer->bowEnd->activeInHierarchy());

    // With the near foe gone, the next one is in bow range, yet the archer walks to it.
    close->Damage(1e6f, EDamageType::Rock);
    EXPECT_EQ(ShotsDuring(180), 0);
    EXPECT_TRUE(CombatUnitTestAccess::Anim(*archer)->IsPlaying(archer->animCombatWalk));
    EXPECT_LT(archer->transform().position().x, -1.19f - 2.0f);
    EXPECT_FALSE(archer->bow->activeSelf());
}

TEST_F(ArcherTest, AHiddenBowPartIsThrownAwayAtTheSwitch) {
    CombatUnit* archer = Archer();
    StandingFoe({-1.0f, 0, 0});
    archer->bowEnd->SetActive(false);
    platform::Ref<platform::GameObject> part(archer->bowEnd.get());
    StartFight();
    Frames(1);
    EXPECT_FALSE(part) << "detached and destroyed with the frame";
    EXPECT_TRUE(archer->IsDragger());
}

// The arrows below are shot before the fight starts, so that nobody else acts; arrows fly
// regardless, and what they book waits as pending damage.
TEST_F(ArcherTest, AnArrowHurtsTheEnemyNearestToItWhoeverWasAimedAt) {
    CombatUnit* archer = Archer();
    archer->power = 100;                                                          // plays no part
    CombatUnit* aimedAt = Place(ERace::Human, ECombatUnitType::Wizard, {-12, 0, 0}, 90);  // an ally
    CombatUnit* beside = StandingFoe({-12.5f, 0, 0});
    beside->defenseRateForArrow = 0.5f;
    CombatUnitTestAccess::SetBonuses(*beside, 0, 0.2f);
    CombatUnit* far = StandingFoe({-30, 0, 0});
    Frames(1);
    CombatUnitTestAccess::FireArrowManuel(*archer, *aimedAt);
    ASSERT_EQ(LiveArrows().size(), 1u);
    ASSERT_TRUE(backend.RunUntil([&] { return beside->PendingDamage() > 0; }, 180));
    EXPECT_FLOAT_EQ(beside->PendingDamage(), 3.0f);
    EXPECT_EQ(aimedAt->PendingDamage(), 0);
    EXPECT_EQ(far->PendingDamage(), 0);
    Frames(1);
    EXPECT_TRUE(LiveArrows().empty()) << "the arrow is used up by its hit";
}

// The hit test reaches 1.3 from the arrow, measured to the soldier's feet.
class HitReachTest : public ArcherTest, public ::testing::WithParamInterface<std::pair<float, bool>> {};

TEST_P(HitReachTest, HitsWithinReach) {
    const auto [height, hits] = GetParam();
    CombatUnit* archer = Archer();
    CombatUnit* aimedAt = Place(ERace::Human, ECombatUnitType::Wizard, {-12, 0, 0}, 90);
    CombatUnit* foe = StandingFoe({-30, 0, 10});
    Frames(1);
    CombatUnitTestAccess::FireArrowManuel(*archer, *aimedAt);
    LiveArrows().at(0)->transform().SetPosition({-30, height, 10});  // before its first step
    Frames(1);
    EXPECT_EQ(foe->PendingDamage() > 0, hits);
    EXPECT_EQ(LiveArrows().empty(), hits);
}

INSTANTIATE_TEST_SUITE_P(Heights, HitReachTest,
                         ::testing::Values(std::pair{1.3f, true}, std::pair{1.31f, false}),
                         test_names::Printed());

TEST_F(ArcherTest, AnArrowClimbsThenSinksAndLiesStillOnTheGroundUntilItsTimeIsUp) {
    CombatUnit* archer = Archer();
    CombatUnit* aimedAt = Place(ERace::Human, ECombatUnitType::Wizard, {-12, 0, 0}, 90);
    StandingFoe({40, 0, 0});  // behind the archer: never near the arrow
    Frames(1);
    CombatUnitTestAccess::FireArrowManuel(*archer, *aimedAt);
    ArrowS* arrow = LiveArrows().at(0);
    platform::Ref<ArrowS> shot(arrow);
    archer->transform().SetPosition({0, 0, 5});  // the shot does not follow its archer
    const float startDistance = arrow->Distance();
    EXPECT_NEAR(startDistance, platform::Distance(arrow->transform().position(), aimedAt->transform().position()), 1e-4f);

    Vec3 last = arrow->transform().position();
    platform::Quat lastTilt = arrow->arrow->transform().rotation();
    bool sank = false;
    int flightFrames = 0;
    while (arrow->transform().position().y > 0 && flightFrames < 600) {
        Frames(1);
        ++flightFrames;
        const Vec3 p = arrow->transform().position();
        const float dy = p.y - last.y;
        const bool near = platform::Distance(p, aimedAt->transform().position()) <= 0.5f * startDistance;
        if (!sank) {
            sank = dy < 0;
            if (sank) {
                ASSERT_TRUE(arrow->IsBreak());
                ASSERT_TRUE(near) << "it turns down within half its distance of the aim point";
            }
        } else {
            ASSERT_LT(dy, 0) << "once sinking it never climbs again";
        }
        ASSERT_NEAR(std::abs(dy), 2.5f * kFrame, 1e-4f);
        ASSERT_NEAR(last.x - p.x, 9.0f * kFrame, 1e-4f) << "9 units a second toward its own back";
        ASSERT_NEAR(p.z - last.z, 0, 1e-5f);
        ASSERT_NEAR(platform::Angle(lastTilt, arrow->arrow->transform().rotation()), 30.0f * kFrame, 1e-2f);
        last = p;
        lastTilt = arrow->arrow->transform().rotation();
    }
    ASSERT_TRUE(sank);
    ASSERT_LE(last.y, 0);
    EXPECT_LT(last.x, -12) << "a standing aim point is overshot a little";

    // On the ground: still, and gone 10 seconds of game time after the shot.
    const int groundFrames = static_cast<int>(9.9f / kFrame) - flightFrames;
    Frames(groundFrames);
    ASSERT_TRUE(shot);
    EXPECT_EQ(arrow->transform().position(), last);
    EXPECT_EQ(arrow->arrow->transform().rotation(), lastTilt);
    Frames(12);
    EXPECT_FALSE(shot);
}

TEST_F(ArcherTest, OnceSinkingAnArrowKeepsSinking) {
    CombatUnit* archer = Archer();
    CombatUnit* aimedAt = Place(ERace::Human, ECombatUnitType::Wizard, {-4, 0, 0}, 90);
    StandingFoe({40, 0, 0});
    Frames(1);
    CombatUnitTestAccess::FireArrowManuel(*archer, *aimedAt);
    ArrowS* arrow = LiveArrows().at(0);
    ASSERT_TRUE(backend.RunUntil([&] { return arrow->IsBreak(); }, 120));
    // Carried far from the aim point again, it still sinks.
    arrow->transform().SetPosition({10, 5, 0});
    Frames(1);
    EXPECT_NEAR(arrow->transform().position().y, 5 - 2.5f * kFrame, 1e-4f);
}

TEST_F(ArcherTest, AnUnaimedLaunchPushesTheArrowDownward) {
    CombatUnit* archer = Archer();
    StandingFoe({40, 0, 0});
    Frames(1);
    CombatUnitTestAccess::FireArrow(*archer);
    ArrowS* arrow = LiveArrows().at(0);
    auto* body = arrow->gameObject()->GetComponentInChildren<platform::Rigidbody>(true);
    ASSERT_TRUE(body);
    const Vec3 expected = arrow->transform().up() * -10.0f;
    EXPECT_NEAR(platform::Distance(body->velocity, expected), 0, 1e-4f);
    EXPECT_EQ(arrow->Distance(), 0) << "nothing is aimed";
}

// Two armies of every unit type: the fight ends, unless both are worn down to wizards, who
// never seek a fight. Arrows of the battle are all gone 10 seconds after it.
TEST_F(ArcherTest, AMixedBattleEndsAndLeavesNoArrowsBehind) {
    const ECombatUnitType line[] = {ECombatUnitType::Spear, ECombatUnitType::Sword, ECombatUnitType::Cavalry,
                                    ECombatUnitType::Sword, ECombatUnitType::Spear};
    for (int i = 0; i < 5; ++i) {
        const float z = 2.0f * (i - 2);
        for (auto [race, x, angle] : {std::tuple{ERace::Human, -6.0f, 90.0f}, std::tuple{ERace::Barbarian, 6.0f, -90.0f}}) {
            Place(race, line[i], {x, 0, z}, angle);
            Place(race, ECombatUnitType::Archer, {x * 2, 0, z}, angle);
            if (i % 2 == 0) Place(race, ECombatUnitType::Wizard, {x * 1.5f, 0, z + 1}, angle);
        }
    }
    StartFight();
    auto alive = [&](ERace race, bool wizardsToo) {
        int n = 0;
        for (auto& u : canvas().Roster())
            if (u && u->Race() == race && !u->IsDead() && (wizardsToo || u->CombatUnitType() != ECombatUnitType::Wizard)) ++n;
        return n;
    };
    int shots = 0;
    std::vector<platform::Ref<ArrowS>> seen;
    bool over = backend.RunUntil(
        [&] {
            for (ArrowS* a : LiveArrows()) {
                bool known = false;
                for (auto& r : seen) known |= r.get() == a;
                if (!known) {
                    seen.emplace_back(a);
                    ++shots;
                }
            }
            const bool oneSideGone = alive(ERace::Human, true) == 0 || alive(ERace::Barbarian, true) == 0;
            const bool onlyWizards = alive(ERace::Human, false) == 0 && alive(ERace::Barbarian, false) == 0;
            return oneSideGone || onlyWizards;
        },
        60 * 600);
    ASSERT_TRUE(over) << "the fight ends within ten minutes";
    EXPECT_GT(shots, 10);
    backend.Seconds(10.1);
    EXPECT_TRUE(LiveArrows().empty());
}

}  // namespace
