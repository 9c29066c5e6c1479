// Whether one opaque box fills a camera's whole picture with its top face, so that nothing of
// the background can show. Pure CPU.
#pragma once

#include "platform/runtime/math.h"

namespace render {

// `model` places the unit box (-0.5 to 0.5 along each axis) in the world, `viewProj` is the
// camera's. True when the ray through every corner of the picture meets the box's top face
// from above, inside its edges with a margin to spare, between the near and the far plane; the
// face is then seen in every pixel, in front of all the background. False for a box that is
// mirrored (its faces would be wound the other way round).
bool TopCoversView(const platform::Mat4& viewProj, const platform::Mat4& model);

}  // namespace render
