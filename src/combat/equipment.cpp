// Upgrade levels: armour shown and weapon scale.
#include "combat/equipment.h"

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
    static constexpr float kPower[] = {0, 1, 3};
    if (powerLevel < 0 || powerLevel > 2) return false;
    ekPower = kPower[powerLevel];
    return true;
}

bool DefenseBonus(int defenseLevel, float& ekDefense) {
    static constexpr float kDefense[] = {0, 0.1f, 0.2f};
    if (defenseLevel < 0 || defenseLevel > 2) return false;
    ekDefense = kDefense[defenseLevel];
    return true;
}
