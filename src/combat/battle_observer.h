// What a fight reports as it happens, for the timeline that explains a battle: blows, shots
// that hit, heals and deaths. Observers only watch: nothing they do may change the fight.
#pragma once

#include "combat/game_types.h"

class CombatUnit;

class BattleObserver {
public:
    virtual ~BattleObserver() = default;
    // `attacker` booked `amount` (after the target's defence) of `kind` on `target`; null for a
    // spell, or an arrow whose archer is gone.
    virtual void OnDamage(const CombatUnit* attacker, const CombatUnit& target, EDamageType kind, float amount) = 0;
    // `healer` gave `amount` of energy to `patient` (applied in the patient's next step).
    virtual void OnHeal(const CombatUnit& healer, const CombatUnit& patient, float amount) = 0;
    // `unit` has just fallen.
    virtual void OnDeath(const CombatUnit& unit) = 0;
};
