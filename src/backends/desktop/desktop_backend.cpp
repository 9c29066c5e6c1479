// GLFW window, input, frame pacing and screenshots.
#include "backends/desktop/desktop_backend.h"

#define GLFW_INCLUDE_ES3
#include <GLFW/glfw3.h>

#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "platform/media/camera.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "backends/desktop/desktop_services.h"
#include "platform/ui/ui.h"
#include "render/gl_renderer.h"
#include "backends/openal/openal_audio.h"
#include "backends/desktop/window_coords.h"
#include "render/resolution_governor.h"

namespace render {

using platform::PointerPhase;
using platform::Vec2;

namespace {

// Showing a part of the window's buffer without swapping (GLX_MESA_copy_sub_buffer, which Mesa
// offers with software and hardware GL on X11). Looked up at run time, so that nothing depends
// on GLFW being built for X11 or on the context being a GLX one; absent, frames are swapped.
class SubBufferCopy {
public:
    bool Find(GLFWwindow* window) {
        using GetDisplay = void* (*)();
        using GetDrawable = unsigned long (*)(GLFWwindow*);
        auto getDisplay = reinterpret_cast<GetDisplay>(dlsym(RTLD_DEFAULT, "glfwGetX11Display"));
        auto getDrawable = reinterpret_cast<GetDrawable>(dlsym(RTLD_DEFAULT, "glfwGetGLXWindow"));
        if (!getDisplay || !getDrawable) return false;
        display_ = getDisplay();
        drawable_ = getDrawable(window);
        if (!display_ || !drawable_) return false;
        void* glx = dlopen("libGLX.so.0", RTLD_LAZY | RTLD_NOLOAD);
        if (!glx) glx = dlopen("libGL.so.1", RTLD_LAZY | RTLD_NOLOAD);
        if (!glx) return false;
        using Query = const char* (*)(void*, int);
        using ProcAddress = void* (*)(const unsigned char*);
        auto query = reinterpret_cast<Query>(dlsym(glx, "glXQueryExtensionsString"));
        auto proc = reinterpret_cast<ProcAddress>(dlsym(glx, "glXGetProcAddressARB"));
        int screen = 0;
        if (void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD)) {
            if (auto defaultScreen = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XDefaultScreen")))
                screen = defaultScreen(display_);
        }
        const char* extensions = query ? query(display_, screen) : nullptr;
        if (!extensions || !proc || !std::strstr(extensions, "GLX_MESA_copy_sub_buffer")) return false;
        copy_ = reinterpret_cast<Copy>(proc(reinterpret_cast<const unsigned char*>("glXCopySubBufferMESA")));
        return copy_ != nullptr;
    }
    // The rectangle of the back buffer (pixels from the bottom left) onto the window.
    void Show(int x, int y, int width, int height) const { copy_(display_, drawable_, x, y, width, height); }

private:
    using Copy = void (*)(void*, unsigned long, int, int, int, int);
    void* display_ = nullptr;
    unsigned long drawable_ = 0;
    Copy copy_ = nullptr;
};

}  // namespace

struct DesktopBackend::Impl {
    platform::Engine& engine;
    GLFWwindow* window = nullptr;
    std::unique_ptr<GlRenderer> renderer = std::make_unique<GlRenderer>();
    SubBufferCopy subBuffer;
    bool partsShown = false;  // subBuffer found: changed parts go up without a swap
    platform::SimulatedClock* simulated = nullptr;
    bool realTime = false;  // the simulated clock moves with the real one
    std::function<void(double)> step;
    std::function<void(char)> key;
    std::function<void(float, float)> press;
    float fixedFrame = 1.0f / 60;
    bool adaptiveScene = true;
    ResolutionGovernor governor;
    float sceneScale = 1;
    double lastTime = 0;
    double lastFrameSeconds = 0, lastUpdateSeconds = 0, lastDrawSeconds = 0;
    bool pressed = false;
    bool moved = false;  // the pointer moved since the last frame
    double noticeUntil = 0;
    // The frame cap: the earliest moment the next played frame may start.
    std::chrono::steady_clock::duration framePeriod{};
    std::chrono::steady_clock::time_point nextFrame{};
    Vec2 cursor{};

    explicit Impl(platform::Engine& e) : engine(e) {}
    ~Impl() {
        renderer.reset();  // its GL objects go while their context is still there
        if (window) glfwDestroyWindow(window);
        glfwTerminate();
    }

    // Window coordinates (from the top left) to framebuffer pixels from the bottom left.
    Vec2 ToScreen(double x, double y) const {
        int ww = 1, wh = 1, fw = 1, fh = 1;
        glfwGetWindowSize(window, &ww, &wh);
        glfwGetFramebufferSize(window, &fw, &fh);
        return WindowToScreen(x, y, ww, wh, fw, fh);
    }

