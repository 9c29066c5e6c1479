// SelectWarrior: a turning preview model of the main menu that shows upgrade levels.
#pragma once

#include <string>
#include <vector>

#include "platform/scene/animation.h"
#include "platform/scene/component.h"

struct CombatUnitData;

class SelectWarrior final : public platform::Cloneable<SelectWarrior> {
public:
    std::string anim1 = "combatIdle";
    std::vector<platform::Ref<platform::GameObject>> levelDefense0, levelDefense1, levelDefense2;
    platform::Ref<platform::GameObject> wepon, backWepon;  // optional
    float scaleX = 1, scaleY = 1, scaleZ = 1;

    // Shows the armour of the defence level and sizes the weapons for the power level.
    void SetLevel(const CombatUnitData& combatUnitData);

    void Start() override;
    void Update() override;
    void VisitRefs(platform::RefVisitor& v) override;

private:
    platform::Ref<platform::Animation> anim;
};
