// The order of a behaviour's hooks within and across frames, who gets updated, and how many
// fixed steps a frame runs.
#include <algorithm>
#include <functional>

#include "../engine_fixture.h"
#include "test_names.h"

namespace platform_test {
namespace {

class LifecycleTest : public EngineTest {};

TEST_F(LifecycleTest, StartRunsOnceBeforeTheFirstUpdateInTheSameFrame) {
    std::vector<std::string> events;
    Probe* p = Create("unit")->AddComponent<Probe>();
    p->events = &events;

    Frames(3);

    // 1/60 s frames against 0.02 s steps: none in the first frame, one in each of the next two.
    const std::vector<std::string> expected = {"start", "update", "late",           //
                                               "fixed", "update", "late",           //
                                               "fixed", "update", "late"};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(p->startFrame, 1);
    EXPECT_EQ(p->firstUpdateFrame, 1);
}

TEST_F(LifecycleTest, SwitchedOffBehavioursAreNotStartedOrUpdatedUntilSwitchedOn) {
    struct Case {
        const char* what;
        std::function<void(GameObject& parent, GameObject& self, Probe& p, bool on)> set;
    };
    const Case cases[] = {
        {"own active flag", [](GameObject&, GameObject& self, Probe&, bool on) { self.SetActive(on); }},
        {"parent's active flag", [](GameObject& parent, GameObject&, Probe&, bool on) { parent.SetActive(on); }},
        {"behaviour disabled", [](GameObject&, GameObject&, Probe& p, bool on) { p.enabled = on; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameObject* parent = Create("parent");
        GameObject* self = Create("self", parent);
        Probe* p = self->AddComponent<Probe>();
        c.set(*parent, *self, *p, false);

        Frames(4);
        EXPECT_EQ(p->starts, 0);
        EXPECT_EQ(p->updates + p->fixedUpdates + p->lateUpdates, 0);

        c.set(*parent, *self, *p, true);
        Frames(1);
        EXPECT_EQ(p->startFrame, FrameCount());
        EXPECT_EQ(p->firstUpdateFrame, FrameCount());

        // Switched off after starting: no more updates, and no second Start when back on.
        c.set(*parent, *self, *p, false);
        Frames(2);
        EXPECT_EQ(p->updates, 1);
        c.set(*parent, *self, *p, true);
        Frames(1);
        EXPECT_EQ(p->updates, 2);
        EXPECT_EQ(p->starts, 1);
    }
}

struct HookCase {
    const char* name;
    std::function<void(Probe&)> Probe::*hook;
};

void PrintTo(const HookCase& c, std::ostream* os) { *os << c.name; }

class CopyDuringFrameTest : public EngineTest, public ::testing::WithParamInterface<HookCase> {};

TEST_P(CopyDuringFrameTest, CopyStartsInTheNextFrame) {
    GameObject* arrowTemplate = Create("arrow");
    arrowTemplate->SetActive(false);
    arrowTemplate->AddComponent<Probe>();
    Probe* spawner = Create("bow")->AddComponent<Probe>();
    spawner->enabled = false;  // so that its Start falls in frame 2 as well
    Frames(1);
    spawner->enabled = true;
    Probe* copy = nullptr;
    spawner->*GetParam().hook = [&](Probe& self) {
        if (copy) return;
        copy = self.scene().Instantiate(*arrowTemplate->GetComponent<Probe>());
        copy->gameObject()->SetActive(true);
    };

    Frames(1);  // frame 2 holds one fixed step, so every hook runs in it
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->starts + copy->fixedUpdates + copy->updates + copy->lateUpdates, 0);

    Frames(1);
    EXPECT_EQ(copy->startFrame, 3);
    EXPECT_EQ(copy->firstUpdateFrame, 3);
    EXPECT_EQ(copy->updates, 1);
}

INSTANTIATE_TEST_SUITE_P(Hooks, CopyDuringFrameTest,
                         ::testing::Values(HookCase{"Start", &Probe::onStart},
                                           HookCase{"FixedUpdate", &Probe::onFixedUpdate},
                                           HookCase{"Update", &Probe::onUpdate},
                                           HookCase{"LateUpdate", &Probe::onLateUpdate}),
                         [](const ::testing::TestParamInfo<HookCase>& i) { return std::string(i.param.name); });

TEST_F(LifecycleTest, BehaviourSwitchedOnDuringUpdateStartsInTheNextFrame) {
    // The waker comes first in the update order, so the sleeper's turn is still to come when
    // it wakes up.
    Probe* waker = Create("waker")->AddComponent<Probe>();
    GameObject* sleeper = Create("sleeper");
    Probe* late = sleeper->AddComponent<Probe>();
    sleeper->SetActive(false);
    waker->onUpdate = [&](Probe& self) {
        if (self.updates == 2) sleeper->SetActive(true);
    };

    Frames(2);
    EXPECT_EQ(late->starts + late->updates + late->lateUpdates, 0);
    Frames(1);
    EXPECT_EQ(late->startFrame, 3);
    EXPECT_EQ(late->firstUpdateFrame, 3);
}

TEST_F(LifecycleTest, WaitingBehavioursStartOnceReadyWhateverWasDestroyedOrHiddenMeanwhile) {
    // Three waiting ahead of the others, destroyed later: the waiting list closes up.
    std::vector<GameObject*> gone;
    for (int i = 0; i < 3; ++i) {
        gone.push_back(Create("gone"));
        gone.back()->SetActive(false);
        gone.back()->AddComponent<Probe>();
    }
    Probe* off = Create("off")->AddComponent<Probe>();
    off->enabled = false;
    GameObject* hidden = Create("hidden");
    hidden->SetActive(false);
    Probe* under = Create("under", hidden)->AddComponent<Probe>();
    GameObject* shown = Create("shown");
    Probe* other = Create("other")->AddComponent<Probe>();
    Frames(2);
    EXPECT_EQ(other->starts, 1);

    for (GameObject* g : gone) scene().Destroy(g);
    other->gameObject()->SetActive(false);  // hiding makes none ready
    Frames(2);
    EXPECT_EQ(off->starts + under->starts, 0);

    off->enabled = true;
    Frames(1);
    EXPECT_EQ(off->starts, 1);
    EXPECT_EQ(off->startFrame, FrameCount());

    // Moved under a shown parent, the one under the hidden object is ready.
    under->gameObject()->SetParent(shown);
    Frames(1);
    EXPECT_EQ(under->starts, 1);
    EXPECT_EQ(under->startFrame, FrameCount());
}

TEST_F(LifecycleTest, BehavioursStartedLateAreSteppedInTheOrderTheyCameIn) {
    // Made in the order a, b, x, c, d; b and d hidden until x has gone, leaving its place empty.
    std::vector<std::string> order;
    auto make = [&](const char* name, bool shown) {
        GameObject* g = Create(name);
        g->SetActive(shown);
        Probe* p = g->AddComponent<Probe>();
        p->onUpdate = [&order, name](Probe&) { order.push_back(name); };
        p->onFixedUpdate = [&order, name](Probe&) { order.push_back(std::string(name) + " fixed"); };
        p->onLateUpdate = [&order, name](Probe&) { order.push_back(std::string(name) + " late"); };
        return g;
    };
    make("a", true);
    GameObject* b = make("b", false);
    GameObject* x = make("x", true);
    make("c", true);
    GameObject* d = make("d", false);
    Frames(1);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "x", "c", "a late", "x late", "c late"}));

