// Whether one opaque box fills a camera's whole picture with its top face, so that nothing of
// the background can show. Pure CPU.
#pragma once

#include "platform/core/math.h"

namespace render {

// `model` places the unit box (-0.5 to 0.5 along each axis) in the world, `viewProj` is the
// camera's. True when the ray through every corner of the picture meets the box's top face
// from above, inside its edges with a margin to spare, between the near and the far plane; the
// face is then seen in every pixel, in front of all the background. False for a box that is
// mirrored (its faces would be wound the other way round).
bool TopCoversView(const platform::Mat4& viewProj, const platform::Mat4& model);

// The plane of the top face of the unit box under `box`, facing out of it.
struct TopPlane {
    explicit TopPlane(const platform::Mat4& box);
    // How far above the plane the lowest point of the unit box under `model` stands (negative
    // where some of it reaches below), the box's height taken as `height` in place of 1: 0 for
    // a flat mesh such as a shadow's quad.
    float Lowest(const platform::Mat4& model, float height = 1.0f) const;
    // How far above the plane its highest point stands (negative where all of it lies below).
    float Highest(const platform::Mat4& model, float height = 1.0f) const;
    platform::Vec3 normal;  // unit length; zero for a box flat to a line or a point
    float offset = 0;       // the plane's points p have Dot(normal, p) == offset
};

}  // namespace render
