// The browser backend: a WebGL 2 canvas that fills the page at the device pixel ratio, drawn by
// the same GL ES 3 renderer as the desktop window; pointer, key and text input handed over by
// the page (app.js) as engine events; one frame per animation frame of the browser.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/scene/backend.h"
#include "platform/core/math.h"
#include "backends/web/canvas_scale.h"

namespace web {

class WebBackend final : public platform::Backend {
public:
    // Makes the WebGL 2 context on the page's canvas and the renderer; null with `error` set.
    static std::unique_ptr<WebBackend> Create(platform::Engine& engine, const std::string& fontPath, std::string& error);
    ~WebBackend() override;

    platform::Engine& engine() override;
    // One frame `seconds` after the last: the canvas follows the page's size, the engine runs,
    // the renderer draws. False once the game asked to quit.
    bool Frame() override;
    bool FrameAfter(double seconds);
    // Milliseconds the last frame took in the game (the engine's step and the drawing calls).
    double lastFrameMs() const;

    // From the page. Positions are CSS pixels from the canvas's top left.
    enum class Phase { Down = 0, Move = 1, Up = 2, Cancel = 3 };
    void Pointer(Phase phase, double cssX, double cssY);
    void Key(platform::KeyCode key);
    // The text of the page's input that stands over the game's focused text field.
    void Text(const std::string& utf8);
    void TextClosed();
    // Shows a short message at the bottom of the screen for three seconds.
    void Notice(const std::string& message);

    // A replay's own pacing and controls: with `step` set a frame runs no engine frame of its
    // own but calls `step` with the seconds since the last one, and a released press goes to
    // `press` (screen pixels from the bottom left), never to the game.
    void SetReplayHooks(std::function<void(double)> step, std::function<void(platform::Vec2)> press);

    // Where a screen point (pixels from the bottom left) is on the page, in CSS pixels from the
    // canvas's top left.
    platform::Vec2 ToCss(platform::Vec2 screen) const;

    struct Impl;

private:
    explicit WebBackend(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace web
