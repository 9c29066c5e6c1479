// The battle camera's framings: during the set-up it looks steeply down so that every grid
// cell is big enough to tap; once the fight starts it comes down behind the player's side so
// that the soldiers stand tall, both armies in view either way. A screen taller than wide gets
// its own pair: the set-up turned a quarter so that the ten columns run down the screen, the
// fight looking across the armies. Scene content; it only moves the camera it sits on, at once, so a
// tap and its ray always see the same view.
#pragma once

#include "platform/scene/component.h"
#include "platform/core/math.h"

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
    // Portrait: from behind and above the player's back column, the player's half at the
    // bottom, oblique enough that the soldiers stand up (a Spear tells from an Archer) while
    // the player's cells keep their finger size. Today's phones are tall (about 9:19.5); a
    // broader upright screen (9:16 or more, kWidePortraitAspect) sees less height for the same
    // width and gets a higher view, the whole grid still in view.
    static constexpr CameraPose kSetUpPortrait{{12.5f, 13, 0}, {3.1f, 0, 0}, 16};
    static constexpr CameraPose kSetUpPortraitWide{{8, 26, 0}, {3, 0, 0}, 18};
    // The upright fight looks across the armies from the player's near side, so that no soldier
    // stands behind another of its column and the two lines meet in the middle of the screen;
    // the whole width of the field fits the narrow screen, which keeps the soldiers smaller
    // than a view along the columns would.
    static constexpr CameraPose kFightPortrait{{0, 10.5f, -27}, {0, 0, -1}, 18};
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
