// Entry point of the browser build: mounts the IndexedDB-backed data folder, loads what it
// holds, then starts the game and runs one frame per animation frame of the browser. The page
// (app.js) hands over input and reads the game's state through the functions exported here.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cmath>
#include <memory>
#include <string>

#include "app/demo_battle.h"
#include "battle/canvas_ui.h"
#include "app/runner.h"
#include "battle/battle_code.h"
#include "backends/web/web_backend.h"
#include "backends/web/web_services.h"
#include "platform/core/clock.h"
#include "platform/storage/data_folder.h"
#include "platform/services/database.h"
#include "platform/services/network_signal.h"
#include "platform/core/log.h"
#include "backends/openal/openal_audio.h"

namespace {

constexpr const char* kDataFolder = "/data";

std::unique_ptr<GameSession> gGame;
std::unique_ptr<ReplayWatch> gWatch;
backends::web::WebBackend* gBackend = nullptr;
double gLastMs = 0;
std::string gAnswer;  // the last answer of a query, valid until the next one

// Writes the data folder's files to IndexedDB; a flush asked for while one runs follows it.
EM_JS(void, web_persist, (), {
    var s = Module.battleSync || (Module.battleSync = { running : false, again : false });
    if (s.running) { s.again = true; return; }
    s.running = true;
    FS.syncfs(false, function(err) {
        s.running = false;
        if (err) console.warn('saving to the browser storage failed: ' + err);
        if (s.again) { s.again = false; _web_persist_again(); }
    });
});

EM_JS(void, web_mount_and_load, (const char* folder), {
    var dir = UTF8ToString(folder);
    try { FS.mkdir(dir); } catch (e) {}
    FS.mount(IDBFS, {}, dir);
    FS.syncfs(true, function(err) {
        if (err) console.warn('the browser storage could not be read: ' + err);
        _web_start();
    });
});

// The page's own address, for the leaderboard on the same server.
EM_JS(char*, web_origin, (), {
    var s = (typeof location !== "undefined" && location.origin && location.origin !== "null") ? location.origin : "";
    var n = lengthBytesUTF8(s) + 1;
    var p = _malloc(n);
    stringToUTF8(s, p, n);
    return p;
});

EM_JS(void, web_stopped, (), {
    if (Module.battlePage) Module.battlePage.quit();
});

EM_JS(void, web_failed, (const char* why), {
    if (Module.battlePage) Module.battlePage.failed(UTF8ToString(why));
});

EM_JS(void, web_ready, (), {
    // Browsers keep sound off until a gesture: the page resumes the audio on the first tap.
    Module.battleResumeAudio = function() {
        if (typeof AL === 'undefined' || !AL.contexts) return;
        for (var id in AL.contexts) {
            var c = AL.contexts[id];
            if (c && c.audioCtx && c.audioCtx.state === 'suspended') c.audioCtx.resume();
        }
    };
    // What the sound is doing, for the page: the Web Audio context's state ("suspended" until
    // the first tap, then "running"), or "unavailable" when the game plays silent.
    Module.battleAudioState = function() {
        if (typeof AL === 'undefined' || !AL.contexts) return 'unavailable';
        for (var id in AL.contexts) {
            var c = AL.contexts[id];
            if (c && c.audioCtx) return c.audioCtx.state;
        }
        return 'unavailable';
    };
    if (Module.battlePage) Module.battlePage.ready();
});

// The code of a replay link ("…/index.html#replay=CODE"), or empty.
EM_JS(char*, web_replay_code, (), {
    var h = (typeof location !== "undefined" && location.hash) ? location.hash : "";
    var s = h.indexOf("#replay=") === 0 ? decodeURIComponent(h.substring(8)) : "";
    var n = lengthBytesUTF8(s) + 1;
    var p = _malloc(n);
    stringToUTF8(s, p, n);
    return p;
});

// The played game's clock moves by the time between animation frames in whole microseconds, so
// that the game reads one moment a frame and a fight's record of its frame lengths replays it.
// What is cut off counts in the next frame. A replay moves its clock itself.
double PlayedFrameLength(double nowMs) {
    double seconds = 1.0 / 60.0;
    if (gLastMs <= 0) {
        gLastMs = nowMs;
    } else {
        const double us = std::floor((nowMs - gLastMs) * 1000.0);
        seconds = us > 0 ? us / 1e6 : 0;
        gLastMs += seconds * 1000.0;
    }
    if (auto* clock = gWatch ? nullptr : dynamic_cast<platform::SimulatedClock*>(&gGame->engine().clock()))
        clock->Advance(seconds);
    return seconds;
}

EM_BOOL OnAnimationFrame(double nowMs, void*) {
    if (!gGame) return EM_FALSE;
    if (gBackend->FrameAfter(PlayedFrameLength(nowMs))) return EM_TRUE;
    web_stopped();
    return EM_FALSE;
}

// A replay link plays its fight in a throwaway state of its own: a data folder in memory that
// is never written to the browser's storage, so the player's saves are neither read nor touched.
bool StartReplayLink() {
    char* text = web_replay_code();
    RunOptions options;
    options.replay = text;
    free(text);
    if (options.replay.empty()) return false;
    options.dataDir = "/replay-data";
    BattleCode code;
    std::string error;
    if (!ReadReplayCode(options, code, error)) {
        web_failed(("This replay link cannot be played: " + error).c_str());
        return true;
    }
    auto configure = [](platform::EngineConfig& c) {
        c.services = std::make_unique<backends::web::WebServices>();
        if (auto sound = backends::openal::OpenSoundDevice()) c.audio = std::move(sound);
    };
    std::string why;
    auto makeBackend = [&](platform::Engine& engine) -> std::unique_ptr<platform::Backend> {
        auto b = backends::web::WebBackend::Create(engine, "/assets/DejaVuSans.ttf", why);
        gBackend = b.get();
        return b;
    };
    gGame = std::make_unique<GameSession>(options, configure, makeBackend);
    if (!gBackend) {
        gGame.reset();
        web_failed(why.c_str());
        return true;
    }
    // The controller's start-up, as a headless replay has it, then the recorded frames.
    if (auto* clock = dynamic_cast<platform::SimulatedClock*>(&gGame->engine().clock())) clock->Advance(1.0 / 60);
    gGame->engine().Frame(1.0f / 60.0f);
    gWatch = std::make_unique<ReplayWatch>(*gGame, code);
    gBackend->SetReplayHooks([](double seconds) { gWatch->Step(seconds); },
                             [](platform::Vec2 at) { gWatch->Press(at); });
    web_ready();
    emscripten_request_animation_frame_loop(OnAnimationFrame, nullptr);
    return true;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void web_persist_again() { web_persist(); }

EMSCRIPTEN_KEEPALIVE void web_start() {
    platform::DataFolder::SetPersistHook([] { web_persist(); });
    char* origin = web_origin();
    platform::db::Database::SetDefaultUrl(origin);
    free(origin);
    RunOptions options;
    options.dataDir = kDataFolder;
    std::string error;
    auto configure = [](platform::EngineConfig& c) {
        c.clock = std::make_unique<platform::SimulatedClock>(platform::SystemClock().Now());
        c.services = std::make_unique<backends::web::WebServices>();
        if (auto sound = backends::openal::OpenSoundDevice()) c.audio = std::move(sound);
    };
    auto makeBackend = [&](platform::Engine& engine) -> std::unique_ptr<platform::Backend> {
        auto b = backends::web::WebBackend::Create(engine, "/assets/DejaVuSans.ttf", error);
        gBackend = b.get();
        if (b)
            if (auto* services = dynamic_cast<backends::web::WebServices*>(&engine.services()))
                services->notify = [backend = b.get()](const std::string& m) { backend->Notice(m); };
        return b;
    };
    gGame = std::make_unique<GameSession>(options, configure, makeBackend);
    // Without a drawing context there is no game to run: the page says why.
    if (!gBackend) {
        gGame.reset();
        web_failed(error.c_str());
        return;
    }
    web_ready();
    emscripten_request_animation_frame_loop(OnAnimationFrame, nullptr);
}

// Pointer from the page: phase 0 down, 1 move, 2 up, 3 cancel; CSS pixels from the canvas's top left.
EMSCRIPTEN_KEEPALIVE void web_pointer(int phase, double x, double y) {
    if (gBackend && phase >= 0 && phase <= 3) gBackend->Pointer(static_cast<backends::web::WebBackend::Phase>(phase), x, y);
}

// Keys from the page: 0 Escape (the Back key), 1 Return.
EMSCRIPTEN_KEEPALIVE void web_key(int key) {
    if (!gBackend) return;
    if (key == 0) gBackend->Key(platform::KeyCode::Escape);
    if (key == 1) gBackend->Key(platform::KeyCode::Return);
}

EMSCRIPTEN_KEEPALIVE void web_text(const char* utf8) {
    if (gBackend && utf8) gBackend->Text(utf8);
}

EMSCRIPTEN_KEEPALIVE void web_text_closed() {
    if (gBackend) gBackend->TextClosed();
}

// The game's state as the headless dump prints it (read only).
EMSCRIPTEN_KEEPALIVE const char* web_state() {
    gAnswer = gGame ? gGame->Dump() : "null";
    return gAnswer.c_str();
}

// Where the player would tap, in CSS pixels: every shown button's middle and every grid cell's.
EMSCRIPTEN_KEEPALIVE const char* web_targets() {
    gAnswer = gGame && gBackend ? gGame->TapTargets([](platform::Vec2 s) { return gBackend->ToCss(s); }) : "null";
    return gAnswer.c_str();
}

// For the benchmark: a fight of `n` Human soldiers against `n` Barbarians, started at once, and
// how long the last frame took in the game.
EMSCRIPTEN_KEEPALIVE void web_demo(int n) {
    if (gGame && n >= 1 && n <= 20) SetUpDemoBattle(gGame->scene(), ERace::Human, ERace::Barbarian, n);
}
// The browser's "online" event: what waits for the network tries again now.
EMSCRIPTEN_KEEPALIVE void web_online() { platform::net::NoteBackOnline(); }

// For the benchmark: the same armies (all five unit types) placed on the battle screen's grid
// and the fight started as the battle's start button starts it, so that it is drawn as a
// played one (the grid gone, the magic button shown).
EMSCRIPTEN_KEEPALIVE void web_demo_played(int n) {
    if (!gGame || n < 1 || n > 20) return;
    PlaceDemoArmies(gGame->scene(), ERace::Human, ERace::Barbarian, n, true);
    gGame->scene().canvasUI->OnClickStartBattle();
}
EMSCRIPTEN_KEEPALIVE double web_frame_ms() { return gBackend ? gBackend->lastFrameMs() : 0; }

}  // extern "C"

int main() {
    backends::web::LogToConsole();
    if (StartReplayLink()) return 0;
    web_mount_and_load(kDataFolder);
    return 0;
}
