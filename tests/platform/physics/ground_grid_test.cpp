// The controllers' shortcuts: moves that ask the ground grid who is near, or pre-test every
// kept body, must end exactly where the plain walk over every controller ends, in crowds, on
// exact overlaps and ties, off the numbers (NaN, infinity) and after the objects were moved,
// scaled, parented, switched off or given other sizes between moves.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <tuple>

#include "../engine_fixture.h"
#include "platform/physics/broad_phase.h"
#include "platform/physics/physics.h"

namespace platform_test {
namespace {

using platform::BoxCollider;
using platform::CharacterController;

struct World {
    platform::Engine engine;
    platform::HeadlessBackend backend{engine};
    std::vector<CharacterController*> soldiers;
};

// A flat ground box of `size` a side, its top at 0.
void AddGround(World& w, float size) {
    GameObject* ground = w.engine.scene().CreateGameObject("ground");
    ground->transform().SetLocalPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->size = {size, 1, size};
}

// A soldier's body standing at `at`.
void AddSoldier(World& w, Vec3 at, float radius) {
    GameObject* go = w.engine.scene().CreateGameObject("soldier");
    go->transform().SetLocalPosition(at);
    auto* c = go->AddComponent<CharacterController>();
    c->radius = radius;
    c->height = 1.8f;
    c->center = {0, 0.9f, 0};
    w.soldiers.push_back(c);
}

// Whether every soldier of `fast` stands exactly where the same soldier of `plain` does.
::testing::AssertionResult SamePlaces(const World& fast, const World& plain) {
    for (size_t i = 0; i < fast.soldiers.size(); ++i) {
        const Vec3 a = fast.soldiers[i]->transform().position(), b = plain.soldiers[i]->transform().position();
        if (std::memcmp(&a, &b, sizeof a) != 0)
            return ::testing::AssertionFailure()
                   << "soldier " << i << ": (" << a.x << ", " << a.z << ") vs (" << b.x << ", " << b.z << ")";
    }
    return ::testing::AssertionSuccess();
}

struct Layout {
    const char* name;
    int count;
    float spacing;  // of the starting lattice; 0 puts everyone on one spot
    float jitter;   // random shift off the lattice
    // Done to both worlds alike before round `round`: soldier `i` of `soldiers`.
    std::function<void(World&, int round)> between;
};

void Build(World& w, const Layout& layout, uint32_t seed) {
    platform::Scene& s = w.engine.scene();
    AddGround(w, 200);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1, 1);
    for (int i = 0; i < layout.count; ++i) {
        GameObject* go = s.CreateGameObject("soldier");
        const float x = static_cast<float>(i % 10) * layout.spacing + u(rng) * layout.jitter;
        const float z = static_cast<float>(i / 10) * layout.spacing + u(rng) * layout.jitter;
        go->transform().SetLocalPosition({x, 0, z});
        if (i % 7 == 3) go->transform().SetLocalScale({1.3f, 1, 0.8f});
        auto* c = go->AddComponent<CharacterController>();
        c->radius = i % 3 == 0 ? 0.4f : 0.3f;
        c->height = 1.8f;
        c->center = {0, 0.9f, 0};
        w.soldiers.push_back(c);
    }
}

// Every soldier in turn walks toward the middle, as a crowd closing in does.
void Round(World& w, int round, std::mt19937& rng) {
    std::uniform_real_distribution<float> u(-0.05f, 0.05f);
    for (CharacterController* c : w.soldiers) {
        if (!c || !c->Usable()) continue;
        const Vec3 p = c->transform().position();
        const Vec3 toward{(7 - p.x) * 0.08f + u(rng), 0, (7 - p.z) * 0.08f + u(rng)};
        c->Move(round % 5 == 4 ? Vec3{0, -0.3f, 0} : toward);
    }
}

void PrintTo(const Layout& layout, std::ostream* os) { *os << layout.name; }

// A layout, and whether the shortcut may ask the ground grid (without, it pre-tests them all).
class GroundGridMoves : public ::testing::TestWithParam<std::tuple<Layout, bool>> {};

TEST_P(GroundGridMoves, EndWhereTheWalkOverEveryControllerEnds) {
    const Layout& layout = std::get<0>(GetParam());
    World fast, plain;
    fast.engine.scene().useGroundGrid = std::get<1>(GetParam());
    plain.engine.scene().useMoveShortcuts = false;
    Build(fast, layout, 7);
    Build(plain, layout, 7);
    std::mt19937 rngFast(11), rngPlain(11);
    for (int round = 0; round < 40; ++round) {
        if (layout.between) {
            layout.between(fast, round);
            layout.between(plain, round);
        }
        fast.backend.Frame();
        plain.backend.Frame();
        Round(fast, round, rngFast);
        Round(plain, round, rngPlain);
        ASSERT_TRUE(SamePlaces(fast, plain)) << "in round " << round;
    }
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Crowds, GroundGridMoves,
    ::testing::Combine(
        ::testing::Values(
            Layout{"loose_ranks", 60, 1.5f, 0.3f, nullptr},
            Layout{"pressed_together", 80, 0.5f, 0.2f, nullptr},
            // As many as a battle has: the grid is not asked.
            Layout{"small_crowd", 40, 0.6f, 0.25f, nullptr},
            // Everyone on one spot: the exact-overlap rule, and pushes beyond the margins.
            Layout{"all_on_one_spot", 50, 0, 0, nullptr},
            Layout{"few_on_one_spot", 12, 0, 0, nullptr},
            // Ties: a lattice at exactly the summed radii.
            Layout{"lattice_at_touching_distance", 60, 0.7f, 0, nullptr},
            Layout{"small_lattice_at_touching_distance", 30, 0.7f, 0, nullptr},
            Layout{"teleported_scaled_and_switched_off", 70, 1.0f, 0.2f,
                   [](World& w, int round) {
                       CharacterController* c = w.soldiers[static_cast<size_t>(round * 7 % 70)];
                       c->transform().SetPosition({7.1f, 0, 6.9f});  // into the thick of it
                       w.soldiers[static_cast<size_t>(round * 3 % 70)]->transform().SetLocalScale({1.6f, 1, 1.6f});
                       w.soldiers[static_cast<size_t>(round * 11 % 70)]->enabled = round % 2 == 0;
                       w.soldiers[static_cast<size_t>(round * 13 % 70)]->gameObject()->SetActive(round % 3 != 0);
                       // A body well off its object's position.
                       w.soldiers[static_cast<size_t>(round * 17 % 70)]->center = {1.5f, 0.9f, -1.2f};
                   }},
            // Sizes given anew between frames.
            Layout{"sizes_changed_between_frames", 30, 0.8f, 0.2f,
                   [](World& w, int round) {
                       CharacterController* c = w.soldiers[static_cast<size_t>(round * 7 % 30)];
                       if (round % 3 == 0) c->radius = 0.55f;
                       if (round % 3 == 1) c->center = {0.3f, 0.9f, -0.2f};
                       if (round % 3 == 2) c->height = 0.5f;
                   }},
            // Soldiers all of one size switched off and on again, and the hierarchy changed
            // elsewhere (the list of controllers found again, the same).
            Layout{"switched_off_and_on", 30, 0.7f, 0.1f,
                   [](World& w, int round) {
                       if (round == 0)
                           for (CharacterController* c : w.soldiers) {
                               c->radius = 0.35f;
                               c->transform().SetLocalScale(Vec3::One());
                           }
                       if (round == 2) w.engine.scene().CreateGameObject("banner");
                       if (GameObject* banner = w.engine.scene().Find("banner")) banner->SetActive(round % 2 == 0);
                       if (round % 4 == 1) w.soldiers[static_cast<size_t>(round % 30)]->gameObject()->SetActive(false);
                       if (round % 4 == 3) w.soldiers[static_cast<size_t>((round - 2) % 30)]->gameObject()->SetActive(true);
                   }},
            // Some lifted off the ground and falling back: the height test passes them over.
            Layout{"some_in_the_air", 40, 0.6f, 0.2f,
                   [](World& w, int round) {
                       if (round % 10 != 0) return;
                       for (size_t i = 0; i < w.soldiers.size(); i += 3) {
                           const Vec3 p = w.soldiers[i]->transform().position();
                           w.soldiers[i]->transform().SetPosition({p.x, 1.7f + static_cast<float>(i % 4) * 0.05f, p.z});
                       }
                   }},
            // Off the numbers: a soldier at NaN, one at infinity, one far beyond the field.
            Layout{"lost_to_nan_and_infinity", 30, 0.7f, 0.1f,
                   [](World& w, int round) {
                       if (round == 4) w.soldiers[3]->transform().SetPosition({kNaN, 0, 2});
                       if (round == 6) w.soldiers[8]->transform().SetPosition({kInf, 0, -kInf});
                       if (round == 8) w.soldiers[9]->transform().SetPosition({3e7f, 0, 3e7f + 0.5f});
                       if (round == 9) w.soldiers[10]->transform().SetPosition({3e7f + 0.25f, 0, 3e7f + 0.5f});
                       if (round == 20) w.soldiers[3]->transform().SetPosition({6.9f, 0, 7.2f});
                   }},
            // The same in a crowd the grid is asked about.
            Layout{"lost_to_nan_in_a_crowd", 60, 0.7f, 0.1f,
                   [](World& w, int round) {
                       if (round == 4) w.soldiers[3]->transform().SetPosition({kNaN, 0, 2});
                       if (round == 6) w.soldiers[8]->transform().SetPosition({kInf, 0, -kInf});
                       if (round == 20) w.soldiers[3]->transform().SetPosition({6.9f, 0, 7.2f});
                   }},
            // A controller on a child object moves with its parent, unseen by the grid.
            Layout{"one_carried_by_a_parent", 60, 1.0f, 0.2f,
                   [](World& w, int round) {
                       GameObject* go = w.soldiers[5]->gameObject();
                       if (round == 3) {
                           GameObject* carrier = w.engine.scene().CreateGameObject("carrier");
                           go->SetParent(carrier, true);
                       }
                       if (go->parent()) go->parent()->transform().SetPosition({static_cast<float>(round % 9), 0, 7});
                       if (round == 30) go->SetParent(nullptr, true);
                   }}),
        ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_grid" : "_pretest");
    });

// In a large army a short step asks only the mover's neighbours, listed a while ago. Two
// soldiers listed well apart are each carried nearly as far as the lists allow toward the other
// (far from everyone else, so the lists still hold), till their bodies overlap: the next short
// step must push out of the other, as the walk over every controller does.
TEST(GroundGridMoves, ShortStepsMeetBodiesThatCameNearSinceTheyWereListed) {
    World fast, plain;
    plain.engine.scene().useMoveShortcuts = false;
    for (World* w : {&fast, &plain}) {
        AddGround(*w, 400);
        // The two at 1.5 apart, the rest 6 apart away from them.
        for (int i = 0; i < 60; ++i)
            AddSoldier(*w,
                       i == 0   ? Vec3{0, 0, 0}
                       : i == 1 ? Vec3{1.5f, 0, 0}
                                : Vec3{static_cast<float>(i % 8) * 6, 0, 12.0f + static_cast<float>(i / 8) * 6},
                       0.4f);
    }
    for (World* w : {&fast, &plain}) {
        w->backend.Frame();
        for (CharacterController* c : w->soldiers) c->Move({0.01f, 0, 0});  // listed here
        // 0.36 and 0.35 toward each other, within what the lists allow: 0.78 apart, touching.
        w->soldiers[0]->transform().SetPosition({0.37f, 0, 0});
        w->soldiers[1]->transform().SetPosition({1.15f, 0, 0});
    }
    ASSERT_TRUE(SamePlaces(fast, plain)) << "after the first steps";
    for (World* w : {&fast, &plain}) w->soldiers[0]->Move({0.01f, 0, 0});
    ASSERT_TRUE(SamePlaces(fast, plain)) << "after the step into the other";
    const float gap = plain.soldiers[1]->transform().position().x - plain.soldiers[0]->transform().position().x;
    EXPECT_GE(gap, 0.8f - 1e-5f) << "the step was to end pushed out of the other";
}

// Short steps in a large army, so that every move asks its listed neighbours: a column deep
// along z, pressing in on its middle line, then turned into a row along x. The lists are made
// again as the soldiers stray, by a sweep along the axis they are more spread out on, the
// order of the last sweep kept, put in order again or sorted afresh when the axis changes.
TEST(GroundGridMoves, ShortStepsInAColumnAndThenARow) {
    World fast, plain;
    plain.engine.scene().useMoveShortcuts = false;
    for (World* w : {&fast, &plain}) {
        AddGround(*w, 400);
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> u(-0.1f, 0.1f);
        for (int i = 0; i < 60; ++i) {
            const float x = static_cast<float>(i % 3) * 0.75f + u(rng);  // x draws first
            const float z = static_cast<float>(i / 3) * 0.75f + u(rng);
            AddSoldier(*w, {x, 0, z}, i % 4 == 0 ? 0.4f : 0.3f);
        }
    }
    std::mt19937 rngFast(3), rngPlain(3);
    auto round = [](World& w, int r, std::mt19937& rng) {
        std::uniform_real_distribution<float> u(-0.02f, 0.02f);
        for (size_t i = 0; i < w.soldiers.size(); ++i) {
            CharacterController* c = w.soldiers[i];
            const Vec3 p = c->transform().position();
            // Toward the middle line (x = 0.75 in the column, z = 0.75 in the row), every other
            // file marching one way along it and the rest the other way, through each other.
            const float pull = r < 40 ? (0.75f - p.x) : (0.75f - p.z);
            const float step = std::clamp(pull * 0.05f, -0.05f, 0.05f);
            const float march = i % 3 == 1 ? 0.05f : -0.025f;
            c->Move(r < 40 ? Vec3{step + u(rng), 0, march + u(rng)} : Vec3{march + u(rng), 0, step + u(rng)});
        }
    };
    for (int r = 0; r < 80; ++r) {
        if (r == 40)
            for (World* w : {&fast, &plain})
                for (CharacterController* c : w->soldiers) {
                    const Vec3 p = c->transform().position();
                    c->transform().SetPosition({p.z, p.y, p.x});
                }
        fast.backend.Frame();
        plain.backend.Frame();
        round(fast, r, rngFast);
        round(plain, r, rngPlain);
        ASSERT_TRUE(SamePlaces(fast, plain)) << "in round " << r;
        // The lists themselves: in ascending order, and holding at least everyone whose centre
        // stood within twice the largest radius and a metre along both axes when listed (the
        // margin, the slack both ways and a step come to more than that).
        const platform::ControllerReach& reach = platform::BroadPhaseOf(fast.engine.scene()).reach;
        ASSERT_TRUE(reach.usable);
        if (!reach.listed) continue;
        const float near = 2 * reach.radius + 1.0f;
        const size_t n = reach.tracks.size();
        for (size_t i = 0; i < n; ++i) {
            const int count = reach.neighbourCount[i];
            if (count < 0) continue;
            const int* list = reach.neighbours.data() + i * platform::ControllerReach::kNeighbours;
            for (int k = 1; k < count; ++k) ASSERT_LT(list[k - 1], list[k]) << "body " << i << " in round " << r;
            for (size_t j = 0; j < n; ++j) {
                if (j == i || !(std::fabs(reach.listedX[j] - reach.listedX[i]) <= near &&
                                std::fabs(reach.listedZ[j] - reach.listedZ[i]) <= near))
                    continue;
                ASSERT_TRUE(std::binary_search(list, list + count, static_cast<int>(j)))
                    << "body " << j << " left off body " << i << "'s list in round " << r;
            }
        }
    }
}

}  // namespace
}  // namespace platform_test
