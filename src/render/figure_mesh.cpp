// The figures' parts as sweeps of rings: a ring is an ellipse about a centre, and a sweep joins
// rings one after another (a lathe about y, a bent tube, a horn). Normals are the mean of the
// faces around each point, so the parts look rounded under per-vertex light; points in the
// same place (a seam, a pole) share one normal.
#include "render/figure_mesh.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace render {

using platform::PartMesh;
using platform::Vec3;

namespace {

constexpr float kPi = 3.14159265f;

struct Ring {
    Vec3 centre;
    float ru, rw;  // half widths along u and w
    Vec3 u{1, 0, 0}, w{0, 0, 1};
};

class Sweeper {
public:
    MeshData m;
    // Fewer sides round every sweep and fewer rings down an ellipsoid: for parts that stand a
    // few pixels across, where the outline is as round to the eye with half the triangles.
    bool coarse = false;

    // Joins `rings` in order with `sides` around. The faces point outward when w = u x t, t
    // being the direction from one ring to the next (a lathe upward: u = x, w = z).
    void Sweep(const std::vector<Ring>& rings, int sides, float phase = 0) {
        if (coarse && sides > 4) sides = std::max(4, (sides * 5 + 4) / 8);
        const size_t base = m.vertices.size();
        for (const Ring& r : rings)
            for (int s = 0; s <= sides; ++s) {
                const float a = 2 * kPi * s / sides + phase;
                const Vec3 p = r.centre + r.u * (r.ru * std::cos(a)) + r.w * (r.rw * std::sin(a));
                m.vertices.push_back({p.x, p.y, p.z, 0, 0, 0});
            }
        const size_t first = m.indices.size();
        for (size_t r = 0; r + 1 < rings.size(); ++r)
            for (int s = 0; s < sides; ++s) {
                const uint16_t a = static_cast<uint16_t>(base + r * (sides + 1) + s);
                const uint16_t b = static_cast<uint16_t>(a + sides + 1);
                Tri(a, b, static_cast<uint16_t>(a + 1));
                Tri(static_cast<uint16_t>(a + 1), b, static_cast<uint16_t>(b + 1));
            }
        Smooth(base, first);
    }

    // A lathe about the vertical line through (x, z): rings of (radius, height) bottom to top,
    // the ring's depth `depth` times its width.
    void Lathe(const std::vector<std::pair<float, float>>& profile, int sides, float x = 0, float z = 0,
               float depth = 1) {
        std::vector<Ring> rings;
        for (auto [r, y] : profile) rings.push_back({{x, y, z}, r, r * depth});
        Sweep(rings, sides);
    }

    void Ellipsoid(Vec3 c, Vec3 r, int sides = 10, int steps = 6) {
        if (coarse && steps > 2) steps = std::max(2, (steps * 2 + 2) / 3);
        std::vector<Ring> rings;
        for (int i = 0; i <= steps; ++i) {
            const float a = kPi * i / steps;
            rings.push_back({{c.x, c.y - r.y * std::cos(a), c.z}, r.x * std::sin(a), r.z * std::sin(a)});
        }
        Sweep(rings, sides);
    }

    // A tube through `points` with the half widths `radius` (closed at both ends by rings of no
    // width where the radius is 0).
    // `flat` narrows the tube across `side` (w) against along it (u).
    void Tube(const std::vector<Vec3>& points, const std::vector<float>& radius, int sides = 8,
              Vec3 side = {1, 0, 0}, float flat = 1) {
        std::vector<Ring> rings;
        for (size_t i = 0; i < points.size(); ++i) {
            const Vec3 t = (points[std::min(i + 1, points.size() - 1)] - points[i > 0 ? i - 1 : 0]).Normalized();
            Vec3 u = side - t * Dot(side, t);
            if (u.Length() < 1e-4f) u = Cross(t, Vec3{0, 0, 1});
            u = u.Normalized();
            const Vec3 w = Cross(u, t);
            rings.push_back({points[i], radius[i], radius[i] * flat, u, w});
        }
        Sweep(rings, sides);
    }