    scene().DestroyImmediate(x);
    b->SetActive(true);
    d->SetActive(true);
    for (int frame = 0; frame < 2; ++frame) {
        order.clear();
        Frames(1);  // 1/60 s frames against 0.02 s steps: a fixed step in each of the next three
        EXPECT_EQ(order, (std::vector<std::string>{"a fixed", "b fixed", "c fixed", "d fixed", "a", "b", "c", "d",
                                                   "a late", "b late", "c late", "d late"}));
    }

    scene().DestroyImmediate(b);
    order.clear();
    Frames(1);
    EXPECT_EQ(order, (std::vector<std::string>{"a fixed", "c fixed", "d fixed", "a", "c", "d", "a late", "c late",
                                               "d late"}));
}

// ---- Fixed steps ---------------------------------------------------------------------------

struct FixedCase {
    float timeScale;
    long frames;
    int steps;
};

void PrintTo(const FixedCase& c, std::ostream* os) { *os << "scale " << c.timeScale << ", " << c.frames << " frames"; }

class FixedStepTest : public EngineTest, public ::testing::WithParamInterface<FixedCase> {};

TEST_P(FixedStepTest, RunsTheStepsThatFellIntoTheScaledFrameTime) {
    const FixedCase& c = GetParam();
    engine.time().SetTimeScale(c.timeScale);
    Probe* p = Create("body")->AddComponent<Probe>();
    int mostInOneFrame = 0;
    for (long i = 0; i < c.frames; ++i) {
        int before = p->fixedUpdates;
        backend.Frame();
        mostInOneFrame = std::max(mostInOneFrame, p->fixedUpdates - before);
    }
    EXPECT_EQ(p->fixedUpdates, c.steps);
    // Steps spread evenly: never more in one frame than the frame's scaled time holds, rounded up.
    int cap = static_cast<int>(std::ceil(c.timeScale / 60 / 0.02f));
    EXPECT_LE(mostInOneFrame, cap);
}

// A behaviour whose fixed step only does something while a flag is set.
class GatedStepper : public platform::Cloneable<GatedStepper> {
public:
    static inline bool on = false;
    int steps = 0;
    GatedStepper() { FixedUpdateOnlyWhile(&on); }
    void FixedUpdate() override { ++steps; }
};

