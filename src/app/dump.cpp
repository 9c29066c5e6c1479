// The session's dump: the state of the game as JSON, what the headless scripts print.
#include "app/runner.h"

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "battle/canvas_ui.h"
#include "combat/arrow_s.h"
#include "platform/media/camera.h"
#include "platform/ui/ui.h"

// Gathers one JSON object from the battle canvas, the engine, its scene and the log tap, and
// returns it as a single line of text. The plain values come first, then the interface, the
// roster, the flying arrows, the cup rows and the log, each built in a local array or object and
// moved into the result once complete. The ordered JSON type keeps keys in the order of insertion,
// so moving a block of this code also moves its keys in the output.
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
    // Two passes are needed: a name's count is final only once the whole tree has been walked, so
    // the first pass collects and counts and the second builds the keys.
    std::vector<platform::GameObject*> order;
    std::map<std::string, int> uses;
    std::vector<platform::GameObject*> stack;
    // Pushed in reverse because the stack hands back the last one first: with roots A and B it
    // holds B, A, and A is visited first. Children are pushed the same way, so a parent comes
    // before its children and siblings keep their order.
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
        // A "lblPrice" found twice, once under "btA", becomes "btA/lblPrice" there; found once, it
        // stays "lblPrice". The count covers objects of every kind, not just widgets, and a root
        // has no parent to add, so it keeps its bare name.
        const std::string key = uses[n] > 1 && g->parent() ? g->parent()->name + "/" + n : n;
        if (n.rfind("pnl", 0) == 0 || n == "selectUnit" || n == "redCube") panels[key] = g->activeInHierarchy();
        if (auto* t = g->GetComponent<platform::ui::Text>(); t && n.rfind("lbl", 0) == 0) labels[key] = t->text;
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
    // The canvas is held as const here, and the cast is only for this call: the record is read and
    // not changed.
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
        // A roster entry can be null; it is skipped, so positions in the JSON array need not match
        // those in the roster.
        if (!u) continue;
        platform::Vec3 p = u->transform().position();
        roster.push_back({{"race", RaceName(u->Race())},
                          {"type", UnitTypeName(u->CombatUnitType())},
                          {"energy", u->Energy()},
                          {"maxEnergy", u->MaxEnergy()},
                          {"position", {p.x, p.y, p.z}},
                          {"dead", u->IsDead()},
                          {"frozen", u->IsFrozen()}});
        // Both branches set "bar", so each roster entry has the key: an object when the unit has a
        // bar with a health bar, null otherwise.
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
        // A row without a label still gets a colour, white, along with empty text, so the shape of
        // the entry stays the same.
        const platform::Color col = row->lbl ? row->lbl->color : platform::Color::White();
        cups.push_back({{"shown", row->gameObject()->activeSelf()},
                        {"text", row->lbl ? row->lbl->text : ""},
                        {"score", row->lblScore ? row->lblScore->text : ""},
                        {"color", {col.r, col.g, col.b, col.a}}});
    }
    j["cupRows"] = std::move(cups);
    const platform::ui::Text* saveLabel = c.SaveLabel();
    j["btSaveLabel"] = saveLabel ? saveLabel->text : "";
    const platform::AdSimulationState ad = platform::ReadAdSimulation(engine_->scene());
    // With no ad showing, "showing" is JSON null (a default-constructed value) and not an empty
    // string.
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
    // Without an indent argument the text has no line breaks. The library throws on strings that
    // are not valid UTF-8, so names, labels and log lines must be UTF-8.
    return j.dump();
}
