// Generation of the primitive meshes.
#include "render/mesh.h"

#include <algorithm>
#include <cmath>

namespace render {

namespace {

constexpr float kPi = 3.14159265f;

// Around the axis: enough for figures a few dozen pixels tall, and for the thin parts (limbs,
// shafts) a few pixels across.
int SidesOf(Detail detail) {
    return detail == Detail::Full ? 12 : detail == Detail::Low ? 10 : detail == Detail::Coarse ? 8 : 6;
}

struct Builder {
    MeshData m;
    int sides = 12;
    uint16_t Add(float x, float y, float z, float nx, float ny, float nz) {
        m.vertices.push_back({x, y, z, nx, ny, nz});
        return static_cast<uint16_t>(m.vertices.size() - 1);
    }
    void Tri(uint16_t a, uint16_t b, uint16_t c) { m.indices.insert(m.indices.end(), {a, b, c}); }
    // Four corners counter-clockwise seen from the side the normal points to.
    void Face(const float (&p)[4][3], float nx, float ny, float nz) {
        uint16_t i0 = Add(p[0][0], p[0][1], p[0][2], nx, ny, nz), i1 = Add(p[1][0], p[1][1], p[1][2], nx, ny, nz),
                 i2 = Add(p[2][0], p[2][1], p[2][2], nx, ny, nz), i3 = Add(p[3][0], p[3][1], p[3][2], nx, ny, nz);
        Tri(i0, i1, i2);
        Tri(i0, i2, i3);
    }
    // A surface of revolution about y through rings (radius, height) with their normals.
    void Lathe(const std::vector<float>& radius, const std::vector<float>& height, const std::vector<float>& nr,
               const std::vector<float>& ny) {
        const size_t rings = radius.size();
        const uint16_t base = static_cast<uint16_t>(m.vertices.size());
        for (size_t r = 0; r < rings; ++r)
            for (int s = 0; s <= sides; ++s) {
                float a = 2 * kPi * s / sides, c = std::cos(a), sn = std::sin(a);
                Add(radius[r] * c, height[r], radius[r] * sn, nr[r] * c, ny[r], nr[r] * sn);
            }
        // A ring of no width (a pole, a tip) is one point: the triangles with two corners on it
        // have no area and are left out.
        auto point = [&](size_t r) { return std::fabs(radius[r]) < 1e-6f; };
        for (size_t r = 0; r + 1 < rings; ++r)
            for (int s = 0; s < sides; ++s) {
                const uint16_t a = static_cast<uint16_t>(base + r * (sides + 1) + s),
                               b = static_cast<uint16_t>(a + sides + 1);
                // Rings go upward, so (a, b, a+1) faces outward.
                if (!point(r)) Tri(a, b, static_cast<uint16_t>(a + 1));
                if (!point(r + 1)) Tri(static_cast<uint16_t>(a + 1), b, static_cast<uint16_t>(b + 1));
            }
    }
    void Cap(float y, float radius, bool up) {
        uint16_t centre = Add(0, y, 0, 0, up ? 1.f : -1.f, 0);
        uint16_t first = static_cast<uint16_t>(m.vertices.size());
        for (int s = 0; s <= sides; ++s) {
            float a = 2 * kPi * s / sides;
            Add(radius * std::cos(a), y, radius * std::sin(a), 0, up ? 1.f : -1.f, 0);
        }
        for (int s = 0; s < sides; ++s) {
            uint16_t a = static_cast<uint16_t>(first + s), b = static_cast<uint16_t>(a + 1);
            if (up)
                Tri(centre, b, a);
            else
                Tri(centre, a, b);
        }
    }
};

// Rings of a half sphere of radius `r` (in x-z) and height `h` in y, from its equator at y0.
void Dome(std::vector<float>& rad, std::vector<float>& hei, std::vector<float>& nr, std::vector<float>& ny, float y0,
          float h, bool up, int steps) {
    for (int i = 0; i <= steps; ++i) {
        float a = (kPi / 2) * i / steps;
        // The lower half runs from pole to equator, so that its rings also go upward as Lathe
        // needs.
        if (!up) a = (kPi / 2) * (steps - i) / steps;
        float c = std::cos(a), s = std::sin(a);
        rad.push_back(0.5f * c);
        hei.push_back(y0 + (up ? h * s : -h * s));
        nr.push_back(c);
        ny.push_back(up ? s : -s);
    }
}

}  // namespace

MeshData BuildPrimitive(platform::Primitive p, Detail detail) {
    Builder b;
    b.sides = SidesOf(detail);
    const bool full = detail == Detail::Full;
    using platform::Primitive;
    switch (p) {
        case Primitive::Box: {
            const float h = 0.5f;
            b.Face({{-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}}, 0, 0, 1);
            b.Face({{h, -h, -h}, {-h, -h, -h}, {-h, h, -h}, {h, h, -h}}, 0, 0, -1);
            b.Face({{h, -h, h}, {h, -h, -h}, {h, h, -h}, {h, h, h}}, 1, 0, 0);
            b.Face({{-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h}}, -1, 0, 0);
            b.Face({{-h, h, h}, {h, h, h}, {h, h, -h}, {-h, h, -h}}, 0, 1, 0);
            b.Face({{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}}, 0, -1, 0);
            break;
        }
        case Primitive::Part: break;  // the figures' modelled parts: figure_mesh.h
        case Primitive::Quad:
            b.Face({{0.5f, -0.5f, 0}, {-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}}, 0, 0, -1);
            break;
        case Primitive::Sphere: {
            std::vector<float> rad, hei, nr, ny;
            const int steps = full ? 8 : detail == Detail::Low ? 6 : detail == Detail::Coarse ? 4 : 3;
            for (int i = 0; i <= steps; ++i) {
                float a = -kPi / 2 + kPi * i / steps, c = std::cos(a), s = std::sin(a);
                rad.push_back(0.5f * c);
                hei.push_back(0.5f * s);
                nr.push_back(c);
                ny.push_back(s);
            }
            b.Lathe(rad, hei, nr, ny);
            break;
        }
        case Primitive::Capsule: {
            std::vector<float> rad, hei, nr, ny;
            const int steps = detail == Detail::Shadow ? 1 : detail == Detail::Coarse ? 2 : 3;
            Dome(rad, hei, nr, ny, -0.25f, 0.25f, false, steps);
            Dome(rad, hei, nr, ny, 0.25f, 0.25f, true, steps);
            b.Lathe(rad, hei, nr, ny);
            break;
        }
        case Primitive::Cylinder:
            b.Lathe({0.5f, 0.5f}, {-0.5f, 0.5f}, {1, 1}, {0, 0});
            b.Cap(0.5f, 0.5f, true);
            b.Cap(-0.5f, 0.5f, false);
            break;
        case Primitive::Cone: {
            // Slant normal of a cone of radius 0.5 and height 1.
            const float nr = 1 / std::sqrt(1.25f), ny = 0.5f / std::sqrt(1.25f);
            b.Lathe({0.5f, 0.0f}, {-0.5f, 0.5f}, {nr, nr}, {ny, ny});
            b.Cap(-0.5f, 0.5f, false);
            break;
        }
    }
    return b.m;
}

float PixelsFromAxis(const platform::Mat4& m, const platform::Mat4& viewProj, float pixelsPerUnit, bool along) {
    auto column = [&](int col) {
        return std::sqrt(m.At(0, col) * m.At(0, col) + m.At(1, col) * m.At(1, col) + m.At(2, col) * m.At(2, col));
    };
    const float x = column(0), y = column(1), z = column(2);
    // How far the outline stands from the axis, and along it where asked (a sphere's rings of
    // latitude are fewer at low detail, a part's rings too).
    const float radius = 0.5f * std::max({x, z, along ? y : 0.0f});
    // Its nearest to the camera: the centre's depth less the unit box's bounding sphere.
    const float w = viewProj.At(3, 0) * m.At(0, 3) + viewProj.At(3, 1) * m.At(1, 3) + viewProj.At(3, 2) * m.At(2, 3) +
                    viewProj.At(3, 3);
    const float nearest = w - 0.5f * std::sqrt(x * x + y * y + z * z);
    if (!(nearest > 1e-3f)) return 1e30f;
    return radius * pixelsPerUnit / nearest;
}

Detail DetailOnScreen(platform::Primitive p, const platform::Mat4& m, const platform::Mat4& viewProj,
                      float pixelsPerUnit) {
    using platform::Primitive;
    // The widest a round shape may stand on screen, in pixels from its axis, to be drawn at low
    // detail: its outline (ten sides against twelve) is then less than half a pixel off.
    constexpr float kLowDetailPixels = 10.0f;
    if (p == Primitive::Box || p == Primitive::Quad) return Detail::Full;
    return PixelsFromAxis(m, viewProj, pixelsPerUnit, p == Primitive::Sphere) <= kLowDetailPixels ? Detail::Low
                                                                                                 : Detail::Full;
}

MeshData BuildGroundQuad() {
    Builder b;
    b.Face({{-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}, {-0.5f, 0, -0.5f}}, 0, 1, 0);
    return b.m;
}

}  // namespace render
