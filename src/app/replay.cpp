// `build/battle --replay CODE`: the fight a battle code recorded, played again from its start.
#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/demo_battle.h"
#include "app/runner.h"
#include "battle/battle_code.h"
#include "battle/battle_timeline.h"
#include "battle/canvas_ui.h"
#include "content/unit_table.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"

namespace {

// The code itself, a link to the browser build ("…#replay=CODE"), or a file holding either.
std::string CodeText(const std::string& given) {
    std::string text = given;
    // Only text that does not look like a code or a link is tried as a file name. If no such file
    // opens, the text stays as given and the decoder reports what is wrong with it.
    if (text.rfind("B1-", 0) != 0 && text.rfind("B2-", 0) != 0 && text.find("#replay=") == std::string::npos) {
        std::ifstream in(text);
        if (in) {
            std::stringstream all;
            all << in.rdbuf();
            text = all.str();
        }
    }
    // 8 is the length of "#replay=". This runs after the file is read, so a file may hold a link
    // as well as a bare code.
    if (size_t at = text.find("#replay="); at != std::string::npos) text = text.substr(at + 8);
    // A file usually ends with a line break, which is not part of the code. Text of nothing but
    // white space gives an empty string, as there is no first character to start from.
    const size_t first = text.find_first_not_of(" \t\r\n");
    const size_t last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

}  // namespace

// Shared check before a replay: the code must decode and must have been recorded with the same
// content version. On false the error is filled in, with advice added in the second case.
bool ReadReplayCode(const RunOptions& options, BattleCode& code, std::string& error) {
    if (!DecodeBattleCode(CodeText(options.replay), code, error)) return false;
    if (!SameContentVersion(code, ContentVersion(), error)) {
        error += ": replay it with the build that recorded it";
        return false;
    }
    return true;
}

// Returns 2 for a code that cannot be replayed and 0 once the fight has run, whoever won; the
// outcome is in the JSON written to out.
int RunReplayHeadless(const RunOptions& options, std::ostream& out, std::ostream& err) {
    BattleCode code;
    std::string error;
    if (!ReadReplayCode(options, code, error)) {
        err << "battle: " << error << "\n";
        return 2;
    }
    GameSession game(options);
    game.backend().Frame();  // the controller's start-up
    CanvasUI& c = *game.scene().canvasUI;
    c.StartReplay(code);
    BattleTimeline timeline(game.engine(), c, true);
    // The canvas keeps a plain pointer to this local object, so it is cleared again before the
    // function ends.
    if (options.timeline) c.observer = &timeline;
    using nlohmann::ordered_json;
    // A function because the list is wanted at one of two moments: when one side is first gone, or
    // after the loop if that never happened.
    auto survivorsNow = [&c] {
        ordered_json survivors = ordered_json::array();
        for (const auto& ref : c.Roster()) {
            const CombatUnit* u = ref.get();
            if (!u) continue;
            const platform::Vec3 p = u->transform().position();
            survivors.push_back({{"race", RaceName(u->Race())},
                                 {"type", UnitTypeName(u->CombatUnitType())},
                                 {"energy", u->Energy()},
                                 {"maxEnergy", u->MaxEnergy()},
                                 {"position", {p.x, p.y, p.z}}});
        }
        return survivors;
    };
    // The fight lasts until one side's last soldier has left the field (as the lab counts it);
    // the result step notices that in the frame after, which is run but not counted. Its length
    // is read off a clock started with the fight (the lab's): the frames' lengths summed, to the
    // microsecond.
    const auto* clock = dynamic_cast<const platform::SimulatedClock*>(&game.engine().clock());
    const platform::DateTime start = game.engine().Now();
    long frames = 0;
    double summed = 0, seconds = 0;
    bool decided = false;
    ordered_json survivors;
    // A code with a played recording is stepped through the canvas until StepReplay reports false.
    // Other codes run ordinary engine frames, held to 600 seconds of the engine's clock so that a
    // fight without an end cannot run on.
    while (c.GameState() == EGameState::Default && c.IsBattleStarted()) {
        if (code.played) {
            if (!c.StepReplay(options.frameLength)) break;
        } else {
            if (game.engine().Now().SecondsSince(start) >= 600) break;  // ten minutes at most
            game.backend().Frame();
        }
        // Once decided, the loop goes on only to let the game state change. Skipping the rest
        // keeps the count, the length and the survivors as they were at the deciding frame.
        if (decided) continue;
        ++frames;
        summed += clock ? clock->lastAdvance() : 0;
        const platform::DateTime zero{0};
        // Rounds to the nearest microsecond, with ten DateTime units to each: 0.0166667 s becomes
        // 16667.2, cut to 16667, then 166670 units. It starts from the full sum each time, so
        // rounding errors do not add up.
        seconds = platform::DateTime{static_cast<int64_t>(summed * 1e6 + 0.5) * 10}.SecondsSince(zero);
        int player = 0, opponent = 0;
        CountSides(game.scene(), player, opponent);
        if (player == 0 || opponent == 0) {
            decided = true;
            survivors = survivorsNow();
        }
    }
    ordered_json j;
    // The last two cases are fights without a winner: "left" when the battle is no longer running,
    // "undecided" when the loop stopped at the time limit or at the end of the recording.
    j["result"] = c.GameState() == EGameState::Win    ? "WIN"
                  : c.GameState() == EGameState::Lost ? "LOST"
                  : !c.IsBattleStarted()              ? "left"
                                                      : "undecided";
    j["playerRace"] = RaceName(code.playerRace);
    j["otherRace"] = RaceName(code.otherRace);
    j["seconds"] = seconds;
    j["frames"] = frames;
    j["survivors"] = decided ? survivors : survivorsNow();
    j["played"] = code.played;
    j["framesRecorded"] = code.FrameCount();
    j["framesRun"] = c.ReplayFramesRun();
    // Zero means that no length has been seen yet: runs of 0.02 and 0.016 give shortest 0.016 and
    // longest 0.02, and a code without frame runs gives 0 for both. "runs" counts the entries in
    // the list, not the single frames.
    double shortest = 0, longest = 0;
    for (const FrameRun& r : code.frames) {
        shortest = shortest == 0 ? r.seconds : std::min(shortest, r.seconds);
        longest = std::max(longest, r.seconds);
    }
    j["frameLengths"] = {{"runs", code.frames.size()}, {"shortest", shortest}, {"longest", longest}};
    // What the player did during the fight, as the replay did it again.
    ordered_json events = ordered_json::array();
    for (const BattleEvent& e : c.ReplayedEvents()) {
        ordered_json one = {{"frame", e.frame}, {"event", BattleEventName(e.kind)}};
        // Only this kind of event carries a unit type, a cell and levels, so the other kinds are
        // written without those keys.
        if (e.kind == BattleEventKind::RewardSoldier) {
            one["type"] = UnitTypeName(e.type);
            one["cell"] = {e.cellX, e.cellY};
            one["levels"] = {e.powerLevel, e.defenseLevel};
        }
        events.push_back(std::move(one));
    }
    // A count of what the code holds, next to the list of what the replay did: comparing the two
    // shows whether events were left out.
    j["eventsRecorded"] = code.events.size();
    j["eventsApplied"] = std::move(events);
    j["battleCode"] = c.BattleCodeText();
    if (options.timeline) {
        c.observer = nullptr;
        ordered_json lines = ordered_json::array();
        for (const auto& e : timeline.events) lines.push_back({{"seconds", e.seconds}, {"text", e.text}});
        j["timeline"] = std::move(lines);
        j["summary"] = timeline.Summary();
    }
    out << j.dump() << "\n";
    return 0;
}

// ---- Watching in the window --------------------------------------------------------------

namespace {

// A frame of a start-state code, and the most frames one drawn frame runs (at double speed a
// slow frame would otherwise owe ever more).
constexpr double kCodeFrame = 1.0 / 60.0;
// Twelve frames of 1/60 s are 0.2 s of fight for each picture. Double speed at 30 pictures a
// second needs only 4.
constexpr int kMostFramesADraw = 12;

platform::GameObject* Widget(platform::Scene& scene, platform::GameObject* parent, const std::string& name,
                             platform::Vec2 at, platform::Vec2 size) {
    platform::GameObject* g = scene.CreateGameObject(name, parent);
    g->AddComponent<platform::ui::RectTransform>()->Place({0.5f, 0}, at, size, {0.5f, 0});
    return g;
}

platform::ui::Text* Label(platform::GameObject* g, const std::string& text, float size) {
    auto* t = g->AddComponent<platform::ui::Text>();
    t->text = text;
    t->fontSize = size;
    t->color = platform::Color::White();
    return t;
}

}  // namespace

// Keeps its own copy of the code, because Restart needs it again later. The controls are built
// before ShowState, which writes to the status line and to the first button's label.
ReplayWatch::ReplayWatch(GameSession& game, const BattleCode& code)
    : game_(game), code_(std::make_unique<BattleCode>(code)) {
    // The controls: a canvas of their own above the game's, drawn and hit only by the replay.
    platform::Scene& scene = game_.engine().scene();
    bar_ = scene.CreateGameObject("replayControls");
    bar_->AddComponent<platform::ui::Canvas>();
    bar_->AddComponent<platform::ui::RectTransform>();
    // The key is the button's whole action: Press passes it to Key, so a click and the keyboard do
    // the same.
    const struct {
        const char* name;
        const char* caption;
        char key;
    } buttons[] = {{"btReplayPause", "Pause", ' '}, {"btReplayHalf", "Half speed", 'h'},
                   {"btReplayNormal", "Normal", 'n'}, {"btReplayDouble", "Double speed", 'd'},
                   {"btReplayRestart", "Restart", 'r'}};
    // Five buttons 190 apart, centred on the middle one: x is -380, -190, 0, 190 and 380. At 180
    // wide they leave gaps of 10.
    float x = -2 * 190.0f;
    for (const auto& b : buttons) {
        platform::GameObject* g = Widget(scene, bar_, b.name, {x, 16}, {180, 64});
        auto* img = g->AddComponent<platform::ui::Image>();
        img->color = {0.1f, 0.12f, 0.18f, 0.85f};
        img->cornerRadius = 10;
        // Must stay the button's first child, and the pause button the first in the list:
        // ShowState finds the caption to change that way.
        platform::GameObject* label = scene.CreateGameObject("label", g);
        label->AddComponent<platform::ui::RectTransform>()->Stretch();
        Label(label, b.caption, 26);
        buttons_.emplace_back(g, b.key);
        x += 190;
    }
    platform::GameObject* status = Widget(scene, bar_, "lblReplay", {0, 90}, {600, 40});
    status_ = Label(status, "", 28);
    game_.scene().canvasUI->StartReplay(*code_);
    ShowState();
}

// Defined here, where BattleCode is a complete type, as the unique_ptr that holds it needs in
// order to delete it.
ReplayWatch::~ReplayWatch() = default;

long ReplayWatch::framesRun() const { return game_.scene().canvasUI->ReplayFramesRun(); }

// Any of three things ends a replay: a result, a battle no longer running, or no recorded frames
// left.
bool ReplayWatch::over() const {
    const CanvasUI& c = *game_.scene().canvasUI;
    return c.GameState() != EGameState::Default || !c.IsBattleStarted() || c.ReplayFramesOver();
}

// Turns real time into fight time. Each call adds the time passed, multiplied by the speed, to
// what is owed, then runs frames for as long as the debt covers the next one. At half speed and 60
// calls a second, each adds 1/120 s, so a 1/60 s frame runs about every second call. While paused
// or over, only the status is refreshed.
void ReplayWatch::Step(double realSeconds) {
    if (!paused_ && !over()) {
        // Counts the full real time, while the debt takes at most 0.25 s a call. At double speed
        // that is 0.5 s, or 30 frames of 1/60 s, worked off over several calls.
        watchedSeconds_ += realSeconds;
        // A stall (the window dragged, the machine busy) is not made up for at once.
        owed_ += std::min(realSeconds, 0.25) * speed_;
        CanvasUI& c = *game_.scene().canvasUI;
        for (int n = 0; n < kMostFramesADraw && !over(); ++n) {
            // Asked anew before each step, as recorded frames can differ in length. What does not
            // cover a whole frame stays owed for the next call.
            const double next = c.NextReplayFrameLength(kCodeFrame);
            if (owed_ < next) break;
            owed_ -= next;
            fightSeconds_ += next;
            c.StepReplay(kCodeFrame);
        }
        // Reached once per run: the outer condition keeps later calls out until Restart. The debt
        // is dropped so that none of it carries over.
        if (over()) {
            owed_ = 0;
            platform::Log::Info("Replay over after " + std::to_string(c.ReplayFramesRun()) + " frames: " +
                                std::to_string(fightSeconds_) + " s of the fight shown in " +
                                std::to_string(watchedSeconds_) + " s");
        }
    }
    ShowState();
}

// A change of speed affects only time added from now on; what is already owed stays. An unknown
// key changes nothing.
void ReplayWatch::Key(char key) {
    switch (key) {
        case ' ': paused_ = !paused_; break;
        case 'h': speed_ = 0.5; break;
        case 'n': speed_ = 1; break;
        case 'd': speed_ = 2; break;
        case 'r': Restart(); break;
        default: break;
    }
    ShowState();
}

// Takes a point in screen coordinates and acts as the key of the button under it; a point outside
// the buttons does nothing.
void ReplayWatch::Press(platform::Vec2 screen) {
    for (const auto& [g, key] : buttons_)
        if (g->GetComponent<platform::ui::RectTransform>()->ScreenRect().Contains(screen)) Key(key);
}

// Pause and speed are left alone, so a replay restarted while paused waits at its first frame.
void ReplayWatch::Restart() {
    game_.scene().canvasUI->StartReplay(*code_);
    owed_ = fightSeconds_ = watchedSeconds_ = 0;
}

void ReplayWatch::ShowState() {
    if (!status_) return;
    // Comparing for equality works here because Key sets exactly 0.5, 1 or 2, which a double holds
    // without rounding.
    const char* speed = speed_ == 0.5 ? "half speed" : speed_ == 2 ? "double speed" : "normal speed";
    // The end is tested before the pause, so a finished replay offers the restart even if it was
    // also paused.
    std::string text = over() ? "Replay over: Restart (R) plays it again"
                       : paused_ ? std::string("Replay paused (space goes on)")
                                 : std::string("Replay at ") + speed;
    status_->text = text;
    if (auto* label = buttons_.empty() ? nullptr : buttons_.front().first->children().front()->GetComponent<platform::ui::Text>())
        label->text = paused_ ? "Play" : "Pause";
}
