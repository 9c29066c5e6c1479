// The roster of CanvasUI: soldiers leaving it when they fall, and the value they book. The
// list itself and the searches over it are the battlefield's (combat/battlefield.h).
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
