// Copying templates and destroying objects: what the game's soldiers, arrows and effects rely
// on when they are made from a template and removed again.
#include <algorithm>

#include "../engine_fixture.h"
#include "platform/scene/animation.h"
#include "platform/media/camera.h"
#include "platform/scene/object.h"
#include "platform/physics/physics.h"
#include "test_names.h"

namespace platform_test {
namespace {

using platform::Ref;

// A behaviour holding references into its own template and out of it.
class Holder : public platform::Cloneable<Holder> {
public:
    int power = 0;
    Ref<GameObject> model;       // a child of the template
    Ref<GameObject> controller;  // an object elsewhere in the scene
    Ref<Probe> probe;            // a component inside the template
    Ref<Holder> self;
    std::vector<Ref<GameObject>> parts;

    void VisitRefs(platform::RefVisitor& v) override {
        v(model);
        v(controller);
        v(probe);
        v(self);
        v(parts);
    }
};

// unit (Holder, Probe) > model (Probe) > blade, and a controller object outside the template.
class TemplateCopyTest : public EngineTest {
protected:
    TemplateCopyTest() {
        controller = Create("controller");
        unit = Create("unit", nullptr, {1, 2, 3});
        unit->tag = "Soldier";
        unit->layer = 5;
        model = Create("model", unit, {0, 1, 0});
        blade = Create("blade", model, {0.5f, 0, 0});
        holder = unit->AddComponent<Holder>();
        unitProbe = unit->AddComponent<Probe>();
        modelProbe = model->AddComponent<Probe>();
        holder->power = 7;
        holder->model = model;
        holder->controller = controller;
        holder->probe = modelProbe;
        holder->self = holder;
        holder->parts = {blade, controller};
    }

    GameObject *controller, *unit, *model, *blade;
    Holder* holder;
    Probe *unitProbe, *modelProbe;
};

TEST_F(TemplateCopyTest, CopiesTheTreeAndRewiresReferencesIntoTheCopy) {
    GameObject* copy = scene().Instantiate(*unit);

    ASSERT_NE(copy, unit);
    EXPECT_EQ(copy->name, "unit(Clone)");
    EXPECT_EQ(copy->tag, "Soldier");
    EXPECT_EQ(copy->layer, 5);
    GameObject* copyModel = copy->FindChild("model");
    GameObject* copyBlade = copy->FindChild("blade");
    ASSERT_TRUE(copyModel && copyBlade);
    EXPECT_NE(copyModel, model);
    EXPECT_EQ(copyBlade->parent(), copyModel);

    auto* h = copy->GetComponent<Holder>();
    ASSERT_NE(h, nullptr);
    EXPECT_NE(h, holder);
    EXPECT_EQ(h->power, 7);
    // Inside the template: the copy's own objects and components.
    EXPECT_EQ(h->model.get(), copyModel);
    EXPECT_EQ(h->probe.get(), copyModel->GetComponent<Probe>());
    EXPECT_NE(h->probe.get(), modelProbe);
    EXPECT_EQ(h->self.get(), h);
    ASSERT_EQ(h->parts.size(), 2u);
    EXPECT_EQ(h->parts[0].get(), copyBlade);
    // Outside it: unchanged.
    EXPECT_EQ(h->controller.get(), controller);
    EXPECT_EQ(h->parts[1].get(), controller);

    // The template keeps its own references.
    EXPECT_EQ(holder->model.get(), model);
    EXPECT_EQ(holder->probe.get(), modelProbe);
    EXPECT_EQ(holder->self.get(), holder);
    EXPECT_EQ(holder->parts[0].get(), blade);
}

TEST_F(TemplateCopyTest, CopiedBehavioursRunAndDestroyingTheCopyLeavesTheTemplate) {
    GameObject* copy = scene().Instantiate(*unit);
    Frames(2);
    EXPECT_EQ(copy->GetComponent<Probe>()->updates, 2);
    EXPECT_EQ(copy->FindChild("model")->GetComponent<Probe>()->updates, 2);
    EXPECT_EQ(unitProbe->updates, 2);

    Ref<GameObject> copyRef = copy;
    scene().Destroy(copy);
    Frames(1);
    EXPECT_FALSE(copyRef);
    EXPECT_EQ(holder->model.get(), model);
    EXPECT_EQ(unitProbe->updates, 3);
}

TEST_F(TemplateCopyTest, ComponentCopyReturnsTheCopysCounterpart) {
    Probe* second = unit->AddComponent<Probe>();

    Probe* copied = scene().Instantiate(*second);

    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, second);
    GameObject* copy = copied->gameObject();
    EXPECT_EQ(copy->name, "unit(Clone)");
    ASSERT_EQ(copy->components().size(), unit->components().size());
    EXPECT_EQ(copied, copy->components()[2].get());  // Holder, Probe, then the second Probe

