// The desktop backend: a GLFW window with a GL ES 3 context, the renderer, pointer and
// keyboard input fed to the engine as events, and the frame loop at the display's rate.
// With a simulated clock (scripted runs) every frame is a fixed 1/60 s, so runs repeat.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/scene/backend.h"
#include "render/bundled_font.h"

namespace render {

struct DesktopOptions {
    int width = 1280;
    int height = 720;
    bool vsync = true;
    std::string title = "Battle";
    std::string fontPath;  // DejaVu Sans, as bundled with the build
    float fixedFrame = 1.0f / 60.0f;  // frame length when the engine's clock is simulated
    // Draw the 3D view at a lower resolution while frames run late (screenshots never are).
    bool adaptiveScene = true;
    // With the real clock, at most this many frames a second (0: no limit). Without a working
    // vsync (a virtual X server, some drivers) the window would otherwise draw as fast as it
    // can and keep every core busy on a still menu.
    int maxFps = 60;
    // Played on a simulated clock that the backend moves by the real time between frames, in
    // whole microseconds: the game then reads one moment a frame, and a fight's record of its
    // frame lengths holds everything its replay needs.
    bool realTimeOnSimulatedClock = false;
    // A replay's own pacing and controls. With `step` set the backend runs no engine frame of its
    // own: every frame it calls `step` with the real seconds since the last one (the replay runs
    // as many recorded frames as fit) and then draws; keys (' ', letters in lower case, 27 for
    // Escape) go to `key` and pointer releases (screen pixels from the bottom left) to `press`,
    // never to the game, so that nothing the viewer does reaches the fight.
    std::function<void(double realSeconds)> step;
    std::function<void(char key)> key;
    std::function<void(float x, float y)> press;
};

class DesktopBackend final : public platform::Backend {
public:
    // Opens the window; null with `error` set when there is no display or no GL ES 3.
    static std::unique_ptr<DesktopBackend> Create(platform::Engine& engine, const DesktopOptions& options,
                                                  std::string& error);
    ~DesktopBackend() override;
    // Whether a window can be opened at all (a display is there); false with `error` set.
    static bool Probe(std::string& error);
    // How long a bare window takes to show its first frame: GLFW started, a window with the
    // game's kind of context (OpenGL ES 3, a 24-bit depth buffer) opened, cleared once and shown,
    // all closed again. What no game can start faster than on this display and GL; -1 where no
    // window opens. Call it before GLFW is started in the process (in a process of its own, say).
    static double BareFirstFrameMs(int width, int height);

    platform::Engine& engine() override;
    // Polls input, runs one engine frame, draws and shows it; false once the window is closed.
    bool Frame() override;
    // Asks the window to close: the next Frame() returns false.
    void Close();
    // Draws the current state again and writes it as a PNG; false with `error` set.
    bool SaveScreenshot(const std::string& path, std::string& error);
    // Seconds the last Frame() took from its start to the buffer swap (drawing included).
    double lastFrameSeconds() const;
    // Of that: the engine's frame (behaviours, physics, animation) and the drawing calls.
    double lastUpdateSeconds() const;
    double lastDrawSeconds() const;
    // The share of the window's pixels per side the 3D view was last drawn at (1: full).
    float sceneScale() const;

    struct Impl;

private:
    explicit DesktopBackend(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace render
