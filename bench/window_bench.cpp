// Window benchmark: a scripted 20-against-20 fight (Human against Barbarian) drawn in the
// window at 1280x720, vsync off; reports the frame time (median and 99th percentile, input,
// simulation, drawing and the buffer swap) and the peak memory. Needs a display (Xvfb).
// Usage: window_bench [--seconds S]   (S: longest simulated fight, default 90)
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/demo_battle.h"  // CountSides
#include "app/runner.h"
#include "backends/desktop/desktop_backend.h"

int main(int argc, char** argv) {
    double limit = 90;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--seconds") limit = std::atof(argv[i + 1]);
    std::string error;
    if (!render::DesktopBackend::Probe(error)) {
        std::fprintf(stderr, "window_bench: %s\n", error.c_str());
        return 1;
    }
    render::DesktopOptions desk;
    desk.vsync = false;  // measure the frame's cost, not the display's rate
    desk.fontPath = render::BundledFontPath(argv[0]);
    render::DesktopBackend* desktop = nullptr;
    RunOptions options;
    GameSession game(options, {}, [&](platform::Engine& e) -> std::unique_ptr<platform::Backend> {
        auto b = render::DesktopBackend::Create(e, desk, error);
        desktop = b.get();
        return b;
    });
    if (!desktop) {
        std::fprintf(stderr, "window_bench: %s\n", error.c_str());
        return 1;
    }
    // The battle screen (the main menu's start button), then the two armies of the demo on
    // the grid and the fight started; the first frames also get the shaders compiled.
    std::istringstream setUp("frames 30\nclick btStart\nframes 10\ndemo Human Barbarian 20\n");
    std::ostringstream sink;
    if (game.RunScript(setUp, sink, std::cerr) != 0) return 1;
    std::vector<double> ms, update, draw;
    const platform::DateTime start = game.engine().Now();
    int p = 0, o = 0;
    for (;;) {
        CountSides(game.scene(), p, o);
        if (p == 0 || o == 0 || game.engine().Now().SecondsSince(start) >= limit) break;
        if (!game.backend().Frame()) break;
        ms.push_back(desktop->lastFrameSeconds() * 1000);
        update.push_back(desktop->lastUpdateSeconds() * 1000);
        draw.push_back(desktop->lastDrawSeconds() * 1000);
    }
    if (ms.empty()) {
        std::fprintf(stderr, "window_bench: no frame ran\n");
        return 1;
    }
    auto pctOf = [](std::vector<double> v, double q) {
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, static_cast<size_t>(q * v.size()))];
    };
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    auto pct = [&](double q) { return pctOf(ms, q); };
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("window_bench: 20 vs 20 at %dx%d, %zu frames (%.1f s of fight, %s)\n", game.engine().screen().width,
                game.engine().screen().height, ms.size(), game.engine().Now().SecondsSince(start),
                p == 0 || o == 0 ? "decided" : "cut short");
    std::printf("frame time: median %.2f ms, p99 %.2f ms, max %.2f ms (60 fps needs 16.67 ms)\n", pct(0.5), pct(0.99),
                sorted.back());
    std::printf("  of which the game's frame: median %.2f ms, p99 %.2f ms; drawing calls: median %.2f ms, p99 %.2f ms\n",
                pctOf(update, 0.5), pctOf(update, 0.99), pctOf(draw, 0.5), pctOf(draw, 0.99));
    std::printf("peak memory: %.1f MB\n", ru.ru_maxrss / 1024.0);
    return 0;
}
