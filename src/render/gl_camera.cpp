// What one camera draws: the shapes in its view at their detail, in the order that costs the
// least, the ground left undrawn where a clear gives it, and the sun's shadows flattened onto
// the ground.
#include "render/gl_renderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/media/camera.h"
#include "render/mesh.h"
#include "render/view_cover.h"

#include "render/gl_internal.h"

namespace render {

using platform::Mat4;
using platform::Quat;
using platform::Vec3;
using namespace gl;

namespace {

// The widest a modelled part may stand on screen, in pixels from its axis, to be drawn with its
// coarse mesh: a soldier's head or limb in the battle's view, whose fewer sides the per-vertex
// light rounds off again.
constexpr float kCoarsePartPixels = 12.0f;
// At reduced quality, the widest a round shape is drawn at low detail (ten sides against
// twelve): a tree's crown, a rock.
constexpr float kReducedLowPixels = 40.0f;

// How much of the light a shadow leaves: the sky's, and some of the sun's scattered.
constexpr float kShadowShade = 0.62f;
// The height the shadows are cast onto: just above the grid's cells (5 cm high), so that they
// fall on the cells too.
constexpr float kShadowPlaneY = 0.06f;

// The matrix that flattens the world onto the horizontal plane at `y` along the sun's rays.
Mat4 FlattenAlongSun(float y) {
    const Vec3 d = SunDirection();
    Mat4 m;  // x' = x - d.x / d.y * (py - y), y' = y, z' likewise
    m.At(0, 1) = -d.x / d.y;
    m.At(0, 3) = d.x / d.y * y;
    m.At(1, 1) = 0;
    m.At(1, 3) = y;
    m.At(2, 1) = -d.z / d.y;
    m.At(2, 3) = d.z / d.y * y;
    return m;
}

}  // namespace

bool GlRenderer::InView(const Mat4& model) const {
    // The unit box's bounding sphere first (cheap), then its corners: a wide sheet such as the
    // cloud cover has a sphere that reaches into every view.
    const Vec3 c = model.MultiplyPoint({0, 0, 0});
    float r2 = 0;
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row) r2 += model.At(row, col) * model.At(row, col);
    const float radius = 0.5f * std::sqrt(r2);
    bool inside = true;
    for (const auto& pl : planes_) {
        const float d = pl[0] * c.x + pl[1] * c.y + pl[2] * c.z + pl[3];
        if (d < -radius) return false;
        if (d < radius) inside = false;
    }
    return inside || !BoxOutside(viewProj_ * model);
}

int GlRenderer::DrawnMesh(const Item& item, const Mat4& proj) const {
    const float pixelsPerUnit = proj.At(1, 1) * 0.5f * static_cast<float>(viewPixels_);
    const bool reduced = quality_ == Quality::Reduced;
    if (IsPartMesh(item.mesh))
        return reduced || PixelsFromAxis(item.model, viewProj_, pixelsPerUnit, false) <= kCoarsePartPixels
                   ? CoarsePartMesh(item.mesh)
                   : item.mesh;
    if (!HasLowDetail(item.mesh)) return item.mesh;
    if (item.effect) return CoarseMesh(item.mesh);
    const auto round = static_cast<platform::Primitive>(item.mesh);
    if (reduced)
        return PixelsFromAxis(item.model, viewProj_, pixelsPerUnit, round == platform::Primitive::Sphere) <= kReducedLowPixels
                   ? LowDetailMesh(item.mesh)
                   : item.mesh;
    return DetailOnScreen(round, item.model, viewProj_, pixelsPerUnit) == Detail::Low ? LowDetailMesh(item.mesh)
                                                                                     : item.mesh;
}

