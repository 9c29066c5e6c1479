// The UI font: TrueType files whose glyphs are baked into an alpha atlas the first time a text
// needs them, with the text measures the layout needs (width of a line, word wrapping, glyph
// quads). The main font covers Latin, Greek and Cyrillic; fallback fonts (a CJK one when the
// system has it) fill in the rest, and a character no font has shows as a hollow box. Pure CPU,
// no GL; the GL side uploads `bitmap()` as a one-channel texture whenever `revision()` moves.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/math.h"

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
    // Empty atlas pixels around every glyph, so that the smaller mipmap levels a small label
    // samples from do not bleed one glyph into the next.
    static constexpr int kPadding = 8;

    Font();
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Loads the main font file; false with `error` set when it cannot.
    bool Load(const std::string& path, std::string& error);
    // Adds a font asked for the characters the ones before it lack; false (nothing added) when
    // the file is missing or not a font. The file is read only when a text first needs a
    // character the fonts before it lack (a large CJK font costs a start that shows only Latin
    // text nothing); one that turns out damaged then is dropped with a warning in the log.
    bool AddFallback(const std::string& path);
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

    // How a character is shown: by one of the fonts (`fontIndex` 0 the main one, 1.. the
    // fallbacks), as the missing-character box, or not at all (control and direction marks).
    enum class Source { Font, Box, Hidden };
    Source SourceOf(uint32_t codepoint, int* fontIndex = nullptr) const;

    // The atlas; baking a new glyph changes it and moves `revision()` on.
    const std::vector<uint8_t>& bitmap() const { return bitmap_; }
    uint64_t revision() const { return revision_; }
    // Atlas coordinates of a solid white patch, for untextured shapes drawn in the same batch.
    float whiteS() const { return whiteS_; }
    float whiteT() const { return whiteT_; }

    struct Face;  // one loaded font file

private:
    struct Baked {
        uint16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        float xoff = 0, yoff = 0, xadvance = 0;
    };
    const Baked& GlyphFor(uint32_t codepoint) const;
    // Reserves a w x h rectangle of the atlas; false when the atlas is full.
    bool Reserve(int w, int h, int& x, int& y) const;
    void BakeBox() const;

    // Reads the first waiting fallback into `faces_`; false when none is left to read.
    bool ReadNextFallback() const;

    // The fonts read so far; the fallbacks not needed yet wait in `fallbacks_`, in order. Both
    // change from the const measuring calls, as the atlas does.
    mutable std::vector<std::unique_ptr<Face>> faces_;
    mutable std::vector<std::string> fallbacks_;
    // The atlas fills on demand from the const measuring calls: it is a cache, hence mutable.
    mutable std::vector<uint8_t> bitmap_;
    mutable std::unordered_map<uint32_t, Baked> glyphs_;
    mutable Baked box_, hidden_;
    mutable int penX_ = 0, penY_ = 0, rowHeight_ = 0;
    mutable uint64_t revision_ = 0;
    float ascent_ = 0.8f, descent_ = -0.2f, lineGap_ = 0;  // per pixel of glyph height
    float whiteS_ = 0, whiteT_ = 0;
};

// File name of the CJK fallback font bundled beside the main one when the build machine has it.
inline constexpr const char* kFallbackFontName = "DroidSansFallbackFull.ttf";

// The next smaller mipmap level of a square one-channel picture of side `size` (even, or 1):
// each texel the rounded mean of the 2x2 texels under it, as GL's own mipmap filter makes it.
// Done on the CPU, software GL would otherwise compile a shader for it at start-up.
void HalveAtlas(const uint8_t* src, int size, std::vector<uint8_t>& out);

// Decodes one UTF-8 sequence at `i` (moving it on); bad bytes read as U+FFFD.
uint32_t NextCodepoint(std::string_view s, size_t& i);

// Whether a character only steers the layout (C0/C1 controls, direction marks, embeddings,
// overrides and isolates, the byte-order mark) and is never drawn.
bool IsInvisibleControl(uint32_t codepoint);

}  // namespace render
