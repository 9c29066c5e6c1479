// The scene walked into the frame's shapes: figures posed from their clips, their looks and
// effects, the strikes' rocks, and each shape's instance data.
#include "render/gl_renderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>

#include "platform/scene/animation.h"
#include "platform/media/shape.h"
#include "platform/ui/ui.h"
#include "render/pose.h"

#include "render/gl_internal.h"

namespace render {

using platform::Mat4;
using platform::Quat;
using platform::Vec3;
using namespace gl;

namespace gl {

// The normal matrix: the cofactors of the model's upper 3x3 (its inverse transpose up to a
// positive factor, which the shader's normalize removes).
void NormalMatrix(const Mat4& m, float out[9]) {
    auto a = [&](int r, int c) { return m.At(r, c); };
    float c[3][3];
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) {
            int r1 = (r + 1) % 3, r2 = (r + 2) % 3, k1 = (k + 1) % 3, k2 = (k + 2) % 3;
            c[r][k] = a(r1, k1) * a(r2, k2) - a(r1, k2) * a(r2, k1);
        }
    float det = a(0, 0) * c[0][0] + a(0, 1) * c[0][1] + a(0, 2) * c[0][2];
    // Scaled to a largest entry of 1: a wide slab's cofactors (80 x 60) would overflow the
    // shader's medium precision when it normalises.
    float big = 0;
    for (auto& row : c)
        for (float v : row) big = std::max(big, std::fabs(v));
    float k = big > 0 ? (det < 0 ? -1.0f : 1.0f) / big : 1.0f;
    for (int r = 0; r < 3; ++r)
        for (int j = 0; j < 3; ++j) out[j * 3 + r] = c[r][j] * k;  // column-major
}

// The colour the 3D programs give a point of a shape under `model` whose mesh normal is up
// (the top of a box), lit as the vertex stage lights it, in the same order of sums.
platform::Color LitTop(const Mat4& model, platform::Color color) {
    float normal[9];
    NormalMatrix(model, normal);
    const Vec3 n = Vec3{normal[3], normal[4], normal[5]}.Normalized();
    const Vec3 light = SunDirection();
    const float sun = std::max(platform::Dot(n, light * -1.0f), 0.0f);
    const float sky = 0.5f + 0.5f * n.y;
    auto k = [&](float below, float above, float sunlit) { return below + (above - below) * sky + sunlit * sun; };
    return {color.r * k(0.36f, 0.5f, 0.64f), color.g * k(0.33f, 0.54f, 0.6f), color.b * k(0.26f, 0.62f, 0.5f), color.a};
}


}  // namespace gl

void GlRenderer::AddEffects(const std::vector<EffectPiece>& pieces) {
    for (const EffectPiece& p : pieces) {
        opaque_.push_back({MeshIndex(p.primitive), p.model, p.color, 0});
        opaque_.back().effect = true;
    }
}

