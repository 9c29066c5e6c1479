// A button shown as unusable while what it does would be refused (too little gold to place a
// soldier, too few diamonds for the next upgrade, no magic charge or the strike still cooling
// down), though it still takes the press and the game answers it as ever (a selection, the red
// diamond's flash). Only the face's picture changes: drawing shows a face named "buttonOff"
// greyed with everything on it, as it does a button that is not interactable.
#pragma once

#include <functional>

#include "platform/scene/component.h"

class UnusableLook final : public platform::Cloneable<UnusableLook, platform::Behaviour> {
public:
    // Whether the button's action would be refused now; read after every frame's updates.
    std::function<bool()> refused;

    void LateUpdate() override;
};
