// The battle camera's framings.
#include "content/battle_framing.h"

#include "battle/canvas_ui.h"
#include "platform/media/camera.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

// Chooses a fixed camera pose from the screen's shape and the battle's phase, and moves the camera
// only when that choice changes; Frame gets the shape from ShapeOf, then the pose from PoseFor.
BattleFraming::Shape BattleFraming::ShapeOf(int width, int height, float pixelsPerPoint) {
    if (height > width) {
        const float aspect = static_cast<float>(width) / static_cast<float>(height);
        // 1080 by 1920 gives 0.5625, so WidePortrait; 1080 by 2340 gives about 0.46, so Portrait.
        return aspect >= kWidePortraitAspect ? Shape::WidePortrait : Shape::Portrait;
    }
    // A density of zero or less counts as 1; 1170 pixels at 3 per point make 390 points, which is
    // compact.
    const float points = static_cast<float>(height) / (pixelsPerPoint > 0 ? pixelsPerPoint : 1);
    return points < kCompactPoints ? Shape::CompactLandscape : Shape::Landscape;
}

const CameraPose& BattleFraming::PoseFor(bool fight, Shape shape) {
    switch (shape) {
        case Shape::Portrait: return fight ? kFightPortrait : kSetUpPortrait;
        case Shape::WidePortrait: return fight ? kFightPortrait : kSetUpPortraitWide;
        case Shape::CompactLandscape: return fight ? kFight : kSetUpCompact;
        case Shape::Landscape: break;
    }
    return fight ? kFight : kSetUp;
}

void BattleFraming::Frame() {
    const bool fight = canvasUI && canvasUI->IsBattleStarted();
    const Shape shape = scene().HasEngine() ? ShapeOf(engine().screen().width, engine().screen().height,
                                                      engine().screen().pixelsPerPoint)
                                            : Shape::Landscape;
    // Each shape and phase pair gets its own number: Portrait (2) in the fight is 5. None is -1,
    // so the first call places the camera.
    const int pose = static_cast<int>(shape) * 2 + (fight ? 1 : 0);
    if (pose == shown_) return;
    shown_ = pose;
    const CameraPose& p = PoseFor(fight, shape);
    // Position goes first, since LookAt aims from where the camera stands.
    transform().SetPosition(p.position);
    transform().LookAt(p.target);
    if (auto* cam = gameObject()->GetComponent<platform::Camera>()) cam->fieldOfView = p.fieldOfView;
}
