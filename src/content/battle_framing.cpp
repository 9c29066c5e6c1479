// The battle camera's framings.
#include "content/battle_framing.h"

#include "battle/canvas_ui.h"
#include "platform/runtime/camera.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/game_object.h"

const CameraPose& BattleFraming::PoseFor(bool fight, bool portrait) {
    if (portrait) return fight ? kFightPortrait : kSetUpPortrait;
    return fight ? kFight : kSetUp;
}

void BattleFraming::Frame() {
    const bool fight = canvasUI && canvasUI->IsBattleStarted();
    const bool portrait = scene().HasEngine() && engine().screen().height > engine().screen().width;
    const int pose = (fight ? 2 : 0) + (portrait ? 1 : 0);
    if (pose == shown_) return;
    shown_ = pose;
    const CameraPose& p = PoseFor(fight, portrait);
    transform().SetPosition(p.position);
    transform().LookAt(p.target);
    if (auto* cam = gameObject()->GetComponent<platform::Camera>()) cam->fieldOfView = p.fieldOfView;
}
