// The arrow's flight: two straight legs (up, then down) along its own back, a hit test against
// the nearest living enemy every step, and rest on the ground until the shot's time is up.
#include "combat/arrow_s.h"
#include "combat/battle_observer.h"

#include "battle/canvas_ui.h"
#include "combat/combat_unit.h"
#include "platform/scene/engine.h"

using platform::Space;
using platform::Vec3;

namespace {
constexpr float kHitRadius = 1.3f;
constexpr float kClimbSpeed = 2.5f;
constexpr float kFlightSpeed = 9.0f;
constexpr float kTipDegreesPerSecond = 30.0f;
}  // namespace

void ArrowS::SetTarget(Vec3 target) {
    targetVector3 = target;
    distance = platform::Distance(transform().position(), target);
    if (combatUnit) race = combatUnit->Race();
}

void ArrowS::Update() {
    if (!CanvasUI::isFixed) MainUpdate(engine().time().deltaTime());
}

// Arrows fly on the fixed clock only while the game says so.
ArrowS::ArrowS() { FixedUpdateOnlyWhile(&CanvasUI::isFixed); }

void ArrowS::FixedUpdate() {
    if (CanvasUI::isFixed) MainUpdate(engine().time().fixedDeltaTime());
}

void ArrowS::MainUpdate(float dt) {
    // An arrow on the ground lies still and harmless until it is cleared away.
    if (transform().position().y <= 0) return;

    if (combatUnit) race = combatUnit->Race();
    if (canvasUI) {
        // Whoever is nearest to the arrow is hurt, not only the soldier it was aimed at.
        auto hit = canvasUI->FindTargetEnemyWithin(gameObject(), race, kHitRadius);
        if (hit && hit->combatUnit && hit->distance <= kHitRadius) {
            const float before = hit->combatUnit->PendingDamage();
            hit->combatUnit->Damage(damage, EDamageType::Arrow);
            if (canvasUI->observer)
                canvasUI->observer->OnDamage(combatUnit.get(), *hit->combatUnit, EDamageType::Arrow,
                                             hit->combatUnit->PendingDamage() - before);
            scene().Destroy(gameObject());
            return;
        }
    }

    // Once sinking, the arrow keeps sinking even if it drifts away from the aim point again.
    float v = isBreak ? -kClimbSpeed : kClimbSpeed;
    if (platform::Distance(targetVector3, transform().position()) <= distance * 0.5f) {
        isBreak = true;
        v = -kClimbSpeed;
    }
    transform().Translate({0, v * dt, 0}, Space::World);
    transform().Translate({0, 0, -kFlightSpeed * dt}, Space::Self);
    if (arrow) {
        platform::Transform& model = arrow->transform();
        model.Rotate(model.right(), kTipDegreesPerSecond * dt, Space::World);
    }
}
