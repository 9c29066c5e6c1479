// The user-interface layer: widgets are scene objects under a Canvas, each with a RectTransform
// (a screen rectangle anchored in its parent's, so the layout scales to any window) and the
// widget components below. Widgets are plain data: the EventSystem hit-tests and routes the
// pointer, a renderer draws them, the headless dump reads them.
//
// Screen coordinates are pixels from the bottom-left corner. Layout sizes are in reference
// pixels of a 1280x720 screen, scaled by the Canvas to the real one; on a portrait screen a
// canvas with a portrait reference scales from that one instead, and a widget with a portrait
// placement takes it there. Buttons and text inputs are never smaller than a finger.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/scene/component.h"
#include "platform/core/input.h"
#include "platform/core/math.h"

namespace platform::ui {

// A multicast event: handlers are called in the order added; adding returns an id to remove
// the handler with. Safe against handlers that add or remove handlers while it is raised.
template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;
    int Add(Handler h) {
        handlers_.push_back({nextId_, std::move(h)});
        return nextId_++;
    }
    void Remove(int id) {
        for (auto it = handlers_.begin(); it != handlers_.end(); ++it)
            if (it->first == id) {
                handlers_.erase(it);
                return;
            }
    }
    void Clear() { handlers_.clear(); }
    size_t Count() const { return handlers_.size(); }
    void Invoke(Args... args) const {
        auto copy = handlers_;
        for (auto& [id, h] : copy) h(args...);
    }

private:
    std::vector<std::pair<int, Handler>> handlers_;
    int nextId_ = 1;
};

struct Rect {
    Vec2 min, max;
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
    Vec2 center() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
    bool Contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
};

// Root of a screen-space widget tree.
class Canvas final : public Cloneable<Canvas, Component> {
public:
    Vec2 referenceResolution{1280, 720};
    // The reference of a screen taller than wide ({0, 0}: none, the landscape one serves).
    Vec2 portraitResolution{};
    // The smallest side of a button or text input, in points (0: no minimum). A smaller one
    // grows about its centre to this size, on the screen and for the pointer alike.
    float minTouchPoints = 0;

    // Reference pixels to screen pixels: the smaller of the width and height ratios, so the
    // whole reference layout always fits (a wider screen spreads the edge-anchored widgets
    // apart; a narrow one shrinks the layout to its width).
    float ScaleFactor() const;
    Rect ScreenRect() const;
    // The screen inside its insets (Screen::insetLeft...): what the widgets are laid out in.
    // A widget stretched over the whole canvas (and such a widget's like children) still covers
    // the whole screen, as a background should, while its children are laid inside.
    Rect SafeRect() const;
    // Whether the portrait reference and placements are in use: the screen is taller than
    // wide and the canvas has a portrait reference.
    bool IsPortrait() const;
    // minTouchPoints in screen pixels.
    float MinTouchPixels() const;
};

// Where a widget sits in its parent: anchors, pivot, offset and size in reference pixels.
struct Placement {
    Vec2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{};
    Vec2 sizeDelta{100, 100};
};

class RectTransform final : public Cloneable<RectTransform, Component> {
public:
    Vec2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{};  // pivot offset from the anchors' reference point, reference pixels
    Vec2 sizeDelta{100, 100};  // size beyond the anchors' span, reference pixels
    // The placement on a portrait screen (Canvas::IsPortrait), when it differs from the one above.
    std::optional<Placement> portrait;

    // The widget's rectangle on the screen.
    Rect ScreenRect() const;
    // Moves the widget so that its pivot sits at this screen point.
    void SetScreenPosition(Vec2 screen);
    Vec2 ScreenPosition() const;

    // Layout helpers: a fixed-size box anchored at one point of the parent, or stretched over
    // part of it with margins.
    void Place(Vec2 anchor, Vec2 position, Vec2 size, Vec2 pivotPoint = {0.5f, 0.5f});
    void Stretch(Vec2 aMin = {0, 0}, Vec2 aMax = {1, 1}, Vec2 marginMin = {}, Vec2 marginMax = {});
    // The same fixed-size box for portrait screens.
    void PlacePortrait(Vec2 anchor, Vec2 position, Vec2 size, Vec2 pivotPoint = {0.5f, 0.5f});

    Canvas* FindCanvas() const;
    // Whether this widget covers the whole screen under the insets too: stretched over all of
    // a canvas, or of such a widget, with no margin.
    bool Bleeds() const;
    // The placement in use on the current screen.
    Placement Active() const;
};

// Something drawn: a colour, and whether the pointer stops at it.
class Graphic : public Component {
public:
    Graphic() = default;
    Graphic(const Graphic& o) = default;
    Color color = Color::White();
    bool raycastTarget = true;
    // Colour multiplied by the tint of a button on the same object and the opacity of groups;
    // grey when the nearest button at or above it is not interactable.
    Color DisplayColor() const;
    static constexpr float kDisabledLight = 0.6f;
    float EffectiveAlpha() const;
};

