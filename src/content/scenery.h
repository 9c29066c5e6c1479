// The world around the field: trees, rocks, fences, the two camps' tents and banners, hills
// on the horizon and the storm's clouds. Looks only: nothing here has a collider or a
// behaviour that a fight could feel, and the placement comes from a fixed sequence of its
// own, never from the engine's random source.
#pragma once

#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/scene.h"

class CanvasUI;

// Builds the scenery under one root object and returns it.
platform::GameObject* BuildScenery(platform::Scene& scene, CanvasUI& canvas);

// Dyes the camps' cloth (tents and banners) in the colours of the races playing: the player's
// camp behind the player's half (+x), the opponent's behind the other. Reads the races only.
class CampColours final : public platform::Cloneable<CampColours, platform::Behaviour> {
public:
    platform::Ref<CanvasUI> canvasUI;
    std::vector<platform::Ref<platform::GameObject>> playerCloth, opponentCloth;

    void LateUpdate() override;
    void VisitRefs(platform::RefVisitor& v) override {
        v(canvasUI);
        v(playerCloth);
        v(opponentCloth);
    }

private:
    int shown_ = -1;  // player race * 3 + opponent race last dyed
};
