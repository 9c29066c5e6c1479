// Input as data: the backend (window or headless script) feeds pointer and key events before
// a frame, and behaviours read them during it. Both feed the same events, so runs repeat.
#pragma once

#include <vector>

#include "platform/core/math.h"

namespace platform {

enum class KeyCode { Escape, Space, Return };

// Move: the pointer moved with no press (a mouse hovering); Drag: moved while pressed.
enum class PointerPhase { Down, Drag, Up, Move };

struct PointerEvent {
    PointerPhase phase;
    Vec2 position;  // screen pixels, origin at the bottom left
};

class Input {
public:
    // True in the frame in which the key went down.
    bool GetKeyDown(KeyCode key) const;
    // Pointer events of the current frame, in the order they happened.
    const std::vector<PointerEvent>& pointerEvents() const { return current_.pointer; }
    Vec2 pointerPosition() const { return pointerPosition_; }

    // Backend side: queue events for the next frame, then BeginFrame() makes them current.
    void QueueKeyDown(KeyCode key) { next_.keys.push_back(key); }
    void QueuePointer(PointerEvent e) { next_.pointer.push_back(e); }
    void BeginFrame();

private:
    struct Events {
        std::vector<KeyCode> keys;
        std::vector<PointerEvent> pointer;
    };
    Events current_, next_;
    Vec2 pointerPosition_{};
};

}  // namespace platform
