// Widget layout, tints, opacity and pointer routing.
#include "platform/ui/ui.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/engine.h"
#include "platform/scene/scene.h"

namespace platform::ui {

// ---- Layout ------------------------------------------------------------------------------

float Canvas::ScaleFactor() const {
    // The ratios are taken against the safe rectangle, so insets shrink the layout as a smaller
    // window would. With no insets, 2400x1080 against a 1280x720 reference gives 1.875 and 1.5,
    // and the result is 1.5.
    Rect r = SafeRect();
    const Vec2 ref = IsPortrait() ? portraitResolution : referenceResolution;
    float sx = r.width() / ref.x, sy = r.height() / ref.y;
    // Written as negated comparisons so that NaN is caught along with zero and negative ratios.
    // SetScreenPosition divides by this factor.
    if (!(sx > 0) || !(sy > 0)) return 1;
    return std::min(sx, sy);
}

bool Canvas::IsPortrait() const {
    if (!(portraitResolution.x > 0) || !(portraitResolution.y > 0)) return false;
    const Screen& s = const_cast<Canvas*>(this)->engine().screen();
    return s.height > s.width;
}

float Canvas::MinTouchPixels() const {
    const Screen& s = const_cast<Canvas*>(this)->engine().screen();
    // A screen that reports no density counts as one pixel per point. At 3 pixels per point, a
    // minimum of 40 points becomes 120 pixels.
    const float ratio = s.pixelsPerPoint > 0 ? s.pixelsPerPoint : 1;
    return std::max(0.0f, minTouchPoints) * ratio;
}

Rect Canvas::ScreenRect() const {
    const Screen& s = const_cast<Canvas*>(this)->engine().screen();
    return {{0, 0}, {static_cast<float>(s.width), static_cast<float>(s.height)}};
}

Rect Canvas::SafeRect() const {
    const Screen& s = const_cast<Canvas*>(this)->engine().screen();
    const float w = static_cast<float>(s.width), h = static_cast<float>(s.height);
    // An inset may take at most a quarter of its side, so two opposite ones leave at least half of
    // the screen. On a 1000-pixel width a left inset of 400 counts as 250, and a negative one as
    // 0.
    auto clamp = [](float v, float most) { return v > 0 ? std::min(v, most * 0.25f) : 0.0f; };
    return {{clamp(s.insetLeft, w), clamp(s.insetBottom, h)}, {w - clamp(s.insetRight, w), h - clamp(s.insetTop, h)}};
}

Canvas* RectTransform::FindCanvas() const {
    // The search starts at the widget's own object, so a canvas finds itself and the nearest
    // canvas wins.
    for (GameObject* g = gameObject(); g; g = g->parent())
        if (auto* c = g->GetComponent<Canvas>()) return c;
    return nullptr;
}

namespace {

// The rectangle the anchors refer to, and the scale of reference pixels, for `rt`.
Canvas* ParentSpace(const RectTransform& rt, Rect& parent, float& scale) {
    Canvas* canvas = rt.FindCanvas();
    scale = canvas ? canvas->ScaleFactor() : 1.0f;
    GameObject* p = rt.gameObject()->parent();
    RectTransform* prt = p ? p->GetComponent<RectTransform>() : nullptr;
    // A parent that covers the whole screen is passed over in favour of the safe rectangle;
    // otherwise the children of a full-screen background would slide under the insets. Asking the
    // parent for its ScreenRect repeats the layout up the tree.
    if (prt && !rt.gameObject()->GetComponent<Canvas>() && !prt->Bleeds())
        parent = prt->ScreenRect();
    else
        parent = canvas ? canvas->SafeRect() : Rect{{0, 0}, {1280, 720}};
    return canvas;
}

bool FillsParent(const Placement& p) {
    // The pivot is left out because it cancels when the size equals the anchor span and the offset
    // is zero. The comparisons are exact, so even a tiny margin makes the widget an ordinary one.
    return p.anchorMin.x == 0 && p.anchorMin.y == 0 && p.anchorMax.x == 1 && p.anchorMax.y == 1 &&
           p.sizeDelta.x == 0 && p.sizeDelta.y == 0 && p.anchoredPosition.x == 0 && p.anchoredPosition.y == 0;
}

// The placement in use under `canvas` (looked up once by the caller: layout runs every frame).
Placement ActiveUnder(const RectTransform& rt, const Canvas* canvas) {
    // The portrait placement replaces all five values together; nothing is merged from the
    // landscape fields.
    if (rt.portrait && canvas && canvas->IsPortrait()) return *rt.portrait;
    return {rt.anchorMin, rt.anchorMax, rt.pivot, rt.anchoredPosition, rt.sizeDelta};
}

}  // namespace

Placement RectTransform::Active() const { return ActiveUnder(*this, FindCanvas()); }

bool RectTransform::Bleeds() const {
    if (gameObject()->GetComponent<Canvas>()) return true;
    Canvas* canvas = FindCanvas();
    if (!canvas || !FillsParent(ActiveUnder(*this, canvas))) return false;
    GameObject* p = gameObject()->parent();
    RectTransform* prt = p ? p->GetComponent<RectTransform>() : nullptr;
    // One ancestor with a margin or offset is enough to stop the chain. A parent without a
    // RectTransform counts as covering the screen.
    return !prt || prt->Bleeds();
}

Rect RectTransform::ScreenRect() const {
    if (auto* c = gameObject()->GetComponent<Canvas>()) return c->ScreenRect();
    // A full-screen widget skips the anchor arithmetic below, which would confine it to the safe
    // rectangle.
    if (Bleeds())
        if (Canvas* c = FindCanvas()) return c->ScreenRect();
    Rect parent;
    float scale;
    Canvas* canvas = ParentSpace(*this, parent, scale);
    const Placement p = ActiveUnder(*this, canvas);
    // Anchors are fractions of the parent, while offsets and sizes are reference pixels multiplied
    // by the scale. On a 1920x1080 canvas at scale 1.5, a 900x70 box anchored at the middle with
    // offset (0, -150) has anchor point (960, 540), size 1350x105 and pivot point (960, 315), so
    // it runs from (285, 262.5) to (1635, 367.5).
    Vec2 aMin{parent.min.x + parent.width() * p.anchorMin.x, parent.min.y + parent.height() * p.anchorMin.y};
    Vec2 aMax{parent.min.x + parent.width() * p.anchorMax.x, parent.min.y + parent.height() * p.anchorMax.y};
    Vec2 size{aMax.x - aMin.x + p.sizeDelta.x * scale, aMax.y - aMin.y + p.sizeDelta.y * scale};
    Vec2 pivotPos{aMin.x + (aMax.x - aMin.x) * p.pivot.x + p.anchoredPosition.x * scale,
                  aMin.y + (aMax.y - aMin.y) * p.pivot.y + p.anchoredPosition.y * scale};
    Rect r;
    r.min = {pivotPos.x - size.x * p.pivot.x, pivotPos.y - size.y * p.pivot.y};
    r.max = {r.min.x + size.x, r.min.y + size.y};
    // A finger-sized target: a button or text input grows about its centre.
    if (canvas && canvas->minTouchPoints > 0 &&
        (gameObject()->GetComponent<Button>() || gameObject()->GetComponent<InputField>())) {
        const float least = canvas->MinTouchPixels();
        const Vec2 mid = r.center();
        // Each axis grows separately and ignores the pivot. A side from 100 to 130 with a minimum
        // of 50 has its middle at 115 and becomes 90 to 140.
        if (r.width() < least) r.min.x = mid.x - least * 0.5f, r.max.x = mid.x + least * 0.5f;
        if (r.height() < least) r.min.y = mid.y - least * 0.5f, r.max.y = mid.y + least * 0.5f;
    }
    return r;
}

Vec2 RectTransform::ScreenPosition() const {
    Rect r = ScreenRect();
    const Vec2 pv = Active().pivot;
    return {r.min.x + r.width() * pv.x, r.min.y + r.height() * pv.y};
}

void RectTransform::SetScreenPosition(Vec2 screen) {
    Vec2 now = ScreenPosition();
    Rect parent;
    float scale;
    ParentSpace(*this, parent, scale);
    if (scale <= 0) return;
    // The move is relative: the pixel distance from the present position is turned into reference
    // pixels and added to the offset, so the anchors need no solving. At scale 1.5, 30 pixels to
    // the right add 20.
    const Vec2 by{(screen.x - now.x) / scale, (screen.y - now.y) / scale};
    if (portrait)
        if (Canvas* c = FindCanvas(); c && c->IsPortrait()) {
            // Only the placement in use is moved, so the landscape position survives a drag made
            // in portrait.
            portrait->anchoredPosition.x += by.x;
            portrait->anchoredPosition.y += by.y;
            return;
        }
    anchoredPosition.x += by.x;
    anchoredPosition.y += by.y;
}

void RectTransform::Place(Vec2 anchor, Vec2 position, Vec2 size, Vec2 pivotPoint) {
    // With both anchors at one point the anchor span is zero, which makes sizeDelta the full size
    // of the box.
    anchorMin = anchorMax = anchor;
    pivot = pivotPoint;
    anchoredPosition = position;
    sizeDelta = size;
}

void RectTransform::PlacePortrait(Vec2 anchor, Vec2 position, Vec2 size, Vec2 pivotPoint) {
    portrait = Placement{anchor, anchor, pivotPoint, position, size};
}

void RectTransform::Stretch(Vec2 aMin, Vec2 aMax, Vec2 marginMin, Vec2 marginMax) {
    anchorMin = aMin;
    anchorMax = aMax;
    pivot = {0.5f, 0.5f};
    // Margins become a negative size and a shift of the centred pivot. In a parent 400 wide,
    // margins of 10 and 30 give sizeDelta -40 and offset -10: the width is 360, the centre 190,
    // and the box runs from 10 to 370. With the default arguments the result satisfies
    // FillsParent.
    sizeDelta = {-(marginMin.x + marginMax.x), -(marginMin.y + marginMax.y)};
    anchoredPosition = {(marginMin.x - marginMax.x) * 0.5f, (marginMin.y - marginMax.y) * 0.5f};
}

// ---- Colour and opacity ------------------------------------------------------------------

namespace {
// The product of the opacity groups above a widget (a fade may overshoot 1 by one step).
float GroupAlpha(const GameObject* go) {
    // Each group is clamped before multiplying, so an overshoot in one cannot brighten another.
    // Two nested groups at 0.5 give 0.25.
    float a = 1;
    for (const GameObject* g = go; g; g = g->parent())
        if (auto* group = g->GetComponent<CanvasGroup>()) a *= std::clamp(group->alpha, 0.0f, 1.0f);
    return a;
}
}  // namespace

// Leaves out the button tint, whose alpha DisplayColor does include.
float Graphic::EffectiveAlpha() const { return color.a * GroupAlpha(gameObject()); }

Color Graphic::DisplayColor() const {
    Color c = color;
    if (auto* b = gameObject()->GetComponent<Button>()) {
        Color t = b->CurrentTint();
        c = {c.r * t.r, c.g * t.g, c.b * t.b, c.a * t.a};
    }
    // A button that cannot be used is drawn grey, caption and pictures included, so that
    // nothing looks pressable that is not: its colours lose their hue and most of their light.
    for (const GameObject* g = gameObject(); g; g = g->parent())
        if (auto* b = g->GetComponent<Button>()) {
            // Only the nearest button decides; the loop ends there whether or not it is usable, so
            // a usable button inside a disabled one keeps its colours.
            if (!b->interactable) {
                const float grey = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
                const float k = kDisabledLight;
                // For colours in 0..1 the result stays between 0.25 and 0.55, with slightly more
                // blue. White under the default disabled tint has grey 0.9, giving 0.52, 0.52 and
                // 0.54.
                c = {0.25f + grey * k * 0.5f, 0.25f + grey * k * 0.5f, 0.27f + grey * k * 0.5f, c.a};
            }
            break;
        }
    c.a *= GroupAlpha(gameObject());
    return c;
}

// ---- Button and input --------------------------------------------------------------------

InputField* FocusedInput(Scene& scene) {
    // Only root objects are examined, and the first event system found answers, even when it has
    // no focused input.
    for (auto& root : scene.roots())
        if (auto* es = root->GetComponent<EventSystem>()) return es->focusedInput();
    return nullptr;
}

bool BlocksRaycastsThrough(const GameObject& go) {
    if (!go.activeInHierarchy()) return false;
    for (const GameObject* g = &go; g; g = g->parent())
        if (auto* group = g->GetComponent<CanvasGroup>())
            if (!group->blocksRaycasts) return false;
    return true;
}

Color Button::CurrentTint() const {
    // The order sets the priority: a disabled button ignores press and hover, and a pressed one
    // shows the press although the pointer is also over it.
    if (!interactable) return colors.disabledColor;
    if (pressed) return colors.pressedColor;
    if (hovered) return colors.highlightedColor;
    return colors.normalColor;
}

bool Button::IsClickable() const {
    if (!interactable || !enabled || !BlocksRaycastsThrough(*gameObject())) return false;
    for (const GameObject* g = gameObject(); g; g = g->parent())
        if (auto* group = g->GetComponent<CanvasGroup>())
            if (!group->interactable) return false;
    return true;
}

bool Button::Click() {
    // Checked at the moment of the click, so a button that became unusable between press and
    // release raises nothing.
    if (!IsClickable()) return false;
    onClick.Invoke();
    return true;
}

namespace {

// Byte length of the first `chars` UTF-8 characters of `s`.
size_t Utf8Prefix(const std::string& s, size_t chars) {
    size_t i = 0, n = 0;
    while (i < s.size() && n < chars) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The high bits of the lead byte give the length: 110 means 2, 1110 means 3 and 11110
        // means 4. Any other byte counts as one character, so the loop always advances.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        // A sequence cut short at the end of the string must not carry the index past it.
        i = std::min(s.size(), i + len);
        ++n;
    }
    return i;
}

}  // namespace