    platform::ui::InputField* FocusedInput() const { return platform::ui::FocusedInput(engine.scene()); }

    // Draws the frame; how it is to be shown (not at all when the window shows it already).
    GlRenderer::Show Draw() {
        int fw = 0, fh = 0;
        glfwGetFramebufferSize(window, &fw, &fh);
        return fw > 0 && fh > 0 ? renderer->Draw(engine, fw, fh) : GlRenderer::Show::None;
    }
};

namespace {

DesktopBackend::Impl* ImplOf(GLFWwindow* w) { return static_cast<DesktopBackend::Impl*>(glfwGetWindowUserPointer(w)); }

void OnMouseButton(GLFWwindow* w, int button, int action, int) {
    if (button != GLFW_MOUSE_BUTTON_LEFT) return;
    auto* impl = ImplOf(w);
    double x = 0, y = 0;
    glfwGetCursorPos(w, &x, &y);
    impl->cursor = impl->ToScreen(x, y);
    impl->pressed = action == GLFW_PRESS;
    impl->moved = false;
    if (impl->step) {
        if (!impl->pressed && impl->press) impl->press(impl->cursor.x, impl->cursor.y);
        return;
    }
    impl->engine.input().QueuePointer({impl->pressed ? PointerPhase::Down : PointerPhase::Up, impl->cursor});
}

void OnCursor(GLFWwindow* w, double x, double y) {
    auto* impl = ImplOf(w);
    impl->cursor = impl->ToScreen(x, y);
    impl->moved = true;
}

void OnKey(GLFWwindow* w, int key, int, int action, int) {
    if (action != GLFW_PRESS && action != GLFW_REPEAT) return;
    auto* impl = ImplOf(w);
    if (impl->step) {
        if (action != GLFW_PRESS || !impl->key) return;
        if (key == GLFW_KEY_SPACE) impl->key(' ');
        if (key == GLFW_KEY_ESCAPE) impl->key(27);
        if (key >= GLFW_KEY_A && key <= GLFW_KEY_Z) impl->key(static_cast<char>('a' + (key - GLFW_KEY_A)));
        return;
    }
    platform::ui::InputField* field = impl->FocusedInput();
    switch (key) {
        case GLFW_KEY_ESCAPE:
            if (action == GLFW_PRESS) impl->engine.input().QueueKeyDown(platform::KeyCode::Escape);
            break;
        case GLFW_KEY_BACKSPACE:
            if (field) field->Backspace();
            break;
        case GLFW_KEY_ENTER:
        case GLFW_KEY_KP_ENTER:
            if (action == GLFW_PRESS) impl->engine.input().QueueKeyDown(platform::KeyCode::Return);
            break;
        case GLFW_KEY_SPACE:
            if (action == GLFW_PRESS && !field) impl->engine.input().QueueKeyDown(platform::KeyCode::Space);
            break;
        default: break;
    }
}

void OnChar(GLFWwindow* w, unsigned int cp) {
    platform::ui::InputField* field = ImplOf(w)->FocusedInput();
    if (!field || !field->interactable) return;
    char utf8[5] = {};
    if (cp < 0x80) {
        utf8[0] = static_cast<char>(cp);
    } else if (cp < 0x800) {
        utf8[0] = static_cast<char>(0xC0 | (cp >> 6));
        utf8[1] = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        utf8[0] = static_cast<char>(0xE0 | (cp >> 12));
        utf8[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        utf8[2] = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        utf8[0] = static_cast<char>(0xF0 | (cp >> 18));
        utf8[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        utf8[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        utf8[3] = static_cast<char>(0x80 | (cp & 0x3F));
    }
    field->Append(utf8);
}

// The window was uncovered or its focus changed: what it shows may be gone, so the next frame
// is drawn and shown whole even when nothing in the game changed.
void OnRefresh(GLFWwindow* w) { ImplOf(w)->renderer->Invalidate(); }
void OnFocus(GLFWwindow* w, int) { ImplOf(w)->renderer->Invalidate(); }

std::string glfwErrorText;
void OnGlfwError(int, const char* description) { glfwErrorText = description ? description : "unknown error"; }

// The game's kind of context for the next window: OpenGL ES 3 with a 24-bit depth buffer.
void ContextHints() {
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_DEPTH_BITS, 24);
}

}  // namespace

DesktopBackend::DesktopBackend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
DesktopBackend::~DesktopBackend() = default;

platform::Engine& DesktopBackend::engine() { return impl_->engine; }
double DesktopBackend::lastFrameSeconds() const { return impl_->lastFrameSeconds; }
double DesktopBackend::lastUpdateSeconds() const { return impl_->lastUpdateSeconds; }
double DesktopBackend::lastDrawSeconds() const { return impl_->lastDrawSeconds; }
float DesktopBackend::sceneScale() const { return impl_->sceneScale; }

bool DesktopBackend::Probe(std::string& error) {
    glfwSetErrorCallback(OnGlfwError);
    if (glfwInit()) return true;
    error = "cannot open a window: no display (" + glfwErrorText + ")";
    return false;
}

double DesktopBackend::BareFirstFrameMs(int width, int height) {
    const auto start = std::chrono::steady_clock::now();
    glfwSetErrorCallback(OnGlfwError);
    if (!glfwInit()) return -1;
    ContextHints();
    GLFWwindow* window = glfwCreateWindow(width, height, "bare", nullptr, nullptr);
    double ms = -1;
    if (window) {
        glfwMakeContextCurrent(window);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glfwSwapBuffers(window);
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        glfwDestroyWindow(window);
    }
    glfwTerminate();
    return ms;
}

std::unique_ptr<DesktopBackend> DesktopBackend::Create(platform::Engine& engine, const DesktopOptions& options,
                                                       std::string& error) {
    glfwSetErrorCallback(OnGlfwError);
    if (!glfwInit()) {
        error = "cannot open a window: no display (" + glfwErrorText + ")";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>(engine);
    ContextHints();
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
    impl->window = glfwCreateWindow(options.width, options.height, options.title.c_str(), nullptr, nullptr);
    if (!impl->window) {
        error = "cannot open a window with OpenGL ES 3 (" + glfwErrorText + ")";
        return nullptr;
    }
    glfwMakeContextCurrent(impl->window);
    glfwSwapInterval(options.vsync ? 1 : 0);
    glfwSetWindowUserPointer(impl->window, impl.get());
    glfwSetMouseButtonCallback(impl->window, OnMouseButton);
    glfwSetCursorPosCallback(impl->window, OnCursor);
    glfwSetKeyCallback(impl->window, OnKey);
    glfwSetCharCallback(impl->window, OnChar);
    glfwSetWindowRefreshCallback(impl->window, OnRefresh);
    glfwSetWindowFocusCallback(impl->window, OnFocus);
    if (!impl->renderer->Init(options.fontPath, error)) return nullptr;
    impl->renderer->SetFrameCache(true);
    impl->partsShown = impl->subBuffer.Find(impl->window);
    impl->renderer->SetWindowKept(impl->partsShown);
    impl->simulated = dynamic_cast<platform::SimulatedClock*>(&engine.clock());
    impl->fixedFrame = options.fixedFrame;
    impl->realTime = options.realTimeOnSimulatedClock && impl->simulated;
    impl->step = options.step;
    impl->key = options.key;
    impl->press = options.press;
    // A software rasteriser pays more for a smaller 3D view than the pixels save: the copy up
    // is a textured pass over the whole window, and it waits for the smaller picture to be
    // finished. Its frames are then slower and a step down's trial only costs frames, so the
    // view keeps the window's resolution there.
    impl->adaptiveScene = options.adaptiveScene && !impl->renderer->softwareGl();
    if (options.adaptiveScene && !impl->adaptiveScene)
        platform::Log::Info("Software GL: the 3D view keeps the window's resolution");
    if (options.maxFps > 0 && (!impl->simulated || impl->realTime || impl->step))
        impl->framePeriod = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(1.0 / options.maxFps));
    impl->nextFrame = std::chrono::steady_clock::now();
    impl->lastTime = glfwGetTime();
    int fw = 0, fh = 0;
    glfwGetFramebufferSize(impl->window, &fw, &fh);
    engine.screen() = {fw, fh};
    if (auto* desktop = dynamic_cast<platform::DesktopServices*>(&engine.services())) {
        GLFWwindow* window = impl->window;
        Impl* self = impl.get();
        desktop->copyToClipboard = [window](const std::string& text) { glfwSetClipboardString(window, text.c_str()); };
        desktop->notify = [self](const std::string& message) {
            self->renderer->SetNotice(message);
            self->noticeUntil = glfwGetTime() + 3;
        };
    }
    return std::unique_ptr<DesktopBackend>(new DesktopBackend(std::move(impl)));
}

void DesktopBackend::Close() { glfwSetWindowShouldClose(impl_->window, GLFW_TRUE); }

bool DesktopBackend::Frame() {
    Impl& s = *impl_;
    const auto start = std::chrono::steady_clock::now();
    glfwPollEvents();
    if (glfwWindowShouldClose(s.window)) return false;
    // The UI layer has no hover event: a move with no button held goes in as a drag, which
    // nothing handles without a press but which moves the pointer for the highlight tint.
    if (s.moved) {
        s.engine.input().QueuePointer({PointerPhase::Drag, s.cursor});
        s.moved = false;
    }
    int fw = 0, fh = 0;
    glfwGetFramebufferSize(s.window, &fw, &fh);
    if (fw > 0 && fh > 0) s.engine.screen() = {fw, fh};

    float dt = s.fixedFrame;
    if (s.step) {
        // The replay runs its recorded frames itself, at the real time's pace.
        const double now = glfwGetTime();
        const double real = now - s.lastTime;
        s.lastTime = now;
        const auto updateStart = std::chrono::steady_clock::now();
        s.step(real);
        s.lastUpdateSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - updateStart).count();
    } else if (s.realTime) {
        // Whole microseconds, as the clock keeps them; what is cut off counts in the next frame.
        const double now = glfwGetTime();
        const double us = std::floor((now - s.lastTime) * 1e6);
        const double seconds = us > 0 ? us / 1e6 : 0;
        s.lastTime += seconds;
        s.simulated->Advance(seconds);
        dt = static_cast<float>(seconds);
    } else if (s.simulated) {
        s.simulated->Advance(dt);
    } else {
        // The real time since the last frame; the engine caps a stall and runs the fixed
        // steps that fell in it (at most its catch-up limit).
        double now = glfwGetTime();
        dt = static_cast<float>(now - s.lastTime);
        s.lastTime = now;
    }
    const auto updateStart = std::chrono::steady_clock::now();
    if (!s.step) s.engine.Frame(dt);
    const auto drawStart = std::chrono::steady_clock::now();
    if (!s.step) s.lastUpdateSeconds = std::chrono::duration<double>(drawStart - updateStart).count();

    if (platform::Camera* cam = platform::Camera::Main(s.engine.scene()))
        SetListener(s.engine.audio(), cam->transform().position(), cam->transform().forward(), cam->transform().up());
    if (auto* desktop = dynamic_cast<platform::DesktopServices*>(&s.engine.services())) desktop->Poll();
    if (s.noticeUntil > 0 && glfwGetTime() > s.noticeUntil) {
        s.renderer->SetNotice({});
        s.noticeUntil = 0;
    }
    s.renderer->SetSceneScale(s.sceneScale);
    // An unchanged picture is not shown again: the window keeps showing it. A changed part
    // alone goes up without a swap where the window allows it.
    const GlRenderer::Show show = s.Draw();
    s.lastDrawSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - drawStart).count();
    if (show == GlRenderer::Show::Swap) {
        glfwSwapBuffers(s.window);
    } else if (show == GlRenderer::Show::Part) {
        const DamageRect& r = s.renderer->shownRect();
        s.subBuffer.Show(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
    }
    auto shown = std::chrono::steady_clock::now();
    s.lastFrameSeconds = std::chrono::duration<double>(shown - start).count();
    // The first frame is up: now the sound card, whose opening would have kept it waiting.
    if (auto* late = dynamic_cast<LateSoundDevice*>(&s.engine.audio()); late && !late->opened()) {
        late->Open();
        shown = std::chrono::steady_clock::now();
    }
    // Software GL rasterises mostly inside the swap, so the whole frame is what counts.
    if (s.adaptiveScene) s.sceneScale = s.governor.Next(s.lastFrameSeconds);
    if (s.framePeriod.count() > 0) {
        // Sleep out the rest of the frame's share of a second; a late frame starts the count
        // afresh rather than rushing the next ones to catch up.
        s.nextFrame += s.framePeriod;
        if (s.nextFrame < shown)
            s.nextFrame = shown;
        else
            std::this_thread::sleep_until(s.nextFrame);
    }
    // The game asked to quit (the confirmation's yes): the run ends after this frame.
    return !s.engine.services().QuitRequested();
}

bool DesktopBackend::SaveScreenshot(const std::string& path, std::string& error) {
    Impl& s = *impl_;
    int fw = 0, fh = 0;
    glfwGetFramebufferSize(s.window, &fw, &fh);
    if (fw <= 0 || fh <= 0) {
        error = "the window has no pixels to save";
        return false;
    }
    // A picture of the game at its own resolution, whatever the frame times were, drawn
    // whole into the window's buffer.
    s.renderer->SetSceneScale(1);
    s.renderer->Invalidate();
    s.Draw();
    std::vector<uint8_t> rgba;
    s.renderer->ReadPixels(fw, fh, rgba);
    if (!stbi_write_png(path.c_str(), fw, fh, 4, rgba.data(), fw * 4)) {
        error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}

}  // namespace render
