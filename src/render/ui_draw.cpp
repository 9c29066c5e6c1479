// Walking the Canvas trees, and the small vector pictures that stand for sprite names.
#include "render/ui_draw.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "platform/ui/ui.h"

namespace render {

using platform::Color;
using platform::Vec2;
using platform::ui::Rect;

namespace {

Color Mul(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
Color Rgb(float r, float g, float b) { return {r, g, b, 1}; }

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}
bool Has(const std::string& s, const char* word) { return s.find(word) != std::string::npos; }

// A square of side `side` centred in `r`, so pictures keep their proportions.
struct Box {
    float x, y, s;  // bottom-left and side
    Vec2 P(float u, float v) const { return {x + u * s, y + v * s}; }
};
Box Square(const Rect& r) {
    float s = std::min(r.width(), r.height());
    return {r.center().x - s * 0.5f, r.center().y - s * 0.5f, s};
}

void Star(UiBatch& b, Vec2 c, float R, Color col) {
    Vec2 pts[10];
    for (int i = 0; i < 10; ++i) {
        float a = 6.2831853f * i / 10, rr = i % 2 ? R * 0.42f : R;
        pts[i] = {c.x + rr * std::sin(a), c.y + rr * std::cos(a)};
    }
    for (int i = 0; i < 10; ++i) b.Triangle(c, pts[i], pts[(i + 1) % 10], col);
}

void Arrow(UiBatch& b, const Box& q, bool right, Color col) {
    float d = right ? 1.0f : -1.0f;
    auto P = [&](float u, float v) { return q.P(0.5f + d * (u - 0.5f), v); };
    b.Quad(P(0.15f, 0.4f), P(0.55f, 0.4f), P(0.55f, 0.6f), P(0.15f, 0.6f), col);
    b.Triangle(P(0.5f, 0.2f), P(0.88f, 0.5f), P(0.5f, 0.8f), col);
}

}  // namespace

bool DrawSprite(UiBatch& b, std::string_view spriteName, const Rect& r, Color tint) {
    const std::string n = Lower(spriteName);
    const Box q = Square(r);
    const float s = q.s;
    const Color metal = Mul(Rgb(0.85f, 0.87f, 0.92f), tint), wood = Mul(Rgb(0.6f, 0.4f, 0.2f), tint),
                gold = Mul(Rgb(1.0f, 0.8f, 0.2f), tint), dark = Mul(Rgb(0.12f, 0.12f, 0.14f), tint),
                white = Mul(Rgb(1, 1, 1), tint);
    if (Has(n, "store") || Has(n, "google") || Has(n, "amazon")) {
        b.RoundedRect(r, r.height() * 0.18f, dark);
        const bool amazon = Has(n, "amazon");
        float h = r.height();
        if (amazon) {
            b.Line({r.min.x + h * 0.3f, r.min.y + h * 0.3f}, {r.min.x + h * 0.9f, r.min.y + h * 0.25f}, h * 0.07f,
                   Mul(Rgb(1.0f, 0.6f, 0.1f), tint));
        } else {
            Vec2 a{r.min.x + h * 0.3f, r.min.y + h * 0.2f};
            b.Triangle(a, {a.x + h * 0.5f, r.center().y}, {a.x, r.max.y - h * 0.2f}, Mul(Rgb(0.2f, 0.8f, 0.4f), tint));
        }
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
    if (Has(n, "spear") || Has(n, "lance")) {
        b.Line(q.P(0.2f, 0.15f), q.P(0.72f, 0.67f), s * 0.07f, wood);
        b.Triangle(q.P(0.66f, 0.74f), q.P(0.88f, 0.88f), q.P(0.74f, 0.66f), metal);
        return true;
    }
    if (Has(n, "sword")) {
        b.Line(q.P(0.35f, 0.35f), q.P(0.82f, 0.82f), s * 0.1f, metal);
        b.Line(q.P(0.2f, 0.42f), q.P(0.42f, 0.2f), s * 0.07f, gold);
        b.Line(q.P(0.16f, 0.16f), q.P(0.32f, 0.32f), s * 0.06f, wood);
        return true;
    }
    if (Has(n, "archer") || Has(n, "bow") || Has(n, "arrow")) {
        const int k = 10;
        for (int i = 0; i < k; ++i) {
            float a0 = -1.2f + 2.4f * i / k, a1 = -1.2f + 2.4f * (i + 1) / k;
            b.Line(q.P(0.3f + 0.4f * std::cos(a0), 0.5f + 0.4f * std::sin(a0)),
                   q.P(0.3f + 0.4f * std::cos(a1), 0.5f + 0.4f * std::sin(a1)), s * 0.07f, wood);
        }
        b.Line(q.P(0.3f + 0.4f * std::cos(1.2f), 0.5f + 0.4f * std::sin(1.2f)),
               q.P(0.3f + 0.4f * std::cos(-1.2f), 0.5f - 0.4f * std::sin(1.2f)), s * 0.02f, white);
        b.Line(q.P(0.2f, 0.5f), q.P(0.82f, 0.5f), s * 0.03f, wood);
        b.Triangle(q.P(0.78f, 0.44f), q.P(0.92f, 0.5f), q.P(0.78f, 0.56f), metal);
        return true;
    }
    if (Has(n, "cavalry") || Has(n, "calavary") || Has(n, "horse")) {
        Color hide = Mul(Rgb(0.55f, 0.36f, 0.2f), tint);
        b.Quad(q.P(0.25f, 0.15f), q.P(0.65f, 0.15f), q.P(0.6f, 0.6f), q.P(0.35f, 0.7f), hide);  // neck
        b.Quad(q.P(0.35f, 0.7f), q.P(0.6f, 0.6f), q.P(0.85f, 0.45f), q.P(0.55f, 0.85f), hide);  // head
        b.Triangle(q.P(0.4f, 0.78f), q.P(0.45f, 0.95f), q.P(0.52f, 0.82f), hide);              // ear
        b.Ellipse(q.P(0.58f, 0.68f), s * 0.035f, s * 0.035f, dark, 10);
        b.Line(q.P(0.3f, 0.2f), q.P(0.4f, 0.75f), s * 0.06f, dark);  // mane
        return true;
    }
    if (Has(n, "wizard") || Has(n, "mage") || Has(n, "heal")) {
        b.Line(q.P(0.35f, 0.1f), q.P(0.55f, 0.7f), s * 0.07f, wood);
        b.Ellipse(q.P(0.58f, 0.78f), s * 0.13f, s * 0.13f, Mul(Rgb(0.5f, 0.9f, 1.0f), tint));
        Star(b, q.P(0.78f, 0.3f), s * 0.12f, gold);
        return true;
    }
    if (Has(n, "diamond") || Has(n, "gem")) {
        Color c1 = Mul(Rgb(0.4f, 0.85f, 1.0f), tint), c2 = Mul(Rgb(0.2f, 0.6f, 0.95f), tint);
        if (Has(n, "red")) c1 = Mul(Rgb(1.0f, 0.35f, 0.35f), tint), c2 = Mul(Rgb(0.8f, 0.1f, 0.15f), tint);
        b.Quad(q.P(0.15f, 0.62f), q.P(0.3f, 0.85f), q.P(0.7f, 0.85f), q.P(0.85f, 0.62f), c1);
        b.Triangle(q.P(0.15f, 0.62f), q.P(0.85f, 0.62f), q.P(0.5f, 0.1f), c2);
        return true;
    }
    if (Has(n, "magic") || Has(n, "star") || Has(n, "rate")) {
        Star(b, q.P(0.5f, 0.5f), s * 0.45f, gold);
        return true;
    }
    if (Has(n, "gold") || Has(n, "coin")) {
        b.Ellipse(q.P(0.5f, 0.5f), s * 0.42f, s * 0.42f, Mul(Rgb(0.85f, 0.6f, 0.1f), tint));
        b.Ellipse(q.P(0.5f, 0.5f), s * 0.32f, s * 0.32f, gold);
        return true;
    }
    if (Has(n, "cup") || Has(n, "trophy") || Has(n, "leader")) {
        b.Quad(q.P(0.25f, 0.85f), q.P(0.75f, 0.85f), q.P(0.62f, 0.45f), q.P(0.38f, 0.45f), gold);
        b.Rect({q.P(0.45f, 0.22f), q.P(0.55f, 0.45f)}, gold);
        b.Rect({q.P(0.3f, 0.12f), q.P(0.7f, 0.22f)}, gold);
        return true;
    }
    if (Has(n, "video") || Has(n, "play")) {
        b.RoundedRect({q.P(0.08f, 0.2f), q.P(0.92f, 0.8f)}, s * 0.1f, Mul(Rgb(0.85f, 0.15f, 0.15f), tint));
        b.Triangle(q.P(0.4f, 0.35f), q.P(0.65f, 0.5f), q.P(0.4f, 0.65f), white);
        return true;
    }
    if (Has(n, "home")) {
        b.Triangle(q.P(0.12f, 0.5f), q.P(0.5f, 0.88f), q.P(0.88f, 0.5f), white);
        b.Rect({q.P(0.22f, 0.12f), q.P(0.78f, 0.5f)}, white);
        return true;
    }
    if (Has(n, "next") || Has(n, "right")) return Arrow(b, q, true, white), true;
    if (Has(n, "prev") || Has(n, "left") || Has(n, "back")) return Arrow(b, q, false, white), true;
    if (Has(n, "shield") || Has(n, "defen")) {
        b.Quad(q.P(0.18f, 0.85f), q.P(0.82f, 0.85f), q.P(0.78f, 0.4f), q.P(0.22f, 0.4f), metal);
        b.Triangle(q.P(0.22f, 0.4f), q.P(0.78f, 0.4f), q.P(0.5f, 0.08f), metal);
        return true;
    }
    if (Has(n, "power") || Has(n, "attack")) {
        b.Line(q.P(0.2f, 0.2f), q.P(0.82f, 0.82f), s * 0.09f, metal);
        b.Line(q.P(0.8f, 0.2f), q.P(0.18f, 0.82f), s * 0.09f, metal);
        return true;
    }
    if (Has(n, "circle") || Has(n, "round") || Has(n, "knob")) {
        b.Ellipse(r.center(), r.width() * 0.5f, r.height() * 0.5f, tint, 32);
        return true;
    }
    return false;
}

namespace {

struct Walker {
    UiBatch& batch;
    double seconds;
    float scale = 1;

    void Image(const platform::ui::Image& img, const Rect& r) {
        const Color c = img.DisplayColor();
        if (c.a <= 0.002f) return;
        Rect shown = r;
        if (img.type == platform::ui::ImageType::Filled) {
            if (img.fillMethod == platform::ui::FillMethod::Radial) {
                batch.Pie(r.center(), r.width() * 0.5f, r.height() * 0.5f, img.fillAmount, c);
                return;
            }
            shown = FilledRect(r, img.fillMethod, img.fillAmount);
        }
        if (!img.sprite.empty() && DrawSprite(batch, img.sprite, shown, c)) return;
        if (img.cornerRadius > 0)
            batch.RoundedRect(shown, img.cornerRadius * scale, c);
        else
            batch.Rect(shown, c);
    }

    void Input(const platform::ui::InputField& f, const Rect& r) {
        const float px = std::max(10.0f, r.height() * 0.5f);
        const float pad = std::max(4.0f, r.height() * 0.2f);
        Rect inner{{r.min.x + pad, r.min.y}, {r.max.x - pad, r.max.y}};
        const bool empty = f.text.empty();
        if (!empty)
            batch.TextLine(f.text, px, inner.min.x, std::round(r.center().y - px * 0.35f), {0.1f, 0.1f, 0.12f, 1});
        else if (!f.focused)
            batch.TextLine(f.placeholder, px, inner.min.x, std::round(r.center().y - px * 0.35f), {0.45f, 0.45f, 0.5f, 1});
        if (f.focused && std::fmod(seconds, 1.0) < 0.6) {
            float x = inner.min.x + (batch.font() ? batch.font()->Width(f.text, px) : 0) + 1;
            batch.Rect({{x, r.center().y - px * 0.55f}, {x + std::max(2.0f, px * 0.08f), r.center().y + px * 0.55f}},
                       {0.1f, 0.1f, 0.12f, 1});
        }
    }

    void Visit(const platform::GameObject& go) {
        if (!go.activeSelf()) return;
        if (auto* rt = go.GetComponent<platform::ui::RectTransform>()) {
            const Rect r = rt->ScreenRect();
            if (auto* img = go.GetComponent<platform::ui::Image>()) Image(*img, r);
            if (auto* field = go.GetComponent<platform::ui::InputField>()) Input(*field, r);
            if (auto* text = go.GetComponent<platform::ui::Text>(); text && !text->text.empty()) {
                Color c = text->DisplayColor();
                if (c.a > 0.002f) batch.TextBox(text->text, text->fontSize * scale, r, text->alignment, c, text->bold);
            }
        }
        for (auto& child : go.children()) Visit(*child);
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
        w.Visit(go);
        return;
    }
    for (auto& child : go.children()) FindCanvases(*child, batch, seconds);
}

}  // namespace

void BuildUi(platform::Scene& scene, UiBatch& batch, double seconds) {
    for (auto& root : scene.roots()) FindCanvases(*root, batch, seconds);
}

}  // namespace render
