// Lab fights: one engine and game scene per fight, played headless, watched by an observer
// that adds up the damage and, when asked, writes the timeline.
#include "lab/lab.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <tuple>

#include "app/demo_battle.h"
#include "battle/canvas_ui.h"
#include "battle/battle_timeline.h"
#include "content/game_scene.h"
#include "content/soldiers.h"
#include "content/unit_table.h"
#include "platform/scene/engine.h"
#include "platform/scene/animation.h"
#include "platform/core/clock.h"
#include "platform/physics/physics.h"
#include "save/game_data.h"

#include <nlohmann/json.hpp>

namespace lab {
namespace {

// The game's scene with its controller switched off: the fight is the game's own, without the
// start-up's saved game, leaderboard and launch counters (a lab fight touches no files).
//
// Two things of the window are left out, neither of which a fight's outcome depends on:
// - the soldiers' floating energy bars (their screen placement cost two thirds of a fight's
//   time, and a headless fight has no screen);
// - the headless backend's wait, at the end of every frame, for the process's database calls:
//   a lab fight makes none (its controller is off), and that wait takes one lock shared by
//   every engine of the process, which the lab's threads queued on thousands of times a fight.
struct Field {
    explicit Field(uint64_t seed)
        : engine(Config(seed)),
          clock(dynamic_cast<platform::SimulatedClock&>(engine.clock())),
          scene(BuildGameScene(engine)) {
        scene.canvasUI->enabled = false;
        scene.canvasUI->energyBar = nullptr;
        scene.canvasUI->energyBarRed = nullptr;
    }
    static platform::EngineConfig Config(uint64_t seed) {
        platform::EngineConfig c;
        c.seed = seed;
        return c;
    }
    // One frame as the headless backend runs it: the clock moves by a frame, then the engine.
    void Frame() {
        clock.Advance(kFrameLength);
        engine.Frame(static_cast<float>(kFrameLength));
    }
    static constexpr double kFrameLength = 1.0 / 60.0;  // the headless backend's
    platform::Engine engine;
    platform::SimulatedClock& clock;
    GameScene scene;
};

// Gives the scene's soldier templates the numbers of `table`, as building them from that table
// would have, and marks the fights' codes with the table's content version.
void UseUnitTable(Field& f, const UnitTable& table) {
    CanvasUI& c = *f.scene.canvasUI;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 5; ++k) {
            CombatUnit* u = c.GetSelectedWarrior(static_cast<ERace>(r), static_cast<ECombatUnitType>(k));
            if (!u) continue;
            const UnitStats& s = table.stats[r][k];
            ApplyFightingNumbers(*u, s);
            if (auto* a = u->GetComponent<platform::Animation>())
                for (platform::AnimationClip& clip : a->clips) {
                    if (clip.name == "attackA") clip.length = s.attackLength;
                    if (clip.name == "dragg") clip.length = s.draggLength;
                    if (clip.name == "load") clip.length = s.loadLength;
                }
        }
    c.contentVersion = table.ContentVersion();
}

void Fight(Field& f, BattleTimeline& w, double maxSeconds, bool keepSummary, FightResult& r) {
    const platform::DateTime start = f.engine.Now();
    int a = 0, b = 0;
    for (;;) {
        CountSides(f.scene, a, b);
        if (a == 0 || b == 0 || f.engine.Now().SecondsSince(start) >= maxSeconds) break;
        f.Frame();
        ++r.frames;
    }
    r.seconds = f.engine.Now().SecondsSince(start);
    r.winner = a == 0 && b == 0 ? 0 : b == 0 ? 1 : a == 0 ? 2 : 0;
    // The lab's own stop: the fight itself knows no time limit, it is only not watched further.
    r.timedOut = a > 0 && b > 0;
    for (auto& ref : f.scene.canvasUI->Roster()) {
        if (!ref || ref->IsDead()) continue;
        const bool sideB = ref->Race() == f.scene.canvasUI->OtherRace();
        (sideB ? r.survivorsB : r.survivorsA) += 1;
        (sideB ? r.energyLeftB : r.energyLeftA) += ref->Energy();
        // The soldier's kind is read before the army's row is chosen: GCC's dynamic type check
        // of a call inside the index of `(c ? a : b)[...]` is made on one arm only, and the other
        // arm then reads through a pointer left over from earlier.
        const int type = static_cast<int>(ref->CombatUnitType());
        (sideB ? r.energyB : r.energyA)[type] += ref->Energy();
    }
    w.Finish();
    r.battleCode = f.scene.canvasUI->BattleCodeText();
    if (w.events.size() || keepSummary) r.summary = w.Summary();
    for (int t = 0; t < 5; ++t) {
        r.damageA[t] = w.damageA[t];
        r.damageB[t] = w.damageB[t];
        r.takenA[t] = w.takenA[t];
        r.takenB[t] = w.takenB[t];
        r.healA[t] = w.healA[t];
        r.healB[t] = w.healB[t];
    }
    for (auto& e : w.events) r.timeline.push_back({e.frame, e.seconds, e.text});
}

// The game's own set-up: the purse after `m.gameLevel` wins, a's soldiers bought cell by cell
// as the player's taps buy them (front ranks first, or on the army's cells), each answered by
// the game's opponent, which spends the rest of its purse once the player can buy no more.
void PlayGameSetUp(Field& f, const Matchup& m) {
    CanvasUI& c = *f.scene.canvasUI;
    const UnitTable stock = UnitTable::Stock();
    const int* prices = m.units ? m.units->prices : stock.prices;
    for (int k = 0; k < 5; ++k) c.unitPrices[k] = prices[k];
    c.FillTables();
    c.BeginSetUp(m.a.race, m.b.race);
    GameData& save = c.gameDataRecord();
    save.dicEndLevel->Set(static_cast<int32_t>(m.a.race), m.gameLevel);
    for (int k = 0; k < 5; ++k)
        save.dicCombatUnitData->Set(CombatUnitKey(m.a.race, static_cast<ECombatUnitType>(k)),
                                    std::make_shared<CombatUnitData>(CombatUnitData{m.a.powerLevel, m.a.defenseLevel}));
    c.SetGold();
    c.CreateCubes();
    size_t i = 0;
    for (auto& [type, count] : m.a.units)
        for (int n = 0; n < count; ++n, ++i) {
            int row = static_cast<int>(i % 4), column = 4 - static_cast<int>(i / 4);
            if (!m.a.cells.empty()) std::tie(row, column) = m.a.cells[i];
            CubeS* cell = nullptr;
            for (auto& cube : c.Cubes())
                if (cube && cube->X == row && cube->Y == column) cell = cube.get();
            if (!c.AddWarrior(cell, m.a.race, type, false)) continue;
            c.AddEnemyCombatUnit();
            c.ControlForBattle();
        }
}

}  // namespace

