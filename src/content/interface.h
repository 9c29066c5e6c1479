// The game's screens: the Canvas with every widget the scene controller is given (main menu,
// battle screen with the purchase bar, banners, loading cover, message, rating, video offer
// and cups panels) and the soldiers' energy-bar templates. Layout in reference pixels of a
// 1280x720 landscape screen; anchors keep it on screen at other sizes and aspects.
#pragma once

#include "platform/scene/scene.h"

class CanvasUI;

// Creates the root "Canvas" and the root "EventSystem", then the controller "CanvasUI" as the
// Canvas's first (bottom-most) child on a full-screen transparent image, so that a press on no
// other widget reaches it, then every widget, assigned to the controller's fields of the same
// names. Returns the controller.
//
// Layout contract the battle relies on: while the battle screen is up, nothing that takes the
// pointer covers the middle band of the screen from kBattleFieldBottom to kBattleFieldTop
// (reference pixels from the bottom and from the top), where the main camera shows the grid.
CanvasUI* BuildInterface(platform::Scene& scene);

// The purchase bar and the bottom corner buttons end this far above the bottom edge.
inline constexpr float kBattleFieldBottom = 150;
// The top row of the battle screen reaches this far down from the top edge.
inline constexpr float kBattleFieldTop = 125;
// The same on a portrait screen, in reference pixels of the portrait reference, for the fight:
// the bar sits over the corner buttons, the strike button hangs under the top row.
inline constexpr float kPortraitBattleFieldBottom = 290;
inline constexpr float kPortraitBattleFieldTop = 235;
// And for the set-up: the gold box and the battle button stand on the bar, the top row is one.
inline constexpr float kPortraitSetUpFieldBottom = 395;
inline constexpr float kPortraitSetUpFieldTop = 125;

// The reference screen of portrait layouts (a phone held upright), and the smallest side of
// anything the player taps, in points (CSS pixels in a browser).
inline constexpr float kPortraitWidth = 720, kPortraitHeight = 1280;
inline constexpr float kMinTouchPoints = 44;
