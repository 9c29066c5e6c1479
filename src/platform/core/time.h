// Frame time as the game sees it: the scaled frame delta, the fixed step, game time since
// start and the global time scale. The engine owns one Time and advances it every frame.
#pragma once

namespace platform {

class Time {
public:
    // Scaled time of the current frame (or the fixed step length inside a fixed step).
    float deltaTime() const { return inFixedStep_ ? fixedDeltaTime_ : deltaTime_; }
    // Scaled time of the current frame, also when asked from inside a fixed step.
    float frameDeltaTime() const { return deltaTime_; }
    float unscaledDeltaTime() const { return unscaledDeltaTime_; }
    float fixedDeltaTime() const { return fixedDeltaTime_; }
    void SetFixedDeltaTime(float s) { fixedDeltaTime_ = s > 0 ? s : fixedDeltaTime_; }
    // Game time since start: the sum of the scaled frame times.
    double time() const { return time_; }
    double unscaledTime() const { return unscaledTime_; }
    float timeScale() const { return timeScale_; }
    void SetTimeScale(float s) { timeScale_ = s < 0 ? 0 : s; }
    long frameCount() const { return frameCount_; }
    bool inFixedStep() const { return inFixedStep_; }
    // Longest frame the game is ever told about: a stall does not explode the simulation.
    static constexpr float kMaximumDeltaTime = 1.0f / 3.0f;

    // Engine side.
    void BeginFrame(float unscaledSeconds);
    void SetInFixedStep(bool v) { inFixedStep_ = v; }

private:
    float deltaTime_ = 0;
    float unscaledDeltaTime_ = 0;
    float fixedDeltaTime_ = 0.02f;
    float timeScale_ = 1;
    double time_ = 0;
    double unscaledTime_ = 0;
    long frameCount_ = 0;
    bool inFixedStep_ = false;
};

}  // namespace platform
