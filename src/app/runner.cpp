// Headless script interpreter and the demo run.
#include "app/runner.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <functional>
#include <chrono>
#include <cmath>
#include <thread>
#include <fstream>
#include <map>
#include <optional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "app/demo_battle.h"
#include "battle/canvas_ui.h"
#include "battle/grid.h"
#include "combat/arrow_s.h"
#include "platform/media/camera.h"
#include "platform/services/database.h"
#include "platform/ui/ui.h"

namespace {

// Reading with >> skips runs of blanks, so no word is ever empty and a blank line gives an empty
// vector. RunScript leans on both before it looks at words[0][0]. The exact spacing is lost, which
// is why the type command goes back to the raw line.
std::vector<std::string> Split(const std::string& line) {
    std::istringstream is(line);
    std::vector<std::string> words;
    for (std::string w; is >> w;) words.push_back(w);
    return words;
}

// Accepts the text only when the whole of it is one number, so "12x" and "12 " are refused. Use
// out only after a true result: for integers "12x" returns false yet has already stored 12.
template <class T>
bool ParseNumber(const std::string& text, T& out) {
    if constexpr (std::is_floating_point_v<T>) {
        // from_chars for floats is missing from some standard libraries: use strtod strictly.
        char* end = nullptr;
        double v = std::strtod(text.c_str(), &end);
        // The empty test is needed because for "" strtod stops at the start, which is also the
        // end, and would pass as a complete number. The isfinite test refuses "inf", "nan" and
        // values such as 1e999 that overflow to infinity.
        if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(v)) return false;
        out = static_cast<T>(v);
        return true;
    } else {
        // A value too large for T comes back with an error code instead of wrapping. A leading
        // plus sign or blank is refused, and a decimal point ends the number, so "1.5" fails the
        // end-of-text test.
        auto r = std::from_chars(text.data(), text.data() + text.size(), out);
        return r.ec == std::errc() && r.ptr == text.data() + text.size();
    }
}

}  // namespace

// Builds the session in an order its parts depend on: settings, then the engine that takes them,
// then a backend and a scene that both refer to that engine. Without makeBackend the session runs
// headless at options.frameLength seconds a frame.
GameSession::GameSession(const RunOptions& options, Configure configure, BackendFactory makeBackend) {
    logTap_ = std::make_unique<platform::LogTap>();
    platform::EngineConfig config;
    config.seed = options.seed;
    config.dataPath = options.dataDir;
    // Runs after the seed and data path are filled in, so the caller's hook can replace either of
    // them. It is the last chance to do so, because the config is moved into the engine below.
    if (configure) configure(config);
    // Without the option the default URL is left as it is. The word "embedded" is translated here,
    // so it is never passed on as if it were an address.
    if (!options.leaderboard.empty())  // before the scene takes its database
        platform::db::Database::SetDefaultUrl(options.leaderboard == "embedded" ? "" : options.leaderboard);
    engine_ = std::make_unique<platform::Engine>(std::move(config));
    if (makeBackend)
        backend_ = makeBackend(*engine_);
    else
        backend_ = std::make_unique<platform::HeadlessBackend>(*engine_, options.frameLength);
    scene_ = BuildGameScene(*engine_);
    platform::ConfigureAdSimulation(engine_->scene(), options.ads);  // before the first load
    // Taken once the scene is built, so wallSeconds in Dump leaves out the time spent on
    // construction. It is read from the engine's clock, the same one Dump subtracts it from.
    startWall_ = engine_->Now();
}

