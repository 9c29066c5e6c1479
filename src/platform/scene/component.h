// Components and behaviours: what sits on a scene object.
//
// Life of a behaviour, in the order the engine promises within each frame:
//   Start()        once, before its first FixedUpdate/Update, in the first frame in which it is
//                  enabled on an active object (a copy made during a frame starts next frame);
//   FixedUpdate()  zero or more times, once per fixed physics step that fell in the frame;
//   Update()       once per frame;
//   (resumable tasks, then animations advance)
//   LateUpdate()   once per frame;
//   OnDestroy()    when its object or the behaviour itself is destroyed.
// All hooks default to doing nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>

#include "platform/scene/coroutine.h"
#include "platform/scene/game_object.h"
#include "platform/scene/object.h"

namespace platform {

class Engine;
class Scene;

class Component : public Object {
public:
    Component() = default;
    // A copy belongs to no object until it is attached.
    Component(const Component& o) : Object(o), activityList_(o.activityList_) {}
    ~Component() override = default;

    GameObject* gameObject() const { return gameObject_; }
    Transform& transform() const { return gameObject_->transform(); }
    Scene& scene() const { return gameObject_->scene(); }
    Engine& engine() const;

    template <class T>
    T* GetComponent() const {
        return gameObject_->GetComponent<T>();
    }

    // A copy of this component with the same settings, for copying templates.
    virtual std::unique_ptr<Component> Clone() const = 0;
    // Whether Recopy can make this component a fresh copy again.
    virtual bool CanRecopy() const { return false; }
    // Gives this component the settings of `original` (of the same class) as Clone would give
    // a new copy; its object, its place and its life stay.
    virtual void Recopy(const Component& original) { (void)original; }
    // Lists every Ref member, so that copies can be rewired to their own objects.
    virtual void VisitRefs(RefVisitor&) {}

    // The per-step hooks a behaviour's class has of its own, so that a frame calls only those.
    enum Phase : unsigned { kFixedUpdatePhase = 1, kUpdatePhase = 2, kLateUpdatePhase = 4, kAllPhases = 7 };
    virtual unsigned Phases() const { return kAllPhases; }

    // Which of the scene's lists kept by activity the component's class is on, so that showing
    // or hiding an object can tell what it touches without a type check for each component.
    enum ActivityList : uint8_t { kNoActivityList = 0, kColliderList = 1, kAnimationList = 2 };
    ActivityList activityList() const { return activityList_; }

protected:
    explicit Component(ActivityList list) : activityList_(list) {}
    // Assignment copies settings only, as a copy does: the object, the attachment and the life
    // stay (Recopy uses it).
    Component& operator=(const Component&) { return *this; }

    // Called when the component joins or leaves its scene (registration with systems).
    virtual void OnAttach() {}
    virtual void OnDetach() {}

    bool attached() const { return attached_; }

private:
    friend class GameObject;
    friend class Scene;
    GameObject* gameObject_ = nullptr;
    bool attached_ = false;
    ActivityList activityList_ = kNoActivityList;
};

class Behaviour : public Component {
public:
    Behaviour() = default;
    Behaviour(const Behaviour& o) : Component(o), enabled(o.enabled), fixedWhile_(o.fixedWhile_) {}
    // As a copy: the settings, not started.
    Behaviour& operator=(const Behaviour& o) {
        enabled = o.enabled;
        fixedWhile_ = o.fixedWhile_;
        started_ = false;
        return *this;
    }

    bool enabled = true;
    bool isActiveAndEnabled() const { return enabled && gameObject() && gameObject()->activeInHierarchy(); }
    bool started() const { return started_; }

    virtual void Start() {}
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void OnDestroy() {}

    // Starts a resumable task owned by this behaviour.
    int StartCoroutine(Task task);
    void StopCoroutine(int id);
    void StopAllCoroutines();

protected:
    void OnAttach() override;
    void OnDetach() override;
    // For a behaviour whose fixed step does nothing unless `*flag` is set: the scene reads the
    // flag for it at every fixed step and calls the step only while the flag is set. Set in the
    // constructor, before the behaviour joins a scene; later calls change nothing.
    void FixedUpdateOnlyWhile(const bool* flag);

private:
    friend class Scene;
    bool started_ = false;
    const bool* fixedWhile_ = nullptr;
    // Where it stands in each of the scene's lists of behaviours (those it joined), so that
    // leaving one is a store, not a search (one for each of Scene::BehaviourList).
    uint32_t places_[6] = {};
    uint64_t joined_ = 0;  // the scene's count of joins when it joined
};

// Gives a component class its Clone(): `class ArrowS : public Cloneable<ArrowS> {...}`.
template <class Derived, class Base = Behaviour>
class Cloneable : public Base {
public:
    using Base::Base;
    std::unique_ptr<Component> Clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
    // A class whose assignment gives what its copy gives says so with
    // `static constexpr bool kRecopyable = true;`.
    bool CanRecopy() const override { return RecopyableClass(); }
    void Recopy(const Component& original) override {
        if constexpr (RecopyableClass()) static_cast<Derived&>(*this) = static_cast<const Derived&>(original);
    }

private:
    static constexpr bool RecopyableClass() {
        if constexpr (requires { Derived::kRecopyable; })
            return Derived::kRecopyable && std::is_copy_assignable_v<Derived>;
        else
            return false;
    }

public:
    // A hook the class does not declare (nor a base between it and Behaviour) is Behaviour's
    // own, which does nothing.
    unsigned Phases() const override {
        if constexpr (std::is_base_of_v<Behaviour, Derived>) {
            using Hook = void (Behaviour::*)();
            return (std::is_same_v<decltype(&Derived::FixedUpdate), Hook> ? 0u : Component::kFixedUpdatePhase) |
                   (std::is_same_v<decltype(&Derived::Update), Hook> ? 0u : Component::kUpdatePhase) |
                   (std::is_same_v<decltype(&Derived::LateUpdate), Hook> ? 0u : Component::kLateUpdatePhase);
        } else {
            return Component::kAllPhases;
        }
    }
};

}  // namespace platform