int Army::Count() const {
    int n = 0;
    for (auto& [t, c] : units) n += c;
    return n;
}

int Army::Gold() const { return Gold(kUnitPrices); }

int Army::Gold(const int* prices) const {
    int g = 0;
    for (auto& [t, c] : units) g += prices[static_cast<int>(t)] * c;
    return g;
}

bool ParseArmy(const std::string& text, Army& out, std::string& why) {
    Army a;
    const size_t colon = text.find(':');
    if (colon == std::string::npos || !ParseRace(text.substr(0, colon), a.race)) {
        why = "an army is RACE:TYPE*COUNT,... with a race of Human, WoodElf or Barbarian, as Human:Spear*3,Archer*2";
        return false;
    }
    std::string rest = text.substr(colon + 1);
    const size_t at = rest.find('@');
    if (at != std::string::npos) {
        const std::string lv = rest.substr(at + 1);
        if (lv.size() != 3 || lv[1] != '/' || lv[0] < '0' || lv[0] > '2' || lv[2] < '0' || lv[2] > '2') {
            why = "levels are @POWER/DEFENSE, each 0 to 2, as @2/1";
            return false;
        }
        a.powerLevel = lv[0] - '0';
        a.defenseLevel = lv[2] - '0';
        rest = rest.substr(0, at);
    }
    if (rest == "game") {
        a.chosenByGame = true;
        out = a;
        return true;
    }
    std::istringstream is(rest);
    for (std::string part; std::getline(is, part, ',');) {
        // "Spear#r0c4": one soldier on row 0, column 4.
        if (const size_t hash = part.find('#'); hash != std::string::npos) {
            int row = -1, column = -1;
            char tail = 0;
            const std::string cell = part.substr(hash + 1);
            if (std::sscanf(cell.c_str(), "r%dc%d%c", &row, &column, &tail) != 2 || row < 0 || row >= grid::kRows ||
                column < 0 || column >= grid::kColumns ||
                cell != "r" + std::to_string(row) + "c" + std::to_string(column)) {
                why = "a soldier's cell is #rROWcCOLUMN with a row from 0 to 3 and a column from 0 to 9, as Spear#r0c4";
                return false;
            }
            a.cells.emplace_back(row, column);
            part = part.substr(0, hash);
            if (part.find('*') != std::string::npos) {
                why = "a soldier on a cell is one soldier: TYPE#rROWcCOLUMN, without a count";
                return false;
            }
        } else if (!a.cells.empty()) {
            why = "when one soldier has its cell, every soldier needs one";
            return false;
        }
        const size_t star = part.find('*');
        const std::string type = part.substr(0, star);
        int count = 1;
        if (star != std::string::npos) {
            try {
                size_t used = 0;
                count = std::stoi(part.substr(star + 1), &used);
                if (used != part.size() - star - 1) count = -1;
            } catch (...) {
                count = -1;
            }
        }
        bool known = false;
        for (int t = 0; t < 5; ++t)
            if (type == UnitTypeName(static_cast<ECombatUnitType>(t))) {
                known = true;
                if (count < 1 || count > 200) {
                    why = "a count is a whole number from 1 to 200";
                    return false;
                }
                a.units.emplace_back(static_cast<ECombatUnitType>(t), count);
            }
        if (!known) {
            why = "unknown unit type '" + type + "' (Spear, Sword, Archer, Cavalry, Wizard)";
            return false;
        }
    }
    if (a.units.empty()) {
        why = "an army needs at least one soldier";
        return false;
    }
    if (!a.cells.empty() && a.cells.size() != a.units.size()) {
        why = "when one soldier has its cell, every soldier needs one";
        return false;
    }
    if (a.Count() > 1000) {
        why = "an army has at most 1000 soldiers";
        return false;
    }
    out = a;
    return true;
}

