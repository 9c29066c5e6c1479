// Battlefield: what a soldier and its arrows read of the battle they fight in, and nothing
// more: the roster's searches (the nearest enemy, the nearest wounded ally), leaving the roster
// when fallen, whether the fight is on, who plays whom and how it ended, the energy bar to copy
// and where it hangs, and who watches the blows. The scene controller `CanvasUI` is the one
// battlefield of a scene and answers all of it (battle/canvas_ui.h); the soldiers know it only
// through this, so that the combat room never reaches the controller's other duties.
#pragma once

#include <optional>
#include <vector>

#include "combat/game_types.h"
#include "platform/scene/component.h"

class BattleObserver;
class CombatUnit;
class EnergyBar;

class Battlefield : public platform::Behaviour {
public:
    // Soldiers and arrows step every frame while this is false (it always is); were it true
    // they would step on the fixed physics clock instead.
    static inline bool isFixed = false;

    // ---- The roster's searches (combat/search_index.h) -----------------------------------
    // The nearest living soldier not of `currentRace` to `currentObject`; ties go to the one
    // listed first.
    virtual std::optional<TargetCombatUnit> FindTargetEnemy(const platform::GameObject* currentObject,
                                                            ERace currentRace) const = 0;
    // The same answer as the soldier itself and its distance (null for none), for a searcher
    // that keeps what it found.
    virtual CombatUnit* NearestEnemy(const platform::GameObject* currentObject, ERace currentRace,
                                     float& distance) const = 0;
    // FindTargetEnemy's answer when its distance is at most `radius`, else none: the search
    // looks no further than that.
    virtual std::optional<TargetCombatUnit> FindTargetEnemyWithin(const platform::GameObject* currentObject,
                                                                  ERace currentRace, float radius) const = 0;
    // The nearest living, wounded soldier of `currentRace` (the asker included).
    virtual std::optional<TargetCombatUnit> FindTarget(const platform::GameObject* currentObject,
                                                       ERace currentRace) const = 0;
    // Told by a soldier whose energy has just changed, outside its step or by a blow in it:
    // the wounded search then looks at it again. Costs no allocation.
    virtual void NoteEnergyChange(const CombatUnit* combatUnit) const = 0;
    // Takes a fallen soldier off the roster and books its value toward magic gold.
    virtual void RemoveWarrior(CombatUnit* combatUnit) = 0;
    // Every listed soldier of both armies, in the order they were listed.
    virtual const std::vector<platform::Ref<CombatUnit>>& Roster() const = 0;

    // ---- The battle --------------------------------------------------------------------------
    // True from the start of a fight until the battle screen is set up again.
    virtual bool IsBattleStarted() const = 0;
    // The player's race in the current battle, and the opponent's.
    virtual ERace Race() const = 0;
    virtual ERace OtherRace() const = 0;
    // How the battle ended (Default while it is undecided).
    virtual EGameState GameState() const = 0;
    // The energy bar a soldier of `race` copies over its head (the player's army's one or the
    // opponent's; null for none), and the panel the copies hang under (null for none).
    virtual EnergyBar* BarTemplate(ERace race) const = 0;
    virtual platform::GameObject* BarPanel() const = 0;
    // Told of every blow, heal and death while set; the fight is the same with or without it.
    virtual BattleObserver* Observer() const = 0;

protected:
    Battlefield() = default;
    Battlefield(const Battlefield&) = default;
    Battlefield& operator=(const Battlefield&) = default;
};
