// Shared pieces of the engine-layer tests: a headless engine per case and a probe behaviour
// that counts its hooks and remembers the frames they ran in.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/scene/engine.h"
#include "backends/headless/headless.h"
#include "platform/scene/scene.h"

namespace platform_test {

using platform::GameObject;
using platform::Vec3;

// Counts every hook. A copy starts with fresh counters and without the hooks' callbacks, so a
// template's probe can make copies of itself without the copies doing the same.
class Probe : public platform::Cloneable<Probe> {
public:
    Probe() = default;
    Probe(const Probe& o) : platform::Cloneable<Probe>(o) {}

    int starts = 0, updates = 0, fixedUpdates = 0, lateUpdates = 0, destroys = 0;
    long startFrame = -1, firstUpdateFrame = -1, lastUpdateFrame = -1;
    // Events in the order they happened, shared with whoever set it (copies do not share it).
    std::vector<std::string>* events = nullptr;
    std::function<void(Probe&)> onStart, onFixedUpdate, onUpdate, onLateUpdate;

    void Start() override {
        ++starts;
        startFrame = Frame();
        Note("start");
        if (onStart) onStart(*this);
    }
    void FixedUpdate() override {
        ++fixedUpdates;
        Note("fixed");
        if (onFixedUpdate) onFixedUpdate(*this);
    }
    void Update() override {
        ++updates;
        if (firstUpdateFrame < 0) firstUpdateFrame = Frame();
        lastUpdateFrame = Frame();
        Note("update");
        if (onUpdate) onUpdate(*this);
    }
    void LateUpdate() override {
        ++lateUpdates;
        Note("late");
        if (onLateUpdate) onLateUpdate(*this);
    }
    void OnDestroy() override {
        ++destroys;
        Note("destroy");
    }

private:
    long Frame() const { return engine().time().frameCount(); }
    void Note(const char* what) {
        if (events) events->push_back(what);
    }
};

// A headless engine at 1/60 s per frame, its random source reseeded for every case.
class EngineTest : public ::testing::Test {
protected:
    explicit EngineTest(platform::EngineConfig config = {})
        : engine(std::move(config)), backend(engine) {
        engine.random().Seed(20260101);
    }

    platform::Scene& scene() { return engine.scene(); }
    GameObject* Create(const std::string& name, GameObject* parent = nullptr, Vec3 at = {}) {
        GameObject* go = scene().CreateGameObject(name, parent);
        go->transform().SetLocalPosition(at);
        return go;
    }
    void Frames(long n) { backend.Frames(n); }
    long FrameCount() const { return engine.time().frameCount(); }

    platform::Engine engine;
    platform::HeadlessBackend backend;
};

// Component-wise comparison with a tolerance, reporting the vectors on failure.
inline ::testing::AssertionResult Near(Vec3 a, Vec3 b, float eps = 1e-4f) {
    Vec3 d = a - b;
    if (std::fabs(d.x) <= eps && std::fabs(d.y) <= eps && std::fabs(d.z) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x
                                         << ", " << b.y << ", " << b.z << ")";
}

}  // namespace platform_test
