// Glyph baking on demand with stb_truetype, and the text measures of the UI.
#include "render/font.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/core/log.h"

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

struct Font::Face {
    std::vector<unsigned char> ttf;
    stbtt_fontinfo info{};
    float scale = 1;  // font units to atlas pixels at kBakePixels
};

namespace {

// Whether the bytes start as a TrueType or OpenType font (or a collection of them) does.
bool LooksLikeFont(const unsigned char* b, size_t n) {
    if (n < 12) return false;
    const uint32_t tag = static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
    return tag == 0x00010000u || tag == 0x74727565u /* true */ || tag == 0x4F54544Fu /* OTTO */ ||
           tag == 0x74746366u /* ttcf */;
}

// Whether a single font's table directory, and every table it lists, lie inside the file
// (the font reader trusts them and would read past the end of a cut-off or damaged file).
bool TablesFit(const std::vector<unsigned char>& b) {
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(b[at]) << 8 | b[at + 1]; };
    auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
    if (!LooksLikeFont(b.data(), b.size())) return false;
    if (u32(0) == 0x74746366u) return true;  // a collection: its fonts' offsets come later
    const size_t tables = u16(4);
    if (12 + 16 * tables > b.size()) return false;
    for (size_t t = 0; t < tables; ++t) {
        const uint64_t offset = u32(12 + 16 * t + 8), length = u32(12 + 16 * t + 12);
        if (offset + length > b.size()) return false;
    }
    return true;
}

std::unique_ptr<Font::Face> OpenFace(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        error = "cannot open the font file '" + path + "'";
        return nullptr;
    }
    auto face = std::make_unique<Font::Face>();
    const std::streamoff size = in.tellg();
    in.seekg(0);
    if (size > 0) {
        face->ttf.resize(static_cast<size_t>(size));
        if (!in.read(reinterpret_cast<char*>(face->ttf.data()), size)) face->ttf.clear();
    }
    const int offset = !TablesFit(face->ttf) ? -1 : stbtt_GetFontOffsetForIndex(face->ttf.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&face->info, face->ttf.data(), offset)) {
        error = "'" + path + "' is not a TrueType font";
        return nullptr;
    }
    face->scale = stbtt_ScaleForPixelHeight(&face->info, Font::kBakePixels);
    return face;
}

}  // namespace

void HalveAtlas(const uint8_t* src, int size, std::vector<uint8_t>& out) {
    const int half = std::max(1, size / 2);
    out.resize(static_cast<size_t>(half) * half);
    if (size < 2) {
        out[0] = src[0];
        return;
    }
    for (int y = 0; y < half; ++y) {
        const uint8_t* row0 = src + static_cast<size_t>(2 * y) * size;
        const uint8_t* row1 = row0 + size;
        uint8_t* to = out.data() + static_cast<size_t>(y) * half;
        for (int x = 0; x < half; ++x)
            to[x] = static_cast<uint8_t>((row0[2 * x] + row0[2 * x + 1] + row1[2 * x] + row1[2 * x + 1] + 2) / 4);
    }
}

