// Simple geometry a renderer can draw: boxes, spheres, capsules, cylinders and cones with a
// colour, in the object's own axes. Scene content is built from these.
#pragma once

#include <string>

#include "platform/runtime/component.h"
#include "platform/runtime/math.h"

namespace platform {

enum class Primitive { Box, Sphere, Capsule, Cylinder, Cone, Quad };

class Shape final : public Cloneable<Shape, Component> {
public:
    Shape() = default;
    Shape(Primitive p, Vec3 s, Color c, Vec3 off = {}) : primitive(p), size(s), color(c), offset(off) {}
    Primitive primitive = Primitive::Box;
    Vec3 size{1, 1, 1};  // full extents
    Color color{};
    Vec3 offset{};       // centre in the object's own axes
    bool castShadow = true;
    // The material's texture (a name the renderer knows, e.g. "clouds"; empty: plain colour)
    // and its offset in texture widths and heights.
    std::string texture;
    Vec2 textureOffset{};
};

}  // namespace platform
