// The battle lab: many seeded fights between two armies, played headless across all cores,
// summed up as win rates, battle lengths, survivors and damage per unit type; and one fight
// explained blow by blow. Every fight runs in an engine of its own, so the results are the
// same whatever the number of threads.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "battle/battle_code.h"
#include "combat/game_types.h"
#include "content/unit_table.h"

namespace lab {

// One army: its race, its soldiers (unit type and count, in placement order) and the upgrade
// levels all of them fight with; optionally the cell of every soldier (row 0..3, column 0..9),
// or, for the opponent of the game's own set-up, none: the game chooses them.
struct Army {
    ERace race = ERace::Human;
    std::vector<std::pair<ECombatUnitType, int>> units;
    std::vector<std::pair<int, int>> cells;  // (row, column) per soldier in order; empty: placed by the lab
    bool chosenByGame = false;
    int powerLevel = 0, defenseLevel = 0;
    int Count() const;
    int Gold() const;  // at the game's prices
    int Gold(const int* prices) const;  // at `prices` (by unit type)
};

// Reads "Human:Spear*3,Archer*2" (levels with "@power/defense", as "Human:Spear*3@2/1"), soldiers
// on cells as "Human:Spear#r0c4,Archer#r1c3", or "WoodElf:game" for the game's own opponent;
// false with the reason when the text is not an army.
bool ParseArmy(const std::string& text, Army& out, std::string& why);
std::string ArmyText(const Army& army);
// Reads both armies of a match from JSON with explicit cells:
// {"a": {"race": "Human", "power": 1, "defense": 0, "soldiers": [{"type": "Spear", "row": 0,
// "column": 4}, ...]}, "b": {...}}; false with the reason.
bool ParseArmiesJson(const std::string& json, Army& a, Army& b, std::string& why);

// The fighting numbers the lab's fights use: the game's own table with some numbers changed
// (the game itself always fights with its own).
struct UnitTable {
    UnitStats stats[3][5];  // by race (Human, WoodElf, Barbarian), then unit type
    int prices[5];          // by unit type, for every race
    static UnitTable Stock();
    // The content version a build with this table would carry (the stock one for the stock table).
    uint32_t ContentVersion() const;
    // "Human Archer power 7 -> 9" for every number that differs from the game's.
    std::vector<std::string> Changes() const;
};
// Reads an override file: {"Human": {"Archer": {"power": 9, "arrowDamage": 12}}, "prices":
// {"Archer": 130}}, any subset of the unit table's fields per race and unit type (and of the
// prices per unit type), on top of the stock table. False with the reason for an unknown race,
// unit type or field, a key given twice, a value that is not a number, or a number the fight
// cannot use: out of range for a double, a length or size of zero or beyond any field, a
// defence rate that with the best defence upgrade reaches 1 (a blow would heal), a price that
// is not a whole number of gold from 1 to 100000.
bool ParseUnitTable(const std::string& json, UnitTable& out, std::string& why);
// The override file of `table`: only what differs from the stock table.
std::string UnitTableJson(const UnitTable& table);

// How the soldiers are put on the field: front-first on the grid cells of their half (rows
// behind the grid for armies beyond its 20 cells), or on random free cells of the half, as the
// game's opponent places them.
enum class Placement { Front, Random };

struct Matchup {
    Army a, b;  // a stands on the player's half
    Placement placement = Placement::Front;
    double maxSeconds = 300;  // a fight still undecided then is a draw
    std::shared_ptr<const UnitTable> units;  // null: the game's own numbers
    // 0 or more: the game's own set-up after that many wins of a's race: a's purse pays for a
    // (bought cell by cell as the player taps them), and b is the game's opponent, its purse and
    // every soldier it buys and places chosen by the game's code. -1: the lab places both.
    int gameLevel = -1;
};
// Whether the match-up can be played: cells on the army's own half, none twice, the game's
// opponent only with a game level, a purse that pays for a; false with the reason.
bool CheckMatchup(const Matchup& m, std::string& why);
// The gold of the player's purse after `level` wins, as the game gives it.
int GamePurse(int level);

// One event of a fight's timeline.
struct Event {
    long frame = 0;
    double seconds = 0;
    std::string text;
};

struct FightResult {
    int winner = 0;  // 1: army a, 2: army b, 0: a draw (both fell together, or time ran out)
    double seconds = 0;
    long frames = 0;
    int survivorsA = 0, survivorsB = 0;
    float energyLeftA = 0, energyLeftB = 0;
    // Damage dealt by each side's soldiers, per unit type (after the targets' defence).
    float damageA[5] = {}, damageB[5] = {};
    // Damage taken by each side's soldiers, healing given (that took effect) and energy left
    // at the end, per unit type.
    float takenA[5] = {}, takenB[5] = {}, healA[5] = {}, healB[5] = {}, energyA[5] = {}, energyB[5] = {};
    bool timedOut = false;  // still undecided at the time limit (a draw)
    std::string battleCode;
    std::vector<Event> timeline;  // only when asked for
    std::vector<std::string> summary;
};

// Plays one fight of `m` with `seed`; the same arguments always give the same result.
FightResult PlayFight(const Matchup& m, uint64_t seed, bool timeline);
// Plays a recorded fight again with `units` (null: the game's own table); the code's content
// version must be that of the table.
bool ReplayFight(const BattleCode& code, double maxSeconds, FightResult& out, std::string& why,
                 const UnitTable* units = nullptr);

// The sum over many seeds of one match-up: everything the reports need, and nothing that
// cannot be added up, so that results of split runs merge exactly.
// Fights kept as examples, with their codes so that they can be watched: the lowest seeds of
// each outcome (whatever order the seeds were played or merged in).
struct Example {
    uint64_t seed = 0;
    std::string battleCode;
};

struct Tally {
    static constexpr size_t kExamples = 3;    // per outcome
    static constexpr size_t kTimeOutsListed = 20;
    long fights = 0, winsA = 0, winsB = 0, draws = 0;
    long timeOuts = 0;  // draws because the time limit came first
    double seconds = 0;
    double survivorsA = 0, survivorsB = 0;
    double damageA[5] = {}, damageB[5] = {};
    double takenA[5] = {}, takenB[5] = {}, healA[5] = {}, healB[5] = {}, energyA[5] = {}, energyB[5] = {};
    std::vector<Example> winsAShown, winsBShown, drawsShown;  // the lowest seeds, kExamples each
    std::vector<uint64_t> timeOutSeeds;                        // the lowest kTimeOutsListed
    void Add(const FightResult& r, uint64_t seed);
    void Merge(const Tally& t);
    // Whether the numbers can belong to real fights (a file edited by hand, or damaged, may
    // not): false with the reason.
    bool Plausible(std::string& why) const;
    double WinRateA() const { return fights ? static_cast<double>(winsA) / static_cast<double>(fights) : 0; }
    double DrawRate() const { return fights ? static_cast<double>(draws) / static_cast<double>(fights) : 0; }
    double LossRateA() const { return fights ? static_cast<double>(winsB) / static_cast<double>(fights) : 0; }
    // The 95% Wilson score interval of army a's win rate.
    std::pair<double, double> Interval95() const;
};

struct SeedRange {
    uint64_t first = 0, last = 0;  // both included
    uint64_t Count() const { return last - first + 1; }
};
// The most seeds one run plays; a larger range is split into runs whose files `merge` adds up.
constexpr uint64_t kMostSeeds = 100000000;
// Reads "0..99999" or a single seed (at most kMostSeeds of them, each below 2^63); false with
// the reason otherwise.
bool ParseSeeds(const std::string& text, SeedRange& out, std::string& why);

// The number of cores this process may run on.
int UsableCores();
// Plays every seed of `seeds` for each match-up on `threads` threads (0: one per usable core),
// each result folded into its match-up's tally as it comes: the memory does not grow with the
// seeds, and the tallies are the same bits whatever the threads' order. `progress` is told the
// number of fights done so far, from the calling thread.
std::vector<Tally> Run(const std::vector<Matchup>& matchups, SeedRange seeds, int threads,
                       const std::function<void(long done, long total)>& progress = {});

// A lab run as a file: what was played and what came of it.
struct Report {
    std::string mode;  // "match" or "matrix"
    std::string rowsLabel, columnsLabel;
    std::vector<std::string> rows, columns;  // a match is one row and one column
    std::vector<Matchup> matchups;           // row by row
    std::vector<Tally> tallies;
    std::vector<SeedRange> seeds;            // every range the tallies cover
    uint32_t contentVersion = 0;
    std::shared_ptr<const UnitTable> units;  // the override the fights used; null: none
};

std::string ReportJson(const Report& r);
bool ReadReportJson(const std::string& text, Report& out, std::string& why);
// Adds `b` into `a`; false when they are not the same experiment or their seeds overlap.
bool MergeReports(Report& a, const Report& b, std::string& why);
void WriteTable(const Report& r, std::ostream& out);
std::string ReportCsv(const Report& r);
// A self-contained page (no network): the summary table and, for a matrix, an SVG heatmap.
std::string ReportHtml(const Report& r);
// The heatmap as a PNG that reads on its own: title, row and column labels and every cell's win
// rate, drawn with the TrueType font at `fontPath` (the game's; without it, a warning and a PNG
// of the bare cells). False with the reason when there is no matrix or the file cannot be written.
bool WriteHeatmapPng(const Report& r, const std::string& path, const std::string& fontPath, std::string& why);
// The heatmap's colour for a cell whose row scores `score` (its wins and half its draws, 0..1),
// the text colour that reads best on it, and the WCAG contrast ratio of two colours.
void CellColour(double score, int rgb[3]);
void TextColourOn(const int background[3], int rgb[3]);
double ContrastRatio(const int a[3], const int b[3]);

}  // namespace lab
