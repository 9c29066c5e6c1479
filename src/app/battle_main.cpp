// Entry point of build/battle: the game in its window, scripted runs (headless, or in the
// window with a screenshot of the last frame), the headless demo battle, the save inspector.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "app/print_save.h"
#include "app/runner.h"
#include "battle/battle_code.h"
#include "battle/canvas_ui.h"
#include "platform/desktop_services.h"
#include "platform/log.h"
#include "render/desktop_backend.h"
#include "render/openal_audio.h"

namespace {

// Where a player's saved game lives when no --data-dir is given.
std::string PlayerDataFolder() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/battle";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/battle";
    return "battle-data";
}

int RunScriptFile(GameSession& game, const std::string& script) {
    if (script == "-") return game.RunScript(std::cin, std::cout, std::cerr);
    std::ifstream in(script);
    if (!in) {
        std::cerr << "battle: cannot open script '" << script << "'\n";
        return 2;
    }
    return game.RunScript(in, std::cout, std::cerr);
}

// The game in a window. Played: the real clock and the sound card. Scripted: the simulated
// clock at a fixed 1/60 s a frame, so that the same script draws the same pictures.
// A replay also keeps the simulated clock: at the fixed frame length its fight ends as the
// recorded one did.
int RunWindow(const RunOptions& options, const char* argv0, const BattleCode* replay = nullptr) {
    const bool scripted = !options.script.empty();
    render::DesktopOptions desk;
    desk.fontPath = render::BundledFontPath(argv0);
    desk.width = options.windowWidth;
    desk.height = options.windowHeight;
    std::string error;
    if (!render::DesktopBackend::Probe(error)) {
        std::cerr << "battle: " << error << "\n"
                  << "battle: set DISPLAY to a running X server, or try `build/battle --demo` for the headless demo\n";
        return 1;
    }
    render::DesktopBackend* desktop = nullptr;
    auto configure = [&](platform::EngineConfig& c) {
        if (!scripted && !replay) {
            c.clock = std::make_unique<platform::SystemClock>();
            c.services = std::make_unique<platform::DesktopServices>();
        }
        if (auto sound = render::OpenSoundDevice()) c.audio = std::move(sound);
    };
    auto makeBackend = [&](platform::Engine& engine) -> std::unique_ptr<platform::Backend> {
        auto b = render::DesktopBackend::Create(engine, desk, error);
        if (!b) throw std::runtime_error(error);
        desktop = b.get();
        return b;
    };
    try {
        GameSession game(options, configure, makeBackend);
        if (!scripted) {
            if (replay) {
                game.backend().Frame();  // the controller's start-up
                game.scene().canvasUI->StartReplay(*replay);
            }
            while (game.backend().Frame()) {
            }
            return 0;
        }
        int status = RunScriptFile(game, options.script);
        if (status == 0 && !options.screenshot.empty() && !desktop->SaveScreenshot(options.screenshot, error)) {
            std::cerr << "battle: " << error << "\n";
            return 1;
        }
        return status;
    } catch (const std::runtime_error& e) {
        std::cerr << "battle: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    RunOptions options;
    std::string error;
    if (!ParseOptions(argc, argv, options, error)) {
        std::cerr << "battle: " << error << "\n";
        return 2;
    }
    if (!options.printSave.empty()) return PrintSave(options.printSave, std::cout, std::cerr);
    if (!options.replay.empty()) {
        if (options.headless) return RunReplayHeadless(options, std::cout, std::cerr);
        BattleCode code;
        if (!ReadReplayCode(options, code, error)) {
            std::cerr << "battle: " << error << "\n";
            return 2;
        }
        return RunWindow(options, argv[0], &code);
    }
    if (options.headless) {
        if (options.script.empty()) {
            std::cerr << "battle: --headless needs --script FILE (or - for standard input)\n";
            return 2;
        }
        GameSession game(options);
        return RunScriptFile(game, options.script);
    }
    if (options.demo) {
        if (options.dataDir.empty()) options.dataDir = PlayerDataFolder();
        return RunDemo(options, std::cout);
    }
    if (options.dataDir.empty() && options.script.empty()) options.dataDir = PlayerDataFolder();
    return RunWindow(options, argv[0]);
}
