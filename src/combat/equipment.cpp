// Upgrade levels: armour shown and weapon scale.
#include "combat/equipment.h"

#include "combat/upgrade_levels.h"

void ShowEquipment(const Equipment& e, int powerLevel, int defenseLevel) {
    for (auto* list : e.levelDefense)
        for (auto& piece : *list)
            if (piece) piece->SetActive(false);
    // An object listed in several levels ends up shown exactly when it is in the chosen one.
    // A level the game never stores (outside 0..2) shows the plain level-0 armour.
    int shown = defenseLevel >= 0 && defenseLevel <= 2 ? defenseLevel : 0;
    for (auto& piece : *e.levelDefense[shown])
        if (piece) piece->SetActive(true);

    float factor = powerLevel == 2 ? 1.0f : powerLevel == 1 ? 0.9f : powerLevel == 0 ? 0.8f : -1;
    if (factor < 0) return;
    platform::Vec3 scale{e.scaleX * factor, e.scaleY * factor, e.scaleZ * factor};
    if (powerLevel == 2) scale = {e.scaleX, e.scaleY, e.scaleZ};  // exactly full size
    for (auto* w : {e.wepon, e.backWepon})
        if (*w) (*w)->transform().SetLocalScale(scale);
}

bool PowerBonus(int powerLevel, float& ekPower) {
    if (!upgrades::IsLevel(powerLevel)) return false;
    ekPower = upgrades::kLevels[powerLevel].power;
    return true;
}

bool DefenseBonus(int defenseLevel, float& ekDefense) {
    if (!upgrades::IsLevel(defenseLevel)) return false;
    ekDefense = upgrades::kLevels[defenseLevel].defense;
    return true;
}
