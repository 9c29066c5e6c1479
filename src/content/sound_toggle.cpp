// The main menu's sound switch.
#include "content/sound_toggle.h"

#include "platform/scene/engine.h"
#include "save/sound_setting.h"

// Flips whichever setting `vibration` selects, then lets Show read the engine again, so the
// caption follows the engine's state and not the requested value.
void SoundToggle::Toggle() {
    if (!gameObject() || !scene().HasEngine()) return;
    if (vibration) {
        save::ChooseVibrationOn(engine(), !engine().VibrationOn());
        // Tested after the choice is made, so switching vibration off gives no pulse.
        if (engine().VibrationOn()) engine().Vibrate(30);  // the switch shows what it does
    } else {
        save::ChooseSoundOn(engine(), !engine().SoundOn());
    }
    Show();
}

void SoundToggle::Show() {
    if (!label || !scene().HasEngine()) return;
    std::string caption = vibration ? VibrationToggleCaption(engine().VibrationOn()) : SoundToggleCaption(engine().SoundOn());
    // LateUpdate comes here too, so the text is assigned only when the caption differs.
    if (label->text != caption) label->text = caption;
}

std::string SoundToggleCaption(bool on) { return on ? "SOUND\nON" : "SOUND\nOFF"; }
std::string VibrationToggleCaption(bool on) { return on ? "VIBRATE\nON" : "VIBRATE\nOFF"; }
