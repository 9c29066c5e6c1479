// The timeline that explains a fight: who struck whom with what and for how much, heals and
// deaths, a summary per side and unit type (damage dealt and taken, healing, kills and losses)
// and one per soldier. It watches through the controller's observer and changes nothing in
// the fight.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "combat/battle_observer.h"
#include "platform/scene/engine.h"

class CanvasUI;

class BattleTimeline final : public BattleObserver {
public:
    struct Event {
        long frame = 0;
        double seconds = 0;  // game time since the fight started
        std::string text;
    };
    // Names the listed soldiers by their side and the cell they were placed on, as
    // "A Human Spear r1c3" (a: the player's army, b: the other; row 0..3, column 0..9, beyond
    // the grid for armies larger than its half). Keeps the events only with `keepEvents`.
    BattleTimeline(platform::Engine& engine, const CanvasUI& canvas, bool keepEvents);

    void OnDamage(const CombatUnit* attacker, const CombatUnit& target, EDamageType kind, float amount) override;
    void OnHeal(const CombatUnit& healer, const CombatUnit& patient, float amount) override;
    void OnDeath(const CombatUnit& unit) override;
    // Called once the fight is over: heals still waiting on a soldier then never took effect
    // and are taken back out of the timeline and the sums.
    void Finish();

    // Per side and unit type, then per soldier, then who killed whom. Amounts in full, with
    // one decimal.
    std::vector<std::string> Summary() const;

    std::vector<Event> events;
    // Per unit type of army a and of army b: damage dealt (after the targets' defence), damage
    // taken (blows, spells and the cold), healing given that took effect.
    float damageA[5] = {}, damageB[5] = {};
    float takenA[5] = {}, takenB[5] = {};
    float healA[5] = {}, healB[5] = {};

private:
    struct Soldier {
        std::string name;
        int side = 0, type = 0;
        float dealt = 0, taken = 0, healed = 0;
        int kills = 0;
        bool fell = false;
        int lastBlowBy = -1;  // soldier index; -1: a spell or the cold
        EDamageType lastKind = EDamageType::Sword;
        bool frostNoted = false;
    };
    struct Heal {
        int healer, patient;
        float amount;
        long event;  // index into events, -1 when not kept
        bool void_ = false;
    };
    int Index(const CombatUnit* u);
    void Note(std::string text);
    void VoidHeals(int patient, float pending);

    platform::Engine& engine_;
    const CanvasUI& canvas_;
    bool keep_;
    double start_ = 0;
    std::unordered_map<const CombatUnit*, int> index_;
    std::vector<Soldier> soldiers_;  // roster order
    std::vector<Heal> heals_;
    std::vector<std::string> kills_;
    bool finished_ = false;
};
