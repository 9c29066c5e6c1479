// Whether the ground's top face fills a camera's whole picture: the answer against rays through
// a fine grid of the picture's points.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "render/view_cover.h"

namespace {

using platform::Mat4;
using platform::Quat;
using platform::Vec3;

struct Pose {
    Vec3 at, target;
    float fovDeg = 30, aspect = 1280.0f / 720.0f, nearPlane = 0.3f, farPlane = 1000;
};

// As a camera makes it: the inverse placement with z mirrored for GL, then the projection.
Mat4 ViewProj(const Pose& p) {
    const Mat4 world = Mat4::TRS(p.at, Quat::LookRotation(p.target - p.at, Vec3::Up()), Vec3::One());
    Mat4 flip;
    flip.At(2, 2) = -1;
    return Mat4::Perspective(p.fovDeg, p.aspect, p.nearPlane, p.farPlane) * flip * world.Inverse();
}

// Every one of a grid of the picture's points, its edges included, sees the top face.
bool EveryPointSeesTheTop(const Mat4& viewProj, const Mat4& model) {
    const Mat4 toBox = (viewProj * model).Inverse();
    constexpr int kSteps = 64;
    for (int i = 0; i <= kSteps; ++i)
        for (int k = 0; k <= kSteps; ++k) {
            const float sx = -1 + 2.0f * i / kSteps, sy = -1 + 2.0f * k / kSteps;
            const Vec3 a = toBox.MultiplyPoint({sx, sy, -1}), b = toBox.MultiplyPoint({sx, sy, 1});
            if (!(a.y > 0.5f && b.y < 0.5f)) return false;
            const Vec3 hit = a + (b - a) * ((a.y - 0.5f) / (a.y - b.y));
            if (!(std::fabs(hit.x) <= 0.5f && std::fabs(hit.z) <= 0.5f)) return false;
        }
    return true;
}

struct Case {
    std::string name;
    Pose pose;
    Vec3 groundSize;
    bool covers;
};

TEST(ViewCover, TheGroundFillsThePictureOnlyWhereEveryRayMeetsItsTop) {
    const Pose fight{{0, 8, -17}, {0, 0, -2}};
    const Pose setUp{{0, 16, -8.5f}, {0, 0, 0}};
    const Vec3 field{80, 1, 60};
    Pose shortSight = fight;
    shortSight.farPlane = 20;
    Pose portrait = fight;  // the picture's width kept at 16:9's: a wider angle up and down
    portrait.aspect = 720.0f / 1280.0f;
    portrait.fovDeg = 2 * std::atan(std::tan(15 * platform::kDeg2Rad) * (16.0f / 9) / portrait.aspect) *
                      platform::kRad2Deg;
    const Case cases[] = {
        {"the fight's view", fight, field, true},
        {"the set-up's view", setUp, field, true},
        {"a small field's edges in sight", fight, {10, 1, 10}, false},
        {"the horizon in sight", {{0, 2, -20}, {0, 2, 0}}, field, false},
        {"from below the ground", {{0, -5, 0}, {0, -1, 0.5f}}, field, false},
        {"the far plane before the field's end", shortSight, field, false},
        {"a phone held upright sees past the field", portrait, field, false},
        {"a mirrored box", fight, {-80, 1, 60}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Mat4 viewProj = ViewProj(c.pose);
        const Mat4 ground = Mat4::TRS({0, -0.5f, 0}, Quat::Identity(), c.groundSize);
        EXPECT_EQ(render::TopCoversView(viewProj, ground), c.covers);
        // Where it says so, no ray misses; the other views have rays that do (a mirrored box's
        // rays meet its top, but its faces are wound the other way round).
        if (c.groundSize.x > 0) {
            EXPECT_EQ(EveryPointSeesTheTop(viewProj, ground), c.covers);
        }
    }
}

}  // namespace

// How far a shape stands above the ground's top, its lowest and its highest point: the
// renderer leaves the ground undrawn where every see-through shape is wholly above or below.
TEST(ViewCover, TopPlaneGivesTheLowestAndHighestPointOfAShape) {
    const render::TopPlane ground(Mat4::TRS({0, -0.5f, 0}, Quat::Identity(), {80, 1, 60}));
    // Tipped 30 degrees about x.
    const render::TopPlane slope(Mat4::TRS({0, 0.5f, 0}, Quat::AngleAxis(30, Vec3::Right()), {20, 1, 20}));
    struct Case {
        const char* what;
        const render::TopPlane& plane;
        Mat4 model;
        float height;  // the mesh's share of the unit box's height
        float lowest, highest;
    };
    const Quat tip = Quat::AngleAxis(30, Vec3::Right());
    const Vec3 up = tip * Vec3::Up(), slopeTop = Vec3{0, 0.5f, 0} + up * 0.5f;
    const Quat none = Quat::Identity();
    const Case cases[] = {
        {"a cube standing on the ground", ground, Mat4::TRS({3, 0.5f, -2}, none, Vec3::One()), 1, 0, 1},
        {"a shadow's flat quad just above it", ground,
         Mat4::TRS({1, 0.07f, 1}, Quat::AngleAxis(40, Vec3::Up()), {1, 1, 1.3f}), 0, 0.07f, 0.07f},
        {"a cone half sunk into it", ground, Mat4::TRS({0, 0, 0}, none, {1.2f, 2.6f, 1.2f}), 1, -1.3f, 1.3f},
        {"a sunken body", ground, Mat4::TRS({0, -1, 0}, none, {0.4f, 0.8f, 0.3f}), 1, -1.4f, -0.6f},
        // Turned 90 degrees about z, its x axis stands up: 2 wide, so 1 either way.
        {"a turned plank", ground, Mat4::TRS({0, 2, 0}, Quat::AngleAxis(90, Vec3::Forward()), {2, 0.2f, 0.2f}), 1, 1,
         3},
        // On the slope its own axes are tipped the same way: a unit cube 1 above the top.
        {"a cube on the slope", slope, Mat4::TRS(slopeTop + up * 1.5f, tip, Vec3::One()), 1, 1, 2},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.plane.Lowest(c.model, c.height), c.lowest, 1e-4f) << c.what;
        EXPECT_NEAR(c.plane.Highest(c.model, c.height), c.highest, 1e-4f) << c.what;
    }
    // A box flat to a line has no top to stand on.
    EXPECT_EQ(render::TopPlane(Mat4::TRS({}, Quat::Identity(), {0, 1, 5})).normal.Length(), 0);
}
