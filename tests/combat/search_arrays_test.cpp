// The searches keep an array of each army and read where its soldiers stand off the scene's
// ground grid. Whatever happens to the soldiers between searches, their answers must be those
// of the plain walk over the roster: the nearest by the exact distance, the soldier listed
// first of those at it, the fallen, the unwounded and the destroyed left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <tuple>

#include "app/demo_battle.h"
#include "app/runner.h"
#include "battle/canvas_ui.h"
#include "platform/scene/engine.h"

namespace {

using platform::Vec3;

// The search as the roster's rules state it, walked over the roster as it is.
std::optional<TargetCombatUnit> PlainWalk(const CanvasUI& c, Vec3 from, ERace race, bool enemies) {
    std::optional<TargetCombatUnit> found;
    float best = 3.4028235e38f;
    for (const auto& ref : c.Roster()) {
        CombatUnit* u = ref.get();
        if (!u || u->Energy() <= 0) continue;
        if (enemies ? u->Race() == race : (u->Race() != race || u->Energy() >= u->MaxEnergy())) continue;
        const float d = (from - u->transform().position()).Length();
        if (d < best) {
            best = d;
            found = TargetCombatUnit{platform::Ref<CombatUnit>(u), d};
        }
    }
    return found;
}

struct Twist {
    const char* name;
    // Done to the listed soldiers before the searches are compared.
    std::function<void(GameSession&, std::vector<CombatUnit*>&, std::mt19937&)> apply;
};

std::vector<CombatUnit*> Listed(const CanvasUI& c) {
    std::vector<CombatUnit*> out;
    for (const auto& ref : c.Roster())
        if (ref) out.push_back(ref.get());
    return out;
}

// Armies of both sizes: small ones are walked, large ones swept along x.
class SearchArrays : public ::testing::TestWithParam<std::tuple<Twist, int>> {};

TEST_P(SearchArrays, AnswerAsThePlainWalkOverTheRoster) {
    RunOptions options;
    options.seed = 29;
    GameSession game(options);
    game.backend().Frame();
    const Twist& twist = std::get<0>(GetParam());
    SetUpFieldBattle(game.scene(), ERace::Human, ERace::WoodElf, std::get<1>(GetParam()), true);
    for (int n = 0; n < 5; ++n) game.backend().Frame();
    CanvasUI& c = *game.scene().canvasUI;
    std::mt19937 rng(5);
    platform::GameObject* probe = game.engine().scene().CreateGameObject("probe");
    long compared = 0;
    for (int round = 0; round < 6; ++round) {
        std::vector<CombatUnit*> soldiers = Listed(c);
        twist.apply(game, soldiers, rng);
        std::vector<Vec3> from;
        for (CombatUnit* u : Listed(c)) from.push_back(u->transform().position());
        for (int k = 0; k < 12; ++k) from.push_back({static_cast<float>(k % 4) * 1.5f - 2, 0, static_cast<float>(k / 4)});
        for (const Vec3& at : from) {
            probe->transform().SetPosition(at);
            for (ERace race : {ERace::Human, ERace::WoodElf})
                for (bool enemies : {true, false}) {
                    const auto want = PlainWalk(c, at, race, enemies);
                    const auto got = enemies ? c.FindTargetEnemy(probe, race) : c.FindTarget(probe, race);
                    ASSERT_EQ(got.has_value(), want.has_value()) << "round " << round;
                    if (!want) continue;
                    EXPECT_EQ(got->combatUnit.get(), want->combatUnit.get()) << "round " << round;
                    EXPECT_EQ(std::memcmp(&got->distance, &want->distance, sizeof(float)), 0) << "round " << round;
                    ++compared;
                    if (!enemies) continue;
                    // The search within a radius: the same answer when it is that near (the
                    // radius itself included), none when it is further.
                    const float d = want->distance;
                    for (float radius : {1.3f, d, std::nextafter(d, 0.0f), d * 2}) {
                        const auto near = c.FindTargetEnemyWithin(probe, race, radius);
                        ASSERT_EQ(near.has_value(), d <= radius) << "round " << round << " radius " << radius;
                        if (near) {
                            EXPECT_EQ(near->combatUnit.get(), want->combatUnit.get()) << "round " << round;
                        }
                    }
                }
        }
        for (int n = 0; n < 20; ++n) game.backend().Frame();
    }
    EXPECT_GT(compared, 100);
}

// One soldier moved between every two searches: the army's copies of the positions follow
// each step.
class StepBySearch : public ::testing::TestWithParam<int> {};

TEST_P(StepBySearch, EverySearchSeesTheStepBeforeIt) {
    RunOptions options;
    options.seed = 31;
    GameSession game(options);
    game.backend().Frame();
    SetUpFieldBattle(game.scene(), ERace::Human, ERace::WoodElf, GetParam(), true);
    for (int n = 0; n < 5; ++n) game.backend().Frame();
    CanvasUI& c = *game.scene().canvasUI;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-1, 1);
    std::vector<CombatUnit*> soldiers = Listed(c);
    for (int step = 0; step < 300; ++step) {
        CombatUnit* moved = soldiers[rng() % soldiers.size()];
        platform::Transform& t = moved->transform();
        // Now and then straight onto the one searching, or onto a spot another stands on.
        const CombatUnit* other = soldiers[rng() % soldiers.size()];
        if (step % 7 == 3)
            t.SetPosition(other->transform().position());
        else
            t.SetPosition(t.position() + Vec3{d(rng), 0, d(rng)});
        const CombatUnit* from = soldiers[rng() % soldiers.size()];
        for (ERace race : {ERace::Human, ERace::WoodElf}) {
            const auto want = PlainWalk(c, from->transform().position(), race, true);
            const auto got = c.FindTargetEnemy(from->gameObject(), race);
            ASSERT_EQ(got.has_value(), want.has_value()) << "step " << step;
            if (!want) continue;
            ASSERT_EQ(got->combatUnit.get(), want->combatUnit.get()) << "step " << step;
            ASSERT_EQ(std::memcmp(&got->distance, &want->distance, sizeof(float)), 0) << "step " << step;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ArmySizes, StepBySearch, ::testing::Values(12, 13, 60),
                         [](const auto& info) { return std::to_string(info.param) + "_a_side"; });

// Two squared distances a float apart can have the same root: the two soldiers are then at
// the same distance, and the one listed first is the answer even though its square is larger,
// larger even than the square of that distance. Small armies are walked, large ones swept along
// x: the sweep meets the smaller square first.
class SearchTies : public ::testing::TestWithParam<int> {};

TEST_P(SearchTies, AnEqualDistanceFromALargerSquareGoesToTheSoldierListedFirst) {
    RunOptions options;
    options.seed = 41;
    GameSession game(options);
    game.backend().Frame();
    SetUpFieldBattle(game.scene(), ERace::Human, ERace::WoodElf, GetParam(), true);
    for (int n = 0; n < 5; ++n) game.backend().Frame();
    CanvasUI& c = *game.scene().canvasUI;
    std::vector<CombatUnit*> enemies;
    CombatUnit* searcher = nullptr;
    for (CombatUnit* u : Listed(c)) {
        if (u->Race() == ERace::WoodElf) enemies.push_back(u);
        if (u->Race() == ERace::Human && !searcher) searcher = u;
    }
    ASSERT_TRUE(searcher);
    ASSERT_GE(enemies.size(), 3u);
    // Offsets (x, z) as the search sums them: b further along x than a, b's square larger than
    // a's and than the square of their common root.
    const float y = searcher->transform().position().y;
    float xa = 0, za = 0, xb = 3.0f, zb = 0;
    bool found = false;
    for (int k = 1; k < 20000 && !found; ++k) {
        xa = 3.0f - static_cast<float>(k) * 1e-4f;
        za = 0.5f;
        const float sa = xa * xa + 0.0f * 0.0f + za * za, root = std::sqrt(sa);
        // Many steps of zb make one of the sum's.
        zb = std::sqrt(std::max(0.0f, sa - xb * xb));
        for (int step = 0; step < 200 && !found; ++step) {
            const float sb = xb * xb + 0.0f * 0.0f + zb * zb;
            found = sb > sa && sb > root * root && std::sqrt(sb) == root;
            if (!found) zb = std::nextafter(zb, 1.0f);
        }
    }
    ASSERT_TRUE(found);
    searcher->transform().SetPosition({0, y, 0});
    for (size_t i = 0; i < enemies.size(); ++i)
        enemies[i]->transform().SetPosition({30.0f + static_cast<float>(i) * 2, y, 30.0f});
    // The one listed first takes the larger square.
    enemies[0]->transform().SetPosition({xb, y, zb});
    enemies[1]->transform().SetPosition({xa, y, za});
    const auto want = PlainWalk(c, searcher->transform().position(), ERace::Human, true);
    ASSERT_TRUE(want.has_value());
    ASSERT_EQ(want->combatUnit.get(), enemies[0]);
    const auto got = c.FindTargetEnemy(searcher->gameObject(), ERace::Human);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->combatUnit.get(), enemies[0]);
    EXPECT_EQ(std::memcmp(&got->distance, &want->distance, sizeof(float)), 0);
}

INSTANTIATE_TEST_SUITE_P(ArmySizes, SearchTies, ::testing::Values(7, 60),
                         [](const auto& info) { return std::to_string(info.param) + "_a_side"; });

Vec3 LatticePoint(size_t i) { return {static_cast<float>(i % 6) - 2.5f, 0, static_cast<float>(i / 6) - 4.0f}; }

INSTANTIATE_TEST_SUITE_P(
    Twists, SearchArrays,
    ::testing::Combine(::testing::Values(
        Twist{"fighting_on", [](GameSession&, std::vector<CombatUnit*>&, std::mt19937&) {}},
        // Everyone on a unit lattice: many enemies at exactly the same distance.
        Twist{"lattice_of_ties",
              [](GameSession&, std::vector<CombatUnit*>& s, std::mt19937&) {
                  for (size_t i = 0; i < s.size(); ++i) s[i]->transform().SetPosition(LatticePoint(i));
              }},
        Twist{"fallen_and_wounded",
              [](GameSession&, std::vector<CombatUnit*>& s, std::mt19937& rng) {
                  for (CombatUnit* u : s) {
                      const int roll = static_cast<int>(rng() % 4);
                      if (roll == 0) u->SetEnergy(0);
                      if (roll == 1) u->SetEnergy(u->MaxEnergy() - 0.25f);
                      if (roll == 2) u->SetEnergy(u->MaxEnergy());
                  }
              }},
        // Moved by every way a transform moves, the heights too.
        Twist{"moved_every_way",
              [](GameSession&, std::vector<CombatUnit*>& s, std::mt19937& rng) {
                  std::uniform_real_distribution<float> d(-3, 3);
                  for (size_t i = 0; i < s.size(); ++i) {
                      platform::Transform& t = s[i]->transform();
                      if (i % 3 == 0) t.SetPosition({d(rng), d(rng) * 0.1f, d(rng)});
                      if (i % 3 == 1) t.SetLocalPosition(t.localPosition() + Vec3{d(rng), 0, d(rng)});
                      if (i % 3 == 2) t.Translate({d(rng), 0, d(rng)}, platform::Space::World);
                  }
              }},
        Twist{"destroyed_while_listed",
              [](GameSession& g, std::vector<CombatUnit*>& s, std::mt19937& rng) {
                  if (s.size() > 4) g.engine().scene().Destroy(s[rng() % s.size()]->gameObject());
                  g.backend().Frame();  // the destroy is done at the end of the frame
              }},
        // A soldier carried by another object moves with it, out of the grid's sight.
        Twist{"carried_by_a_parent",
              [](GameSession& g, std::vector<CombatUnit*>& s, std::mt19937& rng) {
                  platform::GameObject* go = s[rng() % s.size()]->gameObject();
                  if (!go->parent()) go->SetParent(g.engine().scene().CreateGameObject("carrier"), true);
                  go->parent()->transform().SetPosition({static_cast<float>(rng() % 5), 0, -1});
              }},
        // ... and set down again somewhere else, back in the grid's sight.
        Twist{"carried_and_set_down",
              [](GameSession& g, std::vector<CombatUnit*>& s, std::mt19937& rng) {
                  platform::GameObject* go = s[rng() % s.size()]->gameObject();
                  go->SetParent(g.engine().scene().CreateGameObject("carrier"), true);
                  go->parent()->transform().SetPosition({static_cast<float>(rng() % 5), 0, 2});
                  go->SetParent(nullptr, true);
                  go->transform().Translate({0.5f, 0, 0}, platform::Space::World);
              }},
        // More small steps than the grid remembers between two searches.
        Twist{"many_steps_between_searches",
              [](GameSession&, std::vector<CombatUnit*>& s, std::mt19937& rng) {
                  std::uniform_real_distribution<float> d(-0.05f, 0.05f);
                  for (int k = 0; k < 600; ++k) {
                      platform::Transform& t = s[rng() % s.size()]->transform();
                      t.SetPosition(t.position() + Vec3{d(rng), 0, d(rng)});
                  }
              }}),
                       ::testing::Values(12, 60)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::to_string(std::get<1>(info.param)) + "_a_side";
    });

// The wounded search keeps a list of the soldiers that may be wounded. Energies written from
// outside between searches (with no frame between), soldiers healed off the list and wounded
// again, blows taken in their own steps, deaths, destroys and moves must never leave its
// answer different from the plain walk's.
class WoundedSearch : public ::testing::TestWithParam<int> {};

TEST_P(WoundedSearch, AnswersAsThePlainWalkWhateverTheEnergiesDo) {
    RunOptions options;
    options.seed = 41;
    GameSession game(options);
    game.backend().Frame();
    SetUpFieldBattle(game.scene(), ERace::Human, ERace::WoodElf, GetParam(), true);
    for (int n = 0; n < 3; ++n) game.backend().Frame();
    CanvasUI& c = *game.scene().canvasUI;
    std::mt19937 rng(static_cast<unsigned>(GetParam()));
    std::uniform_real_distribution<float> spot(-6, 6);
    platform::GameObject* probe = game.engine().scene().CreateGameObject("probe");
    auto compare = [&](int step) {
        for (int k = 0; k < 4; ++k) {
            const Vec3 at{spot(rng), 0, spot(rng)};
            probe->transform().SetPosition(at);
            for (ERace race : {ERace::Human, ERace::WoodElf}) {
                const auto want = PlainWalk(c, at, race, false);
                const auto got = c.FindTarget(probe, race);
                ASSERT_EQ(got.has_value(), want.has_value()) << "step " << step;
                if (!want) continue;
                ASSERT_EQ(got->combatUnit.get(), want->combatUnit.get()) << "step " << step;
                ASSERT_EQ(std::memcmp(&got->distance, &want->distance, sizeof(float)), 0) << "step " << step;
            }
        }
    };
    int answered = 0;
    for (int step = 0; step < 400; ++step) {
        std::vector<CombatUnit*> s = Listed(c);
        ASSERT_FALSE(s.empty());
        CombatUnit* u = s[rng() % s.size()];
        const float max = u->MaxEnergy();
        switch (rng() % 10) {
            case 0: u->SetEnergy(max * 0.5f); break;                 // wounded
            case 1: u->SetEnergy(max); break;                        // full
            case 2: u->SetEnergy(max + 7); break;                    // over-healed
            case 3: u->SetEnergy(0); break;                          // fallen
            case 4: u->SetEnergy(std::nextafter(max, 0.0f)); break;  // wounded by the least
            case 5: u->transform().SetPosition({spot(rng), 0, spot(rng)}); break;
            case 6: u->transform().SetPosition(LatticePoint(rng() % 36)); break;  // ties
            case 7: u->Damage(max * 0.3f, EDamageType::Sword); game.backend().Frame(); break;
            case 8: u->GiveEnergy(max); game.backend().Frame(); break;
            case 9:
                if (rng() % 8 == 0) {
                    game.engine().scene().Destroy(u->gameObject());
                    game.backend().Frame();
                }
                break;
        }
        compare(step);
        if (HasFatalFailure()) return;
        for (ERace race : {ERace::Human, ERace::WoodElf})
            if (PlainWalk(c, {}, race, false)) ++answered;
    }
    // The walk had wounded soldiers to find in most steps: the comparisons were not all empty.
    EXPECT_GT(answered, 200);
}

// A listed soldier that tells no controller of its energy: the search still sees it wounded.
TEST(WoundedSearchAlone, FindsAWoundedSoldierThatReportsNowhere) {
    RunOptions options;
    options.seed = 43;
    GameSession game(options);
    game.backend().Frame();
    SetUpFieldBattle(game.scene(), ERace::Human, ERace::WoodElf, 12, true);
    for (int n = 0; n < 3; ++n) game.backend().Frame();
    CanvasUI& c = *game.scene().canvasUI;
    std::vector<CombatUnit*> humans;
    for (CombatUnit* u : Listed(c))
        if (u->Race() == ERace::Human) humans.push_back(u);
    ASSERT_GE(humans.size(), 2u);
    platform::GameObject* probe = game.engine().scene().CreateGameObject("probe");
    probe->transform().SetPosition(humans[1]->transform().position());
    EXPECT_FALSE(c.FindTarget(probe, ERace::Human).has_value());  // nobody wounded yet
    CombatUnit* quiet = humans[1];
    quiet->canvasUI = nullptr;
    c.RemoveWarrior(humans[0]);  // the roster changes while it is listed without a controller
    EXPECT_FALSE(c.FindTarget(probe, ERace::Human).has_value());
    quiet->SetEnergy(quiet->MaxEnergy() - 1);  // told to nobody
    const auto found = c.FindTarget(probe, ERace::Human);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->combatUnit.get(), quiet);
}

INSTANTIATE_TEST_SUITE_P(ArmySizes, WoundedSearch, ::testing::Values(12, 60),
                         [](const auto& info) { return std::to_string(info.param) + "_a_side"; });

}  // namespace