void InputField::SetText(const std::string& value) {
    std::string v = characterLimit > 0 ? value.substr(0, Utf8Prefix(value, static_cast<size_t>(characterLimit))) : value;
    // Unchanged text raises no event, which includes typing into a field already at its limit.
    if (v == text) return;
    text = std::move(v);
    onValueChanged.Invoke(text);
}

void InputField::Append(const std::string& utf8) { SetText(text + utf8); }

void InputField::Backspace() {
    if (text.empty()) return;
    size_t i = text.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    // The index has moved back over continuation bytes (10xxxxxx) to the lead byte. For "é",
    // stored as C3 A9, it goes from 1 to 0 and both bytes are removed.
    SetText(text.substr(0, i));
}

void HealthBar::SetValue(float current, float maximum) {
    // A maximum of zero or less shows an empty bar instead of dividing by it.
    float v = maximum > 0 ? current / maximum : 0;
    if (!(v >= 0)) v = 0;  // also catches NaN
    value_ = std::min(v, 1.0f);
    if (fill) fill->fillAmount = value_;
}

// ---- Toast -------------------------------------------------------------------------------

namespace {

class Toast final : public Cloneable<Toast> {
public:
    float secondsLeft = 3;
    void Update() override {
        secondsLeft -= engine().time().unscaledDeltaTime();
        if (secondsLeft <= 0) scene().Destroy(gameObject());
    }
};

}  // namespace

