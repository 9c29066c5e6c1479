// The browser backend: WebGL 2 through Emscripten's html5 API, input handed over by the page.
#include "backends/web/web_backend.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include "platform/media/camera.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/ui/ui.h"
#include "render/gl_renderer.h"
#include "backends/openal/openal_audio.h"

// The page's side of the text input that stands over the game's name field (app.js).
EM_JS(void, web_show_text_input, (double x, double y, double w, double h, const char* text, int limit), {
    if (Module.battlePage) Module.battlePage.showTextInput(x, y, w, h, UTF8ToString(text), limit);
});
// The notice on the screen, for the page to read (and assistive tools to announce).
EM_JS(void, web_show_notice, (const char* text), {
    if (Module.battlePage) Module.battlePage.notice(UTF8ToString(text));
});
// The page's safe area (env(safe-area-inset-*)), CSS pixels: left, top, right, bottom.
EM_JS(void, web_read_insets, (double* out), {
    var v = Module.battlePage && Module.battlePage.insets ? Module.battlePage.insets() : [0, 0, 0, 0];
    for (var i = 0; i < 4; ++i) HEAPF64[(out >> 3) + i] = v[i] || 0;
});
EM_JS(void, web_hide_text_input, (), {
    if (Module.battlePage) Module.battlePage.hideTextInput();
});

namespace web {

using platform::PointerPhase;
using platform::Vec2;

struct WebBackend::Impl {
    platform::Engine& engine;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
    std::unique_ptr<render::GlRenderer> renderer = std::make_unique<render::GlRenderer>();
    CanvasScale scale;
    bool pressed = false;
    bool downThisFrame = false;
    Vec2 downAt{};
    double noticeLeft = 0;
    // The game's text field the page's input stands over, while it is open.
    platform::ui::InputField* textFor = nullptr;
    bool textOpen = false;
    double lastFrameMs = 0;
    double insets[4] = {0, 0, 0, 0};  // CSS pixels: left, top, right, bottom
    int framesSinceInsets = 0;
    std::function<void(double)> step;
    std::function<void(Vec2)> press;

    explicit Impl(platform::Engine& e) : engine(e) {}
    ~Impl() {
        renderer.reset();
        if (context) emscripten_webgl_destroy_context(context);
    }

    platform::ui::InputField* FocusedInput() const { return platform::ui::FocusedInput(engine.scene()); }

    // The canvas fills the page: its drawing buffer follows the CSS size and the pixel ratio.
    void Resize() {
        double cw = 0, ch = 0;
        emscripten_get_element_css_size("#canvas", &cw, &ch);
        int bw = 1, bh = 1;
        BufferSizeFor(cw, ch, emscripten_get_device_pixel_ratio(), bw, bh);
        if (bw != scale.bufferWidth || bh != scale.bufferHeight) emscripten_set_canvas_element_size("#canvas", bw, bh);
        const bool resized = cw != scale.cssWidth || ch != scale.cssHeight;
        scale = {cw > 0 ? cw : 1, ch > 0 ? ch : 1, bw, bh};
        // Sizes the player's finger needs are in CSS pixels.
        platform::Screen screen{bw, bh, scale.PixelsPerPoint()};
        // The insets change with the turn of the phone (which resizes) and seldom otherwise.
        if (resized || ++framesSinceInsets >= 30) {
            framesSinceInsets = 0;
            web_read_insets(insets);
        }
        const double ratio = scale.PixelsPerPoint();
        screen.insetLeft = static_cast<float>(insets[0] * ratio);
        screen.insetTop = static_cast<float>(insets[1] * ratio);
        screen.insetRight = static_cast<float>(insets[2] * ratio);
        screen.insetBottom = static_cast<float>(insets[3] * ratio);
        engine.screen() = screen;
    }

