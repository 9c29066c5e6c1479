// The controllers' broad phase: moves that ask the ground grid who is near must end exactly
// where the walk over every controller ends, in crowds, on exact overlaps and after the
// objects were moved, scaled, parented or switched off between moves.
#include <cstring>
#include <functional>
#include <random>

#include "engine_fixture.h"
#include "platform/runtime/physics.h"

namespace platform_test {
namespace {

using platform::BoxCollider;
using platform::CharacterController;

struct World {
    platform::Engine engine;
    platform::HeadlessBackend backend{engine};
    std::vector<CharacterController*> soldiers;
};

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
    GameObject* ground = s.CreateGameObject("ground");
    ground->transform().SetLocalPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->size = {200, 1, 200};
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

class GroundGridMoves : public ::testing::TestWithParam<Layout> {};

TEST_P(GroundGridMoves, EndWhereTheWalkOverEveryControllerEnds) {
    const Layout& layout = GetParam();
    World grid, full;
    full.engine.scene().useGroundGrid = false;
    Build(grid, layout, 7);
    Build(full, layout, 7);
    std::mt19937 rngGrid(11), rngFull(11);
    for (int round = 0; round < 40; ++round) {
        if (layout.between) {
            layout.between(grid, round);
            layout.between(full, round);
        }
        grid.backend.Frame();
        full.backend.Frame();
        Round(grid, round, rngGrid);
        Round(full, round, rngFull);
        for (size_t i = 0; i < grid.soldiers.size(); ++i) {
            const Vec3 a = grid.soldiers[i]->transform().position(), b = full.soldiers[i]->transform().position();
            ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0)
                << "soldier " << i << " in round " << round << ": (" << a.x << ", " << a.z << ") vs (" << b.x << ", "
                << b.z << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Crowds, GroundGridMoves,
    ::testing::Values(
        Layout{"loose_ranks", 60, 1.5f, 0.3f, nullptr},
        Layout{"pressed_together", 80, 0.5f, 0.2f, nullptr},
        // Everyone on one spot: the exact-overlap rule, and pushes beyond the grid's margin.
        Layout{"all_on_one_spot", 50, 0, 0, nullptr},
        // Ties: a lattice at exactly the summed radii.
        Layout{"lattice_at_touching_distance", 60, 0.7f, 0, nullptr},
        Layout{"teleported_scaled_and_switched_off", 70, 1.0f, 0.2f,
               [](World& w, int round) {
                   CharacterController* c = w.soldiers[static_cast<size_t>(round * 7 % 70)];
                   c->transform().SetPosition({7.1f, 0, 6.9f});  // into the thick of it
                   w.soldiers[static_cast<size_t>(round * 3 % 70)]->transform().SetLocalScale({1.6f, 1, 1.6f});
                   w.soldiers[static_cast<size_t>(round * 11 % 70)]->enabled = round % 2 == 0;
                   w.soldiers[static_cast<size_t>(round * 13 % 70)]->gameObject()->SetActive(round % 3 != 0);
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
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform_test
