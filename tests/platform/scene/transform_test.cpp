// Turning, moving and re-parenting scene objects, against hand-computed placements.
// +90 degrees about y takes forward (0,0,1) to right (1,0,0), and right to (0,0,-1).
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "../engine_fixture.h"

namespace platform_test {
namespace {

using platform::Quat;
using platform::Space;

class TransformTest : public EngineTest {};

TEST_F(TransformTest, LookAtTurnsForwardTowardThePointKeepingUpUp) {
    struct Case {
        Vec3 target, forward;
    };
    GameObject* go = Create("archer", nullptr, {1, 0, 1});
    for (const Case c : {Case{{1, 0, 5}, {0, 0, 1}}, Case{{4, 0, 1}, {1, 0, 0}}, Case{{1, 0, -3}, {0, 0, -1}},
                         Case{{-2, 0, 1}, {-1, 0, 0}}, Case{{2, 1, 2}, {0.57735f, 0.57735f, 0.57735f}}}) {
        go->transform().LookAt(c.target);
        EXPECT_TRUE(Near(go->transform().forward(), c.forward));
        EXPECT_NEAR(go->transform().right().y, 0, 1e-5f);  // no roll
        EXPECT_GT(go->transform().up().y, 0);
    }

    // Looking at one's own position changes nothing.
    const Quat before = go->transform().rotation();
    go->transform().LookAt(go->transform().position());
    EXPECT_EQ(go->transform().rotation(), before);
}

// Values a level turn may be given: signed zeros, the axes, the edges between the rotation's
// branches, the very small and the very large, and plenty at random.
std::vector<float> TurnValues() {
    const float tiny = std::numeric_limits<float>::denorm_min(), big = std::numeric_limits<float>::max();
    std::vector<float> v = {0.0f, -0.0f, 1, -1, 0.5f, -0.5f, 0.8660254f, -0.8660254f, 1e-21f, -1e-21f, 1e-10f,
                            tiny, -tiny, 1e19f, -1e30f, big, -big, 0.70710677f, -0.70710677f, 3, -7.25f};
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(-1, 1), exponent(-40, 40);
    for (int i = 0; i < 3000; ++i) v.push_back(unit(rng) * std::pow(2.0f, exponent(rng)));
    for (int i = 0; i < 3000; ++i) v.push_back(unit(rng));
    return v;
}

bool SameBits(const Quat& a, const Quat& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(LevelTurns, LookRotationOfALevelForwardIsTheLongWaysBitForBit) {
    const std::vector<float> v = TurnValues();
    std::mt19937 rng(9);
    std::uniform_int_distribution<size_t> pick(0, v.size() - 1);
    auto check = [](Vec3 forward) {
        const Quat fast = Quat::LookRotation(forward), slow = Quat::LookRotationAnyUp(forward, Vec3::Up());
        ASSERT_TRUE(SameBits(fast, slow)) << "forward (" << forward.x << ", " << forward.y << ", " << forward.z
                                          << "): (" << fast.x << ", " << fast.y << ", " << fast.z << ", " << fast.w
                                          << ") vs (" << slow.x << ", " << slow.y << ", " << slow.z << ", " << slow.w
                                          << ")";
    };
    for (float y : {0.0f, -0.0f}) {
        for (size_t i = 0; i < 40; ++i)
            for (size_t k = 0; k < 40; ++k) check({v[i], y, v[k]});
        for (int n = 0; n < 20000; ++n) check({v[pick(rng)], y, v[pick(rng)]});
    }
}

// Normalizing skips what would change nothing: dividing by a length of exactly 1 (what a
// turn normalized once mostly has) and the zeros of a turn about up alone.
TEST(LevelTurns, NormalizingGivesTheFullFormulasBits) {
    const std::vector<float> v = TurnValues();
    std::mt19937 rng(3);
    std::uniform_int_distribution<size_t> pick(0, v.size() - 1);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    auto formula = [](const Quat& q) {
        const float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        return l > 0 ? Quat{q.x / l, q.y / l, q.z / l, q.w / l} : Quat::Identity();
    };
    for (int n = 0; n < 40000; ++n) {
        const float zeros[] = {0.0f, -0.0f};
        const float special[] = {nan, inf, -inf, 0.0f};
        const float y = n % 97 == 0 ? special[n / 97 % 4] : v[pick(rng)], w = v[pick(rng)];
        const bool level = n % 3 != 0;
        const Quat raw{level ? zeros[n % 2] : v[pick(rng)], y, level ? zeros[n / 2 % 2] : v[pick(rng)], w};
        // Raw, and normalized once already.
        for (const Quat& q : {raw, formula(raw)}) {
            const Quat got = q.Normalized(), expected = formula(q);
            ASSERT_TRUE(SameBits(got, expected)) << "(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
        }
        const Vec3 d{raw.x, raw.y, raw.w};
        for (const Vec3& p : {d, d / d.Length()}) {
            const float l = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
            const Vec3 got = p.Normalized(), expected = l > 1e-20f ? Vec3{p.x / l, p.y / l, p.z / l} : Vec3{};
            ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << "(" << p.x << ", " << p.y << ", " << p.z << ")";
        }
    }
}

TEST_F(TransformTest, RotateAboutUpTurnsForwardByTheGivenDegrees) {
    struct Case {
        float degrees;
        Vec3 forward;
    };
    for (const Case c : {Case{-90, {-1, 0, 0}}, Case{90, {1, 0, 0}}, Case{180, {0, 0, -1}}, Case{30, {0.5f, 0, 0.8660254f}}}) {
        for (Space space : {Space::Self, Space::World}) {
            GameObject* go = Create("unit");
            go->transform().Rotate(Vec3::Up(), c.degrees, space);
            EXPECT_TRUE(Near(go->transform().forward(), c.forward)) << c.degrees;
        }
    }

    // Pitched down a quarter, the object's own up is world +z: turning about it differs from
    // turning about the world's up.
    GameObject* self = Create("self");
    GameObject* world = Create("world");
    for (GameObject* go : {self, world}) go->transform().Rotate(Vec3::Right(), 90);
    EXPECT_TRUE(Near(self->transform().forward(), {0, -1, 0}));
    self->transform().Rotate(Vec3::Up(), 90, Space::Self);
    world->transform().Rotate(Vec3::Up(), 90, Space::World);
    EXPECT_TRUE(Near(self->transform().forward(), {1, 0, 0}));
    EXPECT_TRUE(Near(world->transform().forward(), {0, -1, 0}));
    EXPECT_TRUE(Near(world->transform().right(), {0, 0, -1}));
}

TEST_F(TransformTest, TranslateInSelfSpaceFollowsTheRotationButNotTheScale) {
    GameObject* go = Create("unit", nullptr, {1, 0, 1});
    go->transform().Rotate(Vec3::Up(), 90);
    go->transform().Translate({0, 0, 2});
    EXPECT_TRUE(Near(go->transform().position(), {3, 0, 1}));
    go->transform().Translate({0, 0, 2}, Space::World);
    EXPECT_TRUE(Near(go->transform().position(), {3, 0, 3}));

    // Under a scaled, turned parent a step of 1 is still 1 in the world, along the forward.
    GameObject* parent = Create("rank", nullptr, {5, 0, 0});
    parent->transform().SetLocalScale({3, 3, 3});
    parent->transform().Rotate(Vec3::Up(), -90);
    GameObject* child = Create("soldier", parent, {1, 0, 0});
    const Vec3 start = child->transform().position();
    EXPECT_TRUE(Near(start, {5, 0, 3}));  // -90 about y takes (3,0,0) to (0,0,3)
    child->transform().Translate({0, 0, 1});
    EXPECT_TRUE(Near(child->transform().position(), start + Vec3{-1, 0, 0}));
}

TEST_F(TransformTest, RotateAroundOrbitsAtConstantDistance) {
    const Vec3 centre{1, 0, 1};
    GameObject* go = Create("rider", nullptr, {4, 0, 1});
    go->transform().RotateAround(centre, Vec3::Up(), 90);
    EXPECT_TRUE(Near(go->transform().position(), {1, 0, -2}));
    EXPECT_TRUE(Near(go->transform().forward(), {1, 0, 0}));  // turned with the orbit

    for (int i = 0; i < 9; ++i) {
        go->transform().RotateAround(centre, Vec3::Up(), 30);
        EXPECT_NEAR(Distance(go->transform().position(), centre), 3, 1e-4f);
    }
    EXPECT_TRUE(Near(go->transform().position(), {4, 0, 1}));  // a full turn
    EXPECT_TRUE(Near(go->transform().forward(), {0, 0, 1}));
}

TEST_F(TransformTest, SetParentKeepsTheWorldPlacementOrTheLocalOneAsAsked) {
    GameObject* rank = Create("rank", nullptr, {5, 0, 0});
    rank->transform().Rotate(Vec3::Up(), 90);
    rank->transform().SetLocalScale({2, 2, 2});

    GameObject* kept = Create("kept", nullptr, {1, 2, 3});
    kept->transform().Rotate(Vec3::Up(), 45);
    const Vec3 forward = kept->transform().forward();
    kept->SetParent(rank);
    EXPECT_EQ(kept->parent(), rank);
    EXPECT_TRUE(Near(kept->transform().position(), {1, 2, 3}));
    EXPECT_TRUE(Near(kept->transform().forward(), forward));
    EXPECT_TRUE(Near(kept->transform().lossyScale(), {1, 1, 1}));
    // Local: the world offset (-4,2,3) turned back by 90 and halved.
    EXPECT_TRUE(Near(kept->transform().localPosition(), {-1.5f, 1, -2}));

    GameObject* local = Create("local", nullptr, {1, 2, 3});
    local->SetParent(rank, false);
    EXPECT_TRUE(Near(local->transform().localPosition(), {1, 2, 3}));
    EXPECT_TRUE(Near(local->transform().position(), {11, 4, -2}));  // (5,0,0) + turned (2,4,6)

    // Back to the roots, keeping the world placement.
    local->SetParent(nullptr);
    EXPECT_EQ(local->parent(), nullptr);
    EXPECT_TRUE(Near(local->transform().position(), {11, 4, -2}));
    EXPECT_EQ(rank->children().size(), 1u);

    // An object cannot go under its own descendant.
    GameObject* banner = Create("banner", kept);
    rank->SetParent(banner);
    EXPECT_EQ(rank->parent(), nullptr);
    EXPECT_EQ(banner->parent(), kept);
}

}  // namespace
}  // namespace platform_test
