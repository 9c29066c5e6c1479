// Menu preview models: levels shown, idle clip, slow spin.
#include "combat/select_warrior.h"

#include "combat/equipment.h"
#include "platform/scene/engine.h"
#include "save/game_data.h"

void SelectWarrior::SetLevel(const CombatUnitData& data) {
    ShowEquipment({{&levelDefense0, &levelDefense1, &levelDefense2}, &wepon, &backWepon, scaleX, scaleY, scaleZ},
                  data.powerLevel, data.defenseLevel);
}

void SelectWarrior::Start() { anim = GetComponent<platform::Animation>(); }

void SelectWarrior::Update() {
    if (anim) anim->Play(anim1);
    // 30 degrees a second of game time about the model's own vertical axis.
    transform().Rotate(platform::Vec3::Up(), 30.0f * engine().time().deltaTime(), platform::Space::Self);
}

void SelectWarrior::VisitRefs(platform::RefVisitor& v) {
    v(levelDefense0);
    v(levelDefense1);
    v(levelDefense2);
    v(wepon);
    v(backWepon);
    v(anim);
}
