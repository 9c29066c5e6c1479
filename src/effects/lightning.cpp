// The storm's two resumable tasks.
#include "effects/lightning.h"

#include "platform/scene/engine.h"

void Lightning::Start() {
    // A thunder task made and dropped unstarted leaves its frame spare for the claps to come,
    // so that the storm's claps during a fight allocate nothing. Nothing of it runs.
    { platform::Task unstarted = Soundfx(); }
    StartCoroutine(Storm());
}

platform::Task Lightning::Storm() {
    for (;;) {
        co_await platform::WaitForSeconds{engine().random().Range(offMin, offMax)};
        if (LightningBolt) {
            LightningBolt->SetActive(true);
            // The turns add up from flash to flash.
            LightningBolt->transform().Rotate(platform::Vec3::Up(), static_cast<float>(engine().random().Range(1, 360)),
                                              platform::Space::Self);
        }
        StartCoroutine(Soundfx());
        co_await platform::WaitForSeconds{engine().random().Range(onMin, onMax)};
        if (LightningBolt) LightningBolt->SetActive(false);
    }
}

platform::Task Lightning::Soundfx() {
    ThunderRND = engine().random().Range(1, 5);
    ThunderVol = engine().random().Range(0.2f, 1.0f);
    ThunderWait = ThunderDelay(ThunderVol);
    // A wait of zero or less ends at the next frame.
    if (ThunderWait > 0)
        co_await platform::WaitForSeconds{ThunderWait};
    else
        co_await platform::NextFrame{};
    const platform::Ref<platform::AudioSource>* sources[] = {&ThunderAudioA, &ThunderAudioB, &ThunderAudioC, &ThunderAudioD};
    if (ThunderRND >= 1 && ThunderRND <= 4) {
        if (platform::AudioSource* s = sources[ThunderRND - 1]->get()) {
            s->volume = ThunderVol;
            s->Play();
        }
    }
    ThunderRND = 0;
}

void Lightning::VisitRefs(platform::RefVisitor& v) {
    v(ThunderAudioA);
    v(ThunderAudioB);
    v(ThunderAudioC);
    v(ThunderAudioD);
    v(LightningBolt);
}
