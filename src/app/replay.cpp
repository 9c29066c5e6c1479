// `build/battle --replay CODE`: the fight a battle code recorded, played again from its start.
#include <nlohmann/json.hpp>

#include "app/demo_battle.h"
#include "app/runner.h"
#include "battle/battle_code.h"
#include "battle/battle_timeline.h"
#include "battle/canvas_ui.h"
#include "content/unit_table.h"

bool ReadReplayCode(const RunOptions& options, BattleCode& code, std::string& error) {
    if (!DecodeBattleCode(options.replay, code, error)) return false;
    if (!SameContentVersion(code, ContentVersion(), error)) {
        error += ": replay it with the build that recorded it";
        return false;
    }
    return true;
}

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
    if (options.timeline) c.observer = &timeline;
    const platform::DateTime start = game.engine().Now();
    long frames = 0;
    // The result comes about 5 seconds after a side's last soldier falls; ten minutes at most.
    while (c.GameState() == EGameState::Default && game.engine().Now().SecondsSince(start) < 600) {
        game.backend().Frame();
        ++frames;
    }
    using nlohmann::ordered_json;
    ordered_json j;
    j["result"] = c.GameState() == EGameState::Win ? "WIN" : c.GameState() == EGameState::Lost ? "LOST" : "undecided";
    j["playerRace"] = RaceName(code.playerRace);
    j["otherRace"] = RaceName(code.otherRace);
    j["seconds"] = game.engine().Now().SecondsSince(start);
    j["frames"] = frames;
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
    j["survivors"] = std::move(survivors);
    j["battleCode"] = c.BattleCodeText();
    if (options.timeline) {
        c.observer = nullptr;
        ordered_json events = ordered_json::array();
        for (const auto& e : timeline.events) events.push_back({{"seconds", e.seconds}, {"text", e.text}});
        j["timeline"] = std::move(events);
        j["summary"] = timeline.Summary();
    }
    out << j.dump() << "\n";
    return 0;
}