// Collects the state of the game into one JSON object. ordered_json keeps keys in the order they
// are inserted, so moving a statement here also moves its key in the output.
std::string GameSession::Dump() {
    using nlohmann::ordered_json;
    const CanvasUI& c = *scene_.canvasUI;
    ordered_json j;
    j["frame"] = engine_->time().frameCount();
    j["time"] = engine_->time().time();
    j["wallSeconds"] = engine_->Now().SecondsSince(startWall_);
    j["timeScale"] = engine_->time().timeScale();
    j["battleStarted"] = c.IsBattleStarted();
    j["race"] = RaceName(c.Race());
    j["otherRace"] = RaceName(c.OtherRace());
    j["winGoldVal"] = c.WinGoldVal();
    j["gameState"] = c.GameState() == EGameState::Win ? "Win" : c.GameState() == EGameState::Lost ? "Lost" : "Default";
    j["isBattleStarted"] = c.IsBattleStarted();
    j["gold"] = c.Gold();
    j["otherGold"] = c.OtherGold();
    j["selectedType"] = UnitTypeName(c.SelectedType());

    // What the player sees: every named panel, label and button of the interface. A name used
    // more than once (the price label of every purchase button) is told apart by its parent's.
    ordered_json panels = ordered_json::object(), labels = ordered_json::object(), buttons = ordered_json::object();
    // Two passes are needed: the key of an object depends on how often its name occurs in the
    // whole scene, which is known only when the walk has ended. The first pass fills order and
    // uses, the second writes the entries.
    std::vector<platform::GameObject*> order;
    std::map<std::string, int> uses;
    std::vector<platform::GameObject*> stack;
    // Pushed in reverse because the stack hands back the last entry first: roots A, B go in as B,
    // A and come out as A, B. Children are treated the same way, so order lists each parent before
    // its children, from first to last.
    for (auto it = engine_->scene().roots().rbegin(); it != engine_->scene().roots().rend(); ++it)
        stack.push_back(it->get());
    while (!stack.empty()) {
        platform::GameObject* g = stack.back();
        stack.pop_back();
        order.push_back(g);
        ++uses[g->name];
        for (auto c2 = g->children().rbegin(); c2 != g->children().rend(); ++c2) stack.push_back(c2->get());
    }
    for (platform::GameObject* g : order) {
        const std::string& n = g->name;
        // Two objects called lblPrice under btA and btB become "btA/lblPrice" and "btB/lblPrice",
        // while a unique name or a root keeps its plain name. The count covers all objects, so
        // adding an unrelated object with the same name also changes the key.
        const std::string key = uses[n] > 1 && g->parent() ? g->parent()->name + "/" + n : n;
        // rfind with position 0 is a test for a prefix. The value is activeInHierarchy, so a panel
        // inside a switched-off parent is reported as not shown.
        if (n.rfind("pnl", 0) == 0 || n == "selectUnit" || n == "redCube") panels[key] = g->activeInHierarchy();
        // The text is recorded whether or not the label is visible; look at the panel around it to
        // know if the player sees it.
        if (auto* t = g->GetComponent<platform::ui::Text>(); t && n.rfind("lbl", 0) == 0) labels[key] = t->text;
        // The two flags are independent: a hidden button can still be interactable, and a visible
        // one can be greyed out.
        if (auto* b = g->GetComponent<platform::ui::Button>())
            buttons[key] = {{"shown", g->activeInHierarchy()}, {"usable", b->interactable}};
    }
    j["panels"] = std::move(panels);
    j["labels"] = std::move(labels);
    j["buttons"] = std::move(buttons);
    ordered_json cameras = ordered_json::array();
    for (platform::Camera* cam : engine_->scene().cameras())
        if (cam && cam->isActiveAndEnabled()) cameras.push_back(cam->gameObject()->name);
    j["cameras"] = std::move(cameras);
    // The accessor is not available on a const CanvasUI, hence the cast. The result is bound as
    // const and only read, so the dump changes no counters.
    const GameData& g = const_cast<CanvasUI&>(c).gameDataRecord();
    const platform::Services& services = engine_->services();
    j["lastOpened"] = services.LastOpened();
    j["lastShared"] = services.LastShared();
    j["quitRequested"] = services.QuitRequested();
    j["magicCount"] = g.magicCount;
    j["diamondCount"] = g.diamondCount;
    j["totalDiamondCount"] = g.totalDiamondCount;
    ordered_json roster = ordered_json::array();
    for (const auto& ref : c.Roster()) {
        const CombatUnit* u = ref.get();
        // A roster entry may refer to no unit. It is left out, so positions in this array need not
        // match positions in Roster().
        if (!u) continue;
        platform::Vec3 p = u->transform().position();
        roster.push_back({{"race", RaceName(u->Race())},
                          {"type", UnitTypeName(u->CombatUnitType())},
                          {"energy", u->Energy()},
                          {"maxEnergy", u->MaxEnergy()},
                          {"position", {p.x, p.y, p.z}},
                          {"dead", u->IsDead()},
                          {"frozen", u->IsFrozen()}});
        // Adds the bar to the unit just pushed, so it must stay directly after the push_back. The
        // key is present for each listed unit and is null when there is no bar or no healthBar.
        if (const EnergyBar* bar = u->Bar(); bar && bar->healthBar)
            roster.back()["bar"] = {{"shown", bar->gameObject()->activeInHierarchy()}, {"fill", bar->healthBar->Value()}};
        else
            roster.back()["bar"] = nullptr;
    }
    j["roster"] = std::move(roster);
    ordered_json arrows = ordered_json::array();
    std::vector<ArrowS*> flying;
    engine_->scene().FindObjectsOfType(flying);  // active ones only: the templates are inactive
    for (ArrowS* a : flying) {
        platform::Vec3 p = a->transform().position();
        arrows.push_back({p.x, p.y, p.z});
    }
    j["arrows"] = std::move(arrows);
    // The cups panel: each row as the player sees it, and what btSave says.
    ordered_json cups = ordered_json::array();
    for (const auto& row : c.CupRows()) {
        if (!row) continue;
        // A row without its label still gets the full set of keys, with white and empty text
        // standing in, so a reader need not test for absent ones.
        const platform::Color col = row->lbl ? row->lbl->color : platform::Color::White();
        // activeSelf, unlike the activeInHierarchy used for panels, gives the row's own switch: a
        // row can read as shown while the panel around it is closed.
        cups.push_back({{"shown", row->gameObject()->activeSelf()},
                        {"text", row->lbl ? row->lbl->text : ""},
                        {"score", row->lblScore ? row->lblScore->text : ""},
                        {"color", {col.r, col.g, col.b, col.a}}});
    }
    j["cupRows"] = std::move(cups);
    const platform::ui::Text* saveLabel = c.SaveLabel();
    j["btSaveLabel"] = saveLabel ? saveLabel->text : "";
    const platform::AdSimulationState ad = platform::ReadAdSimulation(engine_->scene());
    // A default-constructed ordered_json is null, so "showing" is null rather than an empty string
    // when no ad is on the screen.
    j["ads"] = {{"showing", ad.showing.empty() ? ordered_json() : ordered_json(ad.showing)},
                {"secondsLeft", ad.secondsLeft},
                {"primaryLoaded", ad.primaryLoaded}};
    ordered_json log = ordered_json::array();
    for (const auto& line : logTap_->Take()) {
        if (line.text.rfind("Battle code ", 0) == 0) continue;  // shown as battleCode below
        log.push_back({{"level", line.level == platform::LogLevel::Info      ? "info"
                                 : line.level == platform::LogLevel::Warning ? "warning"
                                                                             : "error"},
                       {"text", line.text}});
    }
    j["log"] = std::move(log);
    j["battleCode"] = c.BattleCodeText();
    // With no indent argument the result holds no line breaks, and breaks inside strings are
    // escaped, so each dump command gives exactly one line of output.
    return j.dump();
}

