// Per-frame input events.
#include "platform/core/input.h"

#include <algorithm>

namespace platform {

bool Input::GetKeyDown(KeyCode key) const {
    return std::find(current_.keys.begin(), current_.keys.end(), key) != current_.keys.end();
}

void Input::BeginFrame() {
    // Last frame's events land in next_ and are cleared there, so both sets keep their vectors'
    // storage.
    std::swap(current_, next_);
    next_.keys.clear();
    next_.pointer.clear();
    // Without pointer events the last position stands.
    if (!current_.pointer.empty()) pointerPosition_ = current_.pointer.back().position;
}

}  // namespace platform
