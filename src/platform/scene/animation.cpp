// The animation player.
#include "platform/scene/animation.h"

#include <cmath>

#include "platform/scene/scene.h"

namespace platform {

// Plays one clip at a time, kept as an index into the clip list (-1 for none) plus its elapsed
// time. Names resolve to the first match, and Advance applies the clip's wrap mode once its length
// is reached.
int Animation::Find(std::string_view name) const {
    for (size_t i = 0; i < clips.size(); ++i)
        if (clips[i].name == name) return static_cast<int>(i);
    return -1;
}

bool Animation::Play(std::string_view name) { return Play(Find(name)); }

void Animation::Stop() {
    current_ = -1;
    time_ = 0;
}

bool Animation::IsPlaying(std::string_view name) const { return current_ >= 0 && clips[current_].name == name; }

float Animation::NormalizedTime(std::string_view name) const {
    if (!IsPlaying(name)) return 0;
    float len = clips[current_].length;
    return len > 0 ? time_ / len : 0;
}

const AnimationClip* Animation::CurrentClip() const { return current_ >= 0 ? &clips[current_] : nullptr; }

void Animation::Advance(float dt) {
    if (current_ < 0) return;
    const AnimationClip& c = clips[current_];
    time_ += dt;
    // A clip without length never ends or wraps, which also keeps a zero divisor out of fmod.
    if (c.length <= 0) return;
    if (time_ >= c.length) {
        switch (c.wrapMode) {
            case WrapMode::Once: Stop(); break;
            // Keeps the overshoot: with length 1, time 0.9 plus a step of 0.3 continues at 0.2.
            case WrapMode::Loop: time_ = std::fmod(time_, c.length); break;
            case WrapMode::ClampForever: time_ = c.length; break;
        }
    }
}

void Animation::OnAttach() { scene().AddAnimation(this); }
void Animation::OnDetach() { scene().RemoveAnimation(this); }

}  // namespace platform