// Runs the commands one by one against the same session, so each starts from the state the last
// one left. The first bad line ends the run with 2 and a message on err; what earlier lines did
// and printed stands. Reaching the end of the input gives 0, also for an empty script.
int GameSession::RunScript(std::istream& in, std::ostream& out, std::ostream& err) {
    std::string line;
    int lineNo = 0;
    // Captures lineNo by reference, so the message names the line being run at the time of the
    // call. It returns the exit code so that "return fail(...)" both reports and stops.
    auto fail = [&](const std::string& why) {
        err << "script line " << lineNo << ": " << why << "\n";
        return 2;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        auto words = Split(line);
        // Only a first word that begins with # makes a comment. A remark after a command, as in
        // "frames 5 # wait", counts as extra words and is refused.
        if (words.empty() || words[0][0] == '#') continue;
        const std::string& cmd = words[0];
        if (cmd == "frames") {
            long n = 0;
            // The order of the tests matters: the word count guards words[1], and n is looked at
            // only once ParseNumber has succeeded. The other commands follow the same pattern.
            if (words.size() != 2 || !ParseNumber(words[1], n) || n < 0)
                return fail("frames takes one whole number of frames (0 or more)");
            backend_->Frames(n);
        } else if (cmd == "seconds") {
            double s = 0;
            if (words.size() != 2 || !ParseNumber(words[1], s) || s < 0)
                return fail("seconds takes one number of seconds (0 or more)");
            backend_->Seconds(s);
        } else if (cmd == "dump") {
            if (words.size() != 1) return fail("dump takes no argument");
            out << Dump() << "\n";
        } else if (cmd == "demo") {
            ERace a, b;
            int n = 0;
            if (words.size() != 4 || !ParseRace(words[1], a) || !ParseRace(words[2], b) || a == b ||
                !ParseNumber(words[3], n) || n < 1 || n > 20)
                return fail("demo takes two different races (Human, WoodElf, Barbarian) and 1 to 20 soldiers a side");
            SetUpDemoBattle(scene_, a, b, n);
        } else if (cmd == "click") {
            if (words.size() != 2) return fail("click takes the name of a button");
            std::string why = Click(words[1]);
            if (!why.empty()) return fail(why);
        } else if (cmd == "tap-cell") {
            int x = 0, y = 0;
            // The limits are literals here and in the message, whereas TapTargets loops over
            // grid::kRows and grid::kColumns. A change to the size of the grid has to be made in
            // both places.
            if (words.size() != 3 || !ParseNumber(words[1], x) || !ParseNumber(words[2], y) || x < 0 || x > 3 || y < 0 ||
                y > 9)
                return fail("tap-cell takes a row 0 to 3 and a column 0 to 9");
            std::string why = TapCell(x, y);
            if (!why.empty()) return fail(why);
        } else if (cmd == "tap") {
            float px = 0, py = 0;
            if (words.size() != 3 || !ParseNumber(words[1], px) || !ParseNumber(words[2], py))
                return fail("tap takes a screen point in pixels (x from the left, y from the bottom)");
            Tap({px, py});
        } else if (cmd == "key") {
            if (words.size() != 2 || words[1] != "escape") return fail("key takes: escape");
            // Queued input takes effect when a frame processes it, so one frame is run at once;
            // the next script line then sees the result of the key.
            engine_->input().QueueKeyDown(platform::KeyCode::Escape);
            backend_->Frame();
        } else if (cmd == "type") {
            if (words.size() < 2) return fail("type takes the name of a text input and the text");
            platform::GameObject* go = FindByName(words[1]);
            auto* field = go ? go->GetComponent<platform::ui::InputField>() : nullptr;
            if (!field) return fail("no text input named '" + words[1] + "'");
            // The text is the rest of the line after the name, spaces kept.
            size_t at = line.find(words[1]) + words[1].size();
            // Skips the name and exactly one separator. For "type inpName  Bob Ray" with two
            // blanks after the name, the text is " Bob Ray" with one blank kept. With nothing
            // after the name the text is empty, which clears the field.
            std::string text = at < line.size() ? line.substr(at + 1) : "";
            field->SetText(text);
        } else if (cmd == "until-result") {
            double s = 0;
            if (words.size() != 2 || !ParseNumber(words[1], s) || s < 0)
                return fail("until-result takes the longest number of seconds to wait");
            platform::DateTime start = engine_->Now();
            // Tested before each frame, so a result that is already there, or a limit of 0, costs
            // no frame. The limit is in engine time, and running out of it is not an error: the
            // script simply goes on, and a dump shows whether there was a result.
            while (scene_.canvasUI->GameState() == EGameState::Default && engine_->Now().SecondsSince(start) < s)
                backend_->Frame();
        } else if (cmd == "until-decided") {
            double s = 0;
            if (words.size() != 2 || !ParseNumber(words[1], s) || s < 0)
                return fail("until-decided takes the longest number of seconds to wait");
            platform::DateTime start = engine_->Now();
            int p = 0, o = 0;
            for (;;) {
                // Counts the soldiers of both sides before each frame instead of asking for the
                // game state, as until-result does. If a side is empty from the start, the command
                // ends without running a frame.
                CountSides(scene_, p, o);
                if (p == 0 || o == 0 || engine_->Now().SecondsSince(start) >= s) break;
                backend_->Frame();
            }
        } else if (cmd == "until-leaderboard") {
            // Database calls finish in real time, not in the simulated clock's: wait in real time.
            double s = 0;
            if (words.size() != 2 || !ParseNumber(words[1], s) || s < 0)
                return fail("until-leaderboard takes the longest number of real seconds to wait");
            const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(s);
            // Frames keep running while the calls are pending, so simulated time moves on too. How
            // far it moves depends on how fast the calls finish, so the frame number after this
            // command can differ between runs.
            while (scene_.canvasUI->LeaderboardTasksRunning() > 0 && std::chrono::steady_clock::now() < until) {
                backend_->Frame();
                // Gives the processor up for a moment, so that the wait neither keeps a core busy
                // nor races through a great many frames.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        } else {
            return fail("unknown command '" + cmd + "'");
        }
    }
    return 0;
}

// Depth-first search for an exact name, or null if there is none. Nodes are pushed in their own
// order, so later roots and children are looked at first, and among duplicates under one parent
// the last is found. Inactive objects are included, which lets Click tell a hidden button from an
// absent one.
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

// Queues press and release at the same point and lets a single frame handle both, so a tap costs
// one frame. Coordinates are pixels from the left and the bottom.
void GameSession::Tap(platform::Vec2 screen) {
    engine_->input().QueuePointer({platform::PointerPhase::Down, screen});
    engine_->input().QueuePointer({platform::PointerPhase::Up, screen});
    backend_->Frame();
}

namespace {

// Looks at the root objects only, not at their children. On null, Click falls back to pressing the
// button directly.
platform::ui::EventSystem* FindEventSystem(platform::Engine& engine) {
    for (auto& r : engine.scene().roots())
        if (auto* events = r->GetComponent<platform::ui::EventSystem>()) return events;
    return nullptr;
}

// The middle of the button, or why the player could not press it there.
std::string ButtonPoint(platform::Engine& engine, platform::GameObject* go, const std::string& name, platform::Vec2& at) {
    // The returned text is empty on success, and only then should the caller use at: it stays
    // untouched when there is no place on the screen, but is already set when the button turns out
    // to be covered.
    auto* rt = go->GetComponent<platform::ui::RectTransform>();
    platform::ui::EventSystem* events = FindEventSystem(engine);
    if (!rt || !events) return "button '" + name + "' has no place on the screen";
    at = rt->ScreenRect().center();
    platform::ui::Graphic* top = events->HitTest(at);
    // The topmost graphic at the middle may be a label or picture inside the button, so anything
    // that belongs to the button counts as hitting it.
    if (!top || !top->gameObject()->IsChildOf(go))
        return "button '" + name + "' is covered by '" + (top ? top->gameObject()->name : std::string("nothing")) + "'";
    return "";
}

}  // namespace

// Presses a button as a player would and returns an empty text, or the reason it could not be
// pressed. The tests go from absent to hidden to not usable to covered, so the message names the
// first obstacle. Nothing is pressed and no frame is run on failure.
std::string GameSession::Click(const std::string& name) {
    platform::GameObject* go = FindByName(name);
    auto* button = go ? go->GetComponent<platform::ui::Button>() : nullptr;
    if (!button) return "no button named '" + name + "'";
    if (!go->activeInHierarchy()) return "button '" + name + "' is hidden";
    if (!button->IsClickable()) return "button '" + name + "' is not usable";
    // Without a rectangle or an event system there is no point to tap, so the button is triggered
    // directly. The frame keeps this path in step with Tap, which also runs one.
    if (!go->GetComponent<platform::ui::RectTransform>() || !FindEventSystem(*engine_)) {
        button->Click();
        backend_->Frame();
        return "";
    }
    // Press where the player would: the middle of the button, unless something covers it.
    platform::Vec2 at{};
    if (std::string why = ButtonPoint(*engine_, go, name, at); !why.empty()) return why;
    Tap(at);
    return "";
}

// Projects the centre of a cell through the main camera. The grid is placed by cube1 when there is
// one, otherwise by the origin stored with the scene; TapTargets picks the origin in the same way
// for its outlines, and the two must agree.
std::optional<platform::Vec2> GameSession::CellPoint(int row, int column) {
    CanvasUI& c = *scene_.canvasUI;
    platform::Camera* cam = platform::Camera::Main(engine_->scene());
    if (!cam) return std::nullopt;
    platform::Vec3 origin = c.cube1 ? c.cube1->transform().position() : scene_.gridOrigin;
    platform::Vec3 p = cam->WorldToScreenPoint(grid::CellCentre(origin, row, column));
    // z is the depth in front of the camera. A point behind it can still project to believable x
    // and y values, so it has to be rejected here.
    if (p.z <= 0) return std::nullopt;
    return platform::Vec2{p.x, p.y};
}

std::string GameSession::TapCell(int row, int column) {
    // CellPoint returns nullopt both for a missing camera and for a cell behind it. Testing the
    // camera first lets the two cases have their own messages.
    if (!platform::Camera::Main(engine_->scene())) return "no main camera sees the grid";
    std::optional<platform::Vec2> at = CellPoint(row, column);
    if (!at) return "the grid cell is behind the main camera";
    Tap(*at);
    return "";
}

// Lists where the buttons and grid cells can be touched, as JSON. The map function converts screen
// pixels, with y going up, into the coordinates the caller wants, and each point written out
// passes through it.
std::string GameSession::TapTargets(const std::function<platform::Vec2(platform::Vec2)>& map) {
    nlohmann::ordered_json buttons = nlohmann::ordered_json::object();
    std::vector<platform::GameObject*> stack;
    for (auto& r : engine_->scene().roots()) stack.push_back(r.get());
    while (!stack.empty()) {
        platform::GameObject* g = stack.back();
        stack.pop_back();
        for (auto& c : g->children()) stack.push_back(c.get());
        auto* b = g->GetComponent<platform::ui::Button>();
        platform::Vec2 at{};
        // The conditions match those of Click, so a button that is hidden, unusable or covered is
        // left out. ButtonPoint comes last because it needs a hit test, and it fills at for the
        // lines below.
        if (!b || !g->activeInHierarchy() || !b->IsClickable() || !ButtonPoint(*engine_, g, g->name, at).empty()) continue;
        const platform::Vec2 p = map(at);
        buttons[g->name] = {p.x, p.y};
    }
    nlohmann::ordered_json cells = nlohmann::ordered_json::array();
    // A cell that CellPoint cannot place is skipped, so a reader must go by the row and column at
    // the start of each entry, not by its position in the list.
    for (int row = 0; row < grid::kRows; ++row)
        for (int column = 0; column < grid::kColumns; ++column)
            if (std::optional<platform::Vec2> at = CellPoint(row, column)) {
                const platform::Vec2 p = map(*at);
                cells.push_back({row, column, p.x, p.y});
            }
    // Rectangles and outlines for the finger-size check: every touch target's rectangle as
    // [name, left, top, width, height] and every cell's top face as its four corners.
    nlohmann::ordered_json widgets = nlohmann::ordered_json::array();
    for (const platform::ui::TouchTarget& t : platform::ui::TouchTargets(engine_->scene())) {
        // Maps the upper left and lower right corners; min and abs then work whether or not map
        // flips y. With x 10 to 110, y 20 to 60 and a flip in a height of 720, a is (10, 660) and
        // b is (110, 700), which gives left 10, top 660, width 100, height 40.
        const platform::Vec2 a = map({t.rect.min.x, t.rect.max.y}), b = map({t.rect.max.x, t.rect.min.y});
        widgets.push_back({t.object->name, std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)});
    }
    nlohmann::ordered_json outlines = nlohmann::ordered_json::array();
    if (platform::Camera* cam = platform::Camera::Main(engine_->scene())) {
        CanvasUI& c = *scene_.canvasUI;
        const platform::Vec3 origin = c.cube1 ? c.cube1->transform().position() : scene_.gridOrigin;
        constexpr float kHalf = 0.7f, kTop = 0.05f;  // the cells' top face, 1.4 on a side
        for (int row = 0; row < grid::kRows; ++row)
            for (int column = 0; column < grid::kColumns; ++column) {
                platform::Vec3 mid = grid::CellCentre(origin, row, column);
                // Sets the height outright instead of adding to it, so the outlines lie at world
                // height 0.05 whatever the height of the origin.
                mid.y = kTop;
                nlohmann::ordered_json cell = {row, column};
                bool seen = true;
                // The corners go round the square, so joining them in sequence draws its outline;
                // another order could make the sides cross. Each entry ends up with ten numbers:
                // row, column and four x, y pairs.
                for (auto [dx, dz] : {std::pair{-kHalf, -kHalf}, {kHalf, -kHalf}, {kHalf, kHalf}, {-kHalf, kHalf}}) {
                    const platform::Vec3 p = cam->WorldToScreenPoint(mid + platform::Vec3{dx, 0, dz});
                    // One corner behind the camera drops the whole outline, since its projected
                    // point would be meaningless. Such a cell can still appear in "cells", where
                    // only the centre has to be in front.
                    seen = seen && p.z > 0;
                    const platform::Vec2 q = map({p.x, p.y});
                    cell.push_back(q.x);
                    cell.push_back(q.y);
                }
                if (seen) outlines.push_back(std::move(cell));
            }
    }
    return nlohmann::ordered_json{{"buttons", std::move(buttons)}, {"cells", std::move(cells)},
                                  {"widgets", std::move(widgets)}, {"cellOutlines", std::move(outlines)}}
        .dump();
}

