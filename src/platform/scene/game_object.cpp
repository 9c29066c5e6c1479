// Scene objects and their transforms.
#include "platform/scene/game_object.h"

#include "platform/scene/component.h"
#include "platform/scene/engine.h"
#include "platform/core/log.h"
#include "platform/scene/scene.h"

namespace platform {

// ---- Transform -------------------------------------------------------------------------

Mat4 Transform::localToWorldMatrix() const {
    Mat4 local = Mat4::TRS(localPosition_, localRotation_, localScale_);
    if (Transform* p = parent()) return p->localToWorldMatrix() * local;
    return local;
}

// Only the scene's tracker numbers transforms, so a tracked one's scene has it.
void Transform::NoteMoved() { owner_->scene().tracker()->Moved(trackId_); }

void Transform::NoteScaled() { owner_->scene().tracker()->Scaled(trackId_); }

// The Parented helpers dereference parent() unchecked; the inline accessors in the header call
// them only for an object that has one.
Vec3 Transform::ParentedPosition() const { return parent()->TransformPoint(localPosition_); }

void Transform::SetParentedPosition(Vec3 world) { localPosition_ = parent()->InverseTransformPoint(world); }

Quat Transform::ParentedRotation() const { return (parent()->rotation() * localRotation_).Normalized(); }

// World rotation is parent times local, so the local part is the parent's inverse times the world
// rotation, in that order.
void Transform::SetRotation(const Quat& world) {
    if (Transform* p = parent())
        localRotation_ = (p->rotation().Inverse() * world).Normalized();
    else
        localRotation_ = world.Normalized();
}

Vec3 Transform::ParentedLossyScale() const { return Scale(parent()->lossyScale(), localScale_); }

Vec3 Transform::TransformPoint(Vec3 local) const {
    // Scale, then rotation, then offset, and the result goes up through each parent in turn.
    // Unrotated at (1,0,0) with scale 2, the local point (3,0,0) becomes (7,0,0).
    Vec3 p = localRotation_ * Scale(localScale_, local) + localPosition_;
    if (Transform* t = parent()) return t->TransformPoint(p);
    return p;
}

Vec3 Transform::InverseTransformPoint(Vec3 world) const {
    Vec3 p = world;
    // Undoes TransformPoint from the root down: the parents' placement comes off first, then this
    // object's offset, rotation and scale. In the same example (7,0,0) gives (7-1)/2 = 3.
    if (Transform* t = parent()) p = t->InverseTransformPoint(world);
    Vec3 r = localRotation_.Inverse() * (p - localPosition_);
    // An axis scaled to zero has no inverse; it reads as 0 rather than infinity or NaN.
    auto div = [](float a, float s) { return s != 0 ? a / s : 0.0f; };
    return {div(r.x, localScale_.x), div(r.y, localScale_.y), div(r.z, localScale_.z)};
}

void Transform::Translate(Vec3 translation, Space relativeTo) {
    if (relativeTo == Space::World)
        SetPosition(position() + translation);
    else
        SetPosition(position() + rotation() * translation);
}

// Multiplying on the right turns about the object's own axes and needs no parent. Multiplying on
// the left turns about world axes, so that result goes through SetRotation to be brought back into
// the parent's space.
void Transform::Rotate(Vec3 axis, float degrees, Space relativeTo) {
    Quat q = Quat::AngleAxis(degrees, axis);
    if (relativeTo == Space::Self)
        localRotation_ = (localRotation_ * q).Normalized();
    else
        SetRotation(q * rotation());
}

void Transform::RotateEuler(Vec3 e, Space relativeTo) {
    Quat q = Quat::Euler(e.x, e.y, e.z);
    if (relativeTo == Space::Self)
        localRotation_ = (localRotation_ * q).Normalized();
    else
        SetRotation(q * rotation());
}

void Transform::LookAt(Vec3 target, Vec3 worldUp) {
    Vec3 dir = target - position();
    // The limit is on the squared length, so targets nearer than about a millionth of a unit count
    // as the object's own position and give no direction to face.
    if (dir.SqrLength() < 1e-12f) return;
    SetRotation(Quat::LookRotation(dir, worldUp));
}

void Transform::RotateAround(Vec3 point, Vec3 axis, float degrees) {
    Quat q = Quat::AngleAxis(degrees, axis);
    SetPosition(point + q * (position() - point));
    SetRotation(q * rotation());
}

// ---- GameObject ------------------------------------------------------------------------

GameObject::GameObject(Scene* scene, std::string n)
    : name(std::move(n)), scene_(scene), hierarchyVersion_(&scene->hierarchyVersion_), activations_(&scene->activations_) {}

// The explicit order matters: left to member destruction, components_ would go before children_,
// being declared after it. References to this object itself still resolve meanwhile, because the
// Object base clears its life last.
GameObject::~GameObject() {
    // Children first, then components; each clears its life as it goes.
    children_.clear();
    components_.clear();
}

bool GameObject::WalkActiveInHierarchy() const {
    bool active = true;
    for (const GameObject* g = this; g; g = g->parent_)
        if (!g->active_) {
            active = false;
            break;
        }
    // The answer is stored with the count it was found at, so later calls to activeInHierarchy()
    // skip the walk until that count moves or activeVersion_ is reset.
    activeInHierarchy_ = active;
    activeVersion_ = *hierarchyVersion_;
    return active;
}

bool GameObject::ShownOrHiddenAlone() {
    // Only the tree's own objects can change in being active, and only colliders and
    // animations keep lists by it: the animations' is found again; a larger tree is not looked
    // through.
    constexpr int kMostLooked = 8;
    GameObject* tree[kMostLooked];
    int n = 0, looked = 0;
    tree[n++] = this;
    bool animated = false;
    // The array doubles as a breadth-first queue: `looked` is the reading end and `n` the writing
    // end.
    while (looked < n) {
        GameObject* g = tree[looked++];
        for (const auto& c : g->components_) {
            if (c->activityList() == Component::kColliderList) return false;
            if (c->activityList() == Component::kAnimationList) animated = true;
        }
        for (const auto& child : g->children_) {
            // A ninth object ends the search. Nothing has been changed by then, and SetActive
            // answers the false by raising the scene-wide count instead.
            if (n == kMostLooked) return false;
            tree[n++] = child.get();
        }
    }
    // Version 0 forces a fresh walk on the next question, which relies on the scene's count never
    // being 0. It waits until the whole tree has passed, so a refusal leaves every stored answer
    // alone.
    for (int i = 0; i < n; ++i) tree[i]->activeVersion_ = 0;
    if (animated) scene_->NoteAnimationShownOrHidden();
    return true;
}

void GameObject::Attach(std::unique_ptr<Component> c) {
    c->gameObject_ = this;
    Component* raw = c.get();
    components_.push_back(std::move(c));
    // A copy being assembled joins the scene's registries as a whole once it is complete.
    if (live_) {
        // Set before OnAttach, which therefore runs with the component already owned, linked to
        // its object and marked as attached.
        raw->attached_ = true;
        raw->OnAttach();
    }
}

void GameObject::SetParent(GameObject* newParent, bool worldPositionStays) {
    if (newParent == parent_) return;
    if (!scene_->CheckNotWalking("SetParent")) return;
    for (GameObject* p = newParent; p; p = p->parent_)
        if (p == this) return;  // would make a cycle
    // World placement has to be read while the old parent is still linked; afterwards the same
    // calls would answer for the new one.
    Vec3 wp = transform_.position();
    Quat wr = transform_.rotation();
    Vec3 ws = transform_.lossyScale();
    // Takes over ownership, which keeps the object alive between leaving the old list and entering
    // the new one. parent_ still names the old parent during this call.
    std::unique_ptr<GameObject> self = scene_->Detach(*this);
    parent_ = newParent;
    // Both counts move: stored activity answers below this object may now be wrong, and leaving an
    // inactive parent can make objects active.
    ++*hierarchyVersion_;
    ++*activations_;
    if (newParent)
        newParent->children_.push_back(std::move(self));
    else
        scene_->roots_.push_back(std::move(self));
    if (worldPositionStays) {
        transform_.SetPosition(wp);
        transform_.SetRotation(wr);
        Vec3 ps = newParent ? newParent->transform_.lossyScale() : Vec3::One();
        // The local scale is the world scale divided by the new parent's, per axis: 6 under a
        // parent of 2 becomes 3. Under a zero axis the world value is kept undivided.
        auto div = [](float a, float s) { return s != 0 ? a / s : a; };
        transform_.localScale_ = {div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)};
    }
    // Reported even when the local values were left alone, since the world scale also depends on
    // the parent.
    if (transform_.trackId_ >= 0) transform_.NoteScaled();
}

