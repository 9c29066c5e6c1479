// What the renderer's parts share: the sun, the lighting worked out on the CPU, the meshes'
// places in the mesh table, the view's box test and the procedural textures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/scene/engine.h"
#include "platform/media/shape.h"

namespace render::gl {

using platform::Mat4;
using platform::Quat;
using platform::Vec3;

// The sun's direction, for the 3D programs and the ground's colour worked out here.
// From the left and a little behind the player's view, so that the shadows fall to the right
// where the battle camera sees them, and the faces toward it still catch some sun.
Vec3 SunDirection();

// A program linked from these sources; 0 with `error` set.
unsigned Link(const char* vs, const char* fs, std::string& error);

inline Mat4 Translation(Vec3 t) { return Mat4::TRS(t, Quat::Identity(), Vec3::One()); }

// The normal matrix: the cofactors of the model's upper 3x3 (its inverse transpose up to a
// positive factor, which the shader's normalize removes).
void NormalMatrix(const Mat4& m, float out[9]);

// The colour the 3D programs give a point of a shape under `model` whose mesh normal is up
// (the top of a box), lit as the vertex stage lights it, in the same order of sums.
platform::Color LitTop(const Mat4& model, platform::Color color);

// The grass's tile: blades and tufts in three greens with light and dark speckles (colour
// around 0.5, so that twice it is about the base colour), and in alpha a coarse noise for the
// lush and worn patches; both tile seamlessly.
std::vector<uint8_t> GrassTile(int size);
// A tiling cloud cover: value noise of four octaves on a periodic lattice, 0..255.
std::vector<uint8_t> CloudCover(int size);

// The part of the unit box under `mvp` in front of the near plane, in clip space: the corners
// there and where the edges cross the plane (a wide sheet reaches behind the eye).
struct ClippedBox {
    float x[20], y[20], z[20], w[20];
    int n = 0;
    explicit ClippedBox(const Mat4& mvp) {
        float cx[8], cy[8], cz[8], cw[8];
        for (int k = 0; k < 8; ++k) {
            const float px = k & 1 ? 0.5f : -0.5f, py = k & 2 ? 0.5f : -0.5f, pz = k & 4 ? 0.5f : -0.5f;
            cx[k] = mvp.At(0, 0) * px + mvp.At(0, 1) * py + mvp.At(0, 2) * pz + mvp.At(0, 3);
            cy[k] = mvp.At(1, 0) * px + mvp.At(1, 1) * py + mvp.At(1, 2) * pz + mvp.At(1, 3);
            cz[k] = mvp.At(2, 0) * px + mvp.At(2, 1) * py + mvp.At(2, 2) * pz + mvp.At(2, 3);
            cw[k] = mvp.At(3, 0) * px + mvp.At(3, 1) * py + mvp.At(3, 2) * pz + mvp.At(3, 3);
        }
        auto front = [&](int k) { return cz[k] + cw[k]; };  // >= 0: on the seen side of the near plane
        auto add = [&](float px, float py, float pz, float pw) {
            x[n] = px, y[n] = py, z[n] = pz, w[n] = pw;
            ++n;
        };
        for (int k = 0; k < 8; ++k)
            if (front(k) >= 0) add(cx[k], cy[k], cz[k], cw[k]);
        for (int a = 0; a < 8; ++a)
            for (int bit = 1; bit < 8; bit <<= 1) {
                const int b = a | bit;
                if (b == a || (front(a) >= 0) == (front(b) >= 0)) continue;
                const float t = front(a) / (front(a) - front(b));
                add(cx[a] + t * (cx[b] - cx[a]), cy[a] + t * (cy[b] - cy[a]), cz[a] + t * (cz[b] - cz[a]),
                    cw[a] + t * (cw[b] - cw[a]));
            }
    }
    // Whether nothing of it is in view: all behind the near plane, or all beyond one side.
    bool Outside() const {
        auto all = [&](auto&& beyond) {
            for (int k = 0; k < n; ++k)
                if (!beyond(k)) return false;
            return true;
        };
        return n == 0 || all([&](int k) { return x[k] > w[k]; }) || all([&](int k) { return x[k] < -w[k]; }) ||
               all([&](int k) { return y[k] > w[k]; }) || all([&](int k) { return y[k] < -w[k]; }) ||
               all([&](int k) { return z[k] > w[k]; });
    }
};

inline bool BoxOutside(const Mat4& mvp) { return ClippedBox(mvp).Outside(); }


inline int MeshIndex(platform::Primitive p) { return static_cast<int>(p); }
constexpr int kGroundQuadMesh = 6;
// The low-detail meshes of the sphere, capsule, cylinder and cone follow the ground quad.
inline bool HasLowDetail(int mesh) {
    return mesh >= MeshIndex(platform::Primitive::Sphere) && mesh <= MeshIndex(platform::Primitive::Cone);
}
inline int LowDetailMesh(int mesh) { return kGroundQuadMesh + mesh; }
// The figures' modelled parts follow the low-detail meshes.
constexpr int kPartMeshes = 11;
inline int ShapeMesh(const platform::Shape& s) {
    return s.primitive == platform::Primitive::Part ? kPartMeshes + static_cast<int>(s.part) : MeshIndex(s.primitive);
}
// The shadows' meshes of the sphere, capsule, cylinder and cone follow the parts. A modelled
// part's shadow is the coarse capsule's filling its box: on the ground, under a soft sun, the
// part's own outline would cost far more triangles than it shows.
constexpr int kShadowMeshes = kPartMeshes + static_cast<int>(platform::PartMesh::Count);
inline int ShadowMesh(int mesh) {
    const int sphere = MeshIndex(platform::Primitive::Sphere);
    if (mesh >= kPartMeshes && mesh < kShadowMeshes) return kShadowMeshes + MeshIndex(platform::Primitive::Capsule) - sphere;
    return HasLowDetail(mesh) ? kShadowMeshes + mesh - sphere : mesh;
}


}  // namespace render::gl