bool ParseArmiesJson(const std::string& text, Army& a, Army& b, std::string& why) {
    try {
        const auto j = nlohmann::json::parse(text);
        for (const char* side : {"a", "b"}) {
            const auto& s = j.at(side);
            std::string army = s.at("race").get<std::string>() + ":";
            bool first = true;
            for (const auto& soldier : s.at("soldiers")) {
                army += (first ? "" : ",") + soldier.at("type").get<std::string>() + "#r" +
                        std::to_string(soldier.at("row").get<int>()) + "c" + std::to_string(soldier.at("column").get<int>());
                first = false;
            }
            const int p = s.value("power", 0), d = s.value("defense", 0);
            if (p || d) army += "@" + std::to_string(p) + "/" + std::to_string(d);
            std::string armyWhy;
            if (!ParseArmy(army, side[0] == 'a' ? a : b, armyWhy)) {
                why = std::string("army ") + side + ": " + armyWhy;
                return false;
            }
        }
        return true;
    } catch (const nlohmann::json::exception& e) {
        why = std::string("armies are {\"a\": {\"race\": \"Human\", \"power\": 0, \"defense\": 0, \"soldiers\": "
                          "[{\"type\": \"Spear\", \"row\": 0, \"column\": 4}]}, \"b\": {...}}: ") +
              e.what();
        return false;
    }
}

