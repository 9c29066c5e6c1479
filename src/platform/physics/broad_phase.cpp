// The scene's broad phase, kept by the scene as its transform tracker.
#include "platform/physics/broad_phase.h"

#include <memory>

namespace platform {

BroadPhase& BroadPhaseOf(Scene& scene) {
    // The scene's one tracker is its broad phase: nothing else sets one.
    if (TransformTracker* kept = scene.tracker()) return static_cast<BroadPhase&>(*kept);
    auto made = std::make_unique<BroadPhase>();
    BroadPhase& phase = *made;
    scene.SetTracker(std::move(made));
    return phase;
}

GroundGrid& Scene::groundGrid() { return BroadPhaseOf(*this).grid; }
const GroundGrid& Scene::groundGrid() const { return BroadPhaseOf(const_cast<Scene&>(*this)).grid; }

}  // namespace platform
