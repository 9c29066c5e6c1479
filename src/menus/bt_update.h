// BTUpdate: the widgets of one upgrade row of the main menu (value, bonus text, level bar).
#pragma once

#include "platform/scene/component.h"
#include "platform/ui/ui.h"

class BTUpdate final : public platform::Cloneable<BTUpdate> {
public:
    platform::Ref<platform::ui::Text> lblVal1;
    platform::Ref<platform::ui::Text> lblVal2;
    platform::Ref<platform::ui::Image> imgLevel;
    void VisitRefs(platform::RefVisitor& v) override {
        v(lblVal1);
        v(lblVal2);
        v(imgLevel);
    }
};