namespace {

// One command-line option: its name, the kind of value it takes (empty for a switch), its line
// of `--help`, and what it does with the value: an error text for a bad one, empty when taken.
struct OptionRow {
    const char* name;
    const char* value;
    const char* help;
    // Switches are called with an empty string. A function may store the value before it finds it
    // bad, so the RunOptions are not to be used after a failure.
    std::function<std::string(RunOptions&, const std::string&)> apply;
};

std::string NeedsValue(const char* name) { return std::string(name) + " needs a value"; }

// Every option of build/battle, one row each, in the order --help lists them.
const std::vector<OptionRow>& OptionTable() {
    // Built on the first call and kept until the program ends; ParseOptions holds references to
    // the rows while it parses. Rows that cannot fail use the comma operator to store the value
    // and return an empty text in one expression.
    static const std::vector<OptionRow> rows = {
        {"--headless", "", "run without a window (needs --script)",
         [](RunOptions& o, const std::string&) { return o.headless = true, std::string(); }},
        {"--script", "FILE", "play the commands of FILE (- for standard input); headless unless --window or --screenshot",
         [](RunOptions& o, const std::string& v) { return o.script = v, std::string(); }},
        {"--seed", "N", "seed of the random source (a whole number; default 1)",
         [](RunOptions& o, const std::string& v) {
             return ParseNumber(v, o.seed) ? std::string() : std::string("--seed needs a whole number");
         }},
        {"--data-dir", "DIR", "the data folder (saved game, leaderboard, log); scripts and --demo use a throwaway one",
         [](RunOptions& o, const std::string& v) {
             o.dataDir = v;
             return v.empty() ? std::string("--data-dir needs a folder") : std::string();
         }},
        {"--frame-length", "S", "seconds per frame of a scripted run (default 1/60)",
         [](RunOptions& o, const std::string& v) {
             // The range is above 0 up to and including 1. Zero is refused because waits such as
             // until-result rely on each frame moving the time forward.
             return ParseNumber(v, o.frameLength) && o.frameLength > 0 && o.frameLength <= 1
                        ? std::string()
                        : std::string("--frame-length needs seconds between 0 and 1");
         }},
        {"--fps", "N", "most frames a second the window draws when played (default 60; 0: no limit)",
         [](RunOptions& o, const std::string& v) {
             return ParseNumber(v, o.maxFps) && o.maxFps >= 0 && o.maxFps <= 1000
                        ? std::string()
                        : std::string("--fps needs a whole number of frames a second from 0 to 1000");
         }},
        {"--print-save", "FILE", "show what a saved-game or counters file holds, as one JSON line",
         [](RunOptions& o, const std::string& v) { return o.printSave = v, std::string(); }},
        {"--screenshot", "OUT.png", "play --script in the window and save its last frame as PNG",
         [](RunOptions& o, const std::string& v) {
             o.screenshot = v;
             return v.empty() ? std::string("--screenshot needs a PNG file") : std::string();
         }},
        {"--size", "WxH", "the window's size in pixels (default 1280x720)",
         [](RunOptions& o, const std::string& v) {
             // Splits at the first x: "1280x720" gives "1280" and "720", while "1280x720x2" leaves
             // "720x2", which ParseNumber refuses. The npos test must come first, as x + 1 would
             // otherwise wrap round to 0. Each side may be 64 to 8192 pixels.
             const size_t x = v.find('x');
             return x != std::string::npos && ParseNumber(v.substr(0, x), o.windowWidth) &&
                            ParseNumber(v.substr(x + 1), o.windowHeight) && o.windowWidth >= 64 &&
                            o.windowHeight >= 64 && o.windowWidth <= 8192 && o.windowHeight <= 8192
                        ? std::string()
                        : std::string("--size needs the window's width and height in pixels, as 1280x720");
         }},
        {"--window", "", "play --script in the window without a picture",
         [](RunOptions& o, const std::string&) { return o.window = true, std::string(); }},
        {"--demo", "", "play the headless demo battle and print its outcome",
         [](RunOptions& o, const std::string&) { return o.demo = true, std::string(); }},
        {"--ads", "SETTINGS", "what the simulated ad networks do: primary=VALUE,second=VALUE with fill, nofill or fail:MESSAGE",
         [](RunOptions& o, const std::string& v) {
             std::string why;
             if (platform::ParseAdSimulationSettings(v, o.ads, why)) return std::string();
             return "--ads needs primary=VALUE,second=VALUE with fill, nofill or fail:MESSAGE" +
                    (why.empty() ? std::string() : " (" + why + ")");
         }},
        {"--leaderboard", "URL", "the leaderboard server's http:// or https:// address, or embedded for the store in the data folder",
         [](RunOptions& o, const std::string& v) {
             o.leaderboard = v;
             return v == "embedded" || v.rfind("http://", 0) == 0 || v.rfind("https://", 0) == 0
                        ? std::string()
                        : std::string("--leaderboard needs a server's http:// or https:// address, or embedded");
         }},
        {"--replay", "CODE", "play the fight a battle code (a link to one, or a file holding one) recorded, at real speed with controls (with --headless: print its result as JSON)",
         [](RunOptions& o, const std::string& v) {
             o.replay = v;
             return v.empty() ? std::string("--replay needs a battle code") : std::string();
         }},
        {"--real-clock", "", "with --script in the window: frames at the real time's pace, as played",
         [](RunOptions& o, const std::string&) { return o.realClock = true, std::string(); }},
        {"--timeline", "", "with --replay --headless: also explain the fight blow by blow",
         [](RunOptions& o, const std::string&) { return o.timeline = true, std::string(); }},
        {"--verbose", "", "print the information lines of the log on the terminal too",
         [](RunOptions& o, const std::string&) { return o.verbose = true, std::string(); }},
    };
    return rows;
}

// Thrown out of an option's callback to stop the parse with that option's own message.
struct BadValue {
    // Not derived from the CLI11 error types, so it passes by their handlers and reaches its own
    // catch with the text unchanged.
    std::string text;
};

}  // namespace

