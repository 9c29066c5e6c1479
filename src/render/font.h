// The UI font: a TrueType file baked once into an alpha atlas, with the text measures the
// layout needs (width of a line, word wrapping, glyph quads). Pure CPU, no GL; the GL side
// uploads `bitmap()` as a one-channel texture.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/math.h"

namespace render {

// One glyph's rectangle on the screen (pixels, y up) and in the atlas (0..1, t down).
struct GlyphQuad {
    float x0, y0, x1, y1;
    float s0, t0, s1, t1;
};

class Font {
public:
    static constexpr float kBakePixels = 48;  // glyph height the atlas is baked at
    static constexpr int kAtlasSize = 1024;

    // Loads and bakes the font file; false with `error` set when it cannot.
    bool Load(const std::string& path, std::string& error);
    bool loaded() const { return !bitmap_.empty(); }

    // Width of one line of UTF-8 text at `pixels` glyph height (no kerning).
    float Width(std::string_view text, float pixels) const;
    // Splits at spaces (and at '\n') into lines no wider than `maxWidth` where the words allow.
    std::vector<std::string> Wrap(std::string_view text, float pixels, float maxWidth) const;
    // Appends the quads of one line whose pen starts at `x` on the baseline `baseline`.
    void Layout(std::string_view text, float pixels, float x, float baseline, std::vector<GlyphQuad>& out) const;

    float Ascent(float pixels) const { return ascent_ * pixels; }
    float Descent(float pixels) const { return descent_ * pixels; }  // negative: below the baseline
    float LineHeight(float pixels) const { return (ascent_ - descent_ + lineGap_) * pixels; }

    const std::vector<uint8_t>& bitmap() const { return bitmap_; }
    // Atlas coordinates of a solid white patch, for untextured shapes drawn in the same batch.
    float whiteS() const { return whiteS_; }
    float whiteT() const { return whiteT_; }

private:
    struct Baked {
        uint16_t x0, y0, x1, y1;
        float xoff, yoff, xadvance;
    };
    static constexpr int kFirst = 32, kCount = 224;  // Latin-1 without control characters
    const Baked& GlyphFor(uint32_t codepoint) const;

    std::vector<uint8_t> bitmap_;
    std::vector<Baked> glyphs_;
    float ascent_ = 0.8f, descent_ = -0.2f, lineGap_ = 0;  // per pixel of glyph height
    float whiteS_ = 0, whiteT_ = 0;
};

// Decodes one UTF-8 sequence at `i` (moving it on); bad bytes read as U+FFFD.
uint32_t NextCodepoint(std::string_view s, size_t& i);

}  // namespace render
