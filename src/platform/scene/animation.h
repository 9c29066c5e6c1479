// The named-clip animation player.
//
// Play semantics the game's strike rhythm relies on:
//   - playing the clip that is already playing continues it;
//   - playing another clip stops the current one; a stopped clip starts from 0 when played;
//   - a Once clip stops when it reaches its end (its time returns to 0), so playing it again
//     starts a new pass; a Loop clip wraps; a ClampForever clip holds its last pose.
// Time advances after the behaviours' updates, by the scaled frame time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/component.h"

namespace platform {

enum class WrapMode { Once, Loop, ClampForever };

// What a clip does to a figure's limbs; the renderer poses the model from it.
// Cheer is drawn only (the winners at the result, told by their FigureLook): no clip plays it.
enum class Motion { Idle, Walk, Strike, Shoot, Heal, DeathA, DeathB, Spin, Cheer };

struct AnimationClip {
    std::string name;
    float length = 1;  // seconds
    WrapMode wrapMode = WrapMode::Loop;
    Motion motion = Motion::Idle;
};

class Animation final : public Cloneable<Animation, Component> {
public:
    Animation() : Cloneable(kAnimationList) {}

    std::vector<AnimationClip> clips;

    void AddClip(AnimationClip clip) { clips.push_back(std::move(clip)); }
    // Plays the clip named `name`; false when there is no such clip.
    bool Play(std::string_view name);
    // The place in `clips` of the first clip named `name` (-1: none), to play and read it by
    // that place instead of by name: Play(ClipIndex(n)) is Play(n) while the clips stay as
    // they are.
    int ClipIndex(std::string_view name) const { return Find(name); }
    bool Play(int clip) {
        if (clip < 0 || static_cast<size_t>(clip) >= clips.size()) return false;
        if (clip != current_) {
            current_ = clip;
            time_ = 0;
        }
        return true;
    }
    float NormalizedTime(int clip) const {
        if (clip < 0 || clip != current_) return 0;
        const float len = clips[static_cast<size_t>(current_)].length;
        return len > 0 ? time_ / len : 0;
    }
    void Stop();
    bool IsPlaying(std::string_view name) const;
    bool isPlaying() const { return current_ >= 0; }
    // Elapsed time of the clip over its length (0 for a clip that is not playing).
    float NormalizedTime(std::string_view name) const;
    const AnimationClip* CurrentClip() const;
    float CurrentTime() const { return time_; }

    // Engine side: advance the playing clip.
    void Advance(float dt);

protected:
    void OnAttach() override;
    void OnDetach() override;

private:
    int Find(std::string_view name) const;
    int current_ = -1;
    float time_ = 0;
};

}  // namespace platform
