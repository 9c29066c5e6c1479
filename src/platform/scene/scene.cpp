// Scene ownership, copying of templates, destruction and the behaviour phases of a frame.
#include "platform/scene/scene.h"

#include <algorithm>
#include <iterator>
#include <typeinfo>
#include <unordered_map>

#include "platform/scene/animation.h"
#include "platform/scene/engine.h"
#include "platform/core/log.h"
#include "platform/core/prefetch.h"

namespace platform {

namespace {

class RemapVisitor final : public RefVisitor {
public:
    explicit RemapVisitor(const std::unordered_map<ObjectLife*, Object*>& map) : map_(map) {}
    void Visit(RefBase& ref) override {
        auto it = map_.find(ref.LifeKey());
        if (it != map_.end()) ref.Rebind(it->second);
    }

private:
    const std::unordered_map<ObjectLife*, Object*>& map_;
};

// The remap of a remade copy: a few objects, looked up in a list kept between copies.
class PairRemapVisitor final : public RefVisitor {
public:
    explicit PairRemapVisitor(const std::vector<std::pair<ObjectLife*, Object*>>& pairs) : pairs_(pairs) {}
    void Visit(RefBase& ref) override {
        ObjectLife* key = ref.LifeKey();
        if (!key) return;
        for (const auto& [life, object] : pairs_)
            if (life == key) {
                ref.Rebind(object);
                return;
            }
    }

private:
    const std::vector<std::pair<ObjectLife*, Object*>>& pairs_;
};

template <class F>
void ForEachInTree(GameObject& go, F&& f) {
    f(go);
    for (auto& c : go.children()) ForEachInTree(*c, f);
}

}  // namespace

Scene::~Scene() {
    // Tear down roots one by one so that a dying object never sees a half-dead sibling list.
    while (!roots_.empty()) {
        std::unique_ptr<GameObject> last = std::move(roots_.back());
        roots_.pop_back();
    }
}

GameObject* Scene::CreateGameObject(std::string name, GameObject* parent) {
    auto go = std::unique_ptr<GameObject>(new GameObject(this, std::move(name)));
    GameObject* raw = go.get();
    raw->live_ = true;
    raw->parent_ = parent;
    if (parent)
        parent->children_.push_back(std::move(go));
    else
        roots_.push_back(std::move(go));
    return raw;
}

std::unique_ptr<GameObject> Scene::CloneTree(const GameObject& src, Scene& scene,
                                             std::vector<std::pair<ObjectLife*, Object*>>& map) const {
    auto go = std::unique_ptr<GameObject>(new GameObject(&scene, src.name));
    go->tag = src.tag;
    go->layer = src.layer;
    go->active_ = src.active_;
    go->transform_.localPosition_ = src.transform_.localPosition_;
    go->transform_.localRotation_ = src.transform_.localRotation_;
    go->transform_.localScale_ = src.transform_.localScale_;
    map.emplace_back(src.Life().get(), go.get());
    for (auto& c : src.components_) {
        std::unique_ptr<Component> copy = c->Clone();
        copy->gameObject_ = go.get();
        map.emplace_back(c->Life().get(), copy.get());
        go->components_.push_back(std::move(copy));
    }
    for (auto& child : src.children_) {
        auto cc = CloneTree(*child, scene, map);
        cc->parent_ = go.get();
        go->children_.push_back(std::move(cc));
    }
    return go;
}

GameObject* Scene::Instantiate(const GameObject& original, GameObject* parent) {
    std::vector<std::pair<ObjectLife*, Object*>> pairs;
    std::unique_ptr<GameObject> copy = CloneTree(original, *this, pairs);
    std::unordered_map<ObjectLife*, Object*> map(pairs.begin(), pairs.end());
    RemapVisitor remap(map);
    ForEachInTree(*copy, [&](GameObject& g) {
        for (auto& c : g.components_) c->VisitRefs(remap);
    });

    GameObject* raw = copy.get();
    raw->name = original.name + "(Clone)";
    if (parent) {
        raw->parent_ = parent;
        ++hierarchyVersion_;
        ++activations_;
        parent->children_.push_back(std::move(copy));
    } else {
        raw->transform_.localPosition_ = original.transform().position();
        raw->transform_.localRotation_ = original.transform().rotation();
        roots_.push_back(std::move(copy));
    }
    AttachTree(*raw);
    return raw;
}

bool Scene::CanRemake(const GameObject& copy, const GameObject& original) {
    if (copy.transform_.trackId_ >= 0 || original.transform_.trackId_ >= 0) return false;
    if (copy.components_.size() != original.components_.size() || copy.children_.size() != original.children_.size())
        return false;
    for (size_t i = 0; i < copy.components_.size(); ++i) {
        const Component& c = *copy.components_[i];
        const Component& o = *original.components_[i];
        if (typeid(c) != typeid(o) || !c.CanRecopy()) return false;
    }
    for (size_t i = 0; i < copy.children_.size(); ++i)
        if (!CanRemake(*copy.children_[i], *original.children_[i])) return false;
    return true;
}

void Scene::Renew(Object& o) {
    LifeHandle& life = o.life_;
    if (life.use_count() > 1) {
        // A stale Ref still holds the old life: it stays absent, and the object takes a spare one.
        LifeHandle spare;
        for (auto& l : lives_)
            if (l.use_count() == 1) {
                spare = std::move(l);
                l = std::move(life);
                break;
            }
        if (!spare) {
            lives_.push_back(std::move(life));
            spare = LifeHandle::Make();
        }
        life = std::move(spare);
    }
    life->object = &o;
}

void Scene::Remake(GameObject& copy, const GameObject& src) {
    // As CloneTree makes a copy.
    Renew(copy);
    copy.tag = src.tag;
    copy.layer = src.layer;
    copy.active_ = src.active_;
    copy.destroyPending_ = false;
    copy.activeVersion_ = 0;
    copy.transform_.localPosition_ = src.transform_.localPosition_;
    copy.transform_.localRotation_ = src.transform_.localRotation_;
    copy.transform_.localScale_ = src.transform_.localScale_;
    remakePairs_.emplace_back(src.Life().get(), &copy);
    for (size_t i = 0; i < copy.components_.size(); ++i) {
        Component& c = *copy.components_[i];
        Renew(c);
        c.Recopy(*src.components_[i]);
        c.attached_ = false;
        remakePairs_.emplace_back(src.components_[i]->Life().get(), &c);
    }
    for (size_t i = 0; i < copy.children_.size(); ++i) {
        GameObject& child = *copy.children_[i];
        if (child.name != src.children_[i]->name) child.name = src.children_[i]->name;
        Remake(child, *src.children_[i]);
    }
}

void Scene::KeepRecycled(const GameObject& original, size_t count) {
    // A full store takes no more, and counting stops once enough are found: every archer of a
    // large army asks, and most find the store full or stocked by the first.
    if (recycled_.size() >= kMostRecycled) return;
    size_t kept = 0;
    for (const auto& r : recycled_)
        if (CanRemake(*r, original) && ++kept >= count) return;
    std::vector<std::pair<ObjectLife*, Object*>> pairs;
    for (; kept < count && recycled_.size() < kMostRecycled; ++kept) {
        pairs.clear();
        std::unique_ptr<GameObject> copy = CloneTree(original, *this, pairs);
        if (!CanRemake(*copy, original)) return;
        copy->recycle_ = true;
        // Never in the scene: nothing reads it until it is made into a copy.
        ForEachInTree(*copy, [](GameObject& g) {
            g.life_->object = nullptr;
            for (auto& c : g.components_) c->life_->object = nullptr;
        });
        recycled_.push_back(std::move(copy));
        // And a spare life for it: a shot cleared away early is still named by its own
        // delayed destroy when it is made again.
        lives_.push_back(LifeHandle::Make());
    }
}

GameObject* Scene::InstantiateRecycled(const GameObject& original) {
    // Any kept copy of the same make will do: it takes all of this template's settings.
    std::unique_ptr<GameObject> copy;
    for (size_t i = recycled_.size(); i-- > 0;) {
        if (!CanRemake(*recycled_[i], original)) continue;
        copy = std::move(recycled_[i]);
        recycled_.erase(recycled_.begin() + static_cast<long>(i));
        break;
    }
    if (!copy) {
        GameObject* fresh = Instantiate(original);
        fresh->recycle_ = true;
        return fresh;
    }
    copy->recycle_ = true;
    remakePairs_.clear();
    Remake(*copy, original);
    PairRemapVisitor remap(remakePairs_);
    ForEachInTree(*copy, [&](GameObject& g) {
        for (auto& c : g.components_) c->VisitRefs(remap);
    });
    GameObject* raw = copy.get();
    // The name is the same "(Clone)" name as before unless the template was renamed.
    if (raw->name.size() != original.name.size() + 7 || raw->name.compare(0, original.name.size(), original.name) != 0)
        raw->name = original.name + "(Clone)";
    raw->transform_.localPosition_ = original.transform().position();
    raw->transform_.localRotation_ = original.transform().rotation();
    roots_.push_back(std::move(copy));
    AttachTree(*raw);
    return raw;
}

Component* Scene::CounterpartOf(const Component& original, GameObject& copy) const {
    const auto& src = original.gameObject()->components_;
    for (size_t i = 0; i < src.size(); ++i)
        if (src[i].get() == &original && i < copy.components_.size()) return copy.components_[i].get();
    return nullptr;
}

void Scene::AttachTree(GameObject& go) {
    ForEachInTree(go, [](GameObject& g) {
        g.live_ = true;
        for (auto& c : g.components_) {
            c->attached_ = true;
            c->OnAttach();
        }
    });
}

std::unique_ptr<GameObject> Scene::Detach(GameObject& go) {
    auto& list = go.parent_ ? go.parent_->children_ : roots_;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() == &go) {
            std::unique_ptr<GameObject> owned = std::move(*it);
            list.erase(it);
            return owned;
        }
    }
    return nullptr;
}

