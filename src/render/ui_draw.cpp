// Walking the Canvas trees, and the small vector pictures that stand for sprite names.
#include "render/ui_draw.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ui/ui.h"

namespace render {

using platform::Color;
using platform::Vec2;
using platform::ui::Rect;

namespace {

// Walks the scene's active objects and turns each canvas subtree into shapes in the batch. BuildUi
// hands the roots to FindCanvases, which looks down each branch for a canvas and lets a Walker
// visit everything below it, parents before children. For one object the image goes in first, then
// the input field, then the text. Images with a sprite name go to DrawSprite, which picks a
// picture by words found in the name and falls back to a plain panel when none fits. Nothing here
// clears the batch: shapes are appended to what it already holds.
Color Mul(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
Color Rgb(float r, float g, float b) { return {r, g, b, 1}; }

std::string Lower(std::string_view s) {
    std::string out(s);
    // The cast matters: tolower is undefined for a negative char, which bytes of non-ASCII text
    // can be.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}
// Matches anywhere in the name, so a short word also hits longer ones: "rate" is found in "crate".
bool Has(const std::string& s, const char* word) { return s.find(word) != std::string::npos; }

// A square of side `side` centred in `r`, so pictures keep their proportions.
struct Box {
    float x, y, s;  // bottom-left and side
    // Maps picture coordinates, 0 to 1 from the bottom left, to pixels: with x = 100 and s = 40, u
    // = 0.5 lands at 120.
    Vec2 P(float u, float v) const { return {x + u * s, y + v * s}; }
};
Box Square(const Rect& r) {
    // The shorter side decides: a 100 x 40 rectangle gives a side of 40 with 30 pixels spare left
    // and right.
    float s = std::min(r.width(), r.height());
    return {r.center().x - s * 0.5f, r.center().y - s * 0.5f, s};
}

void Star(UiBatch& b, Vec2 c, float R, Color col, int points = 5, float inner = 0.42f) {
    Vec2 pts[16];
    const int n = points * 2;
    for (int i = 0; i < n; ++i) {
        float a = 6.2831853f * i / n, rr = i % 2 ? R * inner : R;
        pts[i] = {c.x + rr * std::sin(a), c.y + rr * std::cos(a)};
    }
    for (int i = 0; i < n; ++i) b.Triangle(c, pts[i], pts[(i + 1) % n], col);
}

// ---- The buttons' icons ----------------------------------------------------------------------
//
// Every icon on a button is drawn the same way: a glyph in the caption's cream on a soft drop
// shadow, made of strokes of one weight (a tenth of the icon's side) with round ends and joints,
// and of solid shapes with the same rounding; a button that cannot be used draws it grey. Only
// the currency marks (coin, diamond) keep their own colours, since their colour is what they say.

constexpr Color kInk{1.0f, 0.97f, 0.9f, 1};
constexpr Color kInkOff{0.62f, 0.62f, 0.64f, 1};
constexpr float kStroke = 0.1f;  // of the icon's side

// Draws in the icon's square, in its units (0 to 1 from the bottom left).
struct Pen {
    UiBatch& b;
    Box q;
    Color c;
    Vec2 shift{};
    bool shadow = false;  // the soft shadow under the ink: its ends and joints hide under the ink's
    Vec2 P(float u, float v) const { return {q.x + u * q.s + shift.x, q.y + v * q.s + shift.y}; }
    float W(float k = 1) const { return kStroke * k * q.s; }
    void Dot(float u, float v, float r) const { b.Ellipse(P(u, v), r * q.s, r * q.s, c, 10); }
    // A round end or joint: a few pixels across, six sides are round enough.
    void Cap(Vec2 at, float k) const {
        if (!shadow) b.Ellipse(at, W(k) * 0.5f, W(k) * 0.5f, c, 6);
    }
    // A polyline of the one weight, round at its ends and joints.
    void Stroke(std::initializer_list<Vec2> uv, float k = 1) const {
        const Vec2* last = nullptr;
        for (const Vec2& p : uv) {
            if (last) b.Line(P(last->x, last->y), P(p.x, p.y), W(k), c);
            Cap(P(p.x, p.y), k);
            last = &p;
        }
    }
    void Arc(float u, float v, float r, float from, float to, int steps = 6, float k = 1) const {
        Vec2 prev{};
        for (int i = 0; i <= steps; ++i) {
            const float a = from + (to - from) * i / steps;
            const Vec2 p{u + r * std::cos(a), v + r * std::sin(a)};
            if (i > 0) b.Line(P(prev.x, prev.y), P(p.x, p.y), W(k), c);
            if (i == 0 || i == steps) Cap(P(p.x, p.y), k);
            prev = p;
        }
    }
    void Tri(Vec2 a, Vec2 bb, Vec2 cc) const { b.Triangle(P(a.x, a.y), P(bb.x, bb.y), P(cc.x, cc.y), c); }
    void Block(float u0, float v0, float u1, float v1, float round = 0.06f) const {
        b.RoundedRect({P(u0, v0), P(u1, v1)}, round * q.s, c);
    }
};

using Glyph = void (*)(const Pen&);

void Chevron(const Pen& p, bool right) {
    const float d = right ? 1.0f : -1.0f;
    p.Stroke({{0.5f - 0.14f * d, 0.18f}, {0.5f + 0.16f * d, 0.5f}, {0.5f - 0.14f * d, 0.82f}}, 1.4f);
}
void Swords(const Pen& p) {
    for (bool mirrored : {false, true}) {
        auto u = [&](float x) { return mirrored ? 1 - x : x; };
        p.Stroke({{u(0.32f), 0.32f}, {u(0.76f), 0.76f}});                    // the blade
        p.Tri({u(0.72f), 0.8f}, {u(0.88f), 0.88f}, {u(0.8f), 0.72f});        // its point
        p.Stroke({{u(0.2f), 0.42f}, {u(0.42f), 0.2f}});                      // the guard
        p.Stroke({{u(0.3f), 0.3f}, {u(0.18f), 0.18f}}, 0.9f);                // the grip
    }
}
void Play(const Pen& p) {
    p.Tri({0.3f, 0.2f}, {0.82f, 0.5f}, {0.3f, 0.8f});
    p.Stroke({{0.3f, 0.2f}, {0.82f, 0.5f}, {0.3f, 0.8f}, {0.3f, 0.2f}});
}

struct NamedGlyph {
    const char* name;
    Glyph draw;
};
// The icons by the sprite names the screens give them.
const NamedGlyph kGlyphs[] = {
    {"prev", [](const Pen& p) { Chevron(p, false); }},
    {"next", [](const Pen& p) { Chevron(p, true); }},
    {"home",
     [](const Pen& p) {
         p.Stroke({{0.14f, 0.5f}, {0.5f, 0.84f}, {0.86f, 0.5f}});
         p.Stroke({{0.26f, 0.52f}, {0.26f, 0.16f}, {0.74f, 0.16f}, {0.74f, 0.52f}});
         p.Block(0.43f, 0.16f, 0.57f, 0.38f, 0.03f);
     }},
    {"cup",
     [](const Pen& p) {
         p.Block(0.28f, 0.5f, 0.72f, 0.86f, 0.1f);
         p.Tri({0.28f, 0.58f}, {0.72f, 0.58f}, {0.5f, 0.4f});
         p.Arc(0.27f, 0.68f, 0.11f, 1.57f, 4.71f, 5);
         p.Arc(0.73f, 0.68f, 0.11f, 1.57f, -1.57f, 5);
         p.Stroke({{0.5f, 0.45f}, {0.5f, 0.24f}});
         p.Block(0.3f, 0.12f, 0.7f, 0.24f);
     }},
    {"star", [](const Pen& p) { Star(p.b, p.P(0.5f, 0.48f), 0.42f * p.q.s, p.c); }},
    {"magic",
     [](const Pen& p) {
         Star(p.b, p.P(0.42f, 0.42f), 0.36f * p.q.s, p.c, 4, 0.3f);
         Star(p.b, p.P(0.78f, 0.78f), 0.16f * p.q.s, p.c, 4, 0.3f);
         p.Dot(0.8f, 0.3f, 0.06f);
     }},
    {"share",
     [](const Pen& p) {
         p.Stroke({{0.72f, 0.78f}, {0.26f, 0.5f}, {0.72f, 0.22f}});
         for (Vec2 d : {Vec2{0.72f, 0.78f}, Vec2{0.26f, 0.5f}, Vec2{0.72f, 0.22f}}) p.Dot(d.x, d.y, 0.13f);
     }},
    {"more",
     [](const Pen& p) {
         for (float u : {0.16f, 0.54f})
             for (float v : {0.16f, 0.54f}) p.Block(u, v, u + 0.3f, v + 0.3f, 0.08f);
     }},
    {"sound",
     [](const Pen& p) {
         p.Block(0.12f, 0.38f, 0.3f, 0.62f, 0.04f);
         p.b.Quad(p.P(0.26f, 0.38f), p.P(0.52f, 0.18f), p.P(0.52f, 0.82f), p.P(0.26f, 0.62f), p.c);
         p.Arc(0.52f, 0.5f, 0.16f, -0.8f, 0.8f, 4);
         p.Arc(0.52f, 0.5f, 0.32f, -0.85f, 0.85f, 6);
     }},
    {"vibrate",
     [](const Pen& p) {
         p.Stroke({{0.36f, 0.18f}, {0.64f, 0.18f}, {0.64f, 0.82f}, {0.36f, 0.82f}, {0.36f, 0.18f}});
         p.Dot(0.5f, 0.3f, 0.05f);
         for (float d : {1.0f, -1.0f})
             p.Stroke({{0.5f + 0.28f * d, 0.3f}, {0.5f + 0.38f * d, 0.4f}, {0.5f + 0.28f * d, 0.5f},
                       {0.5f + 0.38f * d, 0.6f}, {0.5f + 0.28f * d, 0.7f}}, 0.8f);
     }},
    {"start", Play},
    {"play", Play},
    {"video",
     [](const Pen& p) {
         p.Stroke({{0.1f, 0.22f}, {0.9f, 0.22f}, {0.9f, 0.78f}, {0.1f, 0.78f}, {0.1f, 0.22f}});
         p.Tri({0.4f, 0.34f}, {0.66f, 0.5f}, {0.4f, 0.66f});
     }},
    {"battle", Swords},
    {"power", Swords},
    {"clear",
     [](const Pen& p) {
         p.Stroke({{0.16f, 0.74f}, {0.84f, 0.74f}});
         p.Stroke({{0.4f, 0.84f}, {0.6f, 0.84f}});
         p.Stroke({{0.24f, 0.62f}, {0.3f, 0.14f}, {0.7f, 0.14f}, {0.76f, 0.62f}});
         p.Stroke({{0.42f, 0.52f}, {0.42f, 0.3f}}, 0.8f);
         p.Stroke({{0.58f, 0.52f}, {0.58f, 0.3f}}, 0.8f);
     }},
    {"check", [](const Pen& p) { p.Stroke({{0.18f, 0.5f}, {0.4f, 0.26f}, {0.82f, 0.74f}}, 1.3f); }},
    {"cross",
     [](const Pen& p) {
         p.Stroke({{0.24f, 0.24f}, {0.76f, 0.76f}}, 1.3f);
         p.Stroke({{0.24f, 0.76f}, {0.76f, 0.24f}}, 1.3f);
     }},
    {"save",
     [](const Pen& p) {
         p.Stroke({{0.5f, 0.86f}, {0.5f, 0.38f}});
         p.Stroke({{0.32f, 0.56f}, {0.5f, 0.37f}, {0.68f, 0.56f}});
         p.Stroke({{0.16f, 0.42f}, {0.16f, 0.16f}, {0.84f, 0.16f}, {0.84f, 0.42f}});
     }},
    {"later",
     [](const Pen& p) {
         p.Arc(0.5f, 0.5f, 0.36f, 0, 6.2832f, 16);
         p.Stroke({{0.5f, 0.74f}, {0.5f, 0.5f}, {0.68f, 0.4f}});
     }},
    {"defense",
     [](const Pen& p) {
         p.Stroke({{0.2f, 0.82f}, {0.5f, 0.88f}, {0.8f, 0.82f}, {0.78f, 0.44f}, {0.5f, 0.12f}, {0.22f, 0.44f}, {0.2f, 0.82f}});
         p.Stroke({{0.5f, 0.74f}, {0.5f, 0.28f}}, 0.8f);
     }},
    {"unitspear",
     [](const Pen& p) {
         p.Stroke({{0.16f, 0.16f}, {0.7f, 0.7f}});
         p.Tri({0.62f, 0.78f}, {0.9f, 0.9f}, {0.78f, 0.62f});
         p.Stroke({{0.66f, 0.74f}, {0.9f, 0.9f}, {0.74f, 0.66f}}, 0.6f);
     }},
    {"unitsword",
     [](const Pen& p) {
         p.Stroke({{0.38f, 0.38f}, {0.84f, 0.84f}}, 1.2f);
         p.Stroke({{0.2f, 0.44f}, {0.44f, 0.2f}});
         p.Stroke({{0.3f, 0.3f}, {0.16f, 0.16f}});
         p.Dot(0.14f, 0.14f, 0.07f);
     }},
    {"unitarcher",
     [](const Pen& p) {
         p.Arc(0.22f, 0.5f, 0.42f, -1.1f, 1.1f, 8);
         p.Stroke({{0.22f + 0.42f * 0.4536f, 0.5f - 0.42f * 0.8912f}, {0.22f + 0.42f * 0.4536f, 0.5f + 0.42f * 0.8912f}}, 0.35f);
         p.Stroke({{0.14f, 0.5f}, {0.76f, 0.5f}}, 0.7f);
         p.Tri({0.72f, 0.4f}, {0.92f, 0.5f}, {0.72f, 0.6f});
     }},
    {"unitcavalry",
     [](const Pen& p) {
         p.b.Quad(p.P(0.24f, 0.12f), p.P(0.66f, 0.12f), p.P(0.62f, 0.58f), p.P(0.36f, 0.7f), p.c);  // neck
         p.b.Quad(p.P(0.36f, 0.7f), p.P(0.62f, 0.58f), p.P(0.88f, 0.44f), p.P(0.56f, 0.86f), p.c);  // head
         p.Dot(0.8f, 0.5f, 0.07f);  // the muzzle, rounded
         p.Tri({0.4f, 0.76f}, {0.44f, 0.96f}, {0.53f, 0.82f});  // the ear
         p.Stroke({{0.22f, 0.2f}, {0.3f, 0.5f}, {0.36f, 0.74f}}, 0.9f);  // the mane
     }},
    {"unitwizard",
     [](const Pen& p) {
         p.Tri({0.2f, 0.34f}, {0.8f, 0.34f}, {0.56f, 0.92f});
         p.Stroke({{0.1f, 0.3f}, {0.9f, 0.3f}});
         Star(p.b, p.P(0.5f, 0.5f), 0.1f * p.q.s, {0, 0, 0, 0.35f * p.c.a});
         p.Stroke({{0.3f, 0.08f}, {0.7f, 0.08f}}, 0.7f);
     }},
};

// A glyph's triangles in its unit square, shadow first, made once: their round parts would
// otherwise cost a sine and a cosine per side at every frame. The ink is recorded white and
// takes the icon's ink when drawn; anything else keeps its colour, its opacity scaled by the ink's.
struct GlyphMesh {
    struct Point {
        Vec2 at;
        Color c;
    };
    std::vector<Point> points;
};

std::vector<GlyphMesh> MakeGlyphMeshes() {
    constexpr float kSide = 64;  // made as drawn at this many pixels: round enough at every size
    std::vector<GlyphMesh> out;
    for (const NamedGlyph& g : kGlyphs) {
        UiBatch rec(2, 2, nullptr);  // pixels to clip space is then p - 1
        const Box q{0, 0, kSide};
        g.draw(Pen{rec, q, {0, 0, 0, 0.3f}, {kSide * 0.02f, -kSide * 0.05f}, true});
        g.draw(Pen{rec, q, {1, 1, 1, 1}});
        GlyphMesh m;
        for (const UiVertex& v : rec.vertices())
            m.points.push_back({{(v.x + 1) / kSide, (v.y + 1) / kSide}, {v.r, v.g, v.b, v.a}});
        out.push_back(std::move(m));
    }
    return out;
}

// A glyph of the table in `q`, on its shadow.
bool DrawGlyph(UiBatch& b, const std::string& name, const Box& q, Color tint, bool off) {
    static const std::vector<GlyphMesh> meshes = MakeGlyphMeshes();
    for (size_t i = 0; i < std::size(kGlyphs); ++i) {
        if (name != kGlyphs[i].name) continue;
        const Color ink = off ? Color{kInkOff.r, kInkOff.g, kInkOff.b, tint.a} : Mul(kInk, tint);
        const auto& pts = meshes[i].points;
        auto colour = [&](Color c) { return c.r == 1 && c.g == 1 && c.b == 1 ? ink : Color{c.r, c.g, c.b, c.a * ink.a}; };
        for (size_t k = 0; k + 2 < pts.size(); k += 3)
            b.Triangle(q.P(pts[k].at.x, pts[k].at.y), q.P(pts[k + 1].at.x, pts[k + 1].at.y),
                       q.P(pts[k + 2].at.x, pts[k + 2].at.y), colour(pts[k].c));
        return true;
    }
    return false;
}

Color Grey(Color c, float light) {
    const float y = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
    const float v = light * (0.55f + 0.45f * y);
    return {v, v, v * 1.03f, c.a};
}

}  // namespace

bool DrawSprite(UiBatch& b, std::string_view spriteName, const Rect& r, Color tint, bool off) {
    const std::string n = Lower(spriteName);
    const Box q = Square(r);
    if (DrawGlyph(b, n, q, tint, off)) return true;
    const float s = q.s;
    // The currency marks keep their colours, greyed on a button that cannot be used.
    auto paint = [&](Color c) { return off ? Grey(Mul(c, tint), 0.75f) : Mul(c, tint); };
    const Color gold = paint(Rgb(1.0f, 0.8f, 0.2f)), dark = Mul(Rgb(0.12f, 0.12f, 0.14f), tint), white = Mul(Rgb(1, 1, 1), tint);
    if (Has(n, "store") || Has(n, "google") || Has(n, "amazon")) {
        // The store badge: a dark plate with the store's mark drawn as every icon is, and its words.
        b.RoundedRect(r, r.height() * 0.18f, dark);
        const bool amazon = Has(n, "amazon");
        const float h = r.height();
        const Box mark{r.min.x + h * 0.18f, r.min.y + h * 0.18f, h * 0.64f};
        DrawGlyph(b, amazon ? "share" : "play", mark, tint, off);
        Rect label{{r.min.x + h * 1.0f, r.min.y}, {r.max.x - h * 0.15f, r.max.y}};
        b.TextBox(amazon ? "App Store" : "Get it on the store", h * 0.3f, label, platform::ui::TextAnchor::Left, white);
        return true;
    }
    if (Has(n, "board")) {
        // A board: a wooden frame with gold nails at its corners round the plate in the image's
        // own colour (what the rows and texts on it are read against).
        const float a = tint.a, frame = std::max(8.0f, std::min(r.width(), r.height()) * 0.034f);
        b.RoundedRect(r, frame * 2.2f, {0.36f, 0.22f, 0.11f, a});
        b.RoundedRect({{r.min.x + frame * 0.35f, r.min.y + frame * 0.35f}, {r.max.x - frame * 0.35f, r.max.y - frame * 0.35f}},
                      frame * 1.9f, {0.52f, 0.34f, 0.17f, a});
        b.RoundedRect({{r.min.x + frame, r.min.y + frame}, {r.max.x - frame, r.max.y - frame}}, frame * 1.4f, tint);
        const Color nail{0.93f, 0.74f, 0.3f, a};
        for (float x : {r.min.x + frame * 0.55f, r.max.x - frame * 0.55f})
            for (float y : {r.min.y + frame * 0.55f, r.max.y - frame * 0.55f}) b.Ellipse({x, y}, frame * 0.32f, frame * 0.32f, nail, 8);
        return true;
    }
    if (Has(n, "banner")) {
        // A ribbon banner: notched red tails behind either end, a gold frame, the plate in the
        // image's own colour inside it (what the texts on it are read against).
        const float h = r.height(), a = tint.a;
        const Color ribbon{0.62f, 0.13f, 0.1f, a}, fold{0.4f, 0.07f, 0.06f, a}, frame{0.93f, 0.72f, 0.25f, a};
        const float yb = r.min.y + h * 0.16f, yt = r.max.y - h * 0.16f, yc = (yb + yt) * 0.5f, reach = h * 0.42f;
        for (int side = 0; side < 2; ++side) {
            const float edge = side == 0 ? r.min.x : r.max.x, out = side == 0 ? -1.0f : 1.0f;
            const Vec2 in0{edge - out * h * 0.1f, yb}, in1{edge - out * h * 0.1f, yt};
            const Vec2 tip0{edge + out * reach, yb - h * 0.1f}, tip1{edge + out * reach, yt - h * 0.1f};
            const Vec2 notch{edge + out * reach * 0.6f, yc - h * 0.1f};
            b.Triangle(in0, tip0, notch, ribbon);
            b.Triangle(in0, notch, in1, ribbon);
            b.Triangle(notch, tip1, in1, ribbon);
            b.Triangle({edge, yb}, {edge + out * h * 0.16f, yb - h * 0.1f}, {edge, yb + h * 0.1f}, fold);
        }
        b.RoundedRect(r, h * 0.16f, frame);
        const float inset = std::max(3.0f, h * 0.05f);
        b.RoundedRect({{r.min.x + inset, r.min.y + inset}, {r.max.x - inset, r.max.y - inset}}, h * 0.13f, tint);
        return true;
    }
    if (Has(n, "diamond") || Has(n, "gem")) {
        Color c1 = paint(Rgb(0.4f, 0.85f, 1.0f)), c2 = paint(Rgb(0.2f, 0.6f, 0.95f));
        if (Has(n, "red")) c1 = Mul(Rgb(1.0f, 0.35f, 0.35f), tint), c2 = Mul(Rgb(0.8f, 0.1f, 0.15f), tint);
        b.Quad(q.P(0.15f, 0.62f), q.P(0.3f, 0.85f), q.P(0.7f, 0.85f), q.P(0.85f, 0.62f), c1);
        b.Triangle(q.P(0.15f, 0.62f), q.P(0.85f, 0.62f), q.P(0.5f, 0.1f), c2);
        return true;
    }
    if (Has(n, "gold") || Has(n, "coin")) {
        b.Ellipse(q.P(0.5f, 0.5f), s * 0.42f, s * 0.42f, paint(Rgb(0.85f, 0.6f, 0.1f)));
        b.Ellipse(q.P(0.5f, 0.5f), s * 0.32f, s * 0.32f, gold);
        return true;
    }
    if (Has(n, "circle") || Has(n, "round") || Has(n, "knob")) {
        b.Ellipse(r.center(), r.width() * 0.5f, r.height() * 0.5f, tint, 32);
        return true;
    }
    return false;
}

namespace {

// A button face that cannot be used now, its captions, and anything else drawn on it: no hue
// left, the face dark and the captions a light grey that still reads at 4.5:1 on it.
Color OffFace(Color c, float alpha) {
    const float y = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
    const float v = 0.2f + 0.14f * y;
    return {v, v, v * 1.04f, alpha};
}
constexpr Color kCaptionOff{0.78f, 0.78f, 0.8f, 1};

// The face's lower lip: a button stands this many pixels proud of the screen until pressed.
float Lip(const Rect& r) { return std::max(2.0f, std::round(r.height() * 0.06f)); }

bool IsFace(const std::string& sprite) { return sprite == "button" || sprite == "buttonOff"; }

// How the button nearest above a widget is shown: usable or not, pressed or not.
struct Look {
    bool off = false;
    bool pressed = false;
    float drop = 0;  // how far a pressed button's contents sink
};

struct Walker {
    UiBatch& batch;
    double seconds;
    float scale = 1;

    void Face(const Rect& r, float radius, Color c, bool pressed) {
        const float lip = Lip(r);
        if (pressed) {
            batch.RoundedRect({r.min, {r.max.x, r.max.y - lip}}, radius, c);
            return;
        }
        batch.RoundedRect(r, radius, {c.r * 0.58f, c.g * 0.58f, c.b * 0.58f, c.a});
        batch.RoundedRect({{r.min.x, r.min.y + lip}, r.max}, radius, c);
    }

    void Image(const platform::ui::Image& img, const Rect& r, const Look& look, bool face) {
        Color c = img.DisplayColor();
        if (c.a <= 0.002f) return;
        // Greyed, except shades (dark already, with no hue to lose).
        const bool shade = img.color.r + img.color.g + img.color.b < 0.15f;
        if (look.off && !shade) c = face ? OffFace(img.color, c.a) : Grey(img.color, 0.7f);
        if (look.off && face) c.a = img.DisplayColor().a;
        Rect shown = r;
        if (img.type == platform::ui::ImageType::Filled) {
            if (img.fillMethod == platform::ui::FillMethod::Radial) {
                batch.Pie(r.center(), r.width() * 0.5f, r.height() * 0.5f, img.fillAmount, c);
                return;
            }
            shown = FilledRect(r, img.fillMethod, img.fillAmount);
        }
        if (face && IsFace(img.sprite)) {
            Face(shown, img.cornerRadius * scale, c, look.pressed);
            return;
        }
        if (!img.sprite.empty() && DrawSprite(batch, img.sprite, shown, look.off ? Color{1, 1, 1, c.a} : c, look.off))
            return;
        if (img.cornerRadius > 0)
            batch.RoundedRect(shown, img.cornerRadius * scale, c);
        else
            batch.Rect(shown, c);
    }

    void Input(const platform::ui::InputField& f, const Rect& r) {
        // Text size and padding follow the field's height: a field 40 pixels high gets text of 20
        // and a pad of 8.
        const float px = std::max(10.0f, r.height() * 0.5f);
        const float pad = std::max(4.0f, r.height() * 0.2f);
        Rect inner{{r.min.x + pad, r.min.y}, {r.max.x - pad, r.max.y}};
        const bool empty = f.text.empty();
        // The baseline lies about a third of the text size below the middle, which centres the
        // letters by eye. The placeholder shows only in an empty field without focus.
        if (!empty)
            batch.TextLine(f.text, px, inner.min.x, std::round(r.center().y - px * 0.35f), {0.1f, 0.1f, 0.12f, 1});
        else if (!f.focused)
            batch.TextLine(f.placeholder, px, inner.min.x, std::round(r.center().y - px * 0.35f), {0.45f, 0.45f, 0.5f, 1});
        // The caret shows for the first 0.6 of every second: at 12.3 it is there, at 12.7 it is
        // not.
        if (f.focused && std::fmod(seconds, 1.0) < 0.6) {
            // Placed just after the typed text, or at the left edge when there is no font to
            // measure with.
            float x = inner.min.x + (batch.font() ? batch.font()->Width(f.text, px) : 0) + 1;
            batch.Rect({{x, r.center().y - px * 0.55f}, {x + std::max(2.0f, px * 0.08f), r.center().y + px * 0.55f}},
                       {0.1f, 0.1f, 0.12f, 1});
        }
    }

    void Visit(const platform::GameObject& go, Look look) {
        if (!go.activeSelf()) return;
        auto* rt = go.GetComponent<platform::ui::RectTransform>();
        auto* img = go.GetComponent<platform::ui::Image>();
        const bool face = go.GetComponent<platform::ui::Button>() != nullptr;
        if (auto* b = go.GetComponent<platform::ui::Button>()) {
            // A button that cannot be used, or whose face says what it does would be refused now
            // (too little gold or too few diamonds), is drawn off, all it carries too; a pressed
            // one sinks onto its lip.
            look.off = !b->interactable || (img && img->sprite == "buttonOff");
            look.pressed = b->pressed && !look.off;
            if (look.pressed && rt) look.drop += Lip(rt->ScreenRect());
        }
        if (rt) {
            Rect r = rt->ScreenRect();
            if (!face || !look.pressed) r = {{r.min.x, r.min.y - look.drop}, {r.max.x, r.max.y - look.drop}};
            if (img) Image(*img, r, look, face);
            if (auto* field = go.GetComponent<platform::ui::InputField>()) Input(*field, r);
            if (auto* text = go.GetComponent<platform::ui::Text>(); text && !text->text.empty()) {
                Color c = text->DisplayColor();
                if (look.off) c = {kCaptionOff.r, kCaptionOff.g, kCaptionOff.b, c.a};
                if (c.a > 0.002f) batch.TextBox(text->text, text->fontSize * scale, r, text->alignment, c, text->bold);
            }
        }
        for (auto& child : go.children()) Visit(*child, look);
    }
};

}  // namespace

namespace {

// Canvases may sit anywhere in the tree (a soldier may carry its own): each one found on an
// active branch draws its subtree, in hierarchy order.
void FindCanvases(const platform::GameObject& go, UiBatch& batch, double seconds) {
    if (!go.activeSelf()) return;
    if (auto* canvas = go.GetComponent<platform::ui::Canvas>()) {
        Walker w{batch, seconds, canvas->ScaleFactor()};
        w.Visit(go, {});
        return;
    }
    for (auto& child : go.children()) FindCanvases(*child, batch, seconds);
}

}  // namespace

void BuildUi(platform::Scene& scene, UiBatch& batch, double seconds) {
    for (auto& root : scene.roots()) FindCanvases(*root, batch, seconds);
}

}  // namespace render
