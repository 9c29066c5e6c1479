// Readable texts whatever colour the game gives them: the plate behind a text turns light under
// a dark text and dark under a light one, and the other texts on that plate follow. Also the
// contrast measure (relative luminance and contrast ratio of sRGB colours) the choice uses.
#pragma once

#include <vector>

#include "platform/scene/component.h"
#include "platform/core/math.h"
#include "platform/ui/ui.h"

// Relative luminance of an sRGB colour (its alpha ignored), 0 for black to 1 for white.
float RelativeLuminance(platform::Color c);
// Contrast ratio of two opaque colours, from 1 (alike) to 21 (black on white).
float ContrastRatio(platform::Color a, platform::Color b);
// `top` drawn with its alpha over the opaque `below`.
platform::Color Over(platform::Color top, platform::Color below);

class TextPlate final : public platform::Cloneable<TextPlate, platform::Behaviour> {
public:
    platform::Ref<platform::ui::Text> text;    // the text whose colour the game sets
    platform::Ref<platform::ui::Image> plate;  // drawn behind it
    std::vector<platform::Ref<platform::ui::Text>> companions;  // other texts on the plate
    platform::Color light{0.94f, 0.95f, 1.0f, 1}, dark{0.03f, 0.03f, 0.05f, 1};
    platform::Color companionOnLight{0.05f, 0.07f, 0.2f, 1}, companionOnDark{1, 1, 1, 1};

    void LateUpdate() override { Apply(); }
    // Picks the plate that reads best under the text's colour now.
    void Apply();

    void VisitRefs(platform::RefVisitor& v) override {
        v(text);
        v(plate);
        for (auto& c : companions) v(c);
    }
};