void Scene::DestroyTree(GameObject& go) {
    // Every behaviour hears OnDestroy and leaves the registries before any memory goes away.
    ForEachInTree(go, [](GameObject& g) {
        g.destroyPending_ = true;
        for (auto& c : g.components_) {
            if (auto* b = dynamic_cast<Behaviour*>(c.get())) b->OnDestroy();
        }
    });
    ForEachInTree(go, [](GameObject& g) {
        for (auto& c : g.components_)
            if (c->attached_) {
                c->attached_ = false;
                c->OnDetach();
            }
    });
    registriesDirty_ = true;
    std::unique_ptr<GameObject> owned = Detach(go);
    if (owned && !owned->parent_ && owned->recycle_ && recycled_.size() < kMostRecycled && CanRemake(*owned, *owned)) {
        // Kept to be made again: every Ref to it reads as absent from now on, as after a delete.
        ForEachInTree(*owned, [](GameObject& g) {
            g.live_ = false;
            g.life_->object = nullptr;
            for (auto& c : g.components_) c->life_->object = nullptr;
        });
        recycled_.push_back(std::move(owned));
        return;
    }
    owned.reset();
}

void Scene::Destroy(Object* object, float delaySeconds) {
    if (!object) return;
    if (delaySeconds > 0 && engine_) {
        const double due = engine_->time().time() + delaySeconds;
        delayed_.push_back({RefBase(object), due});
        earliestDue_ = std::min(earliestDue_, due);
        return;
    }
    if (auto* go = dynamic_cast<GameObject*>(object)) go->destroyPending_ = true;
    endOfFrame_.emplace_back(object);
}

