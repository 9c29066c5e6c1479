// The primitive meshes at both details: closed, wound outward, no triangle without area, within
// the unit extent; and which detail a shape gets by how large it stands on screen.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

#include "render/mesh.h"

namespace {

using platform::Mat4;
using platform::Primitive;
using platform::Quat;
using platform::Vec3;
using render::Detail;

Vec3 At(const render::MeshData& m, uint16_t i) {
    const render::MeshVertex& v = m.vertices[i];
    return {v.px, v.py, v.pz};
}

// A point rounded to a fine grid, so that the seam's and the poles' copies of a point match.
std::tuple<long, long, long> Key(Vec3 p) {
    return {std::lround(p.x * 1e5f), std::lround(p.y * 1e5f), std::lround(p.z * 1e5f)};
}

TEST(PrimitiveMesh, EveryRoundSolidIsClosedAndWoundOutwardAtEveryDetail) {
    const Primitive solids[] = {Primitive::Box, Primitive::Sphere, Primitive::Capsule, Primitive::Cylinder, Primitive::Cone};
    for (Detail detail : {Detail::Full, Detail::Low, Detail::Coarse, Detail::Shadow})
        for (Primitive p : solids) {
            SCOPED_TRACE(static_cast<int>(p) * 10 + static_cast<int>(detail));
            const render::MeshData m = render::BuildPrimitive(p, detail);
            ASSERT_EQ(m.indices.size() % 3, 0u);
            // Each edge, by its ends' places, is walked once in each direction: no hole, no
            // flipped triangle.
            std::map<std::pair<std::tuple<long, long, long>, std::tuple<long, long, long>>, int> edges;
            for (size_t t = 0; t < m.indices.size(); t += 3) {
                const Vec3 a = At(m, m.indices[t]), b = At(m, m.indices[t + 1]), c = At(m, m.indices[t + 2]);
                const Vec3 face = platform::Cross(b - a, c - a);
                EXPECT_GT(face.Length(), 1e-6f) << "a triangle without area";
                // Outward: the face's normal leans the way its corners' normals point.
                const render::MeshVertex& va = m.vertices[m.indices[t]];
                const Vec3 n{va.nx, va.ny, va.nz};
                EXPECT_GT(platform::Dot(face, n), 0) << "wound inward";
                for (int e = 0; e < 3; ++e)
                    ++edges[{Key(At(m, m.indices[t + e])), Key(At(m, m.indices[t + (e + 1) % 3]))}];
            }
            for (const auto& [edge, count] : edges) {
                EXPECT_EQ(count, 1);
                const auto back = edges.find({edge.second, edge.first});
                EXPECT_TRUE(back != edges.end() && back->second == 1) << "an edge on one triangle only";
            }
            for (const render::MeshVertex& v : m.vertices) {
                EXPECT_LE(std::fabs(v.px), 0.5f + 1e-5f);
                EXPECT_LE(std::fabs(v.py), 0.5f + 1e-5f);
                EXPECT_LE(std::fabs(v.pz), 0.5f + 1e-5f);
                EXPECT_NEAR(std::sqrt(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz), 1.0f, 1e-4f);
            }
        }
}

TEST(PrimitiveMesh, LowDetailHasFewerTrianglesForRoundShapesOnly) {
    for (Primitive p : {Primitive::Sphere, Primitive::Capsule, Primitive::Cylinder, Primitive::Cone}) {
        EXPECT_LT(render::BuildPrimitive(p, Detail::Low).indices.size(),
                  render::BuildPrimitive(p, Detail::Full).indices.size());
        EXPECT_LT(render::BuildPrimitive(p, Detail::Coarse).indices.size(),
                  render::BuildPrimitive(p, Detail::Low).indices.size());
        EXPECT_LT(render::BuildPrimitive(p, Detail::Shadow).indices.size(),
                  render::BuildPrimitive(p, Detail::Coarse).indices.size());
    }
    for (Primitive p : {Primitive::Box, Primitive::Quad})
        EXPECT_EQ(render::BuildPrimitive(p, Detail::Low).indices.size(),
                  render::BuildPrimitive(p, Detail::Full).indices.size());
}

// A camera as the fight's stands: 30 degrees of view over a 720-pixel picture, looking down on
// the field from about 18 m.
struct DetailCase {
    const char* what;
    Primitive primitive;
    Vec3 at, size;
    Detail expected;
};

TEST(PrimitiveMesh, DetailOnScreenFollowsTheSizeInPixels) {
    const Vec3 eye{0, 10, -15};
    const Mat4 world = Mat4::TRS(eye, Quat::LookRotation(Vec3{0, 0, 0} - eye, Vec3::Up()), Vec3::One());
    Mat4 flip;
    flip.At(2, 2) = -1;
    const Mat4 proj = Mat4::Perspective(30, 1280.0f / 720.0f, 0.3f, 1000);
    const Mat4 viewProj = proj * flip * world.Inverse();
    const float pixelsPerUnit = proj.At(1, 1) * 0.5f * 720;  // 1343 pixels a unit at 1 m
    const DetailCase cases[] = {
        // About 7.6 pixels from the centre to the outline at 18 m.
        {"a head", Primitive::Sphere, {0, 0, 0}, {0.2f, 0.2f, 0.2f}, Detail::Low},
        {"the same head close by", Primitive::Sphere, {0, 8, -11}, {0.2f, 0.2f, 0.2f}, Detail::Full},
        // A sphere stretched along its axis is as wide on screen as its longest axis.
        {"a stretched sphere", Primitive::Sphere, {0, 0, 0}, {0.2f, 0.8f, 0.2f}, Detail::Full},
        {"the fallen rock", Primitive::Sphere, {0, 0, 0}, {1.6f, 1.6f, 1.6f}, Detail::Full},
        // A spear's shaft: long, but a pixel or two across.
        {"a shaft", Primitive::Cylinder, {0, 0, 0}, {0.04f, 1.8f, 0.04f}, Detail::Low},
        {"a scorched patch", Primitive::Cylinder, {0, 0, 0}, {1.6f, 0.02f, 1.6f}, Detail::Full},
        {"a torso", Primitive::Capsule, {0, 0, 0}, {0.4f, 0.8f, 0.28f}, Detail::Full},
        {"a spear's tip", Primitive::Cone, {0, 0, 0}, {0.08f, 0.2f, 0.08f}, Detail::Low},
        // At the camera or behind it the size says nothing: kept full.
        {"at the eye", Primitive::Sphere, eye, {0.2f, 0.2f, 0.2f}, Detail::Full},
        {"behind the camera", Primitive::Cone, {0, 12, -20}, {0.08f, 0.2f, 0.08f}, Detail::Full},
        {"a box", Primitive::Box, {0, 0, 0}, {0.05f, 0.05f, 0.05f}, Detail::Full},
    };
    for (const DetailCase& c : cases) {
        const Mat4 model = Mat4::TRS(c.at, Quat::Identity(), c.size);
        EXPECT_EQ(render::DetailOnScreen(c.primitive, model, viewProj, pixelsPerUnit), c.expected) << c.what;
    }
}

}  // namespace
