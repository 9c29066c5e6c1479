// The game played in a real window for the window test's picture tools: a fresh data folder and
// the embedded board every time (so that the pictures repeat), scripts run as the headless
// runner runs them, and screenshots read back. The one file of a tool that includes this header
// defines STB_IMAGE_IMPLEMENTATION before it.
#pragma once

#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <stb/stb_image.h>

#include "app/runner.h"
#include "backends/desktop/desktop_backend.h"
#include "battle/canvas_ui.h"

// A screenshot as read back: rows from the picture's top, three bytes a pixel.
struct Screenshot {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
};

class GameWindow {
public:
    // `prepare`, when given, may write files into the fresh data folder before the game starts.
    GameWindow(const char* argv0, const std::string& out, const std::string& tag, int width, int height,
               const std::function<void(const std::string& dataDir)>& prepare = {})
        : out_(out), tag_(tag) {
        std::string error;
        if (!backends::desktop::DesktopBackend::Probe(error)) throw std::runtime_error(error);
        RunOptions options;
        options.dataDir = out + "/data-" + tag;
        options.leaderboard = "embedded";
        std::filesystem::remove_all(options.dataDir);
        std::filesystem::create_directories(options.dataDir);
        if (prepare) prepare(options.dataDir);
        backends::desktop::DesktopOptions desk;
        desk.width = width;
        desk.height = height;
        desk.vsync = false;
        desk.fontPath = render::BundledFontPath(argv0);
        game_ = std::make_unique<GameSession>(options, GameSession::Configure{},
                                              [&](platform::Engine& e) -> std::unique_ptr<platform::Backend> {
                                                  auto b = backends::desktop::DesktopBackend::Create(e, desk, error);
                                                  desktop_ = b.get();
                                                  return b;
                                              });
        if (!desktop_) throw std::runtime_error(error);
    }
    GameSession& game() { return *game_; }
    CanvasUI& canvas() { return *game_->scene().canvasUI; }
    platform::Scene& scene() { return game_->engine().scene(); }
    void Play(const std::string& script) {
        std::istringstream in(script);
        std::ostringstream sink;
        if (game_->RunScript(in, sink, std::cerr) != 0) throw std::runtime_error("the script failed: " + script);
    }
    // Draws the current state again and reads it back (kept as OUTDIR/TAG-NAME.png).
    Screenshot Shoot(const std::string& name) {
        const std::string path = out_ + "/" + tag_ + "-" + name + ".png";
        std::string error;
        if (!desktop_->SaveScreenshot(path, error)) throw std::runtime_error(error);
        Screenshot p;
        int n = 0;
        unsigned char* data = stbi_load(path.c_str(), &p.w, &p.h, &n, 3);
        if (!data) throw std::runtime_error("cannot read " + path);
        p.rgb.assign(data, data + static_cast<size_t>(p.w) * p.h * 3);
        stbi_image_free(data);
        return p;
    }

private:
    std::string out_, tag_;
    std::unique_ptr<GameSession> game_;
    backends::desktop::DesktopBackend* desktop_ = nullptr;
};