void Scene::DestroyImmediate(Object* object) {
    if (!object) return;
    if (!CheckNotWalking("DestroyImmediate")) return;
    if (auto* go = dynamic_cast<GameObject*>(object)) {
        DestroyTree(*go);
        return;
    }
    auto* c = dynamic_cast<Component*>(object);
    if (!c || !c->gameObject()) return;
    if (auto* b = dynamic_cast<Behaviour*>(c)) b->OnDestroy();
    if (c->attached_) {
        c->attached_ = false;
        c->OnDetach();
        registriesDirty_ = true;
    }
    auto& list = c->gameObject()->components_;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == c) {
            list.erase(it);
            break;
        }
}

GameObject* Scene::Find(std::string_view name) const {
    for (auto& r : roots_)
        if (r->activeSelf() && r->name == name) return r.get();
    for (auto& r : roots_) {
        if (!r->activeSelf()) continue;
        std::vector<GameObject*> stack{r.get()};
        while (!stack.empty()) {
            GameObject* g = stack.back();
            stack.pop_back();
            for (auto& c : g->children()) {
                if (!c->activeSelf()) continue;
                if (c->name == name) return c.get();
                stack.push_back(c.get());
            }
        }
    }
    return nullptr;
}

template void Scene::FindActive(Scene::Kept<Animation>&);

