// A session of the game: the engine, its backend and the scene, and the player's taps on
// buttons by name and on grid cells, made where the player's finger would land.
#include "app/runner.h"
#include "app/button_point.h"

#include <optional>
#include <string>
#include <vector>

#include "battle/canvas_ui.h"
#include "battle/grid.h"
#include "platform/media/camera.h"
#include "platform/services/database.h"
#include "platform/ui/ui.h"

// The order of the steps matters: the engine takes the finished configuration, the backend needs
// the engine, and the scene is built in it last.
GameSession::GameSession(const RunOptions& options, Configure configure, BackendFactory makeBackend) {
    // Opened before the engine exists, so that the log lines of its start-up are kept too.
    logTap_ = std::make_unique<platform::LogTap>();
    platform::EngineConfig config;
    config.seed = options.seed;
    config.dataPath = options.dataDir;
    // Runs after the options are copied in, so the caller's hook can replace the seed or the data
    // folder as well as add services.
    if (configure) configure(config);
    if (!options.leaderboard.empty())  // before the scene takes its database
        platform::db::Database::SetDefaultUrl(options.leaderboard == "embedded" ? "" : options.leaderboard);
    // Moved because the configuration owns its clock, audio and services; it must not be used
    // after this.
    engine_ = std::make_unique<platform::Engine>(std::move(config));
    if (makeBackend)
        backend_ = makeBackend(*engine_);
    else
        backend_ = std::make_unique<platform::HeadlessBackend>(*engine_, options.frameLength);
    scene_ = BuildGameScene(*engine_);
    platform::ConfigureAdSimulation(engine_->scene(), options.ads);  // before the first load
    startWall_ = engine_->Now();
}

// Depth first from an explicit stack, taking the last root and the last child first; that decides
// which object wins when names repeat. Hidden objects are found too, which lets Click tell a
// hidden button from a missing one.
platform::GameObject* GameSession::FindByName(const std::string& name) {
    std::vector<platform::GameObject*> stack;
    for (auto& r : engine_->scene().roots()) stack.push_back(r.get());
    while (!stack.empty()) {
        platform::GameObject* g = stack.back();
        stack.pop_back();
        if (g->name == name) return g;
        for (auto& c : g->children()) stack.push_back(c.get());
    }
    return nullptr;
}

// Press and release are queued at the same point and handed to a single frame, so the tap is over
// when this returns.
void GameSession::Tap(platform::Vec2 screen) {
    engine_->input().QueuePointer({platform::PointerPhase::Down, screen});
    engine_->input().QueuePointer({platform::PointerPhase::Up, screen});
    backend_->Frame();
}

// Looks only at the root objects themselves, not at their children.
platform::ui::EventSystem* FindEventSystem(platform::Engine& engine) {
    for (auto& r : engine.scene().roots())
        if (auto* events = r->GetComponent<platform::ui::EventSystem>()) return events;
    return nullptr;
}

// Returns an empty string when a press at `at` would reach the button, otherwise the reason. `at`
// is already set when the button is covered, so use it only after an empty answer.
std::string ButtonPoint(platform::Engine& engine, platform::GameObject* go, const std::string& name, platform::Vec2& at) {
    auto* rt = go->GetComponent<platform::ui::RectTransform>();
    platform::ui::EventSystem* events = FindEventSystem(engine);
    if (!rt || !events) return "button '" + name + "' has no place on the screen";
    at = rt->ScreenRect().center();
    platform::ui::Graphic* top = events->HitTest(at);
    // The topmost graphic may be a part of the button, such as its label, without counting as a
    // cover.
    if (!top || !top->gameObject()->IsChildOf(go))
        return "button '" + name + "' is covered by '" + (top ? top->gameObject()->name : std::string("nothing")) + "'";
    return "";
}

std::string GameSession::Click(const std::string& name) {
    platform::GameObject* go = FindByName(name);
    auto* button = go ? go->GetComponent<platform::ui::Button>() : nullptr;
    if (!button) return "no button named '" + name + "'";
    if (!go->activeInHierarchy()) return "button '" + name + "' is hidden";
    if (!button->IsClickable()) return "button '" + name + "' is not usable";
    // With no rectangle or no event system there is no point to press, so the button is called
    // directly, followed by one frame as Tap would run.
    if (!go->GetComponent<platform::ui::RectTransform>() || !FindEventSystem(*engine_)) {
        button->Click();
        backend_->Frame();
        return "";
    }
    // Press where the player would: the middle of the button, unless something covers it.
    platform::Vec2 at{};
    // Both causes of "no place on the screen" were handled above, so a reason from here means the
    // button is covered.
    if (std::string why = ButtonPoint(*engine_, go, name, at); !why.empty()) return why;
    Tap(at);
    return "";
}

// Does not check the row and column; the callers keep them in range. A cell beyond the screen's
// edge still gets a point.
std::optional<platform::Vec2> GameSession::CellPoint(int row, int column) {
    CanvasUI& c = *scene_.canvasUI;
    platform::Camera* cam = platform::Camera::Main(engine_->scene());
    if (!cam) return std::nullopt;
    platform::Vec3 origin = c.cube1 ? c.cube1->transform().position() : scene_.gridOrigin;
    platform::Vec3 p = cam->WorldToScreenPoint(grid::CellCentre(origin, row, column));
    // z is the depth in front of the camera; a point at or behind it would still project to some x
    // and y, but a meaningless one.
    if (p.z <= 0) return std::nullopt;
    return platform::Vec2{p.x, p.y};
}

std::string GameSession::TapCell(int row, int column) {
    // CellPoint answers none both without a camera and for a cell behind it; testing the camera
    // first keeps the two messages apart.
    if (!platform::Camera::Main(engine_->scene())) return "no main camera sees the grid";
    std::optional<platform::Vec2> at = CellPoint(row, column);
    if (!at) return "the grid cell is behind the main camera";
    Tap(*at);
    return "";
}
