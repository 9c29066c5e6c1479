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
