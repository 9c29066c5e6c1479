// The roster of CanvasUI: soldiers leaving it when they fall, and the value they book; its
// searches, answered from the controller's search index (combat/search_index.cpp).
#include "battle/canvas_ui.h"

void CanvasUI::RemoveWarrior(CombatUnit* combatUnit) {
    for (auto it = listCombatUnit.begin(); it != listCombatUnit.end(); ++it) {
        if (it->get() == combatUnit) {
            listCombatUnit.erase(it);
            break;
        }
    }
    if (!combatUnit) return;
    auto price = dicCombatUnitPrize.find(combatUnit->CombatUnitType());
    if (price != dicCombatUnitPrize.end()) winGoldVal += static_cast<float>(price->second) / 50.0f;
}

std::optional<TargetCombatUnit> CanvasUI::FindTargetEnemy(const platform::GameObject* currentObject,
                                                          ERace currentRace) const {
    float distance;
    CombatUnit* found = NearestEnemy(currentObject, currentRace, distance);
    if (!found) return std::nullopt;
    return TargetCombatUnit{platform::Ref<CombatUnit>(found), distance};
}

CombatUnit* CanvasUI::NearestEnemy(const platform::GameObject* currentObject, ERace currentRace,
                                   float& distance) const {
    return searchIndex.NearestEnemy(*this, listCombatUnit, currentObject, currentRace, distance);
}

std::optional<TargetCombatUnit> CanvasUI::FindTargetEnemyWithin(const platform::GameObject* currentObject,
                                                                ERace currentRace, float radius) const {
    return searchIndex.FindTargetEnemyWithin(*this, listCombatUnit, currentObject, currentRace, radius);
}

std::optional<TargetCombatUnit> CanvasUI::FindTarget(const platform::GameObject* currentObject,
                                                     ERace currentRace) const {
    return searchIndex.FindTarget(*this, listCombatUnit, currentObject, currentRace);
}

void CanvasUI::NoteEnergyChange(const CombatUnit* combatUnit) const {
    searchIndex.NoteEnergyChange(*this, listCombatUnit, combatUnit);
}
