// Character controllers on the ground and against each other, ray casts, and bodies moved by
// their velocity.
#include <functional>

#include "../engine_fixture.h"
#include "platform/core/log.h"
#include "platform/physics/physics.h"

namespace platform_test {
namespace {

using platform::BoxCollider;
using platform::CharacterController;
using platform::Ray;
using platform::SphereCollider;

float HorizontalDistance(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

class PhysicsTest : public EngineTest {
protected:
    // A 20 x 20 slab whose top face lies at y = 0.
    GameObject* Ground() {
        GameObject* g = Create("ground", nullptr, {0, -0.5f, 0});
        g->AddComponent<BoxCollider>()->size = {20, 1, 20};
        return g;
    }
    // The default controller: radius 0.5, height 2, feet at the object's position.
    CharacterController* Controller(Vec3 at, Vec3 scale = Vec3::One()) {
        GameObject* go = Create("soldier", nullptr, at);
        go->transform().SetLocalScale(scale);
        return go->AddComponent<CharacterController>();
    }
};

TEST_F(PhysicsTest, SwitchedOffControllerDoesNotMoveAndWarns) {
    const std::function<void(CharacterController&)> switchOff[] = {
        [](CharacterController& c) { c.enabled = false; },
        [](CharacterController& c) { c.gameObject()->SetActive(false); },
    };
    for (const auto& off : switchOff) {
        CharacterController* c = Controller({1, 0, 1});
        off(*c);
        platform::LogCapture log;
        EXPECT_EQ(c->Move({3, 0, 0}), platform::kCollidedNone);
        EXPECT_EQ(c->transform().position(), (Vec3{1, 0, 1}));
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0].level, platform::LogLevel::Warning);
        EXPECT_TRUE(log.Contains("CharacterController.Move"));
    }
}

TEST_F(PhysicsTest, ControllerStandsOnTheGroundAndNeverSinksIntoIt) {
    Ground();
    CharacterController* c = Controller({0, 0.5f, 0});

    EXPECT_EQ(c->Move({0, -0.25f, 0}), platform::kCollidedNone);  // still in the air
    EXPECT_FALSE(c->isGrounded());
    EXPECT_FLOAT_EQ(c->transform().position().y, 0.25f);

    // Falls of every size, straight or with a sideways part, end on the top face.
    for (Vec3 d : {Vec3{0, -1, 0}, Vec3{0, -0.01f, 0}, Vec3{2, -0.5f, 1}, Vec3{0, -3, 0}, Vec3{-1, -10, 0}}) {
        SCOPED_TRACE(testing::Message() << "fall " << d.y);
        Vec3 before = c->transform().position();
        unsigned flags = c->Move(d);
        EXPECT_TRUE(flags & platform::kCollidedBelow);
        EXPECT_TRUE(c->isGrounded());
        EXPECT_TRUE(Near(c->transform().position(), {before.x + d.x, 0, before.z + d.z}, 1e-6f));
    }

    // Walking off the edge of the slab: nothing underneath any more.
    c->Move({30, 0, 0});
    EXPECT_FALSE(c->isGrounded());
    c->Move({0, -1, 0});
    EXPECT_FLOAT_EQ(c->transform().position().y, -1);
}

// The ground is looked for among the boxes as they are at each move: switched off or on, made
// a trigger, its object switched off or on, destroyed, or a new one added between two moves.
TEST_F(PhysicsTest, TheGroundIsTheBoxesUsableAtEachMove) {
    GameObject* low = Ground();
    GameObject* high = Create("step", nullptr, {0, 0, 0});
    auto* step = high->AddComponent<BoxCollider>();
    step->size = {20, 1, 20};  // top face at 0.5
    CharacterController* c = Controller({0, 2, 0});
    auto settle = [&] {
        c->transform().SetPosition({0, 2, 0});
        c->Move({0, -5, 0});
        return c->isGrounded() ? c->transform().position().y : -100.0f;
    };
    EXPECT_FLOAT_EQ(settle(), 0.5f);
    step->enabled = false;
    EXPECT_FLOAT_EQ(settle(), 0.0f);
    step->enabled = true;
    step->isTrigger = true;
    EXPECT_FLOAT_EQ(settle(), 0.0f);
    step->isTrigger = false;
    high->SetActive(false);
    EXPECT_FLOAT_EQ(settle(), 0.0f);
    high->SetActive(true);
    EXPECT_FLOAT_EQ(settle(), 0.5f);
    low->GetComponent<BoxCollider>()->enabled = false;
    scene().DestroyImmediate(high);
    EXPECT_FLOAT_EQ(settle(), -100.0f);  // nothing underneath
    GameObject* raised = Create("raised", nullptr, {0, 0.5f, 0});
    raised->AddComponent<BoxCollider>()->size = {20, 1, 20};  // top face at 1
    EXPECT_FLOAT_EQ(settle(), 1.0f);
}

TEST_F(PhysicsTest, ControllerRadiusScalesWithTheLargerOfXAndZ) {
    struct Case {
        Vec3 scale;
        float radius;
    };
    for (const Case c : {Case{{1, 1, 1}, 0.5f}, Case{{0.8f, 1, 0.8f}, 0.4f}, Case{{0.4f, 3, 1.6f}, 0.8f}}) {
        CharacterController* cc = Controller({}, c.scale);
        EXPECT_FLOAT_EQ(cc->WorldRadius(), c.radius);
    }
}

TEST_F(PhysicsTest, ControllersMovedIntoEachOtherEndTheirRadiiApart) {
    struct Case {
        float otherScale;
        Vec3 otherAt, move;
        float apart;  // 0.5 + the other's scaled radius
    };
    for (const Case c : {Case{1, {2, 0, 0}, {1.5f, 0, 0}, 1.0f}, Case{0.8f, {2, 0, 0}, {1.5f, 0, 0}, 0.9f},
                         Case{0.8f, {2, 0, 2}, {1.6f, 0, 1.6f}, 0.9f}, Case{1, {-2, 0, 0}, {-1.2f, 0, 0}, 1.0f}}) {
        SCOPED_TRACE(testing::Message() << "other at " << c.otherAt.x << "," << c.otherAt.z << " scale "
                                        << c.otherScale);
        CharacterController* a = Controller({});
        CharacterController* b = Controller(c.otherAt, {c.otherScale, 1, c.otherScale});

        EXPECT_TRUE(a->Move(c.move) & platform::kCollidedSides);

        EXPECT_NEAR(HorizontalDistance(a->transform().position(), b->transform().position()), c.apart, 1e-5f);
        EXPECT_EQ(b->transform().position(), c.otherAt);  // the other one does not move
        // It stays on the side it came from.
        EXPECT_LT(Dot(a->transform().position() - c.otherAt, c.move), 0);
        scene().DestroyImmediate(a->gameObject());
        scene().DestroyImmediate(b->gameObject());
    }
}

TEST_F(PhysicsTest, ControllerPassesThoseItCannotTouch) {
    struct Case {
        const char* what;
        std::function<void(CharacterController&)> setUp;
        float endX;
    };
    const Case cases[] = {
        {"other enabled, level", [](CharacterController&) {}, 1.0f},
        {"other disabled", [](CharacterController& o) { o.enabled = false; }, 1.5f},
        {"other inactive", [](CharacterController& o) { o.gameObject()->SetActive(false); }, 1.5f},
        // Centres 2 apart with heights of 2: they just do not overlap.
        {"other a height above", [](CharacterController& o) { o.transform().SetPosition({2, 2, 0}); }, 1.5f},
        {"other a little less above", [](CharacterController& o) { o.transform().SetPosition({2, 1.9f, 0}); }, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CharacterController* a = Controller({});
        CharacterController* b = Controller({2, 0, 0});
        c.setUp(*b);
        a->Move({1.5f, 0, 0});
        EXPECT_NEAR(a->transform().position().x, c.endX, 1e-5f);
        scene().DestroyImmediate(a->gameObject());
        scene().DestroyImmediate(b->gameObject());
    }
}

// ---- Ray casts ---------------------------------------------------------------------------

// Along the ray from (0,1,-10) towards +z: a controller (front at z = -8.5), a sphere
// (front at z = -6) and a box (front at z = -1).
class RaycastTest : public PhysicsTest {
protected:
    RaycastTest() {
        controller = Controller({0, 0, -8});
        GameObject* s = Create("ball", nullptr, {0, 1, -5});
        sphere = s->AddComponent<SphereCollider>();
        sphere->radius = 1;
        GameObject* b = Create("wall", nullptr, {0, 1, 0});
        box = b->AddComponent<BoxCollider>();
        box->size = {2, 2, 2};
    }
    std::optional<platform::RaycastHit> Cast(float maxDistance = 1e30f, unsigned mask = platform::kDefaultRaycastLayers) {
        return platform::physics::Raycast(scene(), ray, maxDistance, mask);
    }

    Ray ray{{0, 1, -10}, {0, 0, 1}};
    CharacterController* controller;
    SphereCollider* sphere;
    BoxCollider* box;
};

TEST_F(RaycastTest, ReportsTheNearestUsableHit) {
    struct Step {
        const char* what;
        std::function<void()> change;
        platform::Collider* expected;
        float distance;
    };
    const Step steps[] = {
        {"all usable", [] {}, controller, 1.5f},
        {"controller disabled", [this] { controller->enabled = false; }, sphere, 4},
        {"ball inactive", [this] { sphere->gameObject()->SetActive(false); }, box, 9},
        {"wall on the ignore layer", [this] { box->gameObject()->layer = platform::kIgnoreRaycastLayer; }, nullptr, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        auto hit = Cast();
        ASSERT_EQ(hit.has_value(), s.expected != nullptr);
        if (!hit) continue;
        EXPECT_EQ(hit->collider, s.expected);
        EXPECT_EQ(hit->gameObject, s.expected->gameObject());
        EXPECT_NEAR(hit->distance, s.distance, 1e-5f);
        EXPECT_TRUE(Near(hit->point, {0, 1, -10 + s.distance}));
    }
    // A mask that names the ignore layer still finds the wall.
    auto hit = Cast(1e30f, ~0u);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, box);
}

TEST_F(RaycastTest, TriggersAndHitsBeyondTheMaximumDistanceAreLeftOut) {
    EXPECT_FALSE(Cast(1.4f));
    controller->isTrigger = true;
    auto hit = Cast();
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, sphere);
    EXPECT_FALSE(Cast(3.9f));
}

TEST_F(RaycastTest, HitDistancesFollowEachShapesPlacement) {
    struct Case {
        const char* what;
        Ray ray;
        platform::Collider* expected;
        float distance;
    };
    // The ball moved 0.6 sideways: the ray meets it 0.8 before its centre plane.
    sphere->transform().SetPosition({0.6f, 1, -5});
    controller->enabled = false;
    box->transform().SetLocalScale({1, 1, 3});  // the wall now reaches from z = -3 to 3
    const Case cases[] = {
        {"offset ball", {{0, 1, -10}, {0, 0, 1}}, sphere, 4.2f},
        {"scaled wall", {{-0.5f, 1.5f, -20}, {0, 0, 1}}, box, 17},
        {"down onto the wall's top", {{0.5f, 10, 2}, {0, -1, 0}}, box, 8},
        // At 45 degrees the ray crosses the plane z = -3 first but enters through x = -1.
        {"slanting into the wall's side", {{-4, 1, -2.5f}, {0.70710678f, 0, 0.70710678f}}, box, 4.2426407f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto hit = platform::physics::Raycast(scene(), c.ray);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->collider, c.expected);
        EXPECT_NEAR(hit->distance, c.distance, 1e-4f);
    }

    // Scaled by 2 the ball's radius is 2: the ray meets it sqrt(4 - 0.36) before its centre.
    sphere->transform().SetLocalScale({2, 2, 2});
    auto ball = platform::physics::Raycast(scene(), {{0, 1, -10}, {0, 0, 1}});
    ASSERT_TRUE(ball);
    EXPECT_EQ(ball->collider, sphere);
    EXPECT_NEAR(ball->distance, 5 - std::sqrt(3.64f), 1e-4f);

    // Turned a quarter about y, the scaled wall spans x = -3..3 and z = -1..1.
    box->transform().Rotate(Vec3::Up(), 90);
    sphere->gameObject()->SetActive(false);
    auto hit = platform::physics::Raycast(scene(), {{-10, 1, 0.5f}, {1, 0, 0}});
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, 7, 1e-4f);

    // The controller's rounded top: its upper sphere is centred at y = 1.5 with radius 0.5.
    controller->enabled = true;
    hit = platform::physics::Raycast(scene(), {{0, 10, -8}, {0, -1, 0}});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, controller);
    EXPECT_NEAR(hit->distance, 8, 1e-4f);
}

// ---- Bodies --------------------------------------------------------------------------------

TEST_F(PhysicsTest, BodyIntegratesItsVelocityEachFixedStep) {
    auto* body = Create("arrow")->AddComponent<platform::Rigidbody>();
    body->velocity = {1, 0, 0};
    body->useGravity = true;

    Frames(60);  // 50 fixed steps of 0.02 s

    // Velocity first, then position: y = g dt^2 (1 + 2 + ... + 50).
    EXPECT_NEAR(body->transform().position().x, 1.0f, 1e-4f);
    EXPECT_NEAR(body->transform().position().y, -9.81f * 0.02f * 0.02f * 1275, 1e-3f);
    EXPECT_NEAR(body->velocity.y, -9.81f, 1e-3f);
}

}  // namespace
}  // namespace platform_test
