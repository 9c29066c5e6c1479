// EnergyBar: a soldier's floating bar over its head, a health-bar widget on the bar's object.
#pragma once

#include "platform/scene/component.h"
#include "platform/ui/ui.h"

class EnergyBar final : public platform::Cloneable<EnergyBar> {
public:
    platform::Ref<platform::ui::HealthBar> healthBar;
    void VisitRefs(platform::RefVisitor& v) override { v(healthBar); }
};
