// Running the game: sessions, the script interpreter and the command line.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "content/game_scene.h"
#include "platform/scene/engine.h"
#include "platform/scene/backend.h"
#include "backends/headless/headless.h"
#include "platform/services/ad_simulation.h"
#include "platform/core/log_tap.h"
#include "platform/ui/ui.h"

struct BattleCode;

struct RunOptions {
    bool headless = false;
    std::string script;  // file, or "-" for standard input
    uint64_t seed = 1;
    std::string dataDir;  // empty: the player's data folder (play) or a temporary one (scripts)
    double frameLength = 1.0 / 60.0;
    std::string printSave;
    // The window: --screenshot FILE writes the last frame of a scripted windowed run as PNG;
    // --window runs a script in the window without one; --demo plays the headless demo battle.
    std::string screenshot;
    bool window = false;
    bool demo = false;
    // --leaderboard URL: the leaderboard server's base address, or "embedded" for the store in
    // the data folder; empty keeps the build's setting.
    std::string leaderboard;
    int windowWidth = 1280, windowHeight = 720;  // --size WxH
    // --ads primary=VALUE,second=VALUE: what the simulated ad networks do (fill, nofill,
    // fail:MESSAGE); both have videos by default.
    platform::AdSimulationSettings ads;
    // --replay CODE: plays the fight a battle code recorded (in the window, or with --headless
    // prints its result and survivors as JSON).
    std::string replay;
    bool realClock = false;  // --real-clock: a scripted window runs at the real time's pace
    bool timeline = false;  // --timeline: the replay's JSON also explains the fight blow by blow
    // --fps N: the most frames a second a played window draws (0: as fast as it can).
    int maxFps = 60;
    // --verbose: the information lines of the log reach the terminal too.
    bool verbose = false;
    // Set by --help: the list of options to print instead of running.
    std::string help;
};

// One run of the game: the engine, the backend driving it, the scene, and the script
// interpreter of `build/battle --script FILE`.
class GameSession {
public:
    using BackendFactory = std::function<std::unique_ptr<platform::Backend>(platform::Engine&)>;
    using Configure = std::function<void(platform::EngineConfig&)>;
    // Without a factory the session runs headless at the options' frame length.
    explicit GameSession(const RunOptions& options, Configure configure = {}, BackendFactory makeBackend = {});
    platform::Engine& engine() { return *engine_; }
    platform::Backend& backend() { return *backend_; }
    GameScene& scene() { return scene_; }

    // Runs the script; returns the process exit status (0, or 2 for a bad command).
    int RunScript(std::istream& in, std::ostream& out, std::ostream& err);
    // The state as one JSON object on one line.
    std::string Dump();

    // Player actions; each returns why it could not be done (empty when it was done).
    std::string Click(const std::string& name);
    std::string TapCell(int row, int column);
    void Tap(platform::Vec2 screen);
    // Where the player would tap, as one JSON object: "buttons" maps every shown, usable and
    // uncovered button to its middle [x, y]; "cells" lists [row, column, x, y] for each grid cell
    // in front of the main camera; "widgets" lists every touch target as [name, left, top,
    // width, height] and "cellOutlines" every cell's top face as [row, column, x0, y0, ... x3,
    // y3]. Screen points go through `map` (e.g. to a page's CSS pixels, from the top left).
    std::string TapTargets(const std::function<platform::Vec2(platform::Vec2)>& map);
    platform::GameObject* FindByName(const std::string& name);

private:
    // A grid cell's middle on the screen (row 0 to 3, column 0 to 9); none when no camera sees it.
    std::optional<platform::Vec2> CellPoint(int row, int column);

    std::unique_ptr<platform::Engine> engine_;
    std::unique_ptr<platform::Backend> backend_;
    GameScene scene_;
    platform::DateTime startWall_{};
    // Keeps the log lines written since the last dump, from the start of the session on.
    std::unique_ptr<platform::LogTap> logTap_;
};

// Parses the command line; false (with a message in `error`) on a bad option. With --help it
// returns true and leaves the list of options in `options.help`.
bool ParseOptions(int argc, char** argv, RunOptions& options, std::string& error);

// The play command's fallback until the window exists: a short demo battle, outcome printed.
int RunDemo(const RunOptions& options, std::ostream& out);

// Decodes `options.replay`; false (with the reason in `error`) when the code is damaged or from
// another content version.
bool ReadReplayCode(const RunOptions& options, BattleCode& code, std::string& error);
// `--replay CODE --headless`: plays the recorded fight to its result and prints it as JSON.
int RunReplayHeadless(const RunOptions& options, std::ostream& out, std::ostream& err);

// A replay watched in a window: the recorded frames at the real time's pace, with pause, half,
// normal and double speed and restart on keys (space, h, n, d, r) and on a bar of buttons at
// the bottom of the screen. Nothing the viewer does reaches the fight.
class ReplayWatch {
public:
    ReplayWatch(GameSession& game, const BattleCode& code);
    ~ReplayWatch();
    // Runs as many recorded frames as `realSeconds` of watching hold at the chosen speed.
    void Step(double realSeconds);
    void Key(char key);
    // A press released at a screen point (pixels from the bottom left).
    void Press(platform::Vec2 screen);
    bool paused() const { return paused_; }
    double speed() const { return speed_; }
    long framesRun() const;
    // The replay shows its end: the result, the player leaving, or the recorded frames run out.
    bool over() const;
    void Restart();

private:
    void ShowState();
    GameSession& game_;
    std::unique_ptr<BattleCode> code_;
    double speed_ = 1;
    bool paused_ = false;
    double owed_ = 0;  // watched time not yet run as frames
    double fightSeconds_ = 0, watchedSeconds_ = 0;
    platform::GameObject* bar_ = nullptr;
    std::vector<std::pair<platform::GameObject*, char>> buttons_;
    platform::ui::Text* status_ = nullptr;
};
