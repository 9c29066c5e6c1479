// The scene: owner of every scene object, copier of templates, destroyer, and the registry
// the engine walks each frame (behaviours, colliders, cameras, animation players).
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/game_object.h"

namespace platform {

class Animation;
class Camera;
class Collider;
class Engine;
class GroundGrid;

// Follows the transforms it tracks (their trackId): told of each move, scale or change of
// parent of one as it happens. The physics room's broad phase is the scene's tracker.
class TransformTracker {
public:
    virtual ~TransformTracker() = default;
    virtual void Moved(int track) = 0;
    virtual void Scaled(int track) = 0;
};

class Scene {
public:
    // The destroy queues start with room for a busy frame's worth, so that a fight's first
    // deaths do not allocate.
    explicit Scene(Engine* engine = nullptr) : engine_(engine) {
        delayed_.reserve(64);
        endOfFrame_.reserve(64);
        endOfFrameBatch_.reserve(64);
    }
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    Engine& engine() const { return *engine_; }
    bool HasEngine() const { return engine_ != nullptr; }

    // A new empty object under `parent` (null: a root).
    GameObject* CreateGameObject(std::string name, GameObject* parent = nullptr);

    // Copies `original` with its children and components. References that point inside the
    // copied subtree are pointed at the copy's own objects; references outside stay as they
    // are. Without a parent the copy is a root placed where the original stands in the world;
    // with one it is attached with the original's local placement.
    GameObject* Instantiate(const GameObject& original, GameObject* parent = nullptr);
    // The same, returning the copy's counterpart of `component`.
    template <class T>
    T* Instantiate(const T& component, GameObject* parent = nullptr) {
        GameObject* copy = Instantiate(*component.gameObject(), parent);
        return static_cast<T*>(CounterpartOf(component, *copy));
    }

    // The same as Instantiate(original) for a root copy, made from a destroyed copy of the same
    // make (the same classes of components on the same shape of tree, of this template or
    // another) where one is kept: its objects and components take the template's settings
    // again, with new lives (every Ref to the destroyed copy still reads as absent), and it
    // joins the scene and its registries last, as a new copy does. So templates fired again
    // and again (arrows) cost no allocation once enough of their copies have been destroyed.
    // Trees with other components than those that declare kRecopyable, or whose objects the
    // ground grid tracks, are not kept; at most kMostRecycled destroyed copies are.
    GameObject* InstantiateRecycled(const GameObject& original);
    template <class T>
    T* InstantiateRecycled(const T& component) {
        GameObject* copy = InstantiateRecycled(*component.gameObject());
        return static_cast<T*>(CounterpartOf(component, *copy));
    }
    // Makes copies of `original` ahead, for InstantiateRecycled, until `count` of its make are
    // kept (or kMostRecycled copies in all): a fight's shots can then all be made from them.
    void KeepRecycled(const GameObject& original, size_t count);
    // Destroyed copies kept for InstantiateRecycled.
    size_t RecycledCount() const { return recycled_.size(); }
    static constexpr size_t kMostRecycled = 512;

    // Destroys at the end of the frame (delay 0) or once `delaySeconds` of game time have
    // passed. Until then the object lives on; afterwards every Ref to it reads as absent.
    void Destroy(Object* object, float delaySeconds = 0);
    // Destroys now. Not to be used on an object whose behaviour is running this very call.
    void DestroyImmediate(Object* object);

    const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }
    // The first active object with this name, roots first, then depth-first.
    GameObject* Find(std::string_view name) const;
    template <class T>
    void FindObjectsOfType(std::vector<T*>& out, bool includeInactive = false) const {
        for (auto& r : roots_) r->GetComponentsInChildren<T>(out, includeInactive);
    }

