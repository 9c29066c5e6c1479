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
    static constexpr bool kRecopyable = true;  // plain settings: assigned as copied
};

// What a figure shows besides its shapes, for the renderer to draw: burning, frozen, a blow
// just taken, a falling rock aimed at it. Read-only: drawing it changes nothing in the game.
struct FigureLook {
    bool burning = false;
    bool frozen = false;
    float secondsSinceHit = -1;   // negative: not hit yet
    float secondsSinceRock = -1;  // negative: no rock strike under way
    Vec3 rockAt{};                // the rock strike's centre
};

// A component of a figure's object that tells the renderer its look.
class FigureLookSource {
public:
    virtual ~FigureLookSource() = default;
    virtual FigureLook Look() const = 0;
};

}  // namespace platform
