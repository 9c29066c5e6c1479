// The battle camera's framings: during the set-up it looks steeply down so that every grid
// cell is big enough to tap; once the fight starts it comes down behind the player's side so
// that the soldiers stand tall, both armies in view either way. A screen taller than wide gets
// its own pair, turned a quarter so that the ten columns run down the screen and the armies
// face each other along it. Scene content; it only moves the camera it sits on, at once, so a
// tap and its ray always see the same view.
#pragma once

#include "platform/runtime/component.h"
#include "platform/runtime/math.h"

class CanvasUI;

struct CameraPose {
    platform::Vec3 position, target;
    float fieldOfView;  // the camera's, degrees (a portrait screen keeps the width it sees at 16:9)
};

class BattleFraming final : public platform::Cloneable<BattleFraming, platform::Behaviour> {
public:
    static constexpr float kFieldOfView = 30;
    static constexpr CameraPose kSetUp{{0, 16, -8.5f}, {0, 0, 0}, kFieldOfView};
    static constexpr CameraPose kFight{{0, 8, -17}, {0, 0, -2}, kFieldOfView};
    // A phone on its side (under kCompactPoints tall): the set-up from nearly overhead, so the
    // cells keep their finger size in the short band between the top row and the purchase bar.
    static constexpr CameraPose kSetUpCompact{{0, 29, -1.5f}, {0, 0, 0}, 20};
    static constexpr float kCompactPoints = 600;
    // Portrait: from above the player's back column, the player's half at the bottom. Today's
    // phones are tall (about 9:19.5); a broader upright screen (9:16 or more, kWidePortraitAspect)
    // sees less height for the same width and gets a higher view, the whole grid still in view.
    static constexpr CameraPose kSetUpPortrait{{7, 15, 0}, {3, 0, 0}, 20};
    static constexpr CameraPose kSetUpPortraitWide{{8, 26, 0}, {3, 0, 0}, 18};
    static constexpr CameraPose kFightPortrait{{17, 8, 0}, {2, 0, 0}, 14};
    static constexpr float kWidePortraitAspect = 0.51f;

    enum class Shape { Landscape, CompactLandscape, Portrait, WidePortrait };
    // The shape of a screen of this many pixels at this many pixels per point.
    static Shape ShapeOf(int width, int height, float pixelsPerPoint);
    // The pose for the battle's phase on a screen of this shape.
    static const CameraPose& PoseFor(bool fight, Shape shape);

    platform::Ref<CanvasUI> canvasUI;

    void Start() override { Frame(); }
    void LateUpdate() override { Frame(); }
    // Puts the camera in the pose of the battle's current phase and the screen's shape; leaves
    // it alone while neither changes.
    void Frame();

    void VisitRefs(platform::RefVisitor& v) override { v(canvasUI); }

private:
    int shown_ = -1;  // the pose the camera is in: shape * 2 + fight
};
