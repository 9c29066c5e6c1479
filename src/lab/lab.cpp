// Lab fights: one engine and game scene per fight, played headless, watched by an observer
// that adds up the damage and, when asked, writes the timeline.
#include "lab/lab.h"

#include <sched.h>

#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "app/demo_battle.h"
#include "battle/canvas_ui.h"
#include "battle/battle_timeline.h"
#include "content/game_scene.h"
#include "content/soldiers.h"
#include "content/unit_table.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/animation.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/physics.h"
#include "save/game_data.h"

namespace lab {
namespace {

constexpr int kPrices[5] = {100, 150, 120, 200, 300};  // Spear, Sword, Archer, Cavalry, Wizard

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

void Fight(Field& f, BattleTimeline& w, double maxSeconds, FightResult& r) {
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
    for (auto& ref : f.scene.canvasUI->Roster()) {
        if (!ref || ref->IsDead()) continue;
        const bool sideB = ref->Race() == f.scene.canvasUI->OtherRace();
        (sideB ? r.survivorsB : r.survivorsA) += 1;
        (sideB ? r.energyLeftB : r.energyLeftA) += ref->Energy();
    }
    r.battleCode = f.scene.canvasUI->BattleCodeText();
    r.summary = w.Summary();
    for (int t = 0; t < 5; ++t) {
        r.damageA[t] = w.damageA[t];
        r.damageB[t] = w.damageB[t];
    }
    for (auto& e : w.events) r.timeline.push_back({e.frame, e.seconds, e.text});
}

}  // namespace

int Army::Count() const {
    int n = 0;
    for (auto& [t, c] : units) n += c;
    return n;
}

int Army::Gold() const {
    int g = 0;
    for (auto& [t, c] : units) g += kPrices[static_cast<int>(t)] * c;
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
    std::istringstream is(rest);
    for (std::string part; std::getline(is, part, ',');) {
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
    out = a;
    return true;
}

std::string ArmyText(const Army& a) {
    std::string s = std::string(RaceName(a.race)) + ":";
    for (size_t i = 0; i < a.units.size(); ++i) {
        if (i) s += ',';
        s.append(UnitTypeName(a.units[i].first)).append("*").append(std::to_string(a.units[i].second));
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
    auto place = [&](const Army& army, ECombatUnitType type, size_t i, bool sideB, std::vector<int>& free) {
        int slot = static_cast<int>(i);
        if (m.placement == Placement::Random && !free.empty()) {
            const int k = f.engine.random().Range(0, static_cast<int>(free.size()));
            slot = free[static_cast<size_t>(k)];
            free.erase(free.begin() + k);
        }
        const int row = slot % 4, rank = slot / 4;
        const int column = sideB ? 5 + rank : 4 - rank;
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
    c.StartFight();
    BattleTimeline w(f.engine, c, timeline);
    c.observer = &w;
    FightResult r;
    Fight(f, w, m.maxSeconds, r);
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
    Fight(f, w, maxSeconds, r);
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

void Tally::Add(const FightResult& r) {
    ++fights;
    winsA += r.winner == 1;
    winsB += r.winner == 2;
    draws += r.winner == 0;
    seconds += Rounded(r.seconds);
    survivorsA += r.survivorsA;
    survivorsB += r.survivorsB;
    for (int t = 0; t < 5; ++t) {
        damageA[t] += Rounded(r.damageA[t]);
        damageB[t] += Rounded(r.damageB[t]);
    }
}

void Tally::Merge(const Tally& o) {
    fights += o.fights;
    winsA += o.winsA;
    winsB += o.winsB;
    draws += o.draws;
    seconds += o.seconds;
    survivorsA += o.survivorsA;
    survivorsB += o.survivorsB;
    for (int t = 0; t < 5; ++t) {
        damageA[t] += o.damageA[t];
        damageB[t] += o.damageB[t];
    }
}

std::pair<double, double> Tally::Interval95() const {
    if (fights == 0) return {0, 1};
    const double n = static_cast<double>(fights), p = WinRateA(), z = 1.959964;
    const double centre = (p + z * z / (2 * n)) / (1 + z * z / n);
    const double half = z / (1 + z * z / n) * std::sqrt(p * (1 - p) / n + z * z / (4 * n * n));
    return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

bool ParseSeeds(const std::string& text, SeedRange& out, std::string& why) {
    auto number = [](const std::string& s, uint64_t& v) {
        if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos || s.size() > 18) return false;
        v = std::stoull(s);
        return true;
    };
    SeedRange r;
    const size_t dots = text.find("..");
    const bool ok = dots == std::string::npos ? number(text, r.first) && (r.last = r.first, true)
                                              : number(text.substr(0, dots), r.first) && number(text.substr(dots + 2), r.last);
    if (!ok || r.last < r.first) {
        why = "seeds are FIRST..LAST (both included, FIRST not above LAST), as 0..99999, or one seed";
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
    // Every fight's result has its own slot; the sums are made in seed order afterwards, so the
    // threads' interleaving cannot change a single bit of them.
    std::vector<FightResult> results(static_cast<size_t>(total));
    std::atomic<long> next{0}, done{0};
    auto work = [&] {
        for (long i; (i = next.fetch_add(1)) < total;) {
            const Matchup& m = matchups[static_cast<size_t>(i / perMatch)];
            FightResult r = PlayFight(m, seeds.first + static_cast<uint64_t>(i % perMatch), false);
            r.summary.clear();
            r.battleCode.clear();
            results[static_cast<size_t>(i)] = std::move(r);
            done.fetch_add(1);
        }
    };
    if (threads <= 0) threads = UsableCores();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(work);
    while (progress && done.load() < total) {
        progress(done.load(), total);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    for (auto& t : pool) t.join();
    if (progress) progress(total, total);
    std::vector<Tally> tallies(matchups.size());
    for (long i = 0; i < total; ++i) tallies[static_cast<size_t>(i / perMatch)].Add(results[static_cast<size_t>(i)]);
    return tallies;
}

}  // namespace lab
