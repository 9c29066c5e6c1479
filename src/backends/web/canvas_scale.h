// The canvas's two measures: CSS pixels from the top left (what the page's pointer events
// report and where page elements are placed) and drawing-buffer pixels from the bottom left
// (the game's screen coordinates). Pure arithmetic, shared by the browser backend and its tests.
#pragma once

#include "platform/core/math.h"

namespace web {

struct CanvasScale {
    double cssWidth = 1, cssHeight = 1;
    int bufferWidth = 1, bufferHeight = 1;
    platform::Vec2 ToScreen(double cssX, double cssY) const;
    platform::Vec2 ToCss(platform::Vec2 screen) const;
    // Drawing-buffer pixels per CSS pixel, as drawn (the capped ratio, not the device's).
    float PixelsPerPoint() const;
};

// The largest pixel ratio drawn: a denser screen is drawn at this ratio and scaled up.
constexpr double kMaxPixelRatio = 3.0;

// The drawing buffer's size for a canvas of this CSS size at this pixel ratio: at least 1x1,
// the ratio taken as 1 when the browser reports none and capped at kMaxPixelRatio.
void BufferSizeFor(double cssWidth, double cssHeight, double pixelRatio, int& width, int& height);

}  // namespace web
