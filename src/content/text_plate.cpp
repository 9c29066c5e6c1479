// Plates that follow their text's colour, and the contrast maths.
#include "content/text_plate.h"

#include <algorithm>
#include <cmath>

using platform::Color;

namespace {
// Measures how well two colours contrast and uses that to choose a text's plate. Channels are
// linearised and weighted into luminances, whose ratio Apply compares for the light and dark
// plates.
float Linear(float channel) {
    const float c = std::clamp(channel, 0.0f, 1.0f);
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
}  // namespace

float RelativeLuminance(Color c) { return 0.2126f * Linear(c.r) + 0.7152f * Linear(c.g) + 0.0722f * Linear(c.b); }

float ContrastRatio(Color a, Color b) {
    const float la = RelativeLuminance(a), lb = RelativeLuminance(b);
    // The 0.05 keeps the divisor above zero: white on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

Color Over(Color top, Color below) {
    const float a = std::clamp(top.a, 0.0f, 1.0f);
    return {top.r * a + below.r * (1 - a), top.g * a + below.g * (1 - a), top.b * a + below.b * (1 - a), 1};
}

void TextPlate::Apply() {
    if (!text || !plate) return;
    const Color shown{text->color.r, text->color.g, text->color.b, 1};
    // A tie goes to the dark plate.
    const bool useLight = ContrastRatio(shown, light) > ContrastRatio(shown, dark);
    plate->color = useLight ? light : dark;
    for (auto& c : companions)
        if (c) c->color = useLight ? companionOnLight : companionOnDark;
}
