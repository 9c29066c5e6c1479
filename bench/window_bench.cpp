// Window benchmark: a 20-against-20 fight of all five unit types (Barbarian against Human),
// started with the battle's own start button so the field is what a played fight shows (no
// grid, the purchase bar greyed, the magic button), with a magic strike whenever one is
// allowed, drawn in the window at 1280x720 with vsync off. Reports the frame time (median
// and 99th percentile, the game's frame and the drawing calls), the 3D view's drawing scale,
// the time to the first menu frame, and the memory: the proportional set size, of it the
// shared libraries' part, and the rest (the process's own). Needs a display (Xvfb).
// Beside it, a bare window's first frame (a clear, no game) is timed in a run of its own at the
// end: the floor that the display and GL set on this machine.
// The first menu frame is timed with whatever Mesa's shader cache (~/.cache/mesa_shader_cache,
// or MESA_SHADER_CACHE_DIR) holds: after any earlier run of the game on the machine, as in the
// window test, software GL finds its compiled shaders there (an installed game's ordinary
// start); MESA_SHADER_CACHE_DIR naming an empty folder times a first start, which compiles them.
// Before the fight, the main menu stands idle at 60 frames a second for a few seconds, and the
// share of one core the whole process (its GL threads included) spends on it is reported.
// Usage: window_bench [--seconds S] [--idle I] [--full] [--frames FILE] [--verbose]   (S: longest
//        simulated fight, default 90; I: seconds of the idle menu, default 5; --full keeps the 3D
//        view at the window's resolution; --frames writes each fight frame's times in ms (whole,
//        the game's, the drawing calls') and its 3D view scale to FILE, a line each; --verbose prints the
//        game's information lines too, which are left out otherwise: only its warnings and
//        errors reach the terminal beside the figures)
//        window_bench --bare-window prints the bare window's first frame in ms alone (the run the
//        benchmark starts of itself at its end)
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/demo_battle.h"  // CountSides
#include "app/runner.h"
#include "backends/desktop/desktop_backend.h"
#include "battle/canvas_ui.h"
#include "platform/core/log.h"

namespace {

// Milliseconds since the kernel started this process (to its clock tick, 10 ms).
double MsSinceExec() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    for (int i = 3; i < 22 && rest >> field;) ++i;  // fields 3..21
    unsigned long long startTicks = 0;
    if (!(rest >> startTicks)) return -1;
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return (now.tv_sec + now.tv_nsec * 1e-9) * 1000.0 - startTicks * 1000.0 / sysconf(_SC_CLK_TCK);
}

// A bare window's first frame (see DesktopBackend::BareFirstFrameMs), timed in a fresh run of
// this program (`--bare-window`) once the game's figures are taken, so that neither run finds
// the other's GL set up nor waits on it; -1 if none opened.
double BareWindowMs() {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    char self[] = "/proc/self/exe", flag[] = "--bare-window";
    char* args[] = {self, flag, nullptr};
    pid_t child = -1;
    const int spawned = posix_spawn(&child, self, &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string text;
    char buffer[64];
    for (ssize_t got; spawned == 0 && (got = read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(got));
    close(fds[0]);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    char* after = nullptr;
    const double ms = std::strtod(text.c_str(), &after);
    return after != text.c_str() ? ms : -1;
}

struct Memory {
    double pssMb = 0, sharedLibMb = 0;
};
// The proportional set size from the kernel's per-mapping figures; a mapping of a file whose
// name has ".so" in it counts as a shared library's.
Memory ReadMemory() {
    Memory m;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool library = false;
    while (std::getline(smaps, line)) {
        if (line.empty()) continue;
        if (line.rfind("Pss:", 0) == 0) {
            const double kb = std::atof(line.c_str() + 4);
            m.pssMb += kb / 1024;
            if (library) m.sharedLibMb += kb / 1024;
        } else {
            // A mapping's header starts with its address range ("7f12-7f34 r-xp ..."); the
            // figures under it start with a name and a colon.
            const std::string first = line.substr(0, line.find(' '));
            if (first.find('-') != std::string::npos && first.find(':') == std::string::npos)
                library = line.find(".so") != std::string::npos;
        }
    }
    return m;
}

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// The share of one core the process spends on `seconds` of the main menu at 60 frames a second,
// after the menu's first half second (its fade-ins, the shaders' first uses), which is the same
// 29 frames a fight waits anyway: with no seconds the fight is the one it has always been.
double IdleMenuShare(GameSession& game, double seconds) {
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60));
    auto next = Clock::now();
    double cpu0 = 0;
    Clock::time_point wall0;
    const int warm = 29, frames = warm + static_cast<int>(seconds * 60);
    for (int i = 0; i < frames; ++i) {
        if (i == warm) {
            cpu0 = CpuSeconds();
            wall0 = Clock::now();
        }
        game.backend().Frame();
        next += period;
        std::this_thread::sleep_until(next);
    }
    if (frames == warm) return -1;
    return (CpuSeconds() - cpu0) / std::chrono::duration<double>(Clock::now() - wall0).count();
}

double PercentileOf(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * v.size()))];
}

}  // namespace

