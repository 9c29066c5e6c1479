// The battle camera's two framings: during the set-up it looks steeply down so that every grid
// cell is big enough to tap; once the fight starts it comes down behind the player's side so
// that the soldiers stand tall, both armies in view either way. Scene content; it only moves
// the camera it sits on, at once, so a tap and its ray always see the same view.
#pragma once

#include "platform/runtime/component.h"
#include "platform/runtime/math.h"

class CanvasUI;

struct CameraPose {
    platform::Vec3 position, target;
};

class BattleFraming final : public platform::Cloneable<BattleFraming, platform::Behaviour> {
public:
    static constexpr float kFieldOfView = 30;
    static constexpr CameraPose kSetUp{{0, 16, -8.5f}, {0, 0, 0}};
    static constexpr CameraPose kFight{{0, 8, -17}, {0, 0, -2}};

    platform::Ref<CanvasUI> canvasUI;

    void Start() override { Frame(); }
    void LateUpdate() override { Frame(); }
    // Puts the camera in the pose of the battle's current phase.
    void Frame();

    void VisitRefs(platform::RefVisitor& v) override { v(canvasUI); }

private:
    int shown_ = -1;  // the pose the camera is in: 0 set-up, 1 fight
};
