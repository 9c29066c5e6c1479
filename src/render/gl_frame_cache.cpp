// The frame cache's side of a frame: which window pixels differ from the last frame's.
#include "render/gl_renderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/gl_internal.h"

namespace render {

using platform::Mat4;
using platform::Quat;
using platform::Vec3;
using namespace gl;

void DamageRect::Grow(int pad, int width, int height) {
    if (fx1 < fx0 || fy1 < fy0) {
        x0 = y0 = x1 = y1 = 0;
        return;
    }
    x0 = std::max(0, static_cast<int>(std::floor(fx0)) - pad);
    y0 = std::max(0, static_cast<int>(std::floor(fy0)) - pad);
    x1 = std::min(width, static_cast<int>(std::ceil(fx1)) + pad);
    y1 = std::min(height, static_cast<int>(std::ceil(fy1)) + pad);
}

DamageRect DamageRect::All(int width, int height) {
    DamageRect d;
    d.x1 = width;
    d.y1 = height;
    d.fx0 = d.fy0 = 0;
    d.fx1 = static_cast<float>(width);
    d.fy1 = static_cast<float>(height);
    return d;
}

namespace {

// The window pixels a unit box under `mvp` may cover, added to `out` (clipped to the near
// plane, so a wide sheet reaching behind the eye adds the part in front). A box wholly outside
// the view adds nothing; false when no extent can be trusted (then all of the view).
bool AddBoxExtent(const Mat4& mvp, int width, int height, DamageRect& out) {
    const ClippedBox c(mvp);
    if (c.Outside()) return true;
    for (int k = 0; k < c.n; ++k) {
        if (c.w[k] <= 1e-6f) return false;  // not a perspective view: no extent to trust
        out.Add((c.x[k] / c.w[k] + 1) * 0.5f * width, (c.y[k] / c.w[k] + 1) * 0.5f * height);
    }
    return true;
}

}  // namespace

bool GlRenderer::Damage(int width, int height, DamageRect& damage) const {
    const std::vector<CameraFrame>& now = cameraFrames_[current_];
    const std::vector<CameraFrame>& before = cameraFrames_[1 - current_];
    if (width != lastW_ || height != lastH_ || now.size() != before.size() || fontRevision_ != font_.revision())
        return false;
    auto sameBytes = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (size_t c = 0; c < now.size(); ++c) {
        const CameraFrame &a = now[c], &b = before[c];
        if (!sameBytes(a.viewProj, b.viewProj) || !sameBytes(a.background, b.background) ||
            a.groundClear != b.groundClear || !sameBytes(a.groundColor, b.groundColor) ||
            !sameBytes(a.groundPlane, b.groundPlane) ||
            a.instances.size() != b.instances.size() || a.draws.size() != b.draws.size())
            return false;
        for (size_t d = 0; d < a.draws.size(); ++d) {
            const DrawCall &x = a.draws[d], &y = b.draws[d];
            if (x.kind != y.kind || x.mesh != y.mesh || x.first != y.first || x.count != y.count) return false;
            // A cloud cover's drift changes nothing where it is hidden everywhere.
            const bool hidden = x.kind == DrawKind::Clouds && c < cloudsHidden_.size() && cloudsHidden_[c];
            const bool moved = !sameBytes(x.texOffset, y.texOffset) && !hidden;
            for (uint32_t i = x.first; i < x.first + x.count; ++i) {
                if (!moved && sameBytes(a.instances[i], b.instances[i])) continue;
                Mat4 m, n;
                std::copy_n(a.instances[i].model, 16, m.m);
                std::copy_n(b.instances[i].model, 16, n.m);
                if (!AddBoxExtent(a.viewProj * m, width, height, damage) ||
                    !AddBoxExtent(b.viewProj * n, width, height, damage))
                    return false;
            }
        }
    }
    const std::vector<UiVertex>& v = batch_.vertices();
    if (v.size() != lastUi_.size() || batch_.runs().size() != lastRuns_.size()) return false;
    for (size_t r = 0; r < lastRuns_.size(); ++r)
        if (batch_.runs()[r].first != lastRuns_[r].first || batch_.runs()[r].count != lastRuns_[r].count ||
            batch_.runs()[r].textured != lastRuns_[r].textured)
            return false;
    for (size_t t = 0; t + 2 < v.size(); t += 3) {
        if (std::memcmp(&v[t], &lastUi_[t], 3 * sizeof(UiVertex)) == 0) continue;
        for (size_t k = t; k < t + 3; ++k) {
            damage.Add((v[k].x + 1) * 0.5f * width, (v[k].y + 1) * 0.5f * height);
            damage.Add((lastUi_[k].x + 1) * 0.5f * width, (lastUi_[k].y + 1) * 0.5f * height);
        }
    }
    return true;
}

}  // namespace render
