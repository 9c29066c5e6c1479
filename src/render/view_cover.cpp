#include "render/view_cover.h"

#include <cmath>
#include <initializer_list>

namespace render {

using platform::Mat4;
using platform::Vec3;

bool TopCoversView(const Mat4& viewProj, const Mat4& model) {
    const float det = model.At(0, 0) * (model.At(1, 1) * model.At(2, 2) - model.At(1, 2) * model.At(2, 1)) -
                      model.At(0, 1) * (model.At(1, 0) * model.At(2, 2) - model.At(1, 2) * model.At(2, 0)) +
                      model.At(0, 2) * (model.At(1, 0) * model.At(2, 1) - model.At(1, 1) * model.At(2, 0));
    if (!(det > 0)) return false;
    // From the picture's corners on the near and the far plane into the box's own axes.
    const Mat4 toBox = (viewProj * model).Inverse();
    constexpr float kTop = 0.5f, kInside = 0.5f * 0.98f;  // the margin covers rounding and edge rules
    for (const float sx : {-1.0f, 1.0f})
        for (const float sy : {-1.0f, 1.0f}) {
            const Vec3 nearAt = toBox.MultiplyPoint({sx, sy, -1}), farAt = toBox.MultiplyPoint({sx, sy, 1});
            // Down through the top face's plane on the way from the near to the far plane.
            if (!(nearAt.y > kTop && farAt.y < kTop)) return false;
            const float t = (nearAt.y - kTop) / (nearAt.y - farAt.y);
            const Vec3 hit = nearAt + (farAt - nearAt) * t;
            if (!(std::fabs(hit.x) < kInside && std::fabs(hit.z) < kInside)) return false;
        }
    // The picture's points whose rays meet the face between the planes form a convex region
    // (the face and the slab between the planes are convex, and so is their projection), so
    // its corners inside put the whole picture inside.
    return true;
}

TopPlane::TopPlane(const Mat4& box) {
    const Vec3 x{box.At(0, 0), box.At(1, 0), box.At(2, 0)}, y{box.At(0, 1), box.At(1, 1), box.At(2, 1)},
        z{box.At(0, 2), box.At(1, 2), box.At(2, 2)};
    // Square to the face's two edges, on the side its own y axis points to.
    Vec3 n = platform::Cross(z, x);
    if (platform::Dot(n, y) < 0) n = n * -1.0f;
    const float length = n.Length();
    if (!(length > 0) || !std::isfinite(length)) return;
    normal = n * (1.0f / length);
    const Vec3 top = box.MultiplyPoint({0, 0.5f, 0});
    offset = platform::Dot(normal, top);
}

namespace {

// The centre's height above the plane, and how far the corners reach from it either way (half
// of each axis, the height's share of y).
struct Span {
    float centre, reach;
};

Span SpanOver(const TopPlane& plane, const Mat4& model, float height) {
    const Vec3 centre{model.At(0, 3), model.At(1, 3), model.At(2, 3)};
    float reach = 0;
    for (int col = 0; col < 3; ++col) {
        const Vec3 axis{model.At(0, col), model.At(1, col), model.At(2, col)};
        reach += std::fabs(platform::Dot(plane.normal, axis)) * (col == 1 ? 0.5f * height : 0.5f);
    }
    return {platform::Dot(plane.normal, centre) - plane.offset, reach};
}

}  // namespace

float TopPlane::Lowest(const Mat4& model, float height) const {
    const Span s = SpanOver(*this, model, height);
    return s.centre - s.reach;
}

float TopPlane::Highest(const Mat4& model, float height) const {
    const Span s = SpanOver(*this, model, height);
    return s.centre + s.reach;
}

}  // namespace render