// Fills o from the command line. True also covers a request for help, in which case o.help holds
// the text and the checks after the parse have not run, so a caller should look at o.help first.
// On false, error holds the message and o may be partly filled.
bool ParseOptions(int argc, char** argv, RunOptions& o, std::string& error) {
    CLI::App app("The battle simulator: the game in its window, scripted and headless runs.", "battle");
    app.allow_extras();  // reported below in the game's own words
    app.set_help_flag("-h,--help", "show this list of options and end");
    app.get_formatter()->column_width(28);
    for (const OptionRow& row : OptionTable()) {
        // Holds the row by reference, which works because the table outlives the parse. The lambda
        // itself is local to one turn of the loop, but the parse comes after the loop, so the flag
        // callback below must copy it.
        auto take = [&o, &row](const std::string& v) {
            if (std::string why = row.apply(o, v); !why.empty()) throw BadValue{why};
        };
        CLI::Option* opt = *row.value ? app.add_option_function<std::string>(row.name, take, row.help)
                                      : app.add_flag_callback(row.name, [take] { take(""); }, row.help);
        if (*row.value) opt->type_name(row.value);
        // A repeated option is not an error; the last one wins, so "--seed 1 --seed 2" gives seed
        // 2.
        opt->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    }
    // The order of the handlers matters: CallForHelp and ArgumentMismatch are both kinds of
    // ParseError, so the general handler has to come last or it would take them too.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        o.help = app.help();
        return true;
    } catch (const BadValue& bad) {
        error = bad.text;
        return false;
    } catch (const CLI::ArgumentMismatch& e) {
        // "--seed: 1 required N missing": say which option lacks its value, as before.
        const std::string what = e.what();
        // Takes the part before the colon, here "--seed", as a first answer. The loop below
        // replaces it when a row's name plus colon begins the message; the colon keeps a name from
        // matching a longer one that starts the same way.
        error = NeedsValue(what.substr(0, what.find(':')).c_str());
        for (const OptionRow& row : OptionTable())
            if (what.rfind(std::string(row.name) + ":", 0) == 0) error = NeedsValue(row.name);
        return false;
    } catch (const CLI::ParseError& e) {
        error = e.what();
        return false;
    }
    // Collects stray words as well as unknown options, and only the first of them is named.
    if (const std::vector<std::string> extra = app.remaining(); !extra.empty()) {
        error = "unknown option '" + extra.front() + "'";
        return false;
    }
    if (!o.screenshot.empty() && o.script.empty()) return error = "--screenshot needs --script FILE", false;
    if (!o.screenshot.empty() && o.headless) return error = "--screenshot needs the window, not --headless", false;
    // A script on its own runs headless; --window, --screenshot or --real-clock keeps the window.
    // This is decided after the parse because the options may come in any order.
    if (!o.script.empty() && !o.headless && o.screenshot.empty() && !o.window && !o.realClock) o.headless = true;
    return true;
}

