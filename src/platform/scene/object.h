// Engine objects and the references the game keeps to them.
// A Ref<T> never dangles: once the object it names is destroyed, the reference reads as
// absent (null), which is what the game's presence checks rely on.
#pragma once

#include <vector>

namespace platform {

class Object;

// Shared between an object and every reference to it; the object clears it when it dies.
// The count of holders is a plain one: an object and every reference to it live on the one
// thread that runs their scene (the lab's parallel fights each have a scene of their own), so
// copying a reference costs an increment, not a locked instruction.
struct ObjectLife {
    Object* object = nullptr;
    long holders = 0;
};

// Holds an ObjectLife alive; the last holder to let go deletes it.
class LifeHandle {
public:
    LifeHandle() = default;
    static LifeHandle Make(Object* object = nullptr) { return LifeHandle(new ObjectLife{object, 0}); }
    LifeHandle(const LifeHandle& o) : life_(o.life_) {
        if (life_) ++life_->holders;
    }
    LifeHandle(LifeHandle&& o) noexcept : life_(o.life_) { o.life_ = nullptr; }
    LifeHandle& operator=(const LifeHandle& o) {
        if (o.life_) ++o.life_->holders;  // first: assigning a handle to itself keeps it
        Release();
        life_ = o.life_;
        return *this;
    }
    LifeHandle& operator=(LifeHandle&& o) noexcept {
        if (this != &o) {
            Release();
            life_ = o.life_;
            o.life_ = nullptr;
        }
        return *this;
    }
    ~LifeHandle() { Release(); }

    ObjectLife* get() const { return life_; }
    ObjectLife* operator->() const { return life_; }
    explicit operator bool() const { return life_ != nullptr; }
    long use_count() const { return life_ ? life_->holders : 0; }
    void reset() {
        Release();
        life_ = nullptr;
    }

private:
    explicit LifeHandle(ObjectLife* life) : life_(life) { ++life_->holders; }
    void Release() {
        if (life_ && --life_->holders == 0) delete life_;
    }
    ObjectLife* life_ = nullptr;
};

class Object {
public:
    Object() : life_(LifeHandle::Make(this)) {}
    // A copy is a new object with a life of its own.
    Object(const Object&) : Object() {}
    Object& operator=(const Object&) { return *this; }
    virtual ~Object() { life_->object = nullptr; }

    const LifeHandle& Life() const { return life_; }

private:
    // A recycled copy (Scene::InstantiateRecycled) comes back with a life of its own.
    friend class Scene;
    LifeHandle life_;
};

class RefBase {
public:
    RefBase() = default;
    explicit RefBase(const Object* o) : life_(o ? o->Life() : LifeHandle()) {}

    // The object, or null once it has been destroyed (or if none was ever set).
    Object* GetObject() const { return life_ ? life_->object : nullptr; }
    explicit operator bool() const { return GetObject() != nullptr; }
    void Reset() { life_.reset(); }
    // Points the reference at another object (the instantiate remap uses this).
    void Rebind(const Object* o) {
        if (o)
            life_ = o->Life();
        else
            life_.reset();
    }
    ObjectLife* LifeKey() const { return life_.get(); }

private:
    LifeHandle life_;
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
