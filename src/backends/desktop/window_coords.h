// Window coordinates (points from the top-left, as the windowing system reports the cursor)
// to the game's screen pixels (framebuffer pixels from the bottom-left, as the UI layer and
// the cameras measure). On a high-density display a point is several pixels.
#pragma once

#include "platform/core/math.h"

namespace render {

inline platform::Vec2 WindowToScreen(double x, double y, int windowWidth, int windowHeight, int framebufferWidth,
                                     int framebufferHeight) {
    const float sx = windowWidth > 0 ? float(framebufferWidth) / float(windowWidth) : 1.0f;
    const float sy = windowHeight > 0 ? float(framebufferHeight) / float(windowHeight) : 1.0f;
    return {static_cast<float>(x) * sx, static_cast<float>(framebufferHeight) - static_cast<float>(y) * sy};
}

}  // namespace render
