// Entry point of build/battle: the game in its window, scripted runs (headless, or in the
// window with a screenshot of the last frame), the headless demo battle, the save inspector.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "app/print_save.h"
#include "app/runner.h"
#include "backends/desktop/desktop_services.h"
#include "platform/core/log.h"
#include "backends/desktop/desktop_backend.h"
#include "backends/openal/openal_audio.h"
#include "battle/battle_code.h"
#include "battle/canvas_ui.h"

namespace {

// Where a player's saved game lives when no --data-dir is given.
std::string PlayerDataFolder() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/battle";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/battle";
    return "battle-data";
}

// The run time's log: every line to "battle.log" in the data folder (when the run has one; the
// file is private to the user, like the saved game, and starts afresh each run); warnings and
// errors to the terminal, information lines too with --verbose.
class RunLog {
public:
    RunLog(const std::string& dataDir, bool verbose) : verbose_(verbose) {
        if (!dataDir.empty()) {
            std::error_code ec;
            std::filesystem::create_directories(dataDir, ec);
            const std::string path = dataDir + "/battle.log";
            int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd >= 0) {
                ::fchmod(fd, 0600);  // a file left by an older build may have been readable by others
                file_ = ::fdopen(fd, "w");
                if (!file_) ::close(fd);
            }
            if (!file_) std::fprintf(stderr, "[warning] cannot write the log file %s\n", path.c_str());
        }
        platform::Log::SetSink([this](platform::LogLevel level, std::string_view text) { Write(level, text); });
    }
    ~RunLog() {
        platform::Log::SetSink({});
        if (file_) std::fclose(file_);
    }
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;

private:
    void Write(platform::LogLevel level, std::string_view text) {
        const char* tag = level == platform::LogLevel::Info      ? "info"
                          : level == platform::LogLevel::Warning ? "warning"
                                                                 : "error";
        const int n = static_cast<int>(text.size());
        if (file_) {
            std::fprintf(file_, "[%s] %.*s\n", tag, n, text.data());
            std::fflush(file_);  // a crash keeps what came before it
        }
        if (verbose_ || level != platform::LogLevel::Info) std::fprintf(stderr, "[%s] %.*s\n", tag, n, text.data());
    }
    bool verbose_;
    std::FILE* file_ = nullptr;
};

int RunScriptFile(GameSession& game, const std::string& script) {
    if (script == "-") return game.RunScript(std::cin, std::cout, std::cerr);
    std::ifstream in(script);
    if (!in) {
        std::cerr << "battle: cannot open script '" << script << "'\n";
        return 2;
    }
    return game.RunScript(in, std::cout, std::cerr);
}

// The game in a window. Played: the real time and the sound card; the game's clock moves with
// the real one a frame at a time, so that a fight's record of its frame lengths replays it.
// Scripted: the simulated clock at a fixed 1/60 s a frame, so that the same script draws the
// same pictures (with --real-clock, at the real time's pace as played). A replay runs its
// recorded frames at the real time's pace, under the viewer's controls.
int RunWindow(const RunOptions& options, const char* argv0, const BattleCode* replay = nullptr) {
    const bool scripted = !options.script.empty();
    const bool realClock = !replay && (!scripted || options.realClock);
    render::DesktopOptions desk;
    desk.fontPath = render::BundledFontPath(argv0);
    desk.width = options.windowWidth;
    desk.height = options.windowHeight;
    desk.maxFps = options.maxFps;
    std::string error;
    if (!render::DesktopBackend::Probe(error)) {
        std::cerr << "battle: " << error << "\n"
                  << "battle: set DISPLAY to a running X server, or try `build/battle --demo` for the headless demo\n";
        return 1;
    }
    render::DesktopBackend* desktop = nullptr;
    desk.realTimeOnSimulatedClock = realClock;
    std::unique_ptr<ReplayWatch> watch;
    if (replay) {
        desk.step = [&watch](double real) {
            if (watch) watch->Step(real);
        };
        desk.key = [&watch, &desktop](char key) {
            if (watch && key == 27) desktop->Close();
            if (watch) watch->Key(key);
        };
        desk.press = [&watch](float x, float y) {
            if (watch) watch->Press({x, y});
        };
    }
    auto configure = [&](platform::EngineConfig& c) {
        if (realClock) c.clock = std::make_unique<platform::SimulatedClock>(platform::SystemClock().Now());
        if (!scripted && !replay) c.services = std::make_unique<platform::DesktopServices>();
        // The sound card is opened once the first frame is shown (the backend does that).
        c.audio = std::make_unique<render::LateSoundDevice>();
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
                // The controller's start-up, as a headless replay has it: one frame of 1/60 s.
                if (auto* clock = dynamic_cast<platform::SimulatedClock*>(&game.engine().clock())) clock->Advance(1.0 / 60);
                game.engine().Frame(1.0f / 60.0f);
                watch = std::make_unique<ReplayWatch>(game, *replay);
            }
            while (game.backend().Frame()) {
            }
            watch.reset();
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
    if (!options.help.empty()) {
        std::cout << options.help;
        return 0;
    }
    if (!options.printSave.empty()) return PrintSave(options.printSave, std::cout, std::cerr);
    // The demo, scripts and replays play in a throwaway data folder unless one is named: never the
    // player's own.
    if (options.dataDir.empty() && options.script.empty() && !options.demo && options.replay.empty())
        options.dataDir = PlayerDataFolder();
    RunLog log(options.dataDir, options.verbose);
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
    if (options.demo) return RunDemo(options, std::cout);
    return RunWindow(options, argv[0]);
}
