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
    // What one of the archer's arrows books on the soldier it hits, before that soldier's
    // defence (the archer's power plays no part); the other types shoot none.
    float arrowDamage = kStockArrowDamage;
    static constexpr float kStockArrowDamage = 10;
};

// The gold one soldier of `type` costs, whatever its race: what the purchase bar shows, what
// buying one charges, what the opponent's purse is weighed against and what a fallen enemy
// pays back.
int UnitPrice(ECombatUnitType type);
// The prices by unit type (Spear, Sword, Archer, Cavalry, Wizard).
inline constexpr int kUnitPrices[5] = {100, 150, 120, 200, 300};

const UnitStats& StatsFor(ERace race, ECombatUnitType type);
// The version of the fighting content (this table and the fight's rules) that battle codes carry.
uint32_t ContentVersion();
// The content version of a build whose table were `table` (by race, then unit type): the battle
// lab's fights with a changed table carry it, so their codes never pass for the stock game's.
// A field added to the table after codes were first recorded (the arrow's damage) enters the
// version only where it differs from its stock value, so the stock table keeps the version its
// recorded codes carry. Prices are not in it: they decide what is bought, never how a placed
// army fights.
uint32_t ContentVersionOf(const UnitStats (&table)[3][5]);
