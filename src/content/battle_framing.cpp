// The battle camera's framings.
#include "content/battle_framing.h"

#include "battle/canvas_ui.h"
#include "platform/runtime/camera.h"
#include "platform/runtime/game_object.h"

void BattleFraming::Frame() {
    const int pose = canvasUI && canvasUI->IsBattleStarted() ? 1 : 0;
    if (pose == shown_) return;
    shown_ = pose;
    const CameraPose& p = pose ? kFight : kSetUp;
    transform().SetPosition(p.position);
    transform().LookAt(p.target);
}