int main(int argc, char** argv) {
    const auto mainStart = std::chrono::steady_clock::now();
    if (argc == 2 && std::string(argv[1]) == "--bare-window") {
        const double ms = render::DesktopBackend::BareFirstFrameMs(1280, 720);
        std::printf("%.3f\n", ms);
        return ms >= 0 ? 0 : 1;
    }
    double limit = 90, idleSeconds = 5;
    bool full = false, verbose = false;
    std::string framesPath;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--seconds" && i + 1 < argc) limit = std::atof(argv[++i]);
        else if (std::string(argv[i]) == "--idle" && i + 1 < argc) idleSeconds = std::atof(argv[++i]);
        else if (std::string(argv[i]) == "--full") full = true;
        else if (std::string(argv[i]) == "--verbose") verbose = true;
        else if (std::string(argv[i]) == "--frames" && i + 1 < argc) framesPath = argv[++i];
    }
    platform::Log::SetSink([verbose](platform::LogLevel level, std::string_view text) {
        if (level == platform::LogLevel::Info && !verbose) return;
        const char* tag = level == platform::LogLevel::Info ? "info" : level == platform::LogLevel::Warning ? "warning" : "error";
        std::fprintf(stderr, "[%s] %.*s\n", tag, static_cast<int>(text.size()), text.data());
    });
    std::string error;
    if (!render::DesktopBackend::Probe(error)) {
        std::fprintf(stderr, "window_bench: %s\n", error.c_str());
        return 1;
    }
    render::DesktopOptions desk;
    desk.vsync = false;  // measure the frame's cost, not the display's rate
    desk.adaptiveScene = !full;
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
    // The first frame of the main menu, shown: the shaders get compiled on the way.
    game.backend().Frame();
    const double firstFrameMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - mainStart).count();
    const double firstFrameSinceExecMs = MsSinceExec();

    // The idle menu, paced at 60 frames a second as the window's frame cap paces it.
    const double idleShare = IdleMenuShare(game, idleSeconds);

    // The battle screen (the main menu's start button), the two armies placed on their halves,
    // then the fight started with the battle's start button, as a player starts it.
    std::istringstream toBattle("click btStart\nframes 10\n");
    std::ostringstream sink;
    if (game.RunScript(toBattle, sink, std::cerr) != 0) return 1;
    CanvasUI& c = *game.scene().canvasUI;
    const ERace player = ERace::Barbarian, opponent = ERace::Human;
    c.BeginSetUp(player, opponent);
    const ECombatUnitType kinds[] = {ECombatUnitType::Spear, ECombatUnitType::Archer, ECombatUnitType::Sword,
                                     ECombatUnitType::Wizard, ECombatUnitType::Cavalry};
    for (int i = 0; i < 20; ++i) {
        const int row = i % 4, col = i / 4;
        c.PlaceSoldier(player, kinds[i % 5], CellPosition(game.scene(), row, 4 - col), -90.0f);
        c.PlaceSoldier(opponent, kinds[i % 5], CellPosition(game.scene(), row, 5 + col), 90.0f);
    }
    c.OnClickStartBattle();

    std::vector<double> ms, update, draw, scale;
    const platform::DateTime start = game.engine().Now();
    int p = 0, o = 0;
    for (;;) {
        CountSides(game.scene(), p, o);
        if (p == 0 || o == 0 || game.engine().Now().SecondsSince(start) >= limit) break;
        c.OnClickMagic();  // a strike whenever its cool-down and the charges allow
        if (!game.backend().Frame()) break;
        ms.push_back(desktop->lastFrameSeconds() * 1000);
        update.push_back(desktop->lastUpdateSeconds() * 1000);
        draw.push_back(desktop->lastDrawSeconds() * 1000);
        scale.push_back(desktop->sceneScale());
    }
    if (ms.empty()) {
        std::fprintf(stderr, "window_bench: no frame ran\n");
        return 1;
    }
    const Memory mem = ReadMemory();
    if (!framesPath.empty()) {
        std::ofstream frames(framesPath);
        for (size_t i = 0; i < ms.size(); ++i)
            frames << i << ' ' << ms[i] << ' ' << update[i] << ' ' << draw[i] << ' ' << scale[i] << '\n';
        if (!frames) std::fprintf(stderr, "window_bench: could not write %s\n", framesPath.c_str());
    }
    std::printf("window_bench: 20 vs 20 (all unit types, magic strikes) at %dx%d, %zu frames (%.1f s of fight, %s)\n",
                game.engine().screen().width, game.engine().screen().height, ms.size(),
                game.engine().Now().SecondsSince(start), p == 0 || o == 0 ? "decided" : "cut short");
    std::printf("frame time: median %.2f ms, p99 %.2f ms, max %.2f ms (60 fps needs 16.67 ms)\n",
                PercentileOf(ms, 0.5), PercentileOf(ms, 0.99), PercentileOf(ms, 1.0));
    std::printf("  of which the game's frame: median %.2f ms, p99 %.2f ms; drawing calls: median %.2f ms, p99 %.2f ms\n",
                PercentileOf(update, 0.5), PercentileOf(update, 0.99), PercentileOf(draw, 0.5),
                PercentileOf(draw, 0.99));
    std::printf("3D view scale: median %.3f, lowest %.3f%s\n", PercentileOf(scale, 0.5), PercentileOf(scale, 0.0),
                full ? " (kept full)" : "");
    if (idleShare >= 0)
        std::printf("idle menu at 60 fps: %.3f of one core (the whole process, %.0f s)\n", idleShare, idleSeconds);
    std::printf("first menu frame: %.1f ms after main, %.0f ms after exec\n", firstFrameMs, firstFrameSinceExecMs);
    const double bareMs = BareWindowMs();
    if (bareMs >= 0)
        std::printf("  a bare window's first frame (GLFW, an OpenGL ES 3 context, one clear): %.1f ms\n", bareMs);
    std::printf("memory: PSS %.1f MB, of which shared libraries %.1f MB, private %.1f MB\n", mem.pssMb,
                mem.sharedLibMb, mem.pssMb - mem.sharedLibMb);
    return 0;
}
