// ArrowS: the behaviour of an archer's arrow. The template sits, inactive, on every archer;
// each shot is a free-standing copy of it.
#pragma once

#include "platform/component.h"
#include "platform/math.h"

class CanvasUI;
class CombatUnit;

class ArrowS final : public platform::Cloneable<ArrowS> {
public:
    platform::Ref<CanvasUI> canvasUI;
    platform::Ref<CombatUnit> combatUnit;       // the archer carrying the template
    platform::Ref<platform::GameObject> arrow;  // the visible model, a child that tips over in flight

    const platform::Vec3& TargetVector3() const { return targetVector3; }
    float Distance() const { return distance; }
    bool IsBreak() const { return isBreak; }

    void VisitRefs(platform::RefVisitor& v) override {
        v(canvasUI);
        v(combatUnit);
        v(arrow);
    }

private:
    platform::Vec3 targetVector3{};
    float distance = 0;
    bool isBreak = false;
};