bool Scene::CheckNotWalking(const char* what) const {
    if (walking_ == 0) return true;
    Log::Error(std::string("scene: ") + what + " refused while the object tree is being walked");
    return false;
}

void Scene::Join(std::vector<Behaviour*>& list, BehaviourList which, Behaviour* b) {
    static_assert(std::size(decltype(Behaviour::places_){}) == kBehaviourLists, "a place for each list");
    b->places_[which] = static_cast<uint32_t>(list.size());
    list.push_back(b);
}

void Scene::Leave(std::vector<Behaviour*>& list, BehaviourList which, Behaviour* b) {
    size_t place = b->places_[which];
    if (place >= list.size() || list[place] != b) {
        // Not where it was put: looked for.
        place = 0;
        Unregister(list, b);
    } else {
        list[place] = nullptr;
    }
    firstGap_[which] = std::min(firstGap_[which], place);
}

void Scene::CloseUp(std::vector<Behaviour*>& list, BehaviourList which) {
    // Only from the first empty place on: those before it stay where they are.
    const size_t from = firstGap_[which];
    if (from == kNoGap) return;
    firstGap_[which] = kNoGap;
    size_t w = from;
    for (size_t r = from; r < list.size(); ++r) {
        Behaviour* b = list[r];
        if (!b) continue;
        b->places_[which] = static_cast<uint32_t>(w);
        list[w++] = b;
    }
    list.resize(w);
}

void Scene::JoinInOrder(std::vector<Behaviour*>& list, BehaviourList which, Behaviour* b) {
    // Mostly the newest of the list (a shot, a soldier just placed): its place is the end.
    size_t at = list.size();
    while (at > 0 && (!list[at - 1] || list[at - 1]->joined_ > b->joined_)) --at;
    if (at == list.size()) {
        Join(list, which, b);
        return;
    }
    list.insert(list.begin() + static_cast<long>(at), b);
    for (size_t i = at; i < list.size(); ++i)
        if (list[i]) list[i]->places_[which] = static_cast<uint32_t>(i);
    if (firstGap_[which] != kNoGap && firstGap_[which] >= at) ++firstGap_[which];
}

template <class F>
void Scene::ForEachStepList(Behaviour* b, F&& f) {
    const unsigned phases = b->Phases();
    if (phases & Component::kFixedUpdatePhase) {
        f(fixedUpdaters_, kFixedSteppers);
        if (!b->fixedWhile_) f(ungatedFixedUpdaters_, kUngatedFixedSteppers);
    }
    if (phases & Component::kUpdatePhase) f(updaters_, kSteppers);
    if (phases & Component::kLateUpdatePhase) f(lateUpdaters_, kLateSteppers);
}

