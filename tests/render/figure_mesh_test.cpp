// The figures' modelled parts: every one is there, small enough to draw by the dozen on
// software GL, inside the box its shape's size scales, its normals of unit length and its
// triangles wound outward (the side the normals point to).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "render/figure_mesh.h"

namespace {

using platform::PartMesh;
using platform::Vec3;

Vec3 At(const render::MeshData& m, uint16_t i) {
    const render::MeshVertex& v = m.vertices[i];
    return {v.px, v.py, v.pz};
}
Vec3 NormalAt(const render::MeshData& m, uint16_t i) {
    const render::MeshVertex& v = m.vertices[i];
    return {v.nx, v.ny, v.nz};
}

TEST(FigureMesh, EveryPartIsSmallInsideItsBoxAndWoundOutwardAtBothDetails) {
    int total = 0, coarseTotal = 0;
    for (int k = 1; k < static_cast<int>(PartMesh::Count); ++k) {
        for (bool coarse : {false, true}) {
            SCOPED_TRACE("part " + std::to_string(k) + (coarse ? " coarse" : ""));
            const render::MeshData m = render::BuildPartMesh(static_cast<PartMesh>(k), coarse);
            const size_t triangles = m.indices.size() / 3;
            ASSERT_EQ(m.indices.size() % 3, 0u);
            EXPECT_GE(triangles, 8u);
            EXPECT_LE(triangles, 400u) << "a part stays a few hundred triangles";
            (coarse ? coarseTotal : total) += static_cast<int>(triangles);
            if (coarse)
                EXPECT_LE(triangles, render::BuildPartMesh(static_cast<PartMesh>(k)).indices.size() / 3)
                    << "the coarse mesh has no more triangles than the full one";
            Vec3 lo{1, 1, 1}, hi{-1, -1, -1};
            for (size_t i = 0; i < m.vertices.size(); ++i) {
                const Vec3 p = At(m, static_cast<uint16_t>(i));
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
                EXPECT_NEAR(NormalAt(m, static_cast<uint16_t>(i)).Length(), 1, 1e-3f);
            }
            // The unit box, bar ears and horns a little beyond (still inside its bounding sphere,
            // which is what culling looks at).
            for (float c : {lo.x, lo.y, lo.z}) EXPECT_GE(c, -0.76f);
            for (float c : {hi.x, hi.y, hi.z}) EXPECT_LE(c, 0.76f);
            EXPECT_GT(hi.y - lo.y, 0.5f) << "it fills its box";
            int inward = 0;
            for (size_t t = 0; t < m.indices.size(); t += 3) {
                const uint16_t a = m.indices[t], b = m.indices[t + 1], c = m.indices[t + 2];
                ASSERT_LT(std::max({a, b, c}), m.vertices.size());
                const Vec3 face = Cross(At(m, b) - At(m, a), At(m, c) - At(m, a));
                EXPECT_GT(face.Length(), 0) << "no triangle without area";
                const Vec3 n = NormalAt(m, a) + NormalAt(m, b) + NormalAt(m, c);
                if (Dot(face, n) < 0) ++inward;
            }
            EXPECT_EQ(inward, 0) << "triangles facing against their normals";
        }
    }
    // Every part of the busiest figure (a rider with his horse: about a dozen parts) stays
    // within a budget that forty figures on software GL can afford.
    EXPECT_LT(total, 4000);
    // The coarse meshes, which the battle's view draws, save a good share of that.
    EXPECT_LT(coarseTotal, total * 3 / 4);
    EXPECT_TRUE(render::BuildPartMesh(PartMesh::None).indices.empty());
}

}  // namespace
