// ArrowS: the behaviour of an archer's arrow. The template sits, inactive, on every archer;
// each shot is a free-standing copy of it that climbs, then sinks, toward the point where its
// target stood, and hurts the first enemy it comes near. Needs CanvasUI for the enemy search.
#pragma once

#include "combat/game_types.h"
#include "platform/scene/component.h"
#include "platform/core/math.h"

class CanvasUI;
class CombatUnit;

class ArrowS final : public platform::Cloneable<ArrowS> {
public:
    ArrowS();
    platform::Ref<CanvasUI> canvasUI;
    platform::Ref<CombatUnit> combatUnit;       // the archer carrying the template
    platform::Ref<platform::GameObject> arrow;  // the visible model, a child that tips over in flight
    static constexpr bool kRecopyable = true;   // plain settings: a spent shot is fired again
    float damage = 10;  // booked on the soldier hit, before its defence (the unit table's)

    // Aims the arrow at a point: the flight turns from climbing to sinking once the arrow is
    // within half of its present distance of it.
    void SetTarget(platform::Vec3 targetVector3);

    const platform::Vec3& TargetVector3() const { return targetVector3; }
    float Distance() const { return distance; }
    bool IsBreak() const { return isBreak; }

    void Update() override;
    void FixedUpdate() override;
    void VisitRefs(platform::RefVisitor& v) override {
        v(canvasUI);
        v(combatUnit);
        v(arrow);
    }

private:
    void MainUpdate(float time);

    platform::Vec3 targetVector3{};
    float distance = 0;
    bool isBreak = false;
    // The archer's army, remembered so that an arrow still in flight when its archer has been
    // removed goes on hurting the same enemies.
    ERace race = ERace::Human;
};