void GlRenderer::PrepareCamera(const platform::Camera& cam, CameraFrame& f) {
    f.background = cam.backgroundColor;
    f.viewProj = cam.ProjectionMatrix() * cam.ViewMatrix();
    if (shake_ > 0) {
        // A landing rock shakes the picture, not the camera: taps still see the view as it is.
        Mat4 jolt;
        jolt.At(0, 3) = 0.014f * shake_ * static_cast<float>(std::sin(now_ * 71.0));
        jolt.At(1, 3) = 0.014f * shake_ * static_cast<float>(std::cos(now_ * 53.0));
        f.viewProj = jolt * f.viewProj;
    }
    f.instances.clear();
    f.draws.clear();
    const Mat4& viewProj = f.viewProj;
    viewProj_ = viewProj;
    const Vec3 eye = cam.transform().position();
    f.eye = eye;
    // The frustum's planes from the rows of the projection (left, right, bottom, top, near,
    // far): what lies wholly outside one of them is not sent to GL at all.
    for (int k = 0; k < 6; ++k) {
        const int row = k / 2;
        const float sign = k % 2 ? -1.0f : 1.0f;
        float* pl = planes_[k];
        for (int col = 0; col < 4; ++col) pl[col] = viewProj.At(3, col) + sign * viewProj.At(row, col);
        const float len = std::sqrt(pl[0] * pl[0] + pl[1] * pl[1] + pl[2] * pl[2]);
        if (len > 0)
            for (int col = 0; col < 4; ++col) pl[col] /= len;
    }

    // One instance list for the frame: opaque shapes grouped by mesh, the shadows, then the
    // see-through shapes far to near. Each group is one instanced draw (software GL pays
    // for every draw call far more than for the vertices).
    const Mat4 proj = cam.ProjectionMatrix();
    for (Item& item : opaque_) item.drawn = DrawnMesh(item, proj);
    for (Item& item : clear_) item.drawn = DrawnMesh(item, proj);
    // Stable: shapes that touch (a patch on a patch, a flag on its pole) keep their scene order,
    // so that the same scene draws the same pixels whatever else is in it. Counted out by mesh:
    // each shape is copied once, where a sort of a fight's thousands moved each many times.
    {
        size_t starts[kMeshes + 1] = {};
        for (const Item& item : opaque_) ++starts[item.drawn + 1];
        for (int m = 0; m < kMeshes; ++m) starts[m + 1] += starts[m];
        sorted_.resize(opaque_.size());
        for (const Item& item : opaque_) sorted_[starts[item.drawn]++] = item;
        opaque_.swap(sorted_);
    }
    for (Item& item : clear_) item.depth = Distance(item.model.MultiplyPoint({0, 0, 0}), eye);
    std::sort(clear_.begin(), clear_.end(), [](const Item& a, const Item& b) { return a.depth > b.depth; });
    auto add = [&](DrawKind kind, int mesh, platform::Vec2 texOffset = {}) {
        const uint32_t at = static_cast<uint32_t>(f.instances.size() - 1);
        DrawCall* last = f.draws.empty() ? nullptr : &f.draws.back();
        // Opaque shapes of one mesh and the shadows go in one instanced draw each, and so do
        // see-through ones of one mesh next to each other far to near (the arrows' streaks).
        if (last && kind != DrawKind::Clouds && last->kind == kind && last->mesh == mesh)
            ++last->count;
        else
            f.draws.push_back({kind, static_cast<uint8_t>(mesh), at, 1, texOffset});
    };
    // On software GL, the largest opaque box may fill the whole picture (the ground). Then it
    // is drawn first, on its own and over whatever the last picture left, which stands in for
    // clearing the colour and the depth: every pixel gets its colour and depth, and the rest is
    // tested against them as it would be against the ground drawn after a clear.
    const Item* widest = nullptr;
    if (cheapGround_) {
        float widestSquared = 0;  // the top face's area, squared
        for (const Item& item : opaque_) {
            if (item.mesh != MeshIndex(platform::Primitive::Box)) continue;
            const Mat4& m = item.model;
            const float squared = (m.At(0, 0) * m.At(0, 0) + m.At(1, 0) * m.At(1, 0) + m.At(2, 0) * m.At(2, 0)) *
                               (m.At(0, 2) * m.At(0, 2) + m.At(1, 2) * m.At(1, 2) + m.At(2, 2) * m.At(2, 2));
            if (squared > widestSquared) {
                widestSquared = squared;
                widest = &item;
            }
        }
        if (widest && !render::TopCoversView(viewProj, widest->model)) widest = nullptr;
    }
    // Better still, the ground is not drawn at all where no see-through shape reaches through
    // its top: the picture is cleared to its colour (a flat face, lit the same all over), which
    // costs software GL next to nothing against a pass over every pixel. Seen from above, what
    // stands on or above the top is in front of the ground wherever it shows, as the depth test
    // finds (bar its rounding at the very top); what lies wholly below is hidden by the ground
    // and left out, and an opaque shape reaching through the top is drawn with its part below
    // cut away.
    // The frame is kept to compare with the next: nothing of an earlier clear stays in it.
    f.groundClear = false;
    f.grassFill = false;
    f.groundColor = {};
    std::fill(std::begin(f.groundPlane), std::end(f.groundPlane), 0.0f);
    std::optional<render::TopPlane> top;
    auto shadowModel = [](const ShadowItem& sh) { return Mat4::TRS(sh.at, sh.yaw, {sh.sx, 1, sh.sz}); };
    auto through = [&](const Mat4& model, float height) {
        return !(top->Lowest(model, height) >= 0) && !(top->Highest(model, height) <= 0);
    };
    if (widest) {
        top.emplace(widest->model);
        bool clears = top->normal.Length() > 0;
        for (const ShadowItem& sh : shadows_) clears = clears && !through(shadowModel(sh), 0);
        for (const Item& item : clear_) clears = clears && !through(item.model, 1);
        f.groundClear = clears;
    }
    // Under a ground that is not drawn: wholly below its top, so hidden by it.
    auto hidden = [&](const Mat4& model, float height) {
        return f.groundClear && !(top->Lowest(model, height) >= 0);
    };
    if (f.groundClear) {
        f.groundColor = widest->grass ? widest->color : LitTop(widest->model, widest->color);
        f.groundPlane[0] = top->normal.x;
        f.groundPlane[1] = top->normal.y;
        f.groundPlane[2] = top->normal.z;
        f.groundPlane[3] = top->offset;
    } else if (widest) {
        AddInstance(*widest, f);
        add(DrawKind::Fill, widest->mesh);
        f.grassFill = widest->grass;
    }
    cut_.clear();
    casters_.clear();
    const Item* grass = widest && widest->grass ? widest : nullptr;
    for (const Item& item : opaque_) {
        if (item.casts) casters_.push_back(&item);
        if (&item == widest || !InView(item.model)) continue;
        if (f.groundClear && !(top->Lowest(item.model) >= 0)) {
            if (!(top->Highest(item.model) <= 0)) cut_.push_back(&item);
            continue;
        }
        if (item.grass) grass = &item;
        AddInstance(item, f);
        add(item.grass ? DrawKind::Grass : DrawKind::Opaque, item.drawn);
    }
    for (const Item* item : cut_) {
        AddInstance(*item, f);
        add(DrawKind::Cut, item->drawn);
    }
    // The sun's shadows: every caster flattened onto the field's ground along the sun's rays,
    // darkening the grass, its patches and the grid's cells under it, each pixel once. Only
    // where the field's grass is in view.
    if (grass) {
        const Mat4 flatten = FlattenAlongSun(kShadowPlaneY);
        const platform::Color shade{kShadowShade, kShadowShade, kShadowShade, 1};
        // A shadow's outline is soft enough for the round shapes' low-detail meshes.
        // At reduced quality a modelled part's shadow is its box's: a few pixels across on the
        // ground, it keeps its length and its lean, and costs half the capsule's triangles.
        const bool boxes = quality_ == Quality::Reduced;
        auto castMesh = [boxes](const Item* item) {
            return boxes && IsPartMesh(item->mesh) ? MeshIndex(platform::Primitive::Box) : ShadowMesh(item->mesh);
        };
        std::stable_sort(casters_.begin(), casters_.end(),
                  [&](const Item* a, const Item* b) { return castMesh(a) < castMesh(b); });
        for (const Item* item : casters_) {
            Item cast{item->mesh, flatten * item->model, shade, 0};
            if (!InView(cast.model)) continue;
            AddInstance(cast, f);
            add(DrawKind::Cast, castMesh(item));
        }
    }
    // The sky behind what is drawn, unless the ground fills the picture.
    if (!widest) f.draws.push_back({DrawKind::Sky, 0, 0, 0, {}});
    for (const ShadowItem& sh : shadows_) {
        const Item item{kGroundQuadMesh, shadowModel(sh), {0, 0, 0, 0.45f}};
        if (!hidden(item.model, 0) && InView(item.model)) {
            AddInstance(item, f);
            add(DrawKind::Shadow, kGroundQuadMesh);
        }
    }
    // The cloud cover drifts at every fixed step: seen by the menu's stage camera it would make
    // the idle menu's picture change all over (the frame cache would draw it whole at every
    // frame), so only the battle's cameras see it.
    const bool clouds = cam.gameObject()->tag == "MainCamera";
    for (const Item& item : clear_)
        if ((clouds || !item.textured) && !hidden(item.model, 1) && InView(item.model)) {
            AddInstance(item, f);
            add(item.textured ? DrawKind::Clouds : DrawKind::Clear, item.drawn, item.texOffset);
        }
}

}  // namespace render
