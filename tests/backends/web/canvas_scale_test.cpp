// The browser canvas's two measures: a tap at a CSS point must reach the game at the drawing
// buffer's pixel under it (y flipped), and back again, at any pixel ratio.
#include <gtest/gtest.h>

#include "backends/web/canvas_scale.h"

namespace {

TEST(CanvasScale, CssPointsAndScreenPixelsMapBothWays) {
    struct Case {
        backends::web::CanvasScale scale;
        double cssX, cssY;
        float screenX, screenY;
    } cases[] = {
        {{390, 844, 390, 844}, 0, 0, 0, 844},          // top left is the screen's top row
        {{390, 844, 390, 844}, 390, 844, 390, 0},      // bottom right is the origin's row
        {{390, 844, 1170, 2532}, 100, 200, 300, 1932},  // a pixel ratio of 3
        {{844, 390, 1688, 780}, 422, 195, 844, 390},    // landscape at 2, the middle
    };
    for (const Case& c : cases) {
        const platform::Vec2 s = c.scale.ToScreen(c.cssX, c.cssY);
        EXPECT_FLOAT_EQ(s.x, c.screenX) << c.cssX << "," << c.cssY;
        EXPECT_FLOAT_EQ(s.y, c.screenY) << c.cssX << "," << c.cssY;
        const platform::Vec2 back = c.scale.ToCss(s);
        EXPECT_NEAR(back.x, c.cssX, 1e-3);
        EXPECT_NEAR(back.y, c.cssY, 1e-3);
    }
}

// The buffer's size, and the pixels per CSS pixel the game sizes finger targets by: as drawn,
// so a capped ratio does not make 44 CSS pixels larger than they are on the screen.
TEST(CanvasScale, TheBufferFollowsThePixelRatioWithinLimits) {
    struct Case {
        double w, h, ratio;
        int bw, bh;
        float perPoint;
    } cases[] = {
        {390, 844, 1, 390, 844, 1},
        {390, 844, 2.625, 1024, 2216, 1024.0f / 390},  // rounded, not cut
        {390, 844, 4, 1170, 2532, 3},                   // capped at 3
        {390, 844, 0, 390, 844, 1},                     // no ratio reported: 1
        {0, 844, 2, 1, 1688, 1},                        // a hidden canvas still has a pixel
    };
    for (const Case& c : cases) {
        int bw = 0, bh = 0;
        backends::web::BufferSizeFor(c.w, c.h, c.ratio, bw, bh);
        EXPECT_EQ(bw, c.bw) << c.w << "x" << c.h << " at " << c.ratio;
        EXPECT_EQ(bh, c.bh) << c.w << "x" << c.h << " at " << c.ratio;
        const backends::web::CanvasScale scale{c.w, c.h, bw, bh};
        EXPECT_FLOAT_EQ(scale.PixelsPerPoint(), c.perPoint) << c.w << "x" << c.h << " at " << c.ratio;
    }
}

}  // namespace
