// Colliders, the character controller and ray casts.
//
// The physics here is what the game needs and no more: static box and sphere colliders (the
// ground, grid cells), capsule character controllers that move by explicit displacements,
// stand on the ground and keep apart from each other, and ray casts that report the nearest
// hit. There are no rigid bodies beyond a velocity that a body integrates each fixed step.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/scene/component.h"
#include "platform/core/math.h"

namespace platform {

class Scene;

constexpr int kIgnoreRaycastLayer = 2;
// Every layer but "ignore ray cast", as the run time's default ray casts use.
constexpr unsigned kDefaultRaycastLayers = ~(1u << kIgnoreRaycastLayer);

class Collider : public Component {
public:
    // What a collider is, so that the per-step physics queries need no run-time type checks.
    enum class Kind { Box, Sphere, Controller };
    explicit Collider(Kind k) : Component(kColliderList), kind(k) {}
    Collider(const Collider& o) : Component(o), kind(o.kind), enabled(o.enabled), isTrigger(o.isTrigger) {}

    const Kind kind;
    bool enabled = true;
    bool isTrigger = false;

    // Distance along `ray` to this collider's surface, if it is hit within `maxDistance`.
    virtual std::optional<float> Raycast(const Ray& ray, float maxDistance) const = 0;
    bool Usable() const { return enabled && gameObject()->activeInHierarchy(); }

protected:
    void OnAttach() override;
    void OnDetach() override;
};

// A box around `center` of `size` in the object's own axes (rotated and scaled with it).
class BoxCollider final : public Cloneable<BoxCollider, Collider> {
public:
    BoxCollider() : Cloneable(Kind::Box) {}
    Vec3 center{};
    Vec3 size{1, 1, 1};
    std::optional<float> Raycast(const Ray& ray, float maxDistance) const override;
    // Height of the box's top face above the world point (x, z), if the point lies over it.
    std::optional<float> TopAt(float x, float z) const;

private:
    // The world extent over the ground of a box without a parent, kept with the placement and
    // size it was found for: the ground search asks for it several times a soldier a frame.
    struct Extent {
        Vec3 position, scale, center, size;
        Quat rotation;
        float minX, maxX, minZ, maxZ, top;
    };
    void FindExtent(Extent& e) const;
    mutable std::optional<Extent> extent_;
};

class SphereCollider final : public Cloneable<SphereCollider, Collider> {
public:
    SphereCollider() : Cloneable(Kind::Sphere) {}
    Vec3 center{};
    float radius = 0.5f;
    std::optional<float> Raycast(const Ray& ray, float maxDistance) const override;
};

enum CollisionFlags : unsigned { kCollidedNone = 0, kCollidedSides = 1, kCollidedAbove = 2, kCollidedBelow = 4 };

// An upright capsule that moves only when told to. Its radius scales with the larger of the
// object's x and z scale, its height with the y scale.
class CharacterController final : public Cloneable<CharacterController, Collider> {
public:
    CharacterController() : Cloneable(Kind::Controller) {}
    Vec3 center{0, 1, 0};
    float radius = 0.5f;
    float height = 2.0f;
    float skinWidth = 0.02f;

    // Moves by `displacement`, then stands on any ground below the feet and steps out of the
    // other enabled controllers sideways. Does nothing while disabled.
    unsigned Move(Vec3 displacement);
    // Whether the feet rested on ground at the end of the last move.
    bool isGrounded() const { return grounded_; }

    float WorldRadius() const;
    float WorldHeight() const;
    Vec3 WorldCenter() const;
    std::optional<float> Raycast(const Ray& ray, float maxDistance) const override;

private:
    // Steps `pos` out of the active controllers listed at `order` (indices into the scene's
    // list, ascending); false as soon as it strays more than `margin` from where it started
    // (with `margin` of 0, never).
    // With `bodies`, the others' places and sizes are read from there (the broad phase's ControllerReach).
    template <class Order, class Bodies>
    bool StepOut(Vec3& pos, unsigned& flags, Vec3 displacement, Vec3 offset, float r, float h, const Order& order,
                 float margin, const Bodies* bodies);
    // Brings the scene's kept bodies (ControllerReach) up to date for a move.
    static void KeepBodies(Scene& sc);
    // Lists every kept body's neighbours anew, sweeping along the axis the bodies spread out on.
    static void ListNeighbours(Scene& sc);
    // The world radius and height for the object's world scale `s`.
    float RadiusFor(Vec3 s) const { return radius * std::max(std::fabs(s.x), std::fabs(s.z)); }
    float HeightFor(Vec3 s) const { return std::max(height * std::fabs(s.y), 2 * RadiusFor(s)); }
    bool grounded_ = false;
};

// A body with a velocity, integrated every fixed step (arrows launched by a push).
class Rigidbody final : public Cloneable<Rigidbody> {
public:
    Vec3 velocity{};
    bool useGravity = false;
    static constexpr bool kRecopyable = true;  // plain settings: assigned as copied
    void FixedUpdate() override;
};

struct RaycastHit {
    Collider* collider = nullptr;
    GameObject* gameObject = nullptr;
    Vec3 point{};
    float distance = 0;
};

namespace physics {
// The nearest hit of `ray` among the usable, non-trigger colliders on `layerMask`.
std::optional<RaycastHit> Raycast(Scene& scene, const Ray& ray, float maxDistance = 3.4028235e38f,
                                  unsigned layerMask = kDefaultRaycastLayers);
// Height of the highest static ground under (x, z) at or below `fromY`, if there is any.
std::optional<float> GroundHeight(Scene& scene, float x, float z, float fromY);
}  // namespace physics

}  // namespace platform
