// The game's one scene: ground, cameras, the scene controller and its templates.
#pragma once

#include "content/sounds.h"
#include "platform/scene/engine.h"

class CanvasUI;

struct GameScene {
    CanvasUI* canvasUI = nullptr;
    platform::GameObject* ground = nullptr;
    platform::Vec3 gridOrigin{};  // where the first grid cell stands
    SoundBank sounds;
};

// Builds the scene into `engine`'s (empty) scene.
GameScene BuildGameScene(platform::Engine& engine);

// Grid geometry shared by placement and the demo: cells are 1.5 apart, row X along +z,
// column Y along -x; columns 0..4 are the player's half, 5..9 the opponent's.
platform::Vec3 CellPosition(const GameScene& scene, int row, int column);
