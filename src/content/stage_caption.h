// The main menu's caption under the preview stage: names the race and unit type of the model
// shown, since several of them look alike from behind. Scene content; reads only which preview
// model is active.
#pragma once

#include <string>
#include <vector>

#include "platform/scene/component.h"
#include "platform/scene/game_object.h"
#include "platform/ui/ui.h"

class StageCaption final : public platform::Cloneable<StageCaption, platform::Behaviour> {
public:
    platform::Ref<platform::ui::Text> label;
    std::vector<platform::Ref<platform::GameObject>> models;  // the preview models...
    std::vector<std::string> captions;                         // ...and what each is called

    // After the menu has switched models this frame, names the one on the stage.
    void LateUpdate() override;

    void VisitRefs(platform::RefVisitor& v) override {
        v(label);
        for (auto& m : models) v(m);
    }
};

// "HUMAN SPEAR", "WOOD ELF CAVALRY": what the caption calls a race and unit type.
std::string StageCaptionText(const char* race, const char* type);
