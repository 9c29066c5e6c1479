// Copying templates and destroying objects: what the game's soldiers, arrows and effects rely
// on when they are made from a template and removed again.
#include <algorithm>

#include "engine_fixture.h"
#include "platform/runtime/object.h"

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

    // Passes each Ref field to the visitor, including the whole list of parts. A Ref field added
    // to this class has to be passed here too, or the visitor never sees it. The plain value power
    // needs no visit and is still expected in a copy.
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
    // Builds the template once per test. The order in which components are added matters: Holder
    // comes first and Probe second, and a later test finds a third component by its index.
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
        // One entry lies inside the template and one outside, so a copied list has to be decided
        // entry by entry and not as a whole.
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
    // The search goes below direct children: blade hangs under model, not under the copy's root.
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
    // These checks would catch a rewiring that wrote into the source's fields instead of the
    // copy's.
    EXPECT_EQ(holder->probe.get(), modelProbe);
    EXPECT_EQ(holder->self.get(), holder);
    EXPECT_EQ(holder->parts[0].get(), blade);
}

TEST_F(TemplateCopyTest, CopiedBehavioursRunAndDestroyingTheCopyLeavesTheTemplate) {
    GameObject* copy = scene().Instantiate(*unit);
    Frames(2);
    EXPECT_EQ(copy->GetComponent<Probe>()->updates, 2);
    EXPECT_EQ(copy->FindChild("model")->GetComponent<Probe>()->updates, 2);
    // The template is itself a live object in the scene, so its probe counts the same two frames
    // as the copy's.
    EXPECT_EQ(unitProbe->updates, 2);

    // The raw pointer can't be tested once the object is gone, so a Ref is taken while the copy
    // still exists.
    Ref<GameObject> copyRef = copy;
    scene().Destroy(copy);
    Frames(1);
    EXPECT_FALSE(copyRef);
    EXPECT_EQ(holder->model.get(), model);
    EXPECT_EQ(unitProbe->updates, 3);
}

TEST_F(TemplateCopyTest, ComponentCopyReturnsTheCopysCounterpart) {
    // With two Probes on one object, a lookup by type can't tell which one is meant. The copy
    // returned must be the counterpart of exactly this one, which is checked below by its position
    // in the component list.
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
    // Asking for a component copies its whole object with the children, and the references are
    // already rewired when the call returns.
    EXPECT_EQ(h->model->parent(), h->gameObject());
}

// The rank changes after parenting, so the soldier's local placement (0,0,2) no longer resembles
// its world placement. A copy that took over only the local values would stand at (0,0,2) instead
// of (12,0,5).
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
    // A turn of 120 degrees about y gives a forward of (sin 120, 0, cos 120), about (0.866, 0,
    // -0.5).
    EXPECT_TRUE(Near(copy->transform().forward(), {0.8660254f, 0, -0.5f}));

    // With a parent given, the local offset is kept instead of the world position, so the copy
    // stands relative to its new parent.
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
        // Both probes write to one list, so the counts below are sums over unit and child. The
        // list belongs to the fixture and can still be read after the probes are destroyed.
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
    // The lambda refers to locals of this test, so frames may run only while the test body is
    // active.
    killer->onUpdate = [&](Probe& self) {
        // The counter already includes the current call, so 2 means the second frame. The equality
        // test also makes the destroy happen just once.
        if (self.updates != 2) return;
        self.scene().Destroy(unitRef.get());
        // Read within the same update, straight after the call. Using the raw unit pointer is
        // valid here because removal waits for the end of the frame.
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
    // Two probes times two frames make 4, and the three further frames add nothing. The killer has
    // no event list, so its own updates aren't counted here.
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
    // The child went before the first frame, so both entries come from the unit's probe.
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

    // Drops the entries from the first two frames, in which the child's probe may still have taken
    // part.
    events.clear();
    Frames(3);
    EXPECT_EQ(Count("update"), 3);  // the unit's probe alone
    // One frame before the destroy, one with it and three after.
    EXPECT_EQ(unitProbe->updates, 5);
}

struct DelayCase {
    float timeScale;
    float delay;
    // This is delay * 60 / timeScale: at scale 0.5 a frame advances game time by 1/120 s, so a
    // delay of 1 s takes 120 frames.
    long frames;  // frames of 1/60 s until the object is gone
};

// GoogleTest finds this function through the argument's namespace and uses it to describe the case
// in its messages.
void PrintTo(const DelayCase& c, std::ostream* os) {
    *os << "scale " << c.timeScale << ", delay " << c.delay << " s";
}

// DestroyTest is already a test fixture, so only the parameter interface is added. TestWithParam
// would bring in a second Test base.
class DelayedDestroyTest : public DestroyTest, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(DelayedDestroyTest, WaitsTheDelayInGameTime) {
    const DelayCase& c = GetParam();
    engine.time().SetTimeScale(c.timeScale);
    Ref<GameObject> unitRef = unit;
    Ref<Probe> childProbeRef = childProbe;

    scene().Destroy(unit, c.delay);
    // Stopping one frame short and then running one more pins the removal to an exact frame,
    // neither early nor late.
    Frames(c.frames - 1);
    EXPECT_TRUE(unitRef);
    EXPECT_EQ(Count("destroy"), 0);
    Frames(1);
    EXPECT_FALSE(unitRef);
    EXPECT_FALSE(childProbeRef);
    EXPECT_EQ(Count("destroy"), 2);
}

// A delay counted in unscaled time would take 60 frames in the second case and 30 in the third, so
// those two fail if the time scale is ignored.
INSTANTIATE_TEST_SUITE_P(TimeScales, DelayedDestroyTest,
                         ::testing::Values(DelayCase{1, 1, 60}, DelayCase{0.5f, 1, 120}, DelayCase{2, 0.5f, 15},
                                           DelayCase{1, 0.25f, 15}));

}  // namespace
}  // namespace platform_test
