/*
 * Maps points between the page and the drawing buffer by scaling each axis separately and flipping
 * y, and computes the buffer size for a canvas.
 */
#include "backends/web/canvas_scale.h"

#include <algorithm>
#include <cmath>

namespace backends::web {

platform::Vec2 CanvasScale::ToScreen(double cssX, double cssY) const {
    const double sx = cssWidth > 0 ? bufferWidth / cssWidth : 1.0;
    const double sy = cssHeight > 0 ? bufferHeight / cssHeight : 1.0;
    // With an 800x600 buffer over 400x300 CSS pixels, (100, 50) becomes (200, 600 - 100 = 500).
    return {static_cast<float>(cssX * sx), static_cast<float>(bufferHeight - cssY * sy)};
}

platform::Vec2 CanvasScale::ToCss(platform::Vec2 screen) const {
    const double sx = bufferWidth > 0 ? cssWidth / bufferWidth : 1.0;
    const double sy = bufferHeight > 0 ? cssHeight / bufferHeight : 1.0;
    return {static_cast<float>(screen.x * sx), static_cast<float>((bufferHeight - screen.y) * sy)};
}

float CanvasScale::PixelsPerPoint() const {
    return cssWidth > 0 && bufferWidth > 0 ? static_cast<float>(bufferWidth / cssWidth) : 1.0f;
}

void BufferSizeFor(double cssWidth, double cssHeight, double pixelRatio, int& width, int& height) {
    // The negated test also catches NaN, for which `>` is false.
    if (!(pixelRatio > 0) || !std::isfinite(pixelRatio)) pixelRatio = 1;
    pixelRatio = std::min(pixelRatio, kMaxPixelRatio);
    auto side = [&](double css) {
        if (!(css > 0) || !std::isfinite(css)) return 1;
        // A ratio of 4 is already capped to 3 here, so 333.5 CSS pixels give 1000.5, rounded to
        // 1001.
        return std::max(1, static_cast<int>(std::lround(css * pixelRatio)));
    };
    width = side(cssWidth);
    height = side(cssHeight);
}

}  // namespace backends::web
