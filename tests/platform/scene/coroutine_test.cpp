// Resumable tasks started by behaviours: when each kind of wait ends, and that a task dies
// with the behaviour that owns it.
#include <functional>

#include "../engine_fixture.h"
#include "platform/scene/coroutine.h"
#include "test_names.h"

namespace platform_test {
namespace {

using platform::Task;

// Counts the task frames that were torn down (finished or killed).
struct FrameGuard {
    // Points at a counter owned by the test, which must outlive the task, since the destructor
    // writes through it when the task's frame goes.
    int* destroyed;
    ~FrameGuard() { ++*destroyed; }
};

// `wait` is called anew on each pass, so every wait begins in the frame where the one before it
// ended. It is taken by value because the task's frame has to keep its own copy across
// suspensions.
Task RecordResumes(platform::Engine* engine, std::function<platform::WaitForSeconds()> wait, int times,
                   std::vector<long>* frames, int* destroyed) {
    // Lives in the task's frame, so it counts both a run to the end and a kill while suspended.
    FrameGuard guard{destroyed};
    for (int i = 0; i < times; ++i) {
        co_await wait();
        frames->push_back(engine->time().frameCount());
    }
}

// Records once before the first wait, so `times` waits leave `times` + 1 entries.
Task EveryFrame(platform::Engine* engine, int times, std::vector<long>* frames) {
    frames->push_back(engine->time().frameCount());
    for (int i = 0; i < times; ++i) {
        co_await platform::NextFrame{};
        frames->push_back(engine->time().frameCount());
    }
}

Task Until(platform::Engine* engine, const bool* flag, long* resumedAt) {
    // Captures the pointer, not the value, so each check reads the flag as it is then.
    co_await platform::WaitUntil{[flag] { return *flag; }};
    *resumedAt = engine->time().frameCount();
}

class CoroutineTest : public EngineTest {
protected:
    CoroutineTest() { owner = Create("owner")->AddComponent<Probe>(); }
    // Runs `start` from inside the owner's Update of frame `frame`.
    void StartInFrame(long frame, std::function<void(Probe&)> start) {
        // Captured by value because the hook runs long after this call has returned.
        owner->onUpdate = [frame, start](Probe& self) {
            // The owner is updated from frame 1 on, so its update count equals the frame number
            // and `start` runs just once.
            if (self.updates == frame) start(self);
        };
    }
    Probe* owner;
    std::vector<long> frames;
    int destroyed = 0;
};

struct SecondsCase {
    float timeScale;
    float seconds;
    // Works out as seconds / timeScale * 60: 0.25 s at scale 0.5 takes 0.5 s of real time, or 30
    // frames.
    long frames;  // frames of 1/60 s from the start of the wait to its end
};

void PrintTo(const SecondsCase& c, std::ostream* os) { *os << "scale " << c.timeScale << ", " << c.seconds << " s"; }

class WaitForSecondsTest : public CoroutineTest, public ::testing::WithParamInterface<SecondsCase> {};

TEST_P(WaitForSecondsTest, CountsGameTime) {
    const SecondsCase& c = GetParam();
    engine.time().SetTimeScale(c.timeScale);
    StartInFrame(3, [&](Probe& self) {
        self.StartCoroutine(RecordResumes(&engine, [s = c.seconds] { return platform::WaitForSeconds{s}; }, 2,
                                          &frames, &destroyed));
    });

    // Start frame, two waits and five spare frames, in which an extra resume or a leftover task
    // would show.
    Frames(3 + 2 * c.frames + 5);

    // The second wait is counted from the first resume: at scale 2 the 1 s waits end in frames 33
    // and 63.
    EXPECT_EQ(frames, (std::vector<long>{3 + c.frames, 3 + 2 * c.frames}));
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(engine.coroutines().Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(TimeScales, WaitForSecondsTest,
                         ::testing::Values(SecondsCase{1, 1, 60}, SecondsCase{0.1f, 1, 600},
                                           SecondsCase{0.5f, 0.25f, 30}, SecondsCase{2, 1, 30}),
                         test_names::Printed());

TEST_F(CoroutineTest, NextFrameResumesInTheFollowingFrame) {
    StartInFrame(3, [&](Probe& self) { self.StartCoroutine(EveryFrame(&engine, 3, &frames)); });
    Frames(10);
    EXPECT_EQ(frames, (std::vector<long>{3, 4, 5, 6}));
}

TEST_F(CoroutineTest, WaitUntilResumesInTheFirstLaterFrameItsConditionHolds) {
    bool flag = false, always = true;
    long resumed = -1, resumedAtOnce = -1;
    StartInFrame(2, [&](Probe& self) {
        self.StartCoroutine(Until(&engine, &flag, &resumed));
        self.StartCoroutine(Until(&engine, &always, &resumedAtOnce));
    });

    Frames(5);
    EXPECT_EQ(resumed, -1);
    EXPECT_EQ(resumedAtOnce, 3);  // true all along, yet not in the frame it began waiting
    // Set between frames 5 and 6, so frame 6 is the first that can see it.
    flag = true;
    Frames(1);
    EXPECT_EQ(resumed, 6);
}

TEST_F(CoroutineTest, TaskDiesWithItsOwner) {
    struct Case {
        const char* what;
        std::function<void(Probe& owner, int id)> kill;
    };
    // The first two kills are deferred to the end of the next frame, the third acts at once, and
    // the last ends the task while its owner lives on.
    const Case cases[] = {
        {"owner's object destroyed", [this](Probe& o, int) { scene().Destroy(o.gameObject()); }},
        {"owner destroyed", [this](Probe& o, int) { scene().Destroy(&o); }},
        {"owner's object destroyed at once", [this](Probe& o, int) { scene().DestroyImmediate(o.gameObject()); }},
        {"stopped by id", [](Probe& o, int id) { o.StopCoroutine(id); }},
    };
    // Shared by all cases: its task has the same wait, and must finish whatever happens to the
    // victim's.
    Probe* bystander = Create("bystander")->AddComponent<Probe>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Probe* victim = Create("victim")->AddComponent<Probe>();
        std::vector<long> victimFrames, bystanderFrames;
        // The tasks hold pointers to these locals, so both must be gone before the iteration ends;
        // the count of 0 below confirms it.
        int victimDestroyed = 0, bystanderDestroyed = 0;
        auto wait = [] { return platform::WaitForSeconds{0.5f}; };
        int id = victim->StartCoroutine(RecordResumes(&engine, wait, 1, &victimFrames, &victimDestroyed));
        bystander->StartCoroutine(RecordResumes(&engine, wait, 1, &bystanderFrames, &bystanderDestroyed));
        ASSERT_NE(id, 0);

        // The wait takes 30 frames, so after 10 the victim is killed in the middle of it, and 60
        // more run well past the time it would have resumed.
        Frames(10);
        c.kill(*victim, id);
        Frames(60);

        EXPECT_TRUE(victimFrames.empty());
        EXPECT_EQ(victimDestroyed, 1);  // the task's frame was torn down
        EXPECT_EQ(bystanderFrames.size(), 1u);
        EXPECT_EQ(engine.coroutines().Count(), 0u);
    }
}

TEST_F(CoroutineTest, TaskOwnedByAnyObjectDiesWithIt) {
    // The scheduler takes any object as owner, not only the behaviours that start tasks.
    GameObject* effect = Create("effect");
    auto wait = [] { return platform::WaitForSeconds{0.5f}; };
    ASSERT_NE(engine.coroutines().Start(effect, RecordResumes(&engine, wait, 1, &frames, &destroyed)), 0);

    Frames(10);
    // Takes effect at the end of frame 11, long before the wait would end in frame 30.
    scene().Destroy(effect);
    Frames(60);

    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(engine.coroutines().Count(), 0u);
}

}  // namespace
}  // namespace platform_test