    Holder* h = scene().Instantiate(*holder);
    EXPECT_EQ(h->gameObject()->GetComponent<Holder>(), h);
    EXPECT_EQ(h->model->parent(), h->gameObject());
}

TEST_F(TemplateCopyTest, CopyWithoutParentStandsWhereTheOriginalStandsInTheWorld) {
    // The rank is moved and turned after the soldier was put in it.
    GameObject* rank = Create("rank", nullptr, {10, 0, 0});
    GameObject* soldier = Create("soldier", rank, {0, 0, 2});
    soldier->transform().SetLocalRotation(platform::Quat::AngleAxis(30, Vec3::Up()));
    rank->transform().SetPosition({10, 0, 5});
    rank->transform().Rotate(Vec3::Up(), 90);

    GameObject* copy = scene().Instantiate(*soldier);

    EXPECT_EQ(copy->parent(), nullptr);
    // 90 degrees about y takes the local (0,0,2) to (2,0,0); the soldier is turned 120 in all.
    EXPECT_TRUE(Near(copy->transform().position(), {12, 0, 5}));
    EXPECT_TRUE(Near(copy->transform().forward(), {0.8660254f, 0, -0.5f}));

    GameObject* under = scene().Instantiate(*soldier, controller);
    EXPECT_EQ(under->parent(), controller);
    EXPECT_TRUE(Near(under->transform().localPosition(), {0, 0, 2}));
}

// ---- Destruction -------------------------------------------------------------------------

class DestroyTest : public EngineTest {
protected:
    DestroyTest() {
        unit = Create("unit");
        child = Create("child", unit);
        unitProbe = unit->AddComponent<Probe>();
        childProbe = child->AddComponent<Probe>();
        unitProbe->events = &events;
        childProbe->events = &events;
    }
    long Count(const std::string& what) const { return std::count(events.begin(), events.end(), what); }

