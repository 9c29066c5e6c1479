// PnlCup: one row of the cups panel (position and name, score).
#pragma once

#include "platform/scene/component.h"
#include "platform/ui/ui.h"

class PnlCup final : public platform::Cloneable<PnlCup> {
public:
    platform::Ref<platform::ui::Text> lbl;
    platform::Ref<platform::ui::Text> lblScore;
    void VisitRefs(platform::RefVisitor& v) override {
        v(lbl);
        v(lblScore);
    }
};