// Plays a fixed battle of 8 against 8 in a headless session and reports how it ended. The return
// value is 0 for a win, a loss or no decision, so a caller has to read the text to tell them
// apart.
int RunDemo(const RunOptions& options, std::ostream& out) {
    GameSession game(options);
    const ERace player = ERace::Human, opponent = ERace::Barbarian;
    SetUpDemoBattle(game.scene(), player, opponent, 8);
    out << "Demo battle: 8 " << RaceName(player) << " soldiers against 8 " << RaceName(opponent) << "\n";
    platform::DateTime start = game.engine().Now();
    int p = 0, o = 0;
    long frames = 0;
    // The sides are counted before each frame and frames goes up only after one has run, so at the
    // break it equals the number of frames played. The limit of 600 seconds is in engine time and
    // ends a fight that neither side can finish.
    for (;; ++frames) {
        CountSides(game.scene(), p, o);
        if (p == 0 || o == 0 || game.engine().Now().SecondsSince(start) > 600) break;
        game.backend().Frame();
    }
    double secs = game.engine().Now().SecondsSince(start);
    if (p == 0 || o == 0) {
        out << (o == 0 ? "WIN" : "LOST") << ": " << RaceName(o == 0 ? player : opponent) << " hold the field with "
            << (o == 0 ? p : o) << " soldiers after " << secs << " s (" << frames << " frames); fallen gold "
            << game.scene().canvasUI->WinGoldVal() << "\n";
    } else {
        out << "Undecided after " << secs << " s\n";
    }
    return 0;
}