TEST_F(LifecycleTest, AGatedFixedStepRunsOnlyWhileItsFlagIsSetAndSoDoItsCopies) {
    GatedStepper::on = false;
    GatedStepper* gated = Create("gated")->AddComponent<GatedStepper>();
    Probe* plain = Create("plain")->AddComponent<Probe>();
    Frames(12);
    EXPECT_EQ(gated->steps, 0);
    ASSERT_GT(plain->fixedUpdates, 0);

    // Read at every step: set, it steps as an ungated behaviour does.
    GatedStepper::on = true;
    const int before = plain->fixedUpdates;
    Frames(12);
    EXPECT_EQ(gated->steps, plain->fixedUpdates - before);
    ASSERT_GT(gated->steps, 0);

    // A copy is gated alike.
    GatedStepper* copy = engine.scene().Instantiate(*gated);
    GatedStepper::on = false;
    Frames(12);
    EXPECT_EQ(copy->steps, gated->steps);  // copied as it was, and no step since
    const int stepsBefore = gated->steps;
    GatedStepper::on = true;
    Frames(12);
    EXPECT_GT(gated->steps, stepsBefore);
    EXPECT_EQ(copy->steps, gated->steps);
    GatedStepper::on = false;
}

// A fixed step that opens the gate mid-step: those gated behind it step at once, those before
// it from the next step on, as when every behaviour is asked in turn.
TEST_F(LifecycleTest, AGateOpenedDuringAFixedStepLetsThroughTheGatedStepsAfterTheOpener) {
    GatedStepper::on = false;
    GatedStepper* before = Create("before")->AddComponent<GatedStepper>();
    Probe* opener = Create("opener")->AddComponent<Probe>();
    opener->onFixedUpdate = [](Probe&) { GatedStepper::on = true; };
    GatedStepper* after = Create("after")->AddComponent<GatedStepper>();

    for (int i = 0; i < 10 && opener->fixedUpdates == 0; ++i) Frames(1);
    ASSERT_EQ(opener->fixedUpdates, 1);
    EXPECT_EQ(before->steps, 0);
    EXPECT_EQ(after->steps, 1);

    Frames(6);
    EXPECT_EQ(before->steps, opener->fixedUpdates - 1);
    EXPECT_EQ(after->steps, opener->fixedUpdates);
    GatedStepper::on = false;
}

TEST_F(LifecycleTest, InsideAFixedStepDeltaIsTheStepAndTheFrameDeltaStaysReadable) {
    engine.time().SetTimeScale(0.5f);
    Probe* p = Create("body")->AddComponent<Probe>();
    struct Seen {
        bool inStep;
        float delta, frameDelta;
    };
    std::vector<Seen> fixed, update;
    const platform::Time& t = engine.time();
    p->onFixedUpdate = [&](Probe&) { fixed.push_back({t.inFixedStep(), t.deltaTime(), t.frameDeltaTime()}); };
    p->onUpdate = [&](Probe&) { update.push_back({t.inFixedStep(), t.deltaTime(), t.frameDeltaTime()}); };

    Frames(12);  // 0.1 s of game time: 5 steps

    ASSERT_EQ(fixed.size(), 5u);
    for (const Seen& s : fixed) {
        EXPECT_TRUE(s.inStep);
        EXPECT_FLOAT_EQ(s.delta, 0.02f);
        EXPECT_FLOAT_EQ(s.frameDelta, 1.0f / 120);
    }
    ASSERT_EQ(update.size(), 12u);
    for (const Seen& s : update) {
        EXPECT_FALSE(s.inStep);
        EXPECT_FLOAT_EQ(s.delta, 1.0f / 120);
    }
}

INSTANTIATE_TEST_SUITE_P(TimeScales, FixedStepTest,
                         ::testing::Values(FixedCase{1, 6, 5}, FixedCase{1, 600, 500}, FixedCase{0.5f, 600, 250},
                                           FixedCase{2, 6, 10}, FixedCase{0, 60, 0}),
                         test_names::Printed());

class StallTest : public EngineTest, public ::testing::WithParamInterface<int> {
protected:
    static platform::EngineConfig Config(int maxSteps) {
        platform::EngineConfig c;
        c.maxFixedStepsPerFrame = maxSteps;
        return c;
    }
    StallTest() : EngineTest(Config(GetParam())) {}
};

TEST_P(StallTest, StallIsCutToTheLongestFrameAndTheStepCap) {
    const int cap = GetParam();
    Probe* p = Create("body")->AddComponent<Probe>();

    engine.Frame(5.0f);  // a five-second stall

    EXPECT_FLOAT_EQ(engine.time().deltaTime(), platform::Time::kMaximumDeltaTime);
    EXPECT_FLOAT_EQ(engine.time().unscaledDeltaTime(), platform::Time::kMaximumDeltaTime);
    // 1/3 s holds 16 whole steps and 0.0133 s over.
    const int steps = std::min(16, cap);
    EXPECT_EQ(p->fixedUpdates, steps);

    // A capped stall drops its remainder; an uncapped one carries it into the next frame.
    engine.Frame(1.0f / 60);
    EXPECT_EQ(p->fixedUpdates, steps + (cap < 16 ? 0 : 1));
}

INSTANTIATE_TEST_SUITE_P(StepCaps, StallTest, ::testing::Values(8, 100),
                         test_names::Printed("cap"));

}  // namespace
}  // namespace platform_test