    // Registries kept by the components themselves (OnAttach/OnDetach).
    const std::vector<Behaviour*>& behaviours() const { return behaviours_; }
    // Takes a collider, camera or animation off its registry (the slot is nulled, and the
    // registry closed up once the frame is over).
    template <class T>
    void Unlist(std::vector<T*>& registry, const T* item) {
        Unregister(registry, item);
        componentGaps_ = true;
    }
    void AddBehaviour(Behaviour* b);
    void RemoveBehaviour(Behaviour* b);
    std::vector<Collider*>& colliders() { return colliders_; }
    // The same colliders split by kind, in the same relative order, so that a controller's
    // move walks only the other controllers and the ground search only the boxes.
    const std::vector<Collider*>& controllers() const { return controllers_.all; }
    void AddController(Collider* c) { Add(controllers_, c); }
    void RemoveController(Collider* c) { Remove(controllers_, c); }
    // The registered controllers whose objects are active in the hierarchy, in registry order
    // (their own enabled flags are not looked at). Kept until the hierarchy or the registry
    // changes.
    const std::vector<Collider*>& ActiveControllers() { return Active(controllers_); }
    const std::vector<Collider*>& boxes() const { return boxes_.all; }
    void AddBox(Collider* c) { Add(boxes_, c); }
    void RemoveBox(Collider* c) { Remove(boxes_, c); }
    // The same for the boxes (their own enabled and trigger flags are not looked at either).
    const std::vector<Collider*>& ActiveBoxes() { return Active(boxes_); }
    std::vector<Camera*>& cameras() { return cameras_; }
    const std::vector<Animation*>& animations() const { return animations_.all; }
    void AddAnimation(Animation* a) { Add(animations_, a); }
    void RemoveAnimation(Animation* a) { Remove(animations_, a); }
    // The registered animations whose objects are active in the hierarchy, in registry order.
    // Kept until the hierarchy or the registry changes, or a small tree with an animation is
    // shown or hidden on its own (NoteAnimationShownOrHidden).
    const std::vector<Animation*>& ActiveAnimations() { return Active(animations_); }
    void NoteAnimationShownOrHidden() { animations_.version = 0; }

    // Whether the controllers' moves ask the ground grid who is near (the answers are the same
    // without it, only slower with many controllers).
    bool useGroundGrid = true;
    // Whether the controllers' moves may read the others from the kept ControllerReach and
    // pre-test them on it; without, every move walks every controller reading its transform.
    // The answers are the same either way.
    bool useMoveShortcuts = true;
    // Where the tracked objects (the character controllers' own) stand on the ground: the
    // physics room keeps it (physics/broad_phase.cpp), made at its first use.
    GroundGrid& groundGrid();
    const GroundGrid& groundGrid() const;
    // What follows the tracked transforms (the physics room's broad phase): a transform it
    // numbered tells it of every move at once. Destroyed with the scene, after its objects.
    TransformTracker* tracker() const { return tracker_.get(); }
    void SetTracker(std::unique_ptr<TransformTracker> tracker) { tracker_ = std::move(tracker); }
    // Counts the rebuilds of ActiveControllers' list.
    uint64_t ActiveControllersBuilds() const { return controllers_.builds; }

    // Frame phases, called by the engine in this order.
    void RunStarts();
    void RunFixedUpdates();
    void RunUpdates();
    void RunLateUpdates();
    // Ends what Destroy asked for: delayed destroys that are due by `gameTime`, then the
    // end-of-frame ones.
    void EndFrame(double gameTime);

    // Structural changes (re-parenting, immediate destruction) are refused while the tree is
    // being walked; walkers hold a TreeWalk for the duration.
    class TreeWalk {
    public:
        explicit TreeWalk(Scene& s) : s_(s) { ++s_.walking_; }
        ~TreeWalk() { --s_.walking_; }
        TreeWalk(const TreeWalk&) = delete;
        TreeWalk& operator=(const TreeWalk&) = delete;

    private:
        Scene& s_;
    };
    // Logs an error and returns false while a walk is in progress.
    bool CheckNotWalking(const char* what) const;

private:
    friend class GameObject;
    Component* CounterpartOf(const Component& original, GameObject& copy) const;
    std::unique_ptr<GameObject> CloneTree(const GameObject& src, Scene& scene,
                                          std::vector<std::pair<ObjectLife*, Object*>>& map) const;
    void AttachTree(GameObject& go);
    void DestroyTree(GameObject& go);
    std::unique_ptr<GameObject> Detach(GameObject& go);
    static void Compact(std::vector<Behaviour*>& v);
    // A registry of components of one kind (colliders, animations), with those whose objects
    // are active in the hierarchy: found at hierarchy version `version` (0: to be found
    // again), `builds` times.
    template <class T>
    struct Kept {
        std::vector<T*> all, active;
        uint64_t version = 0, builds = 0;
    };
    template <class T>
    static void Add(Kept<T>& kept, T* c) {
        kept.all.push_back(c);
        kept.version = 0;
    }
    template <class T>
    void Remove(Kept<T>& kept, T* c) {
        Unlist(kept.all, c);
        kept.version = 0;
    }
    template <class T>
    const std::vector<T*>& Active(Kept<T>& kept) {
        if (kept.version != hierarchyVersion_) FindActive(kept);
        return kept.active;
    }
    template <class T>
    void FindActive(Kept<T>& kept);
    // Closes up the waiting list; the switched-off places move with their behaviours.
    void CompactUnstarted();
    static bool CanRemake(const GameObject& copy, const GameObject& original);
    void Remake(GameObject& copy, const GameObject& original);
    // Gives the object a life no Ref holds: its own if none does, else a spare one.
    void Renew(Object& o);