void Scene::JoinSteps(Behaviour* b) {
    ForEachStepList(b, [&](std::vector<Behaviour*>& list, BehaviourList which) { JoinInOrder(list, which, b); });
}

void Scene::AddBehaviour(Behaviour* b) {
    b->joined_ = ++joins_;
    Join(behaviours_, kAllBehaviours, b);
    // A steps' list never holds more than the list of all, so that a start never allocates:
    // room is made when a behaviour comes in (which allocates anyway), not when it starts.
    ForEachStepList(b, [&](std::vector<Behaviour*>& list, BehaviourList) {
        if (list.capacity() < behaviours_.capacity()) list.reserve(behaviours_.capacity());
    });
    if ((b->Phases() & Component::kFixedUpdatePhase) && b->fixedWhile_ &&
        std::find(fixedGates_.begin(), fixedGates_.end(), b->fixedWhile_) == fixedGates_.end())
        fixedGates_.push_back(b->fixedWhile_);
    if (!b->started_) {
        Join(unstarted_, kWaiting, b);
        unstartedAdded_ = true;
    } else {
        JoinSteps(b);
    }
}

void Scene::RemoveBehaviour(Behaviour* b) {
    // Only the lists it joined: the waiting list while it has not started, and the steps' lists
    // of its class's hooks (the same answer as when it was added) once it has.
    Leave(behaviours_, kAllBehaviours, b);
    if (!b->started_)
        Leave(unstarted_, kWaiting, b);
    else
        ForEachStepList(b, [&](std::vector<Behaviour*>& list, BehaviourList which) { Leave(list, which, b); });
}

void Scene::CompactUnstarted() {
    size_t w = 0, k = 0, kept = 0;
    for (size_t r = 0; r < unstarted_.size(); ++r) {
        const bool listed = k < switchedOff_.size() && switchedOff_[k] == r;
        if (listed) ++k;
        if (!unstarted_[r]) continue;
        if (listed) switchedOff_[kept++] = w;
        unstarted_[r]->places_[kWaiting] = static_cast<uint32_t>(w);
        unstarted_[w++] = unstarted_[r];
    }
    unstarted_.resize(w);
    switchedOff_.resize(kept);
    firstGap_[kWaiting] = kNoGap;
}

void Scene::RunStarts() {
    // With nothing shown or moved since the last full pass and no behaviour added, only one on
    // an active object that was switched off can have become ready (hiding and destroying make
    // none ready): those are looked at, until a start shows or moves something and the rest
    // of the list is walked after all. Behaviours added by a start wait for the next frame.
    const size_t n = unstarted_.size();
    size_t from = 0;
    if (startsVersion_ == activations_ && !unstartedAdded_) {
        from = n;
        for (size_t k = 0; k < switchedOff_.size(); ++k) {
            const size_t i = switchedOff_[k];
            Behaviour* b = unstarted_[i];
            if (b && !b->started_ && b->isActiveAndEnabled()) {
                b->started_ = true;
                unstarted_[i] = nullptr;
                registriesDirty_ = true;
                JoinSteps(b);
                b->Start();
                if (startsVersion_ != activations_) {
                    from = i + 1;
                    break;
                }
            }
        }
        if (from == n) return;
    }
    const bool whole = from == 0;
    if (whole) switchedOff_.clear();
    unstartedAdded_ = false;
    const uint64_t before = activations_;
    for (size_t i = from; i < n; ++i) {
        Behaviour* b = unstarted_[i];
        if (!b || b->started_) continue;
        if (b->isActiveAndEnabled()) {
            b->started_ = true;
            unstarted_[i] = nullptr;
            registriesDirty_ = true;
            JoinSteps(b);
            b->Start();
        } else if (whole && b->gameObject() && b->gameObject()->activeInHierarchy()) {
            switchedOff_.push_back(i);
        }
    }
    // The shortcut is good for the next frame only if nothing was shown or moved during this pass.
    startsVersion_ = whole && activations_ == before ? activations_ : 0;
}