    std::vector<std::string> events;
    GameObject *unit, *child;
    Probe *unitProbe, *childProbe;
};

TEST_F(DestroyTest, DestroyedObjectLivesToTheEndOfTheFrameThenEveryReferenceIsNull) {
    Ref<GameObject> unitRef = unit, childRef = child;
    Ref<Probe> unitProbeRef = unitProbe, childProbeRef = childProbe;
    bool aliveAfterDestroy = false;
    GameObject* killerObject = Create("killer");
    Probe* killer = killerObject->AddComponent<Probe>();
    killer->onUpdate = [&](Probe& self) {
        if (self.updates != 2) return;
        self.scene().Destroy(unitRef.get());
        aliveAfterDestroy = unitRef && childRef && unitProbeRef && childProbeRef && unit->IsDestroyPending();
    };

    Frames(1);
    EXPECT_TRUE(unitRef);
    Frames(1);

    EXPECT_TRUE(aliveAfterDestroy);
    EXPECT_FALSE(unitRef);
    EXPECT_FALSE(childRef);
    EXPECT_FALSE(unitProbeRef);
    EXPECT_FALSE(childProbeRef);
    EXPECT_EQ(Count("destroy"), 2);
    // The frame of the destroy still ran to its end for the doomed behaviours.
    EXPECT_EQ(Count("late"), 4);
    EXPECT_TRUE(scene().roots().size() == 1 && scene().roots()[0].get() == killerObject);
    Frames(3);
    EXPECT_EQ(Count("update"), 4);
    EXPECT_EQ(killer->updates, 5);
}

TEST_F(DestroyTest, DestroyImmediateEndsTheObjectAtOnce) {
    Ref<GameObject> childRef = child;
    Ref<Probe> childProbeRef = childProbe;

    scene().DestroyImmediate(child);

    EXPECT_FALSE(childRef);
    EXPECT_FALSE(childProbeRef);
    EXPECT_EQ(Count("destroy"), 1);
    EXPECT_TRUE(unit->children().empty());
    Frames(2);
    EXPECT_EQ(unitProbe->updates, 2);
    EXPECT_EQ(Count("update"), 2);
}

TEST_F(DestroyTest, DestroyedBehaviourIsNoLongerUpdatedButItsObjectStays) {
    Ref<Probe> ref = childProbe;
    Frames(1);

    scene().Destroy(childProbe);
    Frames(1);
    EXPECT_FALSE(ref);
    EXPECT_EQ(child->GetComponent<Probe>(), nullptr);
    EXPECT_EQ(child->parent(), unit);

    events.clear();
    Frames(3);
    EXPECT_EQ(Count("update"), 3);  // the unit's probe alone
    EXPECT_EQ(unitProbe->updates, 5);
}

// Behaviours that go leave the scene's lists once the frame is over, the rest closing up in the
// order they joined, again and again as some go from the front, the middle and the end.
TEST_F(DestroyTest, TheBehavioursLeftKeepTheirOrderAsOthersGo) {
    std::vector<std::string> order;
    auto add = [&](const std::string& name) {
        Probe* p = Create(name)->AddComponent<Probe>();
        p->onUpdate = [&order, name](Probe&) { order.push_back(name); };
        return p;
    };
    scene().DestroyImmediate(unit);
    Probe *a = add("a"), *b = add("b"), *c = add("c"), *d = add("d");
    auto steps = [&] {
        order.clear();
        Frames(1);
        return order;
    };
    auto listed = [&] { return scene().behaviours(); };
    EXPECT_EQ(steps(), (std::vector<std::string>{"a", "b", "c", "d"}));

    scene().Destroy(b->gameObject());
    scene().Destroy(d->gameObject());
    steps();
    EXPECT_EQ(listed(), (std::vector<platform::Behaviour*>{a, c}));
    Probe* e = add("e");
    EXPECT_EQ(steps(), (std::vector<std::string>{"a", "c", "e"}));

    scene().Destroy(a->gameObject());
    steps();
    scene().Destroy(e->gameObject());
    Probe* f = add("f");
    steps();
    EXPECT_EQ(listed(), (std::vector<platform::Behaviour*>{c, f}));
    EXPECT_EQ(steps(), (std::vector<std::string>{"c", "f"}));
}

struct DelayCase {
    float timeScale;
    float delay;
    long frames;  // frames of 1/60 s until the object is gone
};

void PrintTo(const DelayCase& c, std::ostream* os) {
    *os << "scale " << c.timeScale << ", delay " << c.delay << " s";
}

class DelayedDestroyTest : public DestroyTest, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(DelayedDestroyTest, WaitsTheDelayInGameTime) {
    const DelayCase& c = GetParam();
    engine.time().SetTimeScale(c.timeScale);
    Ref<GameObject> unitRef = unit;
    Ref<Probe> childProbeRef = childProbe;

