// Camera projection against hand-computed pixels (1280 x 720, 60 degrees vertical field of
// view, so tan 30 = 0.57735 and the aspect is 16:9), and the choice of the main camera.
#include <functional>

#include "../engine_fixture.h"
#include "platform/media/camera.h"

namespace platform_test {
namespace {

using platform::Camera;
using platform::Vec2;

class CameraTest : public EngineTest {
protected:
    CameraTest() {
        engine.screen() = {1280, 720};
        cam = Create("camera")->AddComponent<Camera>();
    }
    Camera* cam;
};

TEST_F(CameraTest, WorldPointsLandOnHandComputedPixels) {
    struct Case {
        Vec3 world, screen;
    };
    // Camera at the origin looking along +z.
    for (const Case c : {Case{{0, 0, 10}, {640, 360, 10}},
                         Case{{0, 5.773503f, 10}, {640, 720, 10}},         // top edge: y = 10 tan 30
                         Case{{-10.264004f, 0, 10}, {0, 360, 10}},        // left edge: x = 10 tan 30 * 16/9
                         Case{{1, 2, 5}, {764.70766f, 609.41532f, 5}}}) {  // 640(1 + 1/(5 t a)), 360(1 + 2/(5 t))
        EXPECT_TRUE(Near(cam->WorldToScreenPoint(c.world), c.screen, 2e-3f));
    }

    // Moved to (5,0,0) and turned to look along -x: its right is now +z.
    cam->transform().SetPosition({5, 0, 0});
    cam->transform().Rotate(Vec3::Up(), -90);
    for (const Case c : {Case{{0, 0, 0}, {640, 360, 5}}, Case{{0, 1, 0}, {640, 484.70766f, 5}},
                         Case{{0, 0, 2}, {889.41532f, 360, 5}}}) {
        EXPECT_TRUE(Near(cam->WorldToScreenPoint(c.world), c.screen, 2e-3f));
    }
}

TEST_F(CameraTest, RaysThroughTheCentreAndTheCornerStartOnTheNearPlane) {
    platform::Ray centre = cam->ScreenPointToRay({640, 360});
    EXPECT_TRUE(Near(centre.direction, {0, 0, 1}, 1e-6f));
    EXPECT_TRUE(Near(centre.origin, {0, 0, 0.3f}, 1e-6f));

    // The top right corner: (t a, t, 1) normalised; the origin lies on the plane z = 0.3.
    platform::Ray corner = cam->ScreenPointToRay({1280, 720});
    EXPECT_TRUE(Near(corner.direction, {0.664364f, 0.373705f, 0.647275f}, 1e-5f));
    EXPECT_TRUE(Near(corner.origin, {0.307920f, 0.173205f, 0.3f}, 1e-5f));
}

TEST_F(CameraTest, ScreenPointAndRayAreInverses) {
    engine.screen() = {800, 600};
    cam->fieldOfView = 45;
    cam->transform().SetPosition({3, 4, -6});
    cam->transform().LookAt({0, 0, 5});
    for (Vec3 p : {Vec3{0, 0, 5}, Vec3{-2, 1, 8}, Vec3{4, -1, 2}, Vec3{1, 6, 20}}) {
        Vec3 s = cam->WorldToScreenPoint(p);
        ASSERT_GT(s.z, 0);
        platform::Ray r = cam->ScreenPointToRay({s.x, s.y});
        // The point lies on the ray, in front of its origin...
        Vec3 toPoint = p - r.origin;
        float along = Dot(toPoint, r.direction);
        EXPECT_GT(along, 0);
        EXPECT_LT(Distance(r.GetPoint(along), p), 1e-3f);
        // ...and any point on the ray goes back to the same pixel.
        Vec3 back = cam->WorldToScreenPoint(r.GetPoint(along * 0.5f));
        EXPECT_NEAR(back.x, s.x, 1e-2f);
        EXPECT_NEAR(back.y, s.y, 1e-2f);
    }
}

TEST_F(CameraTest, MainIsTheEnabledCameraOnAnActiveObjectTaggedMainCamera) {
    EXPECT_EQ(Camera::Main(scene()), nullptr);  // untagged

    struct Case {
        const char* what;
        std::function<void(Camera&)> spoil;
    };
    const Case cases[] = {
        {"disabled", [](Camera& c) { c.enabled = false; }},
        {"inactive object", [](Camera& c) { c.gameObject()->SetActive(false); }},
        {"inactive parent", [](Camera& c) { c.gameObject()->parent()->SetActive(false); }},
        {"other tag", [](Camera& c) { c.gameObject()->tag = "UICamera"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameObject* rig = Create("rig");
        GameObject* go = Create("main", rig);
        go->tag = "MainCamera";
        Camera* spoilt = go->AddComponent<Camera>();
        c.spoil(*spoilt);
        EXPECT_EQ(Camera::Main(scene()), nullptr);
        scene().DestroyImmediate(rig);
    }

    GameObject* first = Create("spoilt");
    first->tag = "MainCamera";
    first->AddComponent<Camera>()->enabled = false;
    GameObject* second = Create("main");
    second->tag = "MainCamera";
    Camera* main = second->AddComponent<Camera>();
    EXPECT_EQ(Camera::Main(scene()), main);

    scene().DestroyImmediate(second);
    EXPECT_EQ(Camera::Main(scene()), nullptr);
}

}  // namespace
}  // namespace platform_test
