// The main menu's sound switch: a press turns the game's sound off or back on, and its
// caption says which it is. The same switch with `vibration` set turns the device's short
// vibrations off or on. The choices themselves are the engine's, kept beside the saved game in
// their own settings file.
#pragma once

#include <string>

#include "platform/scene/component.h"
#include "platform/ui/ui.h"

class SoundToggle final : public platform::Cloneable<SoundToggle, platform::Behaviour> {
public:
    platform::Ref<platform::ui::Text> label;
    bool vibration = false;  // switches vibration rather than sound

    // Turns the sound over and shows the new state.
    void Toggle();
    // Keeps the caption in step with the setting (which a run may read after the scene is built).
    void LateUpdate() override { Show(); }

    void VisitRefs(platform::RefVisitor& v) override { v(label); }

private:
    void Show();
};

// "SOUND\nON" or "SOUND\nOFF".
std::string SoundToggleCaption(bool on);
// "VIBRATE\nON" or "VIBRATE\nOFF".
std::string VibrationToggleCaption(bool on);
