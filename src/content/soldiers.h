// Soldier templates and the figures they are made of: one inactive scene object per race and
// unit type, with its body, equipment per upgrade level, clips, sounds, character controller
// and the CombatUnit numbers. The menu's preview models reuse the same figures.
#pragma once

#include <vector>

#include "combat/game_types.h"
#include "platform/scene/scene.h"

class CanvasUI;
class CombatUnit;
struct UnitStats;

struct SoundBank;

// The parts of a figure that upgrade levels and the fight switch on and off.
struct SoldierModel {
    platform::GameObject* root = nullptr;
    std::vector<platform::GameObject*> levelDefense[3];  // armour shown at defence level 0, 1, 2
    platform::GameObject* wepon = nullptr;               // weapon in the hand (archers: none)
    platform::GameObject* backWepon = nullptr;           // shield or quiver, if any
    platform::GameObject* bow = nullptr;                 // archers only
    platform::GameObject* bowEnd = nullptr;
    platform::GameObject* dragger = nullptr;             // archer's dagger in the hand, hidden
    platform::GameObject* backDragger = nullptr;         // the same dagger worn on the back
    platform::GameObject* circle = nullptr;              // wizard's healing ring, hidden
};

// Builds the body and equipment of `race` and `type` under `root` (origin at the feet, facing
// +z), dressed for defence level 0: the level-1 and level-2 pieces that level 0 lacks are hidden.
SoldierModel BuildSoldierModel(platform::Scene& scene, platform::GameObject* root, ERace race, ECombatUnitType type);

// Gives a soldier the fighting numbers of `s`: energy, power, defences, the energy its fall is
// worth, and its controller's size (the clips' lengths are set where the clips are made).
void ApplyFightingNumbers(CombatUnit& unit, const UnitStats& s);

// Builds the template of `race` and `type` under `parent`, inactive, its controller switched off.
CombatUnit* BuildSoldierTemplate(platform::Scene& scene, platform::GameObject* parent, CanvasUI* canvasUI,
                                 ERace race, ECombatUnitType type, const SoundBank& sounds);