int GamePurse(int level) {
    Field f(0);
    CanvasUI& c = *f.scene.canvasUI;
    c.BeginSetUp(ERace::Human, ERace::WoodElf);
    c.gameDataRecord().dicEndLevel->Set(static_cast<int32_t>(ERace::Human), level);
    c.SetGold();
    return c.Gold();
}

bool CheckMatchup(const Matchup& m, std::string& why) {
    if (m.a.race == m.b.race) {
        why = "the two armies must be of different races";
        return false;
    }
    if (m.a.chosenByGame) {
        why = "only army b can be the game's opponent";
        return false;
    }
    if (m.b.chosenByGame != (m.gameLevel >= 0)) {
        why = m.gameLevel >= 0 ? "in the game's set-up army b is the game's: RACE:game, as WoodElf:game"
                               : "RACE:game is the game's opponent, played only in the game's set-up (--game-level)";
        return false;
    }
    for (const Army* army : {&m.a, &m.b}) {
        const bool sideB = army == &m.b;
        std::vector<std::pair<int, int>> seen;
        for (auto cell : army->cells) {
            if (sideB ? cell.second < grid::kPlayerColumns : cell.second >= grid::kPlayerColumns) {
                why = std::string("army ") + (sideB ? "b stands on columns 5 to 9" : "a stands on columns 0 to 4") +
                      ", and a soldier is on column " + std::to_string(cell.second);
                return false;
            }
            if (std::find(seen.begin(), seen.end(), cell) != seen.end()) {
                why = "two soldiers on row " + std::to_string(cell.first) + ", column " + std::to_string(cell.second);
                return false;
            }
            seen.push_back(cell);
        }
    }
    if (m.gameLevel >= 0) {
        if (m.a.Count() > 20) {
            why = "in the game's set-up army a has at most the 20 cells of its half";
            return false;
        }
        const UnitTable stock = UnitTable::Stock();
        const int* prices = m.units ? m.units->prices : stock.prices;
        int cheapest = prices[0];
        for (int k = 1; k < 5; ++k) cheapest = std::min(cheapest, prices[k]);
        const int purse = GamePurse(m.gameLevel), cost = m.a.Gold(prices);
        // The game starts a fight only once the player can buy nothing more.
        if (cost > purse || purse - cost >= cheapest) {
            why = "after " + std::to_string(m.gameLevel) + " wins the player's purse holds " + std::to_string(purse) +
                  " gold, and army a costs " + std::to_string(cost) +
                  ": the game starts the fight once less than the cheapest soldier's price is left, so army a costs from " +
                  std::to_string(purse - cheapest + 1) + " to " + std::to_string(purse);
            return false;
        }
    }
    return true;
}

std::string ArmyText(const Army& a) {
    std::string s = std::string(RaceName(a.race)) + ":";
    if (a.chosenByGame) return s + "game";
    for (size_t i = 0; i < a.units.size(); ++i) {
        if (i) s += ',';
        s.append(UnitTypeName(a.units[i].first));
        if (i < a.cells.size())
            s.append("#r").append(std::to_string(a.cells[i].first)).append("c").append(std::to_string(a.cells[i].second));
        else
            s.append("*").append(std::to_string(a.units[i].second));
    }
    if (a.powerLevel || a.defenseLevel) s += "@" + std::to_string(a.powerLevel) + "/" + std::to_string(a.defenseLevel);
    return s;
}

