// Where a button is pressed: shared by the session's clicks and the list of tap targets.
#pragma once

#include <string>

#include "platform/scene/engine.h"
#include "platform/ui/ui.h"

// The scene's event system (null: none).
platform::ui::EventSystem* FindEventSystem(platform::Engine& engine);
// The middle of the button, or why the player could not press it there.
std::string ButtonPoint(platform::Engine& engine, platform::GameObject* go, const std::string& name, platform::Vec2& at);
