// Soldier templates: one inactive scene object per race and unit type, with its body,
// equipment per upgrade level, clips, sounds, character controller and the CombatUnit numbers.
#pragma once

#include "combat/game_types.h"
#include "platform/scene.h"

class CanvasUI;
class CombatUnit;

struct SoundBank;

// Builds the template of `race` and `type` under `parent`, inactive, its controller switched off.
CombatUnit* BuildSoldierTemplate(platform::Scene& scene, platform::GameObject* parent, CanvasUI* canvasUI,
                                 ERace race, ECombatUnitType type, const SoundBank& sounds);
