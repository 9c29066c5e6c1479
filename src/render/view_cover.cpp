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

}  // namespace render