    // Opens the page's input over a newly focused field (or one tapped again after the phone's
    // keyboard was put away); closes it when the game's field lost the focus.
    void FollowTextFocus() {
        platform::ui::InputField* field = FocusedInput();
        if (!field || !field->interactable) {
            if (textOpen) web_hide_text_input();
            textOpen = false;
            textFor = nullptr;
            return;
        }
        auto* rt = field->gameObject()->GetComponent<platform::ui::RectTransform>();
        if (!rt) return;
        const platform::ui::Rect r = rt->ScreenRect();
        const bool tappedAgain = downThisFrame && r.Contains(downAt);
        if (field == textFor && (textOpen || !tappedAgain)) return;
        const Vec2 topLeft = scale.ToCss({r.min.x, r.max.y});
        const Vec2 bottomRight = scale.ToCss({r.max.x, r.min.y});
        web_show_text_input(topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y,
                            field->text.c_str(), field->characterLimit);
        textFor = field;
        textOpen = true;
    }
};

WebBackend::WebBackend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WebBackend::~WebBackend() = default;

platform::Engine& WebBackend::engine() { return impl_->engine; }

std::unique_ptr<WebBackend> WebBackend::Create(platform::Engine& engine, const std::string& fontPath,
                                               std::string& error) {
    auto impl = std::make_unique<Impl>(engine);
    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.majorVersion = 2;
    attrs.minorVersion = 0;
    attrs.alpha = false;
    attrs.depth = true;
    attrs.antialias = true;
    attrs.premultipliedAlpha = false;
    impl->context = emscripten_webgl_create_context("#canvas", &attrs);
    if (impl->context <= 0) {
        error = "this browser cannot draw the game (no WebGL 2)";
        impl->context = 0;
        return nullptr;
    }
    emscripten_webgl_make_context_current(impl->context);
    impl->Resize();
    if (!impl->renderer->Init(fontPath, error)) return nullptr;
    return std::unique_ptr<WebBackend>(new WebBackend(std::move(impl)));
}

bool WebBackend::Frame() { return FrameAfter(1.0 / 60.0); }

bool WebBackend::FrameAfter(double seconds) {
    Impl& s = *impl_;
    const double start = emscripten_get_now();
    s.Resize();
    if (s.step)
        s.step(seconds);
    else
        s.engine.Frame(static_cast<float>(seconds));
    s.FollowTextFocus();
    s.downThisFrame = false;
    if (platform::Camera* cam = platform::Camera::Main(s.engine.scene()))
        render::SetListener(s.engine.audio(), cam->transform().position(), cam->transform().forward(),
                            cam->transform().up());
    if (s.noticeLeft > 0) {
        s.noticeLeft -= seconds;
        if (s.noticeLeft <= 0) {
            s.renderer->SetNotice({});
            web_show_notice("");
        }
    }
    s.renderer->Draw(s.engine, s.scale.bufferWidth, s.scale.bufferHeight);
    s.lastFrameMs = emscripten_get_now() - start;
    return !s.engine.services().QuitRequested();
}

void WebBackend::Pointer(Phase phase, double cssX, double cssY) {
    Impl& s = *impl_;
    const Vec2 at = s.scale.ToScreen(cssX, cssY);
    if (s.step) {
        if (phase == Phase::Up && s.press) s.press(at);
        return;
    }
    platform::Input& in = s.engine.input();
    switch (phase) {
        case Phase::Down:
            s.pressed = true;
            s.downThisFrame = true;
            s.downAt = at;
            in.QueuePointer({PointerPhase::Down, at});
            break;
        case Phase::Move:
            // A move with nothing pressed is a hover (the mouse); the UI only tints under it.
            in.QueuePointer({s.pressed ? PointerPhase::Drag : PointerPhase::Move, at});
            break;
        case Phase::Up:
        case Phase::Cancel:
            if (!s.pressed) break;  // one release per press
            s.pressed = false;
            in.QueuePointer({PointerPhase::Up, at});
            break;
    }
}

void WebBackend::SetReplayHooks(std::function<void(double)> step, std::function<void(Vec2)> press) {
    impl_->step = std::move(step);
    impl_->press = std::move(press);
}

void WebBackend::Key(platform::KeyCode key) { impl_->engine.input().QueueKeyDown(key); }

void WebBackend::Text(const std::string& utf8) {
    if (platform::ui::InputField* f = impl_->FocusedInput(); f && f == impl_->textFor && f->interactable) f->SetText(utf8);
}

void WebBackend::TextClosed() { impl_->textOpen = false; }

void WebBackend::Notice(const std::string& message) {
    impl_->renderer->SetNotice(message);
    web_show_notice(message.c_str());
    impl_->noticeLeft = 3;
}

double WebBackend::lastFrameMs() const { return impl_->lastFrameMs; }

Vec2 WebBackend::ToCss(Vec2 screen) const { return impl_->scale.ToCss(screen); }

}  // namespace web
