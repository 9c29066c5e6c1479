// Font baking with stb_truetype and the text measures of the UI.
#include "render/font.h"

#include <fstream>
#include <iterator>

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

namespace render {

uint32_t NextCodepoint(std::string_view s, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    uint8_t c = byte(i++);
    if (c < 0x80) return c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0) return 0xFFFD;
    uint32_t cp = c & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size() || (byte(i) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (byte(i++) & 0x3F);
    }
    return cp;
}

bool Font::Load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open the font file '" + path + "'";
        return false;
    }
    std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    stbtt_fontinfo info;
    if (ttf.empty() || !stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0))) {
        error = "'" + path + "' is not a TrueType font";
        return false;
    }
    int asc = 0, desc = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &asc, &desc, &gap);
    const float scale = stbtt_ScaleForPixelHeight(&info, kBakePixels) / kBakePixels;
    ascent_ = asc * scale;
    descent_ = desc * scale;
    lineGap_ = gap * scale;

    std::vector<unsigned char> pixels(static_cast<size_t>(kAtlasSize) * kAtlasSize);
    std::vector<stbtt_bakedchar> baked(kCount);
    int used = stbtt_BakeFontBitmap(ttf.data(), 0, kBakePixels, pixels.data(), kAtlasSize, kAtlasSize, kFirst, kCount,
                                    baked.data());
    if (used <= 0 || used > kAtlasSize - 8) {
        error = "the font does not fit its atlas";
        return false;
    }
    // A white patch in the bottom-right corner, below every glyph row.
    for (int y = kAtlasSize - 4; y < kAtlasSize; ++y)
        for (int x = kAtlasSize - 4; x < kAtlasSize; ++x) pixels[static_cast<size_t>(y) * kAtlasSize + x] = 255;
    whiteS_ = whiteT_ = (kAtlasSize - 2.0f) / kAtlasSize;

    glyphs_.resize(kCount);
    for (int k = 0; k < kCount; ++k) {
        const stbtt_bakedchar& b = baked[static_cast<size_t>(k)];
        glyphs_[static_cast<size_t>(k)] = {b.x0, b.y0, b.x1, b.y1, b.xoff / kBakePixels, b.yoff / kBakePixels,
                                           b.xadvance / kBakePixels};
    }
    bitmap_.assign(pixels.begin(), pixels.end());
    return true;
}

const Font::Baked& Font::GlyphFor(uint32_t cp) const {
    if (cp < kFirst || cp >= static_cast<uint32_t>(kFirst + kCount) || (cp >= 127 && cp < 160)) cp = '?';
    return glyphs_[cp - kFirst];
}

float Font::Width(std::string_view text, float pixels) const {
    if (glyphs_.empty()) return 0;
    float w = 0;
    for (size_t i = 0; i < text.size();) w += GlyphFor(NextCodepoint(text, i)).xadvance;
    return w * pixels;
}

std::vector<std::string> Font::Wrap(std::string_view text, float pixels, float maxWidth) const {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        std::string_view para = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        std::string line;
        size_t i = 0;
        while (i < para.size()) {
            size_t sp = para.find(' ', i);
            std::string_view word = para.substr(i, sp == std::string_view::npos ? std::string_view::npos : sp - i);
            std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
            if (!line.empty() && Width(candidate, pixels) > maxWidth) {
                lines.push_back(line);
                line = std::string(word);
            } else {
                line = candidate;
            }
            if (sp == std::string_view::npos) break;
            i = sp + 1;
        }
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return lines;
}

void Font::Layout(std::string_view text, float pixels, float x, float baseline, std::vector<GlyphQuad>& out) const {
    if (glyphs_.empty()) return;
    const float inv = 1.0f / kAtlasSize;
    const float k = pixels / kBakePixels;  // atlas pixels to screen pixels
    for (size_t i = 0; i < text.size();) {
        const Baked& g = GlyphFor(NextCodepoint(text, i));
        if (g.x1 > g.x0) {
            GlyphQuad q;
            q.x0 = x + g.xoff * pixels;
            q.y0 = baseline - g.yoff * pixels;  // top edge (y up)
            q.x1 = q.x0 + (g.x1 - g.x0) * k;
            q.y1 = q.y0 - (g.y1 - g.y0) * k;  // bottom edge
            q.s0 = g.x0 * inv;
            q.t0 = g.y0 * inv;
            q.s1 = g.x1 * inv;
            q.t1 = g.y1 * inv;
            out.push_back(q);
        }
        x += g.xadvance * pixels;
    }
}

}  // namespace render