    // A flat plate: the convex outline (x, z, in order round it) between y0 and y1, its faces
    // flat.
    void Prism(const std::vector<std::pair<float, float>>& outline, float y0, float y1) {
        const size_t n = outline.size();
        auto add = [&](float x, float y, float z, Vec3 nrm) {
            m.vertices.push_back({x, y, z, nrm.x, nrm.y, nrm.z});
            return static_cast<uint16_t>(m.vertices.size() - 1);
        };
        for (int top = 0; top < 2; ++top) {
            const float y = top ? y1 : y0;
            const Vec3 nrm{0, top ? 1.0f : -1.0f, 0};
            const uint16_t c = add(0, y, 0, nrm);
            std::vector<uint16_t> ring;
            for (auto [x, z] : outline) ring.push_back(add(x, y, z, nrm));
            for (size_t i = 0; i < n; ++i) Facing(c, ring[i], ring[(i + 1) % n], nrm);
        }
        for (size_t i = 0; i < n; ++i) {
            auto [x0, z0] = outline[i];
            auto [x1, z1] = outline[(i + 1) % n];
            Vec3 nrm = Vec3{z1 - z0, 0, -(x1 - x0)}.Normalized();
            if (nrm.x * (x0 + x1) + nrm.z * (z0 + z1) < 0) nrm = -nrm;  // away from the middle
            const uint16_t a = add(x0, y0, z0, nrm), b = add(x1, y0, z1, nrm), c = add(x1, y1, z1, nrm),
                           d = add(x0, y1, z0, nrm);
            Facing(a, d, c, nrm);
            Facing(a, c, b, nrm);
        }
    }

private:
    // A flat face wound so that it faces `n` (outward: (b - a) x (c - a) along the normal).
    void Facing(uint16_t a, uint16_t b, uint16_t c, Vec3 n) {
        auto pos = [&](uint16_t i) { return Vec3{m.vertices[i].px, m.vertices[i].py, m.vertices[i].pz}; };
        if (Dot(Cross(pos(b) - pos(a), pos(c) - pos(a)), n) >= 0) Tri(a, b, c);
        else Tri(a, c, b);
    }
    void Tri(uint16_t a, uint16_t b, uint16_t c) {
        // A triangle with two corners in one place (at a pole) has no face.
        auto same = [&](uint16_t i, uint16_t j) {
            const MeshVertex &p = m.vertices[i], &q = m.vertices[j];
            return std::fabs(p.px - q.px) + std::fabs(p.py - q.py) + std::fabs(p.pz - q.pz) < 1e-6f;
        };
        if (same(a, b) || same(b, c) || same(a, c)) return;
        m.indices.insert(m.indices.end(), {a, b, c});
    }

    void Smooth(size_t base, size_t firstIndex) {
        std::vector<Vec3> n(m.vertices.size() - base);
        auto pos = [&](size_t i) { return Vec3{m.vertices[i].px, m.vertices[i].py, m.vertices[i].pz}; };
        for (size_t k = firstIndex; k + 2 < m.indices.size(); k += 3) {
            const size_t a = m.indices[k], b = m.indices[k + 1], c = m.indices[k + 2];
            const Vec3 f = Cross(pos(b) - pos(a), pos(c) - pos(a));
            for (size_t i : {a, b, c}) n[i - base] += f;
        }
        // Points in one place share their normal: the seam closes, the poles are round.
        std::vector<Vec3> shared(n.size());
        for (size_t i = 0; i < n.size(); ++i)
            for (size_t j = 0; j < n.size(); ++j)
                if (Distance(pos(base + i), pos(base + j)) < 1e-5f) shared[i] += n[j];
        for (size_t i = 0; i < n.size(); ++i) {
            Vec3 v = shared[i].Length() > 1e-9f ? shared[i].Normalized() : Vec3{0, 1, 0};
            MeshVertex& mv = m.vertices[base + i];
            mv.nx = v.x;
            mv.ny = v.y;
            mv.nz = v.z;
        }
    }
};

// Profiles as (radius, height) pairs, bottom to top.
using Profile = std::vector<std::pair<float, float>>;

void Horn(Sweeper& s, float side) {
    // Out from the temple, then up and a little forward to a point.
    s.Tube({{side * 0.16f, -0.05f, 0.0f}, {side * 0.32f, 0.0f, 0.02f}, {side * 0.43f, 0.16f, 0.06f},
            {side * 0.47f, 0.34f, 0.1f}, {side * 0.45f, 0.48f, 0.12f}},
           {0.1f, 0.085f, 0.065f, 0.04f, 0.0f}, 5, {0, 1, 0});
}

}  // namespace

