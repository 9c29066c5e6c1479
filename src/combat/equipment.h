// What an upgrade level shows: the armour of the defence level and the weapons' size for the
// power level. Shared by battle soldiers and the menu's preview models.
#pragma once

#include <vector>

#include "platform/scene/game_object.h"
#include "platform/scene/object.h"

struct Equipment {
    std::vector<platform::Ref<platform::GameObject>>* levelDefense[3];
    platform::Ref<platform::GameObject>* wepon;
    platform::Ref<platform::GameObject>* backWepon;
    float scaleX, scaleY, scaleZ;
};

// Hides all three armour lists, then shows the list of `defenseLevel` (level 0's for a level
// outside 0..2); sets both weapons' local scale to 0.8, 0.9 or 1.0 of full size for power
// levels 0, 1, 2 (other levels leave the scale as it is).
void ShowEquipment(const Equipment& e, int powerLevel, int defenseLevel);

// The fighting bonuses of the levels; false for a level outside 0..2.
bool PowerBonus(int powerLevel, float& ekPower);
bool DefenseBonus(int defenseLevel, float& ekDefense);
