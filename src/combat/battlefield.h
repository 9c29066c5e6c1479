// Battlefield: what a soldier and its arrows read of the battle they fight in, and nothing
// more: the roster's searches (the nearest enemy, the nearest wounded ally), leaving the roster
// when fallen, whether the fight is on, who plays whom and how it ended, the energy bar to copy
// and where it hangs, and who watches the blows. The scene controller `CanvasUI` is the one
// battlefield of a scene (battle/canvas_ui.h); the soldiers know it only through this, so that
// the combat room never reaches the controller's other duties.
//
// What the fight's inner loop reads (the roster, its search index and whether the fight is on)
// is held here and searched without a virtual call, so that the searches compile into the
// soldier's step as they would into the controller's; the controller keeps it up to date. The
// rest, asked once for a soldier, a blow or a death, the controller answers through virtual
// calls.
#pragma once

#include <optional>
#include <vector>

#include "combat/game_types.h"
#include "combat/search_index.h"
#include "platform/scene/component.h"

class BattleObserver;
class CombatUnit;
class EnergyBar;

class Battlefield : public platform::Behaviour {
public:
    // Soldiers and arrows step every frame while this is false (it always is); were it true
    // they would step on the fixed physics clock instead.
    static inline bool isFixed = false;

    // ---- The roster's searches (combat/search_index.cpp) ---------------------------------
    // The nearest living soldier not of `currentRace` to `currentObject`; ties go to the one
    // listed first.
    std::optional<TargetCombatUnit> FindTargetEnemy(const platform::GameObject* currentObject, ERace currentRace) const;
    // The same answer as the soldier itself and its distance (null for none), for a searcher
    // that keeps what it found.
    CombatUnit* NearestEnemy(const platform::GameObject* currentObject, ERace currentRace, float& distance) const;
    // FindTargetEnemy's answer when its distance is at most `radius`, else none: the search
    // looks no further than that.
    std::optional<TargetCombatUnit> FindTargetEnemyWithin(const platform::GameObject* currentObject, ERace currentRace,
                                                          float radius) const;
    // The nearest living, wounded soldier of `currentRace` (the asker included).
    std::optional<TargetCombatUnit> FindTarget(const platform::GameObject* currentObject, ERace currentRace) const;
    // Told by a soldier whose energy has just changed, outside its step or by a blow in it:
    // the wounded search then looks at it again. Costs no allocation.
    void NoteEnergyChange(const CombatUnit* combatUnit) const;
    // Every listed soldier of both armies, in the order they were listed.
    const std::vector<platform::Ref<CombatUnit>>& Roster() const { return listCombatUnit.items(); }
    // Takes a fallen soldier off the roster and books its value toward magic gold.
    virtual void RemoveWarrior(CombatUnit* combatUnit) = 0;

    // ---- The battle --------------------------------------------------------------------------
    // True from the start of a fight until the battle screen is set up again.
    bool IsBattleStarted() const { return isBattleStarted; }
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

    // Kept by the controller: the roster (`listCombatUnit`, which its set-up, purchases and
    // clearing change) and whether the fight is on.
    RosterList listCombatUnit;
    bool isBattleStarted = false;

private:
    // The searches' arrays: for each race, the listed soldiers of the other races (enemies)
    // and of that race (allies), in roster order, as of the list's version they were made at.
    // A listed soldier's race does not change.
    static constexpr int kRaces = 7;
    const SearchArmy& SearchArray(ERace race, bool enemies) const;
    // SearchArray's array made again (and its wounded list) from the roster as it is now.
    [[gnu::noinline]] const SearchArmy& RemakeSearchArray(SearchArmy& army, ERace race, bool enemies) const;
    mutable SearchArmy enemiesOf[kRaces], alliesOf[kRaces];
};