void GlRenderer::Collect(const platform::GameObject& go, const Mat4& parent, int motion, float t,
                         const platform::FigureLook* look) {
    if (!go.activeSelf()) return;
    if (go.GetComponent<platform::ui::Canvas>() || go.GetComponent<platform::ui::RectTransform>()) return;
    const platform::Transform& tr = go.transform();
    const Vec3 lp = tr.localPosition();
    Mat4 local = Mat4::TRS(lp, tr.localRotation(), tr.localScale());
    Mat4 world;
    platform::FigureLook figureLook;  // this figure's, when `look` points here
    const platform::Shape* shape = go.GetComponent<platform::Shape>();
    if (auto* anim = go.GetComponent<platform::Animation>()) {
        // A figure: its clip poses everything below it; a blow just taken jolts it, and the
        // winners cheer whatever clip they were left in.
        const platform::AnimationClip* clip = anim->CurrentClip();
        platform::Motion m = clip ? clip->motion : platform::Motion::Idle;
        t = clip ? PoseTime(anim->CurrentTime(), clip->length, clip->wrapMode == platform::WrapMode::Loop) : 0;
        const Vec3 at = (parent * local).MultiplyPoint({0, 0, 0});
        const bool mounted = go.FindChild("Horse") != nullptr;
        const Vec3 scale = tr.lossyScale();
        // A little above the feet: over the grid's cells (5 cm high) as well as the bare ground.
        shadows_.push_back({{at.x, at.y + 0.07f, at.z}, (mounted ? 1.3f : 1.0f) * std::fabs(scale.x),
                            (mounted ? 2.2f : 1.0f) * std::fabs(scale.z), tr.rotation()});
        effects_.clear();
        MotionEffects(m, t, mounted, at, scale, now_, effects_);
        AddEffects(effects_);
        look = nullptr;
        for (const auto& c : go.components())
            if (auto* source = dynamic_cast<const platform::FigureLookSource*>(c.get())) {
                figureLook = source->Look();
                look = &figureLook;
                effects_.clear();
                FigureEffects(figureLook, at, scale, now_, effects_);
                AddEffects(effects_);
                if (figureLook.secondsSinceRock >= 0) {
                    const RockSeen seen{figureLook.rockAt, figureLook.secondsSinceRock};
                    const bool known = std::any_of(rocks_.begin(), rocks_.end(), [&](const RockSeen& r) {
                        return Distance(r.at, seen.at) < 0.01f && std::fabs(r.seconds - seen.seconds) < 0.05f;
                    });
                    if (!known) rocks_.push_back(seen);
                }
                break;
            }
        if (look && look->cheering) {
            m = platform::Motion::Cheer;
            t = CheerTime(now_, at);
        }
        motion = static_cast<int>(m);
        RootPose rp = FigurePose(m, t);
        if (look) rp = WithHitReaction(rp, look->secondsSinceHit);
        world = parent * local * Mat4::TRS(rp.offset, rp.rotation, Vec3::One());
    } else if (motion >= 0) {
        const Limb limb = LimbFromName(go.name, lp);
        if (limb != Limb::None) {
            const Quat q = LimbRotation(static_cast<platform::Motion>(motion), t, limb);
            // Turn about the top of the part (shoulder, hip), taken in the parent's axes.
            const float top = shape ? shape->offset.y + shape->size.y * 0.5f : 0;
            const Vec3 pivot = lp + tr.localRotation() * platform::Scale(tr.localScale(), {0, top, 0});
            world = parent * Translation(pivot) * Mat4::TRS({}, q, Vec3::One()) * Translation(-pivot) * local;
        } else {
            world = parent * local;
        }
    } else {
        world = parent * local;
    }
    if (go.name == "ArrowModel") trails_.Note(&go, world.MultiplyPoint({0, 0, 0}));
    for (const auto& c : go.components()) {
        auto* s = platform::ComponentAs<const platform::Shape>(c.get());
        if (!s || s->color.a <= 0.002f) continue;
        const platform::Color color = look ? FigureTint(*look, s->color) : s->color;
        Item item{ShapeMesh(*s), world * Mat4::TRS(s->offset, Quat::Identity(), s->size), color, 0};
        if (s->texture == "grass") {
            item.grass = true;
            item.color = LitTop(item.model, color);
        } else if (s->castShadow && s->color.a >= 0.99f) {
            // Flat things on the ground (the grid's cells, marks) leave no shadow worth its pixels.
            const Mat4& m = item.model;
            const float top = m.At(1, 3) + 0.5f * (std::fabs(m.At(1, 0)) + std::fabs(m.At(1, 1)) + std::fabs(m.At(1, 2)));
            // The eyes' shadow lies within the head's.
            item.casts = top > 0.15f && !(s->primitive == platform::Primitive::Part && s->part == platform::PartMesh::Eyes);
        }
        if (s->texture == "clouds") {
            // The drift moves the picture in steps of 1/512 of the texture, a fraction of a
            // pixel where the cover is seen: a still screen under the sky is drawn again a few
            // times a second rather than at every fixed step.
            item.texOffset = {std::floor(s->textureOffset.x * 512) / 512, std::floor(s->textureOffset.y * 512) / 512};
            item.textured = true;
            clear_.push_back(item);
        } else {
            (s->color.a < 0.99f ? clear_ : opaque_).push_back(item);
        }
    }
    for (const auto& child : go.children()) Collect(*child, world, motion, t, look);
}

void GlRenderer::AddInstance(const Item& item, CameraFrame& f) {
    Instance in;
    std::copy_n(item.model.m, 16, in.model);
    NormalMatrix(item.model, in.normal);
    in.color[0] = item.color.r;
    in.color[1] = item.color.g;
    in.color[2] = item.color.b;
    in.color[3] = item.color.a;
    f.instances.push_back(in);
}

}  // namespace render
