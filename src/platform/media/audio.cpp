// Audio sources hand their clips to the engine's audio device.
#include "platform/media/audio.h"

#include "platform/scene/engine.h"

namespace platform {

void AudioSource::Play() {
    if (!clip || !gameObject() || !scene().HasEngine()) return;
    engine().audio().Play(*clip, volume, transform().position());
}

}  // namespace platform