enum class ImageType { Simple, Filled };
enum class FillMethod { Horizontal, Vertical, Radial };

class Image final : public Cloneable<Image, Graphic> {
public:
    std::string sprite;  // name of the picture; empty draws a plain rectangle
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    float fillAmount = 1;  // 0..1, used when Filled
    float cornerRadius = 0;
};

enum class TextAnchor { Left, Center, Right };

class Text final : public Cloneable<Text, Graphic> {
public:
    Text() { raycastTarget = false; }
    std::string text;
    float fontSize = 28;  // reference pixels
    TextAnchor alignment = TextAnchor::Center;
    bool bold = false;
};

struct ColorBlock {
    Color normalColor{1, 1, 1, 1};
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.9f, 0.9f, 0.9f, 1};  // opaque: the grey of DisplayColor shows it
};

class Button final : public Cloneable<Button, Behaviour> {
public:
    Button() = default;
    // Copies keep their settings but none of the original's handlers.
    Button(const Button& o) : Cloneable(o), colors(o.colors), interactable(o.interactable) {}

    ColorBlock colors;
    bool interactable = true;
    Event<> onClick;

    // The tint for the current state: disabled, pressed, highlighted or normal.
    Color CurrentTint() const;
    // Whether a player could click it now: shown, usable, and not in a group that blocks it.
    bool IsClickable() const;
    // Raises onClick as a click would, if the button is clickable; returns whether it was.
    bool Click();

    bool hovered = false;
    bool pressed = false;
};

class InputField final : public Cloneable<InputField, Behaviour> {
public:
    InputField() = default;
    InputField(const InputField& o)
        : Cloneable(o), text(o.text), placeholder(o.placeholder), characterLimit(o.characterLimit),
          interactable(o.interactable) {}

    std::string text;
    std::string placeholder;
    int characterLimit = 0;  // 0: no limit (counted in characters, not bytes)
    bool interactable = true;
    bool focused = false;
    Event<const std::string&> onValueChanged;
    Event<const std::string&> onEndEdit;

    // Replaces the text (cut to the limit on a character boundary) and raises onValueChanged.
    void SetText(const std::string& value);
    void Append(const std::string& utf8);
    void Backspace();
};

// Fades and disables a whole panel.
class CanvasGroup final : public Cloneable<CanvasGroup, Component> {
public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
};

// A filled bar showing current / maximum, clamped to 0..1 (an over-full value shows full).
class HealthBar final : public Cloneable<HealthBar, Component> {
public:
    Ref<Image> fill;  // the image whose fill amount shows the share
    void SetValue(float current, float maximum);
    float Value() const { return value_; }

    void VisitRefs(RefVisitor& v) override { v(fill); }

private:
    float value_ = 1;
};

// Receives the pointer when a press lands on its object (or a child without a handler of its
// own) rather than on a button.
class PointerHandler {
public:
    virtual ~PointerHandler() = default;
    virtual void OnPointerDown(Vec2 position) {}
    virtual void OnPointerUp(Vec2 position) {}
    virtual void OnDrag(Vec2 position) {}
};

// Routes the frame's pointer events to widgets: a press goes to the topmost raycast target
// under it; a button is clicked when the press and the release both land on it.
class EventSystem final : public Cloneable<EventSystem> {
public:
    void Update() override;
    // The topmost raycast-target graphic under `screen`, if any.
    Graphic* HitTest(Vec2 screen) const;
    // Processes one pointer event now; Update feeds it the frame's events from Input.
    void Dispatch(const PointerEvent& e);
    InputField* focusedInput() const { return focused_.get(); }

private:
    Ref<Button> pressedButton_;
    RefBase pressedHandler_;  // the component implementing PointerHandler
    Ref<InputField> focused_;
    Ref<Button> hovered_;
    Vec2 lastPointer_{};
    bool hoverKnown_ = false;
};

// A short message over everything, gone after `seconds` of real time (time scale ignored).
void ShowToast(Scene& scene, const std::string& message, float seconds = 3.0f);

// Something the player can tap now: a usable button or text input on a shown screen, not
// under a panel or cover, with its rectangle on the screen.
struct TouchTarget {
    GameObject* object;
    Rect rect;
};
// Every touch target of the scene's canvases in drawing order. A widget whose middle another
// widget's picture covers is left out, unless the cover is a touch target too (two targets
// overlap: a fault the caller should see).
std::vector<TouchTarget> TouchTargets(Scene& scene);
// Whether two rectangles share more than an edge.
bool Overlap(const Rect& a, const Rect& b);

// The text input that has the keyboard in the scene's event system, or null.
InputField* FocusedInput(Scene& scene);

// Whether `go` and all its parents are shown and every group above lets the pointer through.
bool BlocksRaycastsThrough(const GameObject& go);

}  // namespace platform::ui
