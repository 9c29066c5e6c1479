// Scene objects: a name, an active flag, a place in the hierarchy, a transform and components.
// Objects are owned by their scene (roots) or by their parent (children); the game holds them
// through raw pointers for the moment of a call and through Ref<> across frames.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/math.h"
#include "platform/scene/object.h"

namespace platform {

class Component;
class GameObject;
class Scene;

enum class Space { World, Self };

// Placement of a scene object relative to its parent (or to the world for a root).
class Transform {
public:
    explicit Transform(GameObject* owner) : owner_(owner) {}

    Vec3 localPosition() const { return localPosition_; }
    void SetLocalPosition(Vec3 p) {
        localPosition_ = p;
        if (trackId_ >= 0) NoteMoved();
    }
    Quat localRotation() const { return localRotation_; }
    void SetLocalRotation(const Quat& q) { localRotation_ = q.Normalized(); }
    Vec3 localScale() const { return localScale_; }
    void SetLocalScale(Vec3 s) {
        localScale_ = s;
        if (trackId_ >= 0) NoteScaled();
    }
    // The object's number in the scene's ground grid, or -1 when it is not tracked.
    int trackId() const { return trackId_; }

    // The world read-outs take a short path for a root (soldiers and arrows are roots): the
    // same values, without a call per read in the fight's inner loops.
    inline Vec3 position() const;
    inline void SetPosition(Vec3 world);
    inline Quat rotation() const;
    void SetRotation(const Quat& world);
    inline Vec3 lossyScale() const;
    Vec3 eulerAngles() const { return rotation().EulerAngles(); }

    Vec3 forward() const { return rotation() * Vec3::Forward(); }
    Vec3 right() const { return rotation() * Vec3::Right(); }
    Vec3 up() const { return rotation() * Vec3::Up(); }

    Mat4 localToWorldMatrix() const;
    Vec3 TransformPoint(Vec3 local) const;
    Vec3 InverseTransformPoint(Vec3 world) const;
    Vec3 TransformDirection(Vec3 local) const { return rotation() * local; }
    Vec3 InverseTransformDirection(Vec3 world) const { return rotation().Inverse() * world; }

    // Moves by `translation`: in world axes, or in the object's own axes (Self, scale ignored).
    void Translate(Vec3 translation, Space relativeTo = Space::Self);
    // Turns by `degrees` about `axis`, the axis taken in world or own axes.
    void Rotate(Vec3 axis, float degrees, Space relativeTo = Space::Self);
    // Turns by Euler angles (degrees, applied z, x, y) in world or own axes.
    void RotateEuler(Vec3 eulerDegrees, Space relativeTo = Space::Self);
    // Turns so that forward points at `target` and up is as close to `worldUp` as possible.
    // Looking at one's own position leaves the rotation unchanged.
    void LookAt(Vec3 target, Vec3 worldUp = Vec3::Up());
    // Orbits `point` about the world-space `axis` by `degrees`, turning the object with it.
    void RotateAround(Vec3 point, Vec3 axis, float degrees);

    GameObject* gameObject() const { return owner_; }
    inline Transform* parent() const;

private:
    friend class GameObject;
    friend class Scene;
    friend class GroundGrid;
    // Tell the ground grid of a change to a tracked transform.
    void NoteMoved();
    void NoteScaled();
    Vec3 ParentedPosition() const;
    void SetParentedPosition(Vec3 world);
    Quat ParentedRotation() const;
    Vec3 ParentedLossyScale() const;
    GameObject* owner_;
    Vec3 localPosition_{};
    Quat localRotation_{};
    Vec3 localScale_{1, 1, 1};
    int trackId_ = -1;
};

class GameObject final : public Object {
public:
    ~GameObject() override;
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    std::string name;
    std::string tag = "Untagged";
    int layer = 0;

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    Scene& scene() const { return *scene_; }

    bool activeSelf() const { return active_; }
    // Active itself and all its parents. The answer is kept until the scene's hierarchy
    // changes (an object shown or hidden, or moved to another parent).
    bool activeInHierarchy() const {
        if (activeVersion_ == *hierarchyVersion_) return activeInHierarchy_;
        return WalkActiveInHierarchy();
    }
    void SetActive(bool value) {
        if (active_ == value) return;
        active_ = value;
        if (!ShownOrHiddenAlone()) ++*hierarchyVersion_;
        if (value) ++*activations_;
    }

    GameObject* parent() const { return parent_; }
    const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }
    // Moves the object under `newParent` (null: to the scene's roots). With `worldPositionStays`
    // it keeps its world placement; otherwise its local values stay as they are.
    void SetParent(GameObject* newParent, bool worldPositionStays = true);
    // The first child with this name, searching depth-first, inactive ones included.
    GameObject* FindChild(std::string_view childName) const;
    bool IsChildOf(const GameObject* ancestor) const;
    // True once Destroy has been asked for (the object lives to the end of the frame).
    bool IsDestroyPending() const { return destroyPending_; }

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    // Searches the object and its children depth-first.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (auto& ch : children_)
            if (auto* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (auto& ch : children_) ch->GetComponentsInChildren<T>(out, includeInactive);
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

private:
    friend class Scene;
    GameObject(Scene* scene, std::string name);
    void Attach(std::unique_ptr<Component> c);
    bool WalkActiveInHierarchy() const;
    // For an object just shown or hidden whose tree is small and holds no collider: forgets
    // what its objects knew of being active, which nothing else depended on. Then the rest of
    // the scene keeps what it knew (the colliders' registries above all). False, and nothing
    // forgotten, for any other object.
    bool ShownOrHiddenAlone();

    Scene* scene_;
    // The scene's count of hierarchy changes, and the one at which activeInHierarchy_ was found.
    uint64_t* hierarchyVersion_;
    // The scene's count of the changes among those that can make an object active.
    uint64_t* activations_;
    mutable uint64_t activeVersion_ = 0;
    mutable bool activeInHierarchy_ = false;
    GameObject* parent_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    Transform transform_{this};
    bool active_ = true;
    bool destroyPending_ = false;
    bool live_ = false;  // part of the scene (a copy in the making is not yet)
    // A copy made by Scene::InstantiateRecycled, kept once destroyed to be made again.
    bool recycle_ = false;
};

inline Transform* Transform::parent() const { return owner_->parent() ? &owner_->parent()->transform() : nullptr; }
inline Vec3 Transform::position() const { return owner_->parent() ? ParentedPosition() : localPosition_; }
inline void Transform::SetPosition(Vec3 world) {
    if (owner_->parent()) {
        SetParentedPosition(world);
    } else {
        localPosition_ = world;
        if (trackId_ >= 0) NoteMoved();
    }
}
inline Quat Transform::rotation() const { return owner_->parent() ? ParentedRotation() : localRotation_; }
inline Vec3 Transform::lossyScale() const { return owner_->parent() ? ParentedLossyScale() : localScale_; }

}  // namespace platform