GameObject* GameObject::FindChild(std::string_view childName) const {
    for (auto& c : children_) {
        // Each child's subtree is searched before the next sibling, so a match deep under the
        // first child wins over a direct second child. The object's own name is not tested.
        if (c->name == childName) return c.get();
        if (GameObject* g = c->FindChild(childName)) return g;
    }
    return nullptr;
}

bool GameObject::IsChildOf(const GameObject* ancestor) const {
    // The walk starts at the object itself, so an object counts as a child of itself; a null
    // ancestor gives false.
    for (const GameObject* g = this; g; g = g->parent_)
        if (g == ancestor) return true;
    return false;
}

// ---- Component -------------------------------------------------------------------------

Engine& Component::engine() const { return gameObject_->scene().engine(); }

void Behaviour::OnAttach() { scene().AddBehaviour(this); }

void Behaviour::FixedUpdateOnlyWhile(const bool* flag) {
    if (attached()) {
        Log::Error("a behaviour's fixed step can only be gated before it joins the scene");
        return;
    }
    // The pointer is kept, not the value, so the flag must outlive its use by this behaviour.
    fixedWhile_ = flag;
}

void Behaviour::OnDetach() {
    scene().RemoveBehaviour(this);
    // engine() is reached only after HasEngine() has confirmed there is one. Stopping the tasks
    // here is what ends them with their behaviour.
    if (scene().HasEngine()) engine().coroutines().StopAll(this);
}

// The task is filed under this behaviour, the same owner that StopAllCoroutines and OnDetach pass
// to StopAll.
int Behaviour::StartCoroutine(Task task) { return engine().coroutines().Start(this, std::move(task)); }
void Behaviour::StopCoroutine(int id) { engine().coroutines().Stop(id); }
void Behaviour::StopAllCoroutines() { engine().coroutines().StopAll(this); }

}  // namespace platform
