// The main menu's sound switch.
#include "content/sound_toggle.h"

#include "platform/runtime/engine.h"

// Flips the engine's sound setting and rewrites the caption from that setting, touching the label
// only when its text differs; without an engine neither happens.
void SoundToggle::Toggle() {
    if (!gameObject() || !scene().HasEngine()) return;
    engine().SetSoundOn(!engine().SoundOn());
    Show();
}

void SoundToggle::Show() {
    if (!label || !scene().HasEngine()) return;
    std::string caption = SoundToggleCaption(engine().SoundOn());
    if (label->text != caption) label->text = caption;
}

std::string SoundToggleCaption(bool on) { return on ? "SOUND\nON" : "SOUND\nOFF"; }
