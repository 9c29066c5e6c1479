// Turns the scene's Canvas trees into the UI draw list: panels, images (colour, sprite, fill),
// labels, text inputs with their caret. Hierarchy order: children over parents, later
// siblings over earlier ones; only active objects.
#pragma once

#include <string_view>

#include "platform/scene/scene.h"
#include "render/ui_batch.h"

namespace render {

// Appends every Canvas tree of `scene`; `seconds` drives the caret's blink.
void BuildUi(platform::Scene& scene, UiBatch& batch, double seconds);

// Draws the picture named `sprite` into `r` tinted by `tint`; false for a name it does not
// know (the caller then draws a plain rectangle). `off`: on a button that cannot be used now,
// drawn grey.
bool DrawSprite(UiBatch& batch, std::string_view sprite, const platform::ui::Rect& r, platform::Color tint,
                bool off = false);

}  // namespace render