    scene().Destroy(unit, c.delay);
    Frames(c.frames - 1);
    EXPECT_TRUE(unitRef);
    EXPECT_EQ(Count("destroy"), 0);
    Frames(1);
    EXPECT_FALSE(unitRef);
    EXPECT_FALSE(childProbeRef);
    EXPECT_EQ(Count("destroy"), 2);
}

INSTANTIATE_TEST_SUITE_P(TimeScales, DelayedDestroyTest,
                         ::testing::Values(DelayCase{1, 1, 60}, DelayCase{0.5f, 1, 120}, DelayCase{2, 0.5f, 15},
                                           DelayCase{1, 0.25f, 15}),
                         test_names::Printed());

// With frames of 1/64 s the game time lands exactly on the due time, in binary as on paper: the
// object goes in the frame that reaches it, not one frame later.
TEST(DelayedDestroyDue, TheObjectGoesInTheFrameWhoseTimeIsExactlyItsDueTime) {
    struct Case {
        float timeScale, delay;
        long frames;
    };
    for (const Case& c : {Case{1, 0.25f, 16}, Case{0.5f, 0.25f, 32}, Case{2, 1.0f, 32}, Case{1, 0.015625f, 1}}) {
        SCOPED_TRACE(::testing::Message() << "scale " << c.timeScale << ", delay " << c.delay);
        platform::Engine engine{platform::EngineConfig{}};
        platform::HeadlessBackend backend(engine, 1.0 / 64.0);
        engine.time().SetTimeScale(c.timeScale);
        Ref<GameObject> thing = engine.scene().CreateGameObject("thing", nullptr);
        backend.Frames(1);
        const double askedAt = engine.time().time();
        engine.scene().Destroy(thing.get(), c.delay);
        backend.Frames(c.frames - 1);
        EXPECT_TRUE(thing) << "still there at " << engine.time().time() << " s";
        backend.Frames(1);
        ASSERT_EQ(engine.time().time(), askedAt + c.delay) << "the frame's time is the due time exactly";
        EXPECT_FALSE(thing) << "gone at its due time";
    }
}

// The scene's registries of colliders, cameras and animations close up once a frame is over in
// which some of theirs went, the rest in the order they joined.
TEST_F(DestroyTest, TheCollidersCamerasAndAnimationsLeftKeepTheirOrderAsOthersGo) {
    struct Made {
        platform::Collider* body;
        platform::Camera* camera;
        platform::Animation* animation;
    };
    std::vector<Made> made;
    for (int i = 0; i < 3; ++i) {
        GameObject* g = Create("thing" + std::to_string(i));
        made.push_back({g->AddComponent<platform::BoxCollider>(), g->AddComponent<platform::Camera>(),
                        g->AddComponent<platform::Animation>()});
    }
    auto has = [](const auto& registry, auto* item) {
        return std::find(registry.begin(), registry.end(), item) != registry.end();
    };
    Frames(1);
    scene().Destroy(made[1].body->gameObject());
    Frames(1);
    EXPECT_EQ(std::count(scene().colliders().begin(), scene().colliders().end(), nullptr), 0);
    EXPECT_EQ(std::count(scene().cameras().begin(), scene().cameras().end(), nullptr), 0);
    EXPECT_EQ(std::count(scene().animations().begin(), scene().animations().end(), nullptr), 0);
    EXPECT_FALSE(has(scene().colliders(), made[1].body));
    EXPECT_FALSE(has(scene().cameras(), made[1].camera));
    EXPECT_FALSE(has(scene().animations(), made[1].animation));
    auto before = [](const auto& registry, auto* first, auto* second) {
        return std::find(registry.begin(), registry.end(), first) < std::find(registry.begin(), registry.end(), second);
    };
    EXPECT_TRUE(has(scene().colliders(), made[2].body) && before(scene().colliders(), made[0].body, made[2].body));
    EXPECT_TRUE(has(scene().cameras(), made[2].camera) && before(scene().cameras(), made[0].camera, made[2].camera));
    EXPECT_TRUE(has(scene().animations(), made[2].animation) &&
                before(scene().animations(), made[0].animation, made[2].animation));
}

// Several delayed destroys, asked for at different times, each take their object at its own
// due frame, whichever comes due first.
TEST_F(DestroyTest, DelayedDestroysAskedForAtDifferentTimesEachComeDueInTurn) {
    GameObject* a = Create("a");
    GameObject* b = Create("b");
    GameObject* c = Create("c");
    const Ref<GameObject> refs[] = {a, b, c};
    long goneAt[] = {0, 0, 0};
    scene().Destroy(a, 0.5f);
    scene().Destroy(b, 0.25f);
    for (long frame = 1; frame <= 40; ++frame) {
        if (frame == 11) scene().Destroy(c, 0.11f);  // asked for after 10 frames: due at 0.277 s
        Frames(1);
        for (int k = 0; k < 3; ++k)
            if (!refs[k] && !goneAt[k]) goneAt[k] = frame;
    }
    EXPECT_EQ(goneAt[1], 15);
    EXPECT_EQ(goneAt[2], 17);
    EXPECT_EQ(goneAt[0], 30);
}

// A shot whose assignment copies its settings as its copy does, so that a spent copy can be
// made again; it notes its updates in a log the test keeps.
class Shot : public platform::Cloneable<Shot> {
public:
    static constexpr bool kRecopyable = true;
    int power = 0;
    int flown = 0;  // counts its updates: a new copy starts again from the template's
    Ref<GameObject> model;     // a child of the template
    Ref<GameObject> launcher;  // outside it
    Ref<Shot> self;
    std::vector<const Shot*>* log = nullptr;

