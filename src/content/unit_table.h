// The soldiers' own numbers, one row per race and unit type (documented in docs/units.md).
#pragma once

#include <cstdint>

#include "combat/game_types.h"

struct UnitStats {
    float energy;
    float power;
    float defenseSword, defenseArrow, defenseSpear, defenseDragger;
    float attackLength;  // seconds per pass of the strike (or shooting) clip: the attack period
    float draggLength;   // archer's dagger clip
    float loadLength;    // wizard's healing clip
    float radius;        // character controller, before the soldier's 0.8 scale
    float height;
    float giveEnergy;
};

const UnitStats& StatsFor(ERace race, ECombatUnitType type);
// The version of the fighting content (this table and the fight's rules) that battle codes carry.
uint32_t ContentVersion();
// The content version of a build whose table were `table` (by race, then unit type): the battle
// lab's fights with a changed table carry it, so their codes never pass for the stock game's.
uint32_t ContentVersionOf(const UnitStats (&table)[3][5]);
