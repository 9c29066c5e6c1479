// Simple geometry a renderer can draw: boxes, spheres, capsules, cylinders and cones with a
// colour, in the object's own axes, and the modelled parts of the soldiers' figures (a torso,
// a helmet, a horse), which the renderer builds from code. Scene content is built from these.
#pragma once

#include <cstdint>
#include <string>

#include "platform/scene/component.h"
#include "platform/core/math.h"

namespace platform {

enum class Primitive { Box, Sphere, Capsule, Cylinder, Cone, Quad, Part };

// The modelled parts a Primitive::Part shape names. Each fills the unit box (full extent 1,
// centred at the origin) as the primitives do, limbs hanging from its top, faces toward +z,
// and is scaled by the shape's size. Only drawing reads them: nothing in the game may depend
// on which part a shape is.
enum class PartMesh : uint8_t {
    None,
    // Worn over other parts first: the renderer draws meshes in this order, so what they
    // cover is mostly left out by the depth test instead of being drawn and then painted over.
    KettleHelmet,
    Hood,
    Cap,          // a rounded helmet with a nose guard (or hair)
    WizardHat,
    Horns,
    Pauldrons,
    FurMantle,
    Skirt,
    Robe,
    RoundShield,  // a board in the x-z plane, its boss up
    HeaterShield,
    Eyes,         // a pair, to sit on a head's face
    Torso,
    Head,
    ElfHead,      // pointed ears
    Arm,          // with its hand at the bottom
    Leg,          // with its foot forward
    Blade,        // a sword's or a dagger's, along y
    SpearHead,
    Bow,          // bent toward +z
    Quiver,
    HorseBody,    // barrel, neck, head and tail
    HorseLeg,
    Count
};

class Shape final : public Cloneable<Shape, Component> {
public:
    Shape() = default;
    Shape(Primitive p, Vec3 s, Color c, Vec3 off = {}) : primitive(p), size(s), color(c), offset(off) {}
    Shape(PartMesh m, Vec3 s, Color c, Vec3 off = {})
        : primitive(Primitive::Part), part(m), size(s), color(c), offset(off) {}
    Primitive primitive = Primitive::Box;
    PartMesh part = PartMesh::None;  // which, for Primitive::Part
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
    bool cheering = false;        // standing on the winning side once the battle is decided
};

// A component of a figure's object that tells the renderer its look.
class FigureLookSource {
public:
    virtual ~FigureLookSource() = default;
    virtual FigureLook Look() const = 0;
};

}  // namespace platform
