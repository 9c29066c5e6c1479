// The main menu's preview stage: a pedestal away from the battlefield where the model of the
// race and unit type the menu shows stands and turns, seen by the select camera.
#pragma once

#include "platform/core/math.h"
#include "platform/scene/scene.h"

class CanvasUI;

// Where the stage stands; the select camera looks at the figure standing on it.
inline constexpr platform::Vec3 kPreviewStagePosition{0, 0, -45};

// Builds the stage `selectUnit` with the twelve preview models (no wizard) and assigns them,
// the stage and the select camera to `canvasUI`.
void BuildPreviewStage(platform::Scene& scene, CanvasUI& canvasUI);