void Scene::RunFixedUpdates() {
    auto gateOpen = [this] {
        for (const bool* gate : fixedGates_)
            if (*gate) return true;
        return false;
    };
    // The steppers there are as the step begins: those that join during it wait for the next.
    const size_t n = fixedUpdaters_.size();
    size_t from = 0;
    if (!gateOpen()) {
        // Every gated step is shut: only the ungated ones. Should one of them open a gate, the
        // step goes on over all of them from the one after it.
        const size_t ungated = ungatedFixedUpdaters_.size();
        size_t i = 0;
        for (; i < ungated; ++i) {
            Behaviour* b = ungatedFixedUpdaters_[i];
            if (!b || !b->isActiveAndEnabled()) continue;
            const size_t place = b->places_[kFixedSteppers];
            b->FixedUpdate();
            if (gateOpen()) {
                from = place + 1;
                break;
            }
        }
        if (i == ungated) return;
    }
    for (size_t i = from; i < n; ++i) {
        Behaviour* b = fixedUpdaters_[i];
        if (b && (!b->fixedWhile_ || *b->fixedWhile_) && b->isActiveAndEnabled()) b->FixedUpdate();
    }
}

void Scene::RunUpdates() {
    const size_t n = updaters_.size();
    for (size_t i = 0; i < n; ++i) {
        // The behaviours and their objects lie apart in memory: the next ones are asked for
        // while this one steps, two ahead for the behaviour and one for its object.
        if (i + 2 < n) Prefetch(updaters_[i + 2]);
        if (i + 1 < n && updaters_[i + 1]) Prefetch(updaters_[i + 1]->gameObject_);
        Behaviour* b = updaters_[i];
        if (b && b->isActiveAndEnabled()) b->Update();
    }
}

void Scene::RunLateUpdates() {
    const size_t n = lateUpdaters_.size();
    for (size_t i = 0; i < n; ++i) {
        Behaviour* b = lateUpdaters_[i];
        if (b && b->isActiveAndEnabled()) b->LateUpdate();
    }
}

void Scene::EndFrame(double gameTime) {
    // Delayed destroys that are due, in the order they were asked for; a later due time stays
    // queued. Those asked for by the destroys are looked at in the same pass.
    if (earliestDue_ <= gameTime) {
        double earliest = std::numeric_limits<double>::infinity();
        for (size_t i = 0; i < delayed_.size();) {
            if (delayed_[i].due <= gameTime) {
                Object* o = delayed_[i].target.GetObject();
                delayed_.erase(delayed_.begin() + static_cast<long>(i));
                if (o) DestroyImmediate(o);
            } else {
                earliest = std::min(earliest, delayed_[i].due);
                ++i;
            }
        }
        earliestDue_ = earliest;
    }
    // Destroying may queue more end-of-frame work (OnDestroy calling Destroy): drain it all.
    // The two lists trade places and keep their room, so that a frame's destroys allocate nothing.
    while (!endOfFrame_.empty()) {
        endOfFrameBatch_.swap(endOfFrame_);
        for (auto& r : endOfFrameBatch_)
            if (Object* o = r.GetObject()) DestroyImmediate(o);
        endOfFrameBatch_.clear();
    }
    // Slots are only ever nulled by a detach or a start: without one the lists are compact.
    if (registriesDirty_) {
        registriesDirty_ = false;
        CloseUp(behaviours_, kAllBehaviours);
        CompactUnstarted();
        CloseUp(fixedUpdaters_, kFixedSteppers);
        CloseUp(ungatedFixedUpdaters_, kUngatedFixedSteppers);
        CloseUp(updaters_, kSteppers);
        CloseUp(lateUpdaters_, kLateSteppers);
    }
    if (!componentGaps_) return;
    componentGaps_ = false;
    CompactRegistry(colliders_);
    CompactRegistry(controllers_.all);
    CompactRegistry(boxes_.all);
    CompactRegistry(cameras_);
    CompactRegistry(animations_.all);
}

}  // namespace platform