bool IsInvisibleControl(uint32_t cp) {
    return cp < 32 || (cp >= 127 && cp < 160) || cp == 0x061C || (cp >= 0x200B && cp <= 0x200F) ||
           (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0xFEFF;
}

Font::Font() = default;
Font::~Font() = default;

bool Font::Load(const std::string& path, std::string& error) {
    std::unique_ptr<Face> face = OpenFace(path, error);
    if (!face) return false;
    int asc = 0, desc = 0, gap = 0;
    stbtt_GetFontVMetrics(&face->info, &asc, &desc, &gap);
    const float perPixel = face->scale / kBakePixels;
    ascent_ = asc * perPixel;
    descent_ = desc * perPixel;
    lineGap_ = gap * perPixel;
    faces_.clear();
    fallbacks_.clear();
    faces_.push_back(std::move(face));

    bitmap_.assign(static_cast<size_t>(kAtlasSize) * kAtlasSize, 0);
    glyphs_.clear();
    penX_ = penY_ = rowHeight_ = 0;
    // A white patch first, wide enough that every mipmap level down to 2x2 stays white at
    // its centre.
    int wx = 0, wy = 0;
    Reserve(32, 32, wx, wy);
    for (int y = wy; y < wy + 32; ++y)
        for (int x = wx; x < wx + 32; ++x) bitmap_[static_cast<size_t>(y) * kAtlasSize + x] = 255;
    whiteS_ = (wx + 16.0f) / kAtlasSize;
    whiteT_ = (wy + 16.0f) / kAtlasSize;
    BakeBox();
    ++revision_;
    return true;
}

bool Font::AddFallback(const std::string& path) {
    if (faces_.empty()) return false;
    // Only the first bytes now: whether the file is there and starts as a font.
    std::ifstream in(path, std::ios::binary);
    unsigned char head[12] = {};
    if (!in || !in.read(reinterpret_cast<char*>(head), sizeof head) || !LooksLikeFont(head, sizeof head)) return false;
    // The glyphs baked so far came from the fonts before this one, which it does not replace,
    // and characters shown as boxes are never kept: nothing baked needs baking again.
    fallbacks_.push_back(path);
    return true;
}

bool Font::ReadNextFallback() const {
    if (fallbacks_.empty()) return false;
    const std::string path = fallbacks_.front();
    fallbacks_.erase(fallbacks_.begin());
    std::string error;
    if (std::unique_ptr<Face> face = OpenFace(path, error))
        faces_.push_back(std::move(face));
    else
        platform::Log::Warning("fallback font dropped: " + error);
    return true;
}

bool Font::Reserve(int w, int h, int& x, int& y) const {
    const int pw = w + 2 * kPadding, ph = h + 2 * kPadding;
    if (pw > kAtlasSize || ph > kAtlasSize) return false;
    if (penX_ + pw > kAtlasSize) {  // next shelf
        penX_ = 0;
        penY_ += rowHeight_;
        rowHeight_ = 0;
    }
    if (penY_ + ph > kAtlasSize) return false;
    x = penX_ + kPadding;
    y = penY_ + kPadding;
    penX_ += pw;
    rowHeight_ = std::max(rowHeight_, ph);
    return true;
}

void Font::BakeBox() const {
    // A hollow box as tall as a capital letter, for characters none of the fonts has.
    const int w = static_cast<int>(kBakePixels * 0.46f), h = static_cast<int>(ascent_ * kBakePixels * 0.9f);
    const int stroke = 4;
    int bx = 0, by = 0;
    box_ = {};
    box_.xadvance = 0.6f;
    if (!Reserve(w, h, bx, by)) return;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x < stroke || y < stroke || x >= w - stroke || y >= h - stroke)
                bitmap_[static_cast<size_t>(by + y) * kAtlasSize + bx + x] = 255;
    box_ = {static_cast<uint16_t>(bx), static_cast<uint16_t>(by), static_cast<uint16_t>(bx + w),
            static_cast<uint16_t>(by + h), 0.07f, -static_cast<float>(h) / kBakePixels, 0.6f};
}

Font::Source Font::SourceOf(uint32_t cp, int* fontIndex) const {
    if (IsInvisibleControl(cp)) return Source::Hidden;
    size_t k = 0;
    do {  // the fonts read so far first; then the waiting fallbacks, each read when reached
        for (; k < faces_.size(); ++k)
            if (stbtt_FindGlyphIndex(&faces_[k]->info, static_cast<int>(cp)) != 0) {
                if (fontIndex) *fontIndex = static_cast<int>(k);
                return Source::Font;
            }
    } while (!faces_.empty() && ReadNextFallback());
    return Source::Box;
}

const Font::Baked& Font::GlyphFor(uint32_t cp) const {
    if (auto it = glyphs_.find(cp); it != glyphs_.end()) return it->second;
    int index = 0;
    switch (SourceOf(cp, &index)) {
        case Source::Hidden: return hidden_;
        case Source::Box: return box_;
        case Source::Font: break;
    }
    const Face& f = *faces_[static_cast<size_t>(index)];
    const int g = stbtt_FindGlyphIndex(&f.info, static_cast<int>(cp));
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0, advance = 0, lsb = 0;
    stbtt_GetGlyphBitmapBox(&f.info, g, f.scale, f.scale, &x0, &y0, &x1, &y1);
    stbtt_GetGlyphHMetrics(&f.info, g, &advance, &lsb);
    Baked b;
    b.xoff = x0 / kBakePixels;
    b.yoff = y0 / kBakePixels;
    b.xadvance = advance * f.scale / kBakePixels;
    const int w = x1 - x0, h = y1 - y0;
    if (w > 0 && h > 0) {
        int ax = 0, ay = 0;
        // A full atlas shows what it cannot hold as the box rather than dropping it.
        if (!Reserve(w, h, ax, ay)) return box_;
        stbtt_MakeGlyphBitmap(&f.info, &bitmap_[static_cast<size_t>(ay) * kAtlasSize + ax], w, h, kAtlasSize, f.scale,
                              f.scale, g);
        b.x0 = static_cast<uint16_t>(ax);
        b.y0 = static_cast<uint16_t>(ay);
        b.x1 = static_cast<uint16_t>(ax + w);
        b.y1 = static_cast<uint16_t>(ay + h);
        ++revision_;
    }
    return glyphs_.emplace(cp, b).first->second;
}

float Font::Width(std::string_view text, float pixels) const {
    if (faces_.empty()) return 0;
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
    if (faces_.empty()) return;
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