MeshData BuildPartMesh(PartMesh part, bool coarse) {
    Sweeper s;
    s.coarse = coarse;
    switch (part) {
        case PartMesh::Torso:
            // Hips, a waist, a broad chest and shoulders, a neck.
            s.Lathe({{0, -0.5f}, {0.38f, -0.46f}, {0.37f, -0.05f}, {0.48f, 0.28f}, {0.42f, 0.46f}, {0.16f, 0.5f},
                     {0, 0.5f}},
                    8);
            break;
        case PartMesh::Head:
        case PartMesh::ElfHead:
            s.Ellipsoid({0, 0.02f, -0.02f}, {0.42f, 0.48f, 0.44f}, 8, 5);
            s.Ellipsoid({0, -0.25f, 0.08f}, {0.3f, 0.22f, 0.3f}, 6, 3);       // jaw and chin
            s.Ellipsoid({0, -0.04f, 0.43f}, {0.06f, 0.09f, 0.07f}, 4, 2);     // nose
            if (part == PartMesh::ElfHead)
                for (float side : {-1.0f, 1.0f})
                    s.Tube({{side * 0.36f, 0.0f, -0.04f}, {side * 0.56f, 0.14f, -0.1f}, {side * 0.72f, 0.34f, -0.16f}},
                           {0.09f, 0.06f, 0.0f}, 4, {0, 0, 1});
            break;
        case PartMesh::Eyes:
            for (float side : {-1.0f, 1.0f}) s.Ellipsoid({side * 0.32f, 0, 0}, {0.16f, 0.5f, 0.3f}, 5, 2);
            break;
        case PartMesh::Arm:
            // Shoulder, upper arm, elbow, forearm, then a hand bigger than life.
            s.Lathe({{0, -0.5f}, {0.5f, -0.44f}, {0.5f, -0.3f}, {0.34f, -0.24f}, {0.42f, 0.1f}, {0.5f, 0.38f},
                     {0.3f, 0.49f}, {0, 0.5f}},
                    6);
            break;
        case PartMesh::Leg:
            s.Lathe({{0, -0.32f}, {0.38f, -0.3f}, {0.44f, 0.2f}, {0.5f, 0.45f}, {0, 0.5f}}, 6);
            s.Ellipsoid({0, -0.4f, 0.12f}, {0.46f, 0.11f, 0.62f}, 6, 3);  // the boot, toe forward
            break;
        case PartMesh::KettleHelmet:
            // A round crown over a wide, slightly drooping brim.
            s.Lathe({{0, -0.42f}, {0.3f, -0.38f}, {0.5f, -0.44f}, {0.5f, -0.36f}, {0.33f, -0.22f}, {0.34f, 0.05f},
                     {0.3f, 0.3f}, {0.18f, 0.46f}, {0, 0.5f}},
                    8);
            break;
        case PartMesh::Hood:
            // Over the back of the head, its point falling behind; the face stays out in front.
            s.Ellipsoid({0, 0, -0.08f}, {0.5f, 0.48f, 0.42f}, 8, 5);
            s.Tube({{0, 0.2f, -0.2f}, {0, 0.05f, -0.45f}, {0, -0.3f, -0.56f}}, {0.22f, 0.12f, 0.0f}, 5);
            break;
        case PartMesh::Horns:
            // A fur band round the head and two horns bigger than life.
            s.Lathe({{0, -0.2f}, {0.21f, -0.2f}, {0.21f, 0.0f}, {0, 0.0f}}, 8);
            Horn(s, -1);
            Horn(s, 1);
            break;
        case PartMesh::Cap:
            s.Lathe({{0, -0.5f}, {0.46f, -0.5f}, {0.5f, -0.2f}, {0.44f, 0.15f}, {0.28f, 0.4f}, {0.1f, 0.48f},
                     {0, 0.5f}},
                    8);
            s.Tube({{0, -0.3f, 0.46f}, {0, -0.5f, 0.5f}}, {0.08f, 0.05f}, 4, {1, 0, 0});  // nose guard
            break;
        case PartMesh::WizardHat: {
            // A wide brim, then a tall cone whose tip bends back.
            s.Lathe({{0, -0.5f}, {0.5f, -0.47f}, {0.5f, -0.42f}, {0.25f, -0.38f}, {0, -0.38f}}, 8);
            std::vector<Ring> cone;
            const float heights[] = {-0.4f, -0.15f, 0.1f, 0.3f, 0.42f, 0.5f};
            const float radii[] = {0.25f, 0.2f, 0.14f, 0.08f, 0.04f, 0.0f};
            const float back[] = {0, 0, -0.02f, -0.07f, -0.14f, -0.24f};
            for (int i = 0; i < 6; ++i) cone.push_back({{0, heights[i], back[i]}, radii[i], radii[i]});
            s.Sweep(cone, 8);
            break;
        }
        case PartMesh::Robe:
            s.Lathe({{0, -0.5f}, {0.5f, -0.5f}, {0.47f, -0.3f}, {0.4f, 0.0f}, {0.33f, 0.3f}, {0.3f, 0.46f},
                     {0, 0.5f}},
                    10);
            break;
        case PartMesh::Skirt:
            s.Lathe({{0, -0.5f}, {0.5f, -0.5f}, {0.46f, -0.1f}, {0.38f, 0.5f}, {0, 0.5f}}, 8);
            break;
        case PartMesh::FurMantle: {
            // A thick, lumpy collar round the shoulders.
            std::vector<Ring> ring;
            constexpr int steps = 8;
            for (int i = 0; i <= steps; ++i) {
                const float a = 2 * kPi * i / steps;
                const float lump = 1 + 0.18f * std::sin(5 * a);
                const Vec3 c{0.32f * std::cos(a), 0, 0.32f * std::sin(a)};
                // u outward from the neck, w = u x t down (t, the way round the ring).
                ring.push_back({c, 0.18f * lump, 0.5f * lump, Vec3{std::cos(a), 0, std::sin(a)}, Vec3{0, -1, 0}});
            }
            s.Sweep(ring, 5);
            break;
        }
        case PartMesh::Pauldrons:
            for (float side : {-1.0f, 1.0f}) s.Ellipsoid({side * 0.3f, -0.1f, 0}, {0.2f, 0.6f, 0.5f}, 7, 3);
            break;
        case PartMesh::RoundShield:
            s.Lathe({{0, -0.5f}, {0.46f, -0.5f}, {0.5f, -0.3f}, {0.47f, -0.1f}, {0.2f, -0.05f}, {0.16f, 0.2f},
                     {0.1f, 0.45f}, {0, 0.5f}},
                    8);
            break;
        case PartMesh::HeaterShield:
            // Flat top, straight sides, a point at the bottom (-z), as seen on its face (+y).
            s.Prism({{-0.5f, 0.5f}, {-0.5f, 0.05f}, {-0.36f, -0.3f}, {0, -0.5f}, {0.36f, -0.3f}, {0.5f, 0.05f},
                     {0.5f, 0.5f}},
                    -0.5f, 0.5f);
            break;
        case PartMesh::Blade:
            // A diamond section narrowing to the point at the top.
            s.Lathe({{0, -0.5f}, {0.45f, -0.48f}, {0.5f, 0.25f}, {0.3f, 0.42f}, {0, 0.5f}}, 4);
            break;
        case PartMesh::SpearHead:
            s.Lathe({{0, -0.5f}, {0.25f, -0.4f}, {0.5f, -0.1f}, {0.3f, 0.25f}, {0, 0.5f}}, 4);
            break;
        case PartMesh::Bow: {
            // Bent toward +z, tips curling back a little; as thick front to back as across
            // once scaled (a bow's box is about four times as deep as wide).
            std::vector<Vec3> pts;
            std::vector<float> rad;
            constexpr int steps = 8;
            for (int i = 0; i <= steps; ++i) {
                const float y = -0.5f + float(i) / steps;
                const float u = 2 * y;
                float z = 0.38f - 0.9f * u * u;
                if (std::fabs(u) > 0.85f) z += 0.6f * (std::fabs(u) - 0.85f);
                pts.push_back({0, y, z});
                rad.push_back(i == 0 || i == steps ? 0.0f : 0.5f * (1.0f - 0.6f * std::fabs(u)));
            }
            s.Tube(pts, rad, 4, {1, 0, 0}, 0.22f);
            break;
        }
        case PartMesh::Quiver:
            s.Lathe({{0, -0.5f}, {0.36f, -0.5f}, {0.42f, 0.2f}, {0, 0.2f}}, 6);
            for (int i = 0; i < 3; ++i) {  // fletched arrows standing out
                const float x = (i - 1) * 0.2f, z = i == 1 ? 0.12f : -0.05f;
                s.Tube({{x, 0.15f, z}, {x, 0.38f, z}, {x, 0.5f, z}}, {0.07f, 0.2f, 0.0f}, 4, {1, 0, 0});
            }
            break;
        case PartMesh::HorseBody:
            // The barrel along z, the neck rising forward, the head bent down, a tail behind.
            s.Tube({{0, -0.14f, -0.42f}, {0, -0.12f, -0.38f}, {0, -0.1f, -0.2f}, {0, -0.1f, 0.05f},
                    {0, -0.08f, 0.22f}, {0, -0.06f, 0.28f}},
                   {0.0f, 0.3f, 0.46f, 0.44f, 0.34f, 0.0f}, 8, {1, 0, 0});
            s.Tube({{0, -0.05f, 0.16f}, {0, 0.12f, 0.26f}, {0, 0.3f, 0.34f}}, {0.26f, 0.2f, 0.17f}, 6, {1, 0, 0});
            s.Tube({{0, 0.36f, 0.3f}, {0, 0.34f, 0.36f}, {0, 0.22f, 0.46f}, {0, 0.16f, 0.5f}},
                   {0.0f, 0.2f, 0.15f, 0.0f}, 6, {1, 0, 0});
            for (float side : {-1.0f, 1.0f})  // ears
                s.Tube({{side * 0.08f, 0.36f, 0.3f}, {side * 0.1f, 0.48f, 0.28f}}, {0.06f, 0.0f}, 4, {0, 0, 1});
            s.Tube({{0, 0.0f, -0.38f}, {0, -0.1f, -0.46f}, {0, -0.34f, -0.5f}}, {0.1f, 0.12f, 0.0f}, 5, {1, 0, 0});
            break;
        case PartMesh::HorseLeg:
            s.Lathe({{0, -0.5f}, {0.44f, -0.48f}, {0.3f, -0.32f}, {0.34f, 0.0f}, {0.5f, 0.42f}, {0, 0.5f}}, 5);
            break;
        case PartMesh::None:
        case PartMesh::Count: break;
    }
    return s.m;
}

}  // namespace render