    void Update() override {
        ++flown;
        if (log) log->push_back(this);
    }
    void VisitRefs(platform::RefVisitor& v) override {
        v(model);
        v(launcher);
        v(self);
    }
};

// launcher > arrow (Shot, inactive) > tip.
class RecycledCopyTest : public EngineTest {
protected:
    RecycledCopyTest() {
        launcher = Create("launcher", nullptr, {2, 0, 0});
        arrow = Create("arrow", launcher, {1, 0, 0});
        tip = Create("tip", arrow, {0, 0, 0.5f});
        shot = arrow->AddComponent<Shot>();
        shot->power = 4;
        shot->model = tip;
        shot->launcher = launcher;
        shot->self = shot;
        shot->log = &log;
        arrow->SetActive(false);
    }

    Shot* Fire() {
        Shot* s = scene().InstantiateRecycled(*shot);
        s->gameObject()->SetActive(true);
        return s;
    }

    GameObject *launcher, *arrow, *tip;
    Shot* shot;
    std::vector<const Shot*> log;
};

TEST_F(RecycledCopyTest, ASpentCopyComesBackAsANewCopyOfTheTemplate) {
    Shot* first = Fire();
    Frames(3);
    first->power = 99;
    first->model->transform().SetLocalPosition({5, 5, 5});
    first->gameObject()->tag = "Spent";
    first->transform().SetPosition({9, 9, 9});
    const Ref<Shot> oldShot = first;
    const Ref<GameObject> oldTip = first->model;
    scene().Destroy(first->gameObject());
    Frames(1);
    ASSERT_FALSE(oldShot);
    ASSERT_FALSE(oldTip);
    ASSERT_EQ(scene().RecycledCount(), 1u);

    Shot* again = Fire();
    Shot* fresh = scene().Instantiate(*shot);
    fresh->gameObject()->SetActive(true);
    EXPECT_EQ(scene().RecycledCount(), 0u) << "the spent copy was made again";
    EXPECT_FALSE(oldShot) << "a reference to the spent shot stays absent";
    EXPECT_FALSE(oldTip);
    for (Shot* s : {again, fresh}) {
        SCOPED_TRACE(s == again ? "made again" : "copied anew");
        GameObject* go = s->gameObject();
        EXPECT_EQ(go->name, "arrow(Clone)");
        EXPECT_EQ(go->tag, "Untagged");
        EXPECT_EQ(go->parent(), nullptr);
        EXPECT_TRUE(Near(go->transform().position(), {3, 0, 0})) << "stands where the template stands";
        EXPECT_EQ(s->power, 4);
        EXPECT_EQ(s->flown, 0);
        ASSERT_EQ(go->children().size(), 1u);
        GameObject* ownTip = go->children()[0].get();
        EXPECT_EQ(s->model.get(), ownTip);
        EXPECT_NE(ownTip, tip);
        EXPECT_TRUE(Near(ownTip->transform().localPosition(), {0, 0, 0.5f}));
        EXPECT_EQ(s->self.get(), s);
        EXPECT_EQ(s->launcher.get(), launcher);
        EXPECT_FALSE(s->started());
    }
    Frames(2);
    EXPECT_EQ(again->flown, fresh->flown) << "started and updated as a new copy is";
    EXPECT_EQ(shot->flown, 0) << "the template itself never flies";
}

TEST_F(RecycledCopyTest, AMadeAgainCopyUpdatesAfterThoseMadeBeforeIt) {
    Shot* a = Fire();
    Shot* b = Fire();
    Frames(2);
    scene().Destroy(a->gameObject());
    Frames(1);
    Shot* c = Fire();
    ASSERT_EQ(c, a) << "made again from the spent one";
    log.clear();
    Frames(2);
    EXPECT_EQ(log, (std::vector<const Shot*>{b, c, b, c})) << "c joins the updates last, as a new copy";
}

TEST_F(RecycledCopyTest, ADelayedDestroyOfTheSpentShotSparesTheNewOne) {
    Shot* a = Fire();
    scene().Destroy(a->gameObject(), 1.0f);  // still queued when the shot is cleared away early
    scene().Destroy(a->gameObject());
    Frames(1);
    Shot* b = Fire();
    ASSERT_EQ(b, a);
    const Ref<Shot> bRef = b;
    Frames(90);
    EXPECT_TRUE(bRef) << "the queued destroy was the spent shot's";
    scene().Destroy(b->gameObject());
    Frames(1);
    Shot* c = Fire();
    EXPECT_EQ(c, a) << "made again once more, its life taken from the spares";
    EXPECT_FALSE(bRef);
}

TEST_F(RecycledCopyTest, KeptCopiesServeAnyTemplateOfTheirMakeAndOnlyThose) {
    // A component that does not say its assignment copies it: copied anew, not kept.
    GameObject* flare = Create("flare");
    flare->AddComponent<Probe>();
    GameObject* f = scene().InstantiateRecycled(*flare);
    scene().Destroy(f);
    Frames(1);
    EXPECT_EQ(scene().RecycledCount(), 0u);

    Shot* spent = Fire();
    scene().Destroy(spent->gameObject());
    scene().Destroy(launcher);  // the template goes too
    Frames(1);
    ASSERT_EQ(scene().RecycledCount(), 1u);

    // Another archer's arrow of the same make, with its own settings and names.
    GameObject* other = Create("other", nullptr, {0, 0, 4});
    GameObject* arrow2 = Create("arrow2", other);
    GameObject* point = Create("point", arrow2, {0, 1, 0});
    auto* shot2 = arrow2->AddComponent<Shot>();
    shot2->power = 6;
    shot2->model = point;
    shot2->launcher = other;
    arrow2->SetActive(false);
    Shot* s2 = scene().InstantiateRecycled(*shot2);
    EXPECT_EQ(s2, spent) << "made from the kept copy";
    EXPECT_EQ(scene().RecycledCount(), 0u);
    EXPECT_EQ(s2->gameObject()->name, "arrow2(Clone)");
    EXPECT_EQ(s2->power, 6);
    EXPECT_EQ(s2->launcher.get(), other);
    EXPECT_FALSE(s2->self) << "the other template has none";
    ASSERT_EQ(s2->gameObject()->children().size(), 1u);
    GameObject* ownPoint = s2->gameObject()->children()[0].get();
    EXPECT_EQ(ownPoint->name, "point");
    EXPECT_EQ(s2->model.get(), ownPoint);
    EXPECT_TRUE(Near(ownPoint->transform().localPosition(), {0, 1, 0}));
    EXPECT_TRUE(Near(s2->transform().position(), {0, 0, 4}));
}

}  // namespace
}  // namespace platform_test