FightResult PlayFight(const Matchup& m, uint64_t seed, bool timeline) {
    Field f(seed);
    if (m.units) UseUnitTable(f, *m.units);
    CanvasUI& c = *f.scene.canvasUI;
    c.BeginSetUp(m.a.race, m.b.race);
    auto expand = [](const Army& a) {
        std::vector<ECombatUnitType> v;
        for (auto& [t, n] : a.units) v.insert(v.end(), static_cast<size_t>(n), t);
        return v;
    };
    const std::vector<ECombatUnitType> ta = expand(m.a), tb = expand(m.b);
    // Random placement draws from the half's free cells as the opponent does; soldiers beyond
    // the 20 cells of a half stand in rows behind it.
    std::vector<int> freeA, freeB;
    for (int i = 0; i < 20; ++i) {
        freeA.push_back(i);
        freeB.push_back(i);
    }
    if (m.gameLevel >= 0) {
        PlayGameSetUp(f, m);
    } else {
    auto place = [&](const Army& army, ECombatUnitType type, size_t i, bool sideB, std::vector<int>& free) {
        int row = 0, column = 0;
        if (!army.cells.empty()) {
            std::tie(row, column) = army.cells[i];
        } else {
            int slot = static_cast<int>(i);
            if (m.placement == Placement::Random && !free.empty()) {
                const int k = f.engine.random().Range(0, static_cast<int>(free.size()));
                slot = free[static_cast<size_t>(k)];
                free.erase(free.begin() + k);
            }
            const int rank = slot / 4;
            row = slot % 4;
            column = sideB ? 5 + rank : 4 - rank;
        }
        CombatUnit* u = c.PlaceSoldier(army.race, type, CellPosition(f.scene, row, column), sideB ? 90.0f : -90.0f);
        if (!u) return;
        CombatUnitData levels;
        levels.powerLevel = army.powerLevel;
        levels.defenseLevel = army.defenseLevel;
        u->SetLevel(levels);
    };
    // The game's order: each soldier of a, answered by one of b; then whatever b has left.
    for (size_t i = 0; i < std::max(ta.size(), tb.size()); ++i) {
        if (i < ta.size()) place(m.a, ta[i], i, false, freeA);
        if (i < tb.size()) place(m.b, tb[i], i, true, freeB);
    }
    }
    c.StartFight();
    if (m.gameLevel >= 0) c.ClearCubes();  // as the game's start button does
    BattleTimeline w(f.engine, c, timeline);
    c.observer = &w;
    FightResult r;
    Fight(f, w, m.maxSeconds, timeline, r);
    c.observer = nullptr;
    return r;
}

bool ReplayFight(const BattleCode& code, double maxSeconds, FightResult& out, std::string& why, const UnitTable* units) {
    const uint32_t version = units ? units->ContentVersion() : ContentVersion();
    if (!SameContentVersion(code, version, why)) {
        why += std::string(units ? " with the given unit table" : "") +
               " (a code made with a changed unit table replays only with that table)";
        return false;
    }
    Field f(1);
    if (units) UseUnitTable(f, *units);
    CanvasUI& c = *f.scene.canvasUI;
    c.StartReplay(code);
    BattleTimeline w(f.engine, c, true);
    c.observer = &w;
    FightResult r;
    Fight(f, w, maxSeconds, true, r);
    c.observer = nullptr;
    out = std::move(r);
    return true;
}

namespace {

// A fight's length and damage, rounded to 1/1024 (of a second, of a point). Sums of such numbers
// are exact in a double while they stay under 2^43 (some 8.8 million million), so the sums do not
// depend on how the seeds were grouped: split runs merge into the very bits of the whole run.
double Rounded(double v) { return std::round(v * 1024) / 1024; }

}  // namespace

// Keeps the `most` lowest seeds of `into` and `more` together, in seed order.
template <class T, class Seed>
void KeepLowest(std::vector<T>& into, const std::vector<T>& more, size_t most, Seed seed) {
    into.insert(into.end(), more.begin(), more.end());
    std::sort(into.begin(), into.end(), [&](const T& x, const T& y) { return seed(x) < seed(y); });
    into.erase(std::unique(into.begin(), into.end(), [&](const T& x, const T& y) { return seed(x) == seed(y); }), into.end());
    if (into.size() > most) into.resize(most);
}

uint64_t SeedOf(const Example& e) { return e.seed; }
uint64_t SeedOf(uint64_t s) { return s; }