void ShowToast(Scene& scene, const std::string& message, float seconds) {
    // The loop does not stop at a match, so the last active root canvas is used, the one that
    // HitTest also treats as topmost. Without one the message is dropped.
    GameObject* canvas = nullptr;
    for (auto& r : scene.roots())
        if (r->activeSelf() && r->GetComponent<Canvas>()) canvas = r.get();
    if (!canvas) return;
    GameObject* box = scene.CreateGameObject("toast", canvas);
    auto* rt = box->AddComponent<RectTransform>();
    rt->Place({0.5f, 0.5f}, {0, -150}, {900, 70});
    if (const Canvas* c = canvas->GetComponent<Canvas>(); c->portraitResolution.x > 0)  // narrower, two lines
        rt->PlacePortrait({0.5f, 0.5f}, {0, -150}, {c->portraitResolution.x - 60, 100});
    auto* bg = box->AddComponent<Image>();
    bg->color = {0.08f, 0.08f, 0.1f, 0.85f};
    // Presses pass through the toast to the widgets beneath; its label lets them through too,
    // because Text clears this flag when constructed.
    bg->raycastTarget = false;
    box->AddComponent<Toast>()->secondsLeft = seconds;
    GameObject* label = scene.CreateGameObject("toastText", box);
    label->AddComponent<RectTransform>()->Stretch();
    auto* t = label->AddComponent<Text>();
    t->text = message;
    t->fontSize = 26;
}