    Engine* engine_;
    std::vector<std::unique_ptr<GameObject>> roots_;
    std::vector<Behaviour*> behaviours_;
    // The same behaviours in the same order: those not yet started, and of those started, the
    // ones with a hook of their own for each step (a behaviour joins those at its start, in
    // its place by the count of joins `joined_`, so that a step never passes over the
    // templates and the hidden that never start).
    std::vector<Behaviour*> unstarted_, fixedUpdaters_, updaters_, lateUpdaters_;
    uint64_t joins_ = 0;
    // The lists by number, as a behaviour keeps its places in them; and for each the lowest
    // place left empty since it was last closed up (kNoGap: none).
    enum BehaviourList { kAllBehaviours, kWaiting, kFixedSteppers, kSteppers, kLateSteppers, kUngatedFixedSteppers, kBehaviourLists };
    static constexpr size_t kNoGap = ~size_t{0};
    size_t firstGap_[kBehaviourLists] = {kNoGap, kNoGap, kNoGap, kNoGap, kNoGap, kNoGap};
    // Of the fixed steppers, in the same order, those whose step no flag gates; and every flag
    // that gates one (or did). While none of those flags is set, a fixed step walks only the
    // ungated ones: the others would all be passed over.
    std::vector<Behaviour*> ungatedFixedUpdaters_;
    std::vector<const bool*> fixedGates_;
    static void Join(std::vector<Behaviour*>& list, BehaviourList which, Behaviour* b);
    void JoinInOrder(std::vector<Behaviour*>& list, BehaviourList which, Behaviour* b);
    void JoinSteps(Behaviour* b);
    // Calls f(list, which) for each steps' list a behaviour of its class is on once started.
    template <class F>
    void ForEachStepList(Behaviour* b, F&& f);
    void Leave(std::vector<Behaviour*>& list, BehaviourList which, Behaviour* b);
    void CloseUp(std::vector<Behaviour*>& list, BehaviourList which);
    // RunStarts' shortcut: the count of activations its last full pass saw (0: none to trust),
    // whether a behaviour was added since, and the places in unstarted_ of those waiting only
    // to be switched on (ascending).
    uint64_t startsVersion_ = 0;
    bool unstartedAdded_ = false;
    std::vector<size_t> switchedOff_;
    std::vector<Collider*> colliders_;
    Kept<Collider> controllers_, boxes_;
    std::unique_ptr<TransformTracker> tracker_;
    std::vector<Camera*> cameras_;
    Kept<Animation> animations_;
    struct Delayed {
        RefBase target;
        double due;
    };
    std::vector<Delayed> delayed_;
    // The earliest due time among them (infinity for none): until then a frame's end has none
    // to look at.
    double earliestDue_ = std::numeric_limits<double>::infinity();
    std::vector<std::unique_ptr<GameObject>> recycled_;
    // Lives of recycled objects that stale Refs still held when they were renewed; one becomes
    // spare again once no Ref holds it.
    std::vector<LifeHandle> lives_;
    std::vector<std::pair<ObjectLife*, Object*>> remakePairs_;
    std::vector<RefBase> endOfFrame_, endOfFrameBatch_;
    int walking_ = 0;
    bool registriesDirty_ = false;  // a behaviour list's slot has been nulled since the last compaction
    bool componentGaps_ = false;    // and one of the colliders', cameras' or animations'
    // Counts the changes that can change whether an object is active in the hierarchy; starts
    // above the 0 that a new object's cached answer carries.
    uint64_t hierarchyVersion_ = 1;
    // Counts those of them that can make an object active in the hierarchy (one shown, one
    // moved to another parent): hiding or destroying cannot make a behaviour ready to start.
    uint64_t activations_ = 1;
};

// Made once for each kind of registry, where that kind of component is known: the colliders
// in the physics room (physics.cpp), the animation players in scene.cpp.
template <class T>
void Scene::FindActive(Kept<T>& kept) {
    kept.active.clear();
    for (T* c : kept.all)
        if (c && c->gameObject()->activeInHierarchy()) kept.active.push_back(c);
    kept.version = hierarchyVersion_;
    ++kept.builds;
}
extern template void Scene::FindActive(Scene::Kept<Collider>&);
extern template void Scene::FindActive(Scene::Kept<Animation>&);

// Removes nulls from a registry once a frame is over (slots are nulled on detach).
template <class T>
void CompactRegistry(std::vector<T*>& v) {
    size_t w = 0;
    for (size_t r = 0; r < v.size(); ++r)
        if (v[r]) v[w++] = v[r];
    v.resize(w);
}

// Registration helper for components: adds on attach, nulls the slot on detach.
template <class T>
void Unregister(std::vector<T*>& v, const T* item) {
    for (auto& p : v)
        if (p == item) p = nullptr;
}

}  // namespace platform