void Tally::Add(const FightResult& r, uint64_t seed) {
    ++fights;
    winsA += r.winner == 1;
    winsB += r.winner == 2;
    draws += r.winner == 0;
    timeOuts += r.timedOut;
    seconds += Rounded(r.seconds);
    survivorsA += r.survivorsA;
    survivorsB += r.survivorsB;
    for (int t = 0; t < 5; ++t) {
        damageA[t] += Rounded(r.damageA[t]);
        damageB[t] += Rounded(r.damageB[t]);
        takenA[t] += Rounded(r.takenA[t]);
        takenB[t] += Rounded(r.takenB[t]);
        healA[t] += Rounded(r.healA[t]);
        healB[t] += Rounded(r.healB[t]);
        energyA[t] += Rounded(r.energyA[t]);
        energyB[t] += Rounded(r.energyB[t]);
    }
    std::vector<Example>& shown = r.winner == 1 ? winsAShown : r.winner == 2 ? winsBShown : drawsShown;
    auto bySeed = [](const auto& x) { return SeedOf(x); };
    if (shown.size() < kExamples || seed < shown.back().seed) KeepLowest(shown, {{seed, r.battleCode}}, kExamples, bySeed);
    if (r.timedOut && (timeOutSeeds.size() < kTimeOutsListed || seed < timeOutSeeds.back()))
        KeepLowest(timeOutSeeds, {seed}, kTimeOutsListed, bySeed);
}

void Tally::Merge(const Tally& o) {
    fights += o.fights;
    winsA += o.winsA;
    winsB += o.winsB;
    draws += o.draws;
    timeOuts += o.timeOuts;
    seconds += o.seconds;
    survivorsA += o.survivorsA;
    survivorsB += o.survivorsB;
    for (int t = 0; t < 5; ++t) {
        damageA[t] += o.damageA[t];
        damageB[t] += o.damageB[t];
        takenA[t] += o.takenA[t];
        takenB[t] += o.takenB[t];
        healA[t] += o.healA[t];
        healB[t] += o.healB[t];
        energyA[t] += o.energyA[t];
        energyB[t] += o.energyB[t];
    }
    auto bySeed = [](const auto& x) { return SeedOf(x); };
    KeepLowest(winsAShown, o.winsAShown, kExamples, bySeed);
    KeepLowest(winsBShown, o.winsBShown, kExamples, bySeed);
    KeepLowest(drawsShown, o.drawsShown, kExamples, bySeed);
    KeepLowest(timeOutSeeds, o.timeOutSeeds, kTimeOutsListed, bySeed);
}

bool Tally::Plausible(std::string& why) const {
    auto wrong = [&](const std::string& what) {
        why = what;
        return false;
    };
    if (fights < 0 || winsA < 0 || winsB < 0 || draws < 0 || timeOuts < 0) return wrong("a count below zero");
    if (winsA + winsB + draws != fights) return wrong("its wins and draws do not add up to its fights");
    if (timeOuts > draws) return wrong("more fights ran out of time than were drawn");
    std::vector<const double*> sums = {&seconds, &survivorsA, &survivorsB};
    for (int t = 0; t < 5; ++t)
        for (const double* v : {&damageA[t], &damageB[t], &takenA[t], &takenB[t], &healA[t], &healB[t], &energyA[t], &energyB[t]})
            sums.push_back(v);
    for (const double* v : sums)
        if (!std::isfinite(*v) || *v < 0) return wrong("a sum that is negative or not a number");
    if (fights == 0 && (seconds > 0 || survivorsA > 0 || survivorsB > 0)) return wrong("sums without fights");
    if (survivorsA > 200.0 * static_cast<double>(winsA + draws) || survivorsB > 200.0 * static_cast<double>(winsB + draws))
        return wrong("more survivors than its wins and draws can have");
    if (winsAShown.size() > kExamples || winsBShown.size() > kExamples || drawsShown.size() > kExamples ||
        timeOutSeeds.size() > kTimeOutsListed || winsAShown.size() > static_cast<size_t>(winsA) ||
        winsBShown.size() > static_cast<size_t>(winsB) || drawsShown.size() > static_cast<size_t>(draws) ||
        timeOutSeeds.size() > static_cast<size_t>(timeOuts))
        return wrong("more example fights than fights of their kind");
    return true;
}

