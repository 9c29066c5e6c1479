// Engine objects and the references the game keeps to them.
// A Ref<T> never dangles: once the object it names is destroyed, the reference reads as
// absent (null), which is what the game's presence checks rely on.
#pragma once

#include <memory>
#include <vector>

namespace platform {

class Object;

// Shared between an object and every reference to it; the object clears it when it dies.
struct ObjectLife {
    Object* object = nullptr;
};

class Object {
public:
    Object() : life_(std::make_shared<ObjectLife>(ObjectLife{this})) {}
    // A copy is a new object with a life of its own.
    Object(const Object&) : Object() {}
    Object& operator=(const Object&) { return *this; }
    virtual ~Object() { life_->object = nullptr; }

    const std::shared_ptr<ObjectLife>& Life() const { return life_; }

private:
    // A recycled copy (Scene::InstantiateRecycled) comes back with a life of its own.
    friend class Scene;
    std::shared_ptr<ObjectLife> life_;
};

class RefBase {
public:
    RefBase() = default;
    explicit RefBase(const Object* o) : life_(o ? o->Life() : nullptr) {}

    // The object, or null once it has been destroyed (or if none was ever set).
    Object* GetObject() const { return life_ ? life_->object : nullptr; }
    explicit operator bool() const { return GetObject() != nullptr; }
    void Reset() { life_.reset(); }
    // Points the reference at another object (the instantiate remap uses this).
    void Rebind(const Object* o) { life_ = o ? o->Life() : nullptr; }
    ObjectLife* LifeKey() const { return life_.get(); }

private:
    std::shared_ptr<ObjectLife> life_;
};

template <class T>
class Ref : public RefBase {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(const T* o) : RefBase(o) {}

    T* get() const { return static_cast<T*>(GetObject()); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    Ref& operator=(const T* o) {
        Rebind(o);
        return *this;
    }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* o) const { return get() == o; }
};

// Walks the references a component holds, so that copying a template can point the copy's
// references at the copy's own objects. Components list every Ref member in VisitRefs.
class RefVisitor {
public:
    virtual ~RefVisitor() = default;
    virtual void Visit(RefBase& ref) = 0;

    void operator()(RefBase& ref) { Visit(ref); }
    template <class T>
    void operator()(std::vector<Ref<T>>& refs) {
        for (auto& r : refs) Visit(r);
    }
};

}  // namespace platform
