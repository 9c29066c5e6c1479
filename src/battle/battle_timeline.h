// The timeline that explains a fight: who struck whom with what and for how much, heals and
// deaths, and a summary per soldier (damage dealt and taken, what killed whom). It watches
// through the controller's observer and changes nothing in the fight.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "combat/battle_observer.h"
#include "platform/runtime/engine.h"

class CanvasUI;

class BattleTimeline final : public BattleObserver {
public:
    struct Event {
        long frame = 0;
        double seconds = 0;  // game time since the fight started
        std::string text;
    };
    // Names the listed soldiers "A1 Human Spear", "B2 WoodElf Archer", ... (a: the player's
    // army, b: the other, numbered in roster order). Keeps the events only with `keepEvents`.
    BattleTimeline(platform::Engine& engine, const CanvasUI& canvas, bool keepEvents);

    void OnDamage(const CombatUnit* attacker, const CombatUnit& target, EDamageType kind, float amount) override;
    void OnHeal(const CombatUnit& healer, const CombatUnit& patient, float amount) override;
    void OnDeath(const CombatUnit& unit) override;

    // One line per soldier and fact: damage dealt, damage taken, healing given, who killed it.
    std::vector<std::string> Summary() const;

    std::vector<Event> events;
    // Damage dealt per unit type by army a and by army b (after the targets' defence).
    float damageA[5] = {}, damageB[5] = {};

private:
    int Side(const CombatUnit* u) const;
    std::string Name(const CombatUnit* u) const;
    void Note(std::string text);

    platform::Engine& engine_;
    const CanvasUI& canvas_;
    bool keep_;
    double start_ = 0;
    std::map<const CombatUnit*, std::string> names_;
    std::map<const CombatUnit*, int> side_;
    std::map<const CombatUnit*, std::string> lastBlow_;
    std::vector<std::string> order_;  // soldiers' names in roster order, for the summary
    std::map<std::string, float> dealt_, taken_, healed_;
    std::vector<std::string> kills_;
};