// ---- Pointer routing ---------------------------------------------------------------------

namespace {

// Visits parents before children and siblings in order, overwriting `top` at each hit, so the last
// one stands. A hidden object or a group that lets the pointer through drops its whole subtree.
// Children are tested even when the point is outside their parent.
void Walk(GameObject& go, Vec2 p, Graphic*& top) {
    if (!go.activeSelf()) return;
    if (auto* group = go.GetComponent<CanvasGroup>())
        if (!group->blocksRaycasts) return;
    if (auto* g = go.GetComponent<Graphic>()) {
        auto* rt = go.GetComponent<RectTransform>();
        if (g->raycastTarget && rt && rt->ScreenRect().Contains(p)) top = g;  // later draws on top
    }
    for (auto& c : go.children()) Walk(*c, p, top);
}

}  // namespace

Graphic* EventSystem::HitTest(Vec2 screen) const {
    Graphic* top = nullptr;
    for (auto& root : scene().roots())
        if (root->activeSelf() && root->GetComponent<Canvas>()) Walk(*root, screen, top);
    return top;
}

bool Overlap(const Rect& a, const Rect& b) {
    // Strict comparisons: sides 0 to 10 and 10 to 20 touch but do not overlap.
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

namespace {

// The button or text input a graphic belongs to: itself or its nearest parent with one.
GameObject* TargetOwner(GameObject* g) {
    for (; g; g = g->parent())
        if (g->GetComponent<Button>() || g->GetComponent<InputField>()) return g;
    return nullptr;
}

void CollectTargets(GameObject& go, std::vector<TouchTarget>& out) {
    if (!go.activeSelf()) return;
    if (auto* group = go.GetComponent<CanvasGroup>())
        if (!group->blocksRaycasts) return;
    auto* rt = go.GetComponent<RectTransform>();
    const auto* b = go.GetComponent<Button>();
    const auto* f = go.GetComponent<InputField>();
    if (rt && ((b && b->IsClickable()) || (f && f->interactable && f->enabled && BlocksRaycastsThrough(go))))
        out.push_back({&go, rt->ScreenRect()});
    for (auto& c : go.children()) CollectTargets(*c, out);
}

}  // namespace

std::vector<TouchTarget> TouchTargets(Scene& scene) {
    std::vector<TouchTarget> all;
    for (auto& root : scene.roots())
        if (root->activeSelf() && root->GetComponent<Canvas>()) CollectTargets(*root, all);
    std::vector<TouchTarget> shown;
    // All targets must be collected before this pass, since a cover is judged by whether its owner
    // is in the list. A centre that hits nothing, or a picture with no owner, gives a null owner
    // that matches no entry.
    for (const TouchTarget& t : all) {
        Graphic* top = nullptr;
        for (auto& root : scene.roots())
            if (root->activeSelf() && root->GetComponent<Canvas>()) Walk(*root, t.rect.center(), top);
        GameObject* owner = top ? TargetOwner(top->gameObject()) : nullptr;
        bool ownerIsTarget = false;
        for (const TouchTarget& o : all) ownerIsTarget = ownerIsTarget || o.object == owner;
        if (ownerIsTarget) shown.push_back(t);
    }
    return shown;
}

void EventSystem::Dispatch(const PointerEvent& e) {
    Graphic* hit = HitTest(e.position);
    Button* button = nullptr;
    Component* handlerComponent = nullptr;
    InputField* input = nullptr;
    // Climbs from the hit graphic and stops at the first object with a button, input or handler,
    // so a press on a caption reaches its button.
    for (GameObject* g = hit ? hit->gameObject() : nullptr; g && !button && !handlerComponent && !input; g = g->parent()) {
        if (auto* b = g->GetComponent<Button>()) button = b;
        if (auto* f = g->GetComponent<InputField>()) input = f;
        for (auto& c : g->components())
            if (dynamic_cast<PointerHandler*>(c.get())) handlerComponent = c.get();
    }
    auto handlerOf = [](Object* o) { return o ? dynamic_cast<PointerHandler*>(o) : nullptr; };

    switch (e.phase) {
        case PointerPhase::Down:
            // Pressing anywhere but the focused field ends its editing, even if nothing was hit or
            // the new field is not interactable.
            if (auto* f = focused_.get(); f && f != input) {
                f->focused = false;
                f->onEndEdit.Invoke(f->text);
                focused_ = nullptr;
            }
            if (input && input->interactable) {
                input->focused = true;
                focused_ = input;
            }
            pressedButton_ = button;
            if (button) button->pressed = true;
            // A button takes precedence over a handler on the same object. The handler is
            // remembered so that drag and release reach it wherever the pointer has gone.
            pressedHandler_.Rebind(button ? nullptr : handlerComponent);
            if (auto* h = handlerOf(pressedHandler_.GetObject())) h->OnPointerDown(e.position);
            break;
        case PointerPhase::Drag:
            if (auto* h = handlerOf(pressedHandler_.GetObject())) h->OnDrag(e.position);
            break;
        case PointerPhase::Move: break;  // hover only
        case PointerPhase::Up: {
            Button* pressed = pressedButton_.get();
            // The pressed state is cleared before Click, so onClick handlers already see the
            // button released. Releasing over a different button, or none, clears it without a
            // click.
            if (pressed) pressed->pressed = false;
            pressedButton_ = nullptr;
            if (pressed && pressed == button) pressed->Click();
            if (auto* h = handlerOf(pressedHandler_.GetObject())) h->OnPointerUp(e.position);
            pressedHandler_.Reset();
            break;
        }
    }
}

void EventSystem::Update() {
    Input& in = engine().input();
    // Hover follows the pointer (for the highlighted tint); it is looked up again only when the
    // pointer moved, so an idle frame walks no widget tree.
    const Vec2 at = in.pointerPosition();
    // The flag forces a lookup on the first frame, when lastPointer_ holds no real position yet.
    // Pointer events force one even if the pointer stayed still.
    if (!hoverKnown_ || !(at == lastPointer_) || !in.pointerEvents().empty()) {
        hoverKnown_ = true;
        lastPointer_ = at;
        Button* over = nullptr;
        Graphic* top = HitTest(at);
        for (GameObject* g = top ? top->gameObject() : nullptr; g && !over; g = g->parent())
            over = g->GetComponent<Button>();
        if (hovered_.get() != over) {
            if (Button* old = hovered_.get()) old->hovered = false;
            hovered_ = over;
            if (over) over->hovered = true;
        }
    }
    for (const PointerEvent& e : in.pointerEvents()) Dispatch(e);
}

}  // namespace platform::ui