std::pair<double, double> Tally::Interval95() const {
    if (fights == 0) return {0, 1};
    const double n = static_cast<double>(fights), p = WinRateA(), z = 1.959964;
    const double centre = (p + z * z / (2 * n)) / (1 + z * z / n);
    const double half = z / (1 + z * z / n) * std::sqrt(p * (1 - p) / n + z * z / (4 * n * n));
    return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

bool ParseSeeds(const std::string& text, SeedRange& out, std::string& why) {
    constexpr uint64_t kBelow = uint64_t{1} << 63;
    bool tooLarge = false;
    auto number = [&](const std::string& s, uint64_t& v) {
        if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) return false;
        // Digit by digit: a seed of any length is read without overflow and told apart.
        v = 0;
        for (char ch : s) {
            if (v >= kBelow / 10) {
                tooLarge = true;
                return false;
            }
            v = v * 10 + static_cast<uint64_t>(ch - '0');
        }
        if (v >= kBelow) tooLarge = true;
        return !tooLarge;
    };
    SeedRange r;
    const size_t dots = text.find("..");
    const bool ok = dots == std::string::npos ? number(text, r.first) && (r.last = r.first, true)
                                              : number(text.substr(0, dots), r.first) && number(text.substr(dots + 2), r.last);
    if (tooLarge) {
        why = "a seed is a whole number below 9223372036854775808 (2^63), not '" + text + "'";
        return false;
    }
    if (!ok || r.last < r.first) {
        why = "seeds are FIRST..LAST (both included, FIRST not above LAST), as 0..99999, or one seed";
        return false;
    }
    if (r.Count() > kMostSeeds) {
        why = "seeds " + text + " are " + std::to_string(r.Count()) + " seeds, and one run plays at most " +
              std::to_string(kMostSeeds) + ": split the range into runs and add their --json files up with merge";
        return false;
    }
    out = r;
    return true;
}

int UsableCores() {
    // The cores this process may run on (taskset, a container's share), not all the machine's:
    // more threads than those only queue for them.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

std::vector<Tally> Run(const std::vector<Matchup>& matchups, SeedRange seeds, int threads,
                       const std::function<void(long, long)>& progress) {
    const long perMatch = static_cast<long>(seeds.Count());
    const long total = perMatch * static_cast<long>(matchups.size());
    if (threads <= 0) threads = UsableCores();
    // Each thread folds its fights into tallies of its own, added up at the end. Every sum is
    // of numbers rounded to 1/1024 and so exact, and the examples keep the lowest seeds: the
    // threads' interleaving cannot change a single bit of the result.
    std::vector<std::vector<Tally>> own(static_cast<size_t>(threads), std::vector<Tally>(matchups.size()));
    std::atomic<long> next{0}, done{0};
    auto work = [&](std::vector<Tally>& tallies) {
        for (long i; (i = next.fetch_add(1)) < total;) {
            const size_t k = static_cast<size_t>(i / perMatch);
            const uint64_t seed = seeds.first + static_cast<uint64_t>(i % perMatch);
            tallies[k].Add(PlayFight(matchups[k], seed, false), seed);
            done.fetch_add(1);
        }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(work, std::ref(own[static_cast<size_t>(t)]));
    while (progress && done.load() < total) {
        progress(done.load(), total);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    for (auto& t : pool) t.join();
    if (progress) progress(total, total);
    std::vector<Tally> tallies(matchups.size());
    for (auto& part : own)
        for (size_t k = 0; k < tallies.size(); ++k) tallies[k].Merge(part[k]);
    return tallies;
}

}  // namespace lab
