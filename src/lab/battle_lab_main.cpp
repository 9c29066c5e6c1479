// Entry point of build/battle-lab: seeded fights across all cores (match, matrix), merging
// split runs, and one fight explained blow by blow.
#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unistd.h>

#include "render/bundled_font.h"
#include "battle/battle_code.h"
#include "content/unit_table.h"
#include "lab/lab.h"
#include "platform/core/log.h"

namespace {

// A day of game time: no fight the lab watches needs more, and a larger limit (or an endless
// one) would only keep a core busy with a fight that never ends.
constexpr double kMostSeconds = 86400;

struct Outputs {
    std::string json, csv, html, png;
    std::string font;  // the game's bundled font, for the PNG's labels
};

// CLI11 keeps references to these strings and fills them during the parse, so `o` has to outlive
// it. Match, matrix and merge all bind the same Outputs, which works because a run has exactly one
// subcommand.
void AddOutputs(CLI::App* cmd, Outputs& o) {
    cmd->add_option("--json", o.json, "write the results as JSON (the form `merge` reads)");
    cmd->add_option("--csv", o.csv, "write the results as CSV");
    cmd->add_option("--html", o.html, "write a self-contained HTML report");
    cmd->add_option("--png", o.png, "write the matrix's heatmap as PNG");
}

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
    // A stream that failed to open stays failed, so this one test after the write also reports a
    // path that could not be opened.
    if (!f) std::cerr << "battle-lab: cannot write '" << path << "'\n";
    return static_cast<bool>(f);
}

// Returns the process's exit status: 0 when every requested file was written, 1 when one was not.
// Status 2 is kept for input the lab cannot use.
int Emit(const lab::Report& r, const Outputs& o) {
    lab::WriteTable(r, std::cout);
    bool ok = true;
    // `&=` does not short-circuit, so after one failed file the remaining ones are still written.
    if (!o.json.empty()) ok &= WriteFile(o.json, lab::ReportJson(r));
    if (!o.csv.empty()) ok &= WriteFile(o.csv, lab::ReportCsv(r));
    if (!o.html.empty()) ok &= WriteFile(o.html, lab::ReportHtml(r));
    if (!o.png.empty()) {
        std::string why;
        if (!lab::WriteHeatmapPng(r, o.png, o.font, why)) {
            std::cerr << "battle-lab: " << why << "\n";
            ok = false;
        }
    }
    return ok ? 0 : 1;
}

// A progress bar on stderr, only when stderr is a terminal.
std::function<void(long, long)> ProgressBar() {
    // An empty function means no progress display; lab::Run tests for it before calling.
    if (!isatty(2)) return {};
    auto start = std::chrono::steady_clock::now();
    return [start](long done, long total) {
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double rate = s > 0 ? static_cast<double>(done) / s : 0;
        // With 250 of 1000 fights done, 30 * 250 / 1000 gives 7 marks and 23 blanks. A total of 0
        // shows a full bar instead of dividing by zero.
        const int width = 30, filled = total ? static_cast<int>(width * done / total) : width;
        // The carriage return redraws the same line. Both temporary strings live until fprintf
        // returns, so their c_str() pointers stay valid for the call.
        std::fprintf(stderr, "\r[%s%s] %ld/%ld  %.0f fights/s  %.0f s left ", std::string(static_cast<size_t>(filled), '#').c_str(),
                     std::string(static_cast<size_t>(width - filled), ' ').c_str(), done, total, rate,
                     rate > 0 ? static_cast<double>(total - done) / rate : 0.0);
        if (done == total) std::fprintf(stderr, "\n");
    };
}

void PrintFight(const lab::FightResult& r, std::ostream& out) {
    out << "battle code " << r.battleCode << "\n";
    for (const auto& e : r.timeline) {
        char at[32];
        std::snprintf(at, sizeof at, "%7.2f s  ", e.seconds);
        out << at << e.text << "\n";
    }
    out << (r.winner == 1 ? "army a wins" : r.winner == 2 ? "army b wins" : "a draw") << " after " << r.seconds
        << " s with " << (r.winner == 2 ? r.survivorsB : r.survivorsA) << " soldiers standing\n";
    for (const auto& s : r.summary) out << "  " << s << "\n";
}

}  // namespace

// Declares all options first, then parses, then checks what the subcommands share. Explain and
// merge finish on their own and return early; match and matrix each fill one report with matchups
// and then go through the same playing code at the end.
int main(int argc, char** argv) {
    // Fights log their battle codes; the lab reports them itself.
    platform::Log::SetSink([](platform::LogLevel level, std::string_view text) {
        if (level != platform::LogLevel::Info) std::cerr << "battle-lab: " << text << "\n";
    });

    CLI::App app{"Battle lab: which army wins, and how often? Seeded headless fights on every core."};
    // Exactly one subcommand is required, which is why the branches below can treat "none of the
    // others" as matrix.
    app.require_subcommand(1);
    int threads = 0;
    std::string seedText = "0..99", placement = "front";
    double maxSeconds = 300;
    std::string unitsFile;
    // The options write straight into main's variables, and an option that is not given leaves the
    // variable's initial value as the default. Several subcommands bind the same variable, such as
    // unitsFile or maxSeconds.
    auto unitsOption = [&](CLI::App* cmd) {
        cmd->add_option("--units", unitsFile,
                        "a JSON file of changed fighting numbers, as {\"Human\": {\"Archer\": {\"power\": 9}}} "
                        "(the fields of the game's unit table)");
    };

    auto common = [&](CLI::App* cmd) {
        unitsOption(cmd);
        cmd->add_option("--seeds", seedText, "seed range FIRST..LAST, both included");
        cmd->add_option("--placement", placement, "front (front ranks first) or random (random cells, as the opponent)")
            ->check(CLI::IsMember({"front", "random"}));
        cmd->add_option("--max-seconds", maxSeconds, "a fight undecided after this much game time is a draw (the lab stops watching it)")
            ->check(CLI::Range(0.01, kMostSeconds));
        cmd->add_option("--threads", threads, "worker threads (0: one per core)")->check(CLI::Range(0, 1024));
    };

    Outputs outs;
    std::string armyA, armyB;
    bool timeline = false;
    CLI::App* match = app.add_subcommand("match", "army a against army b over every seed");
    std::string armiesFile;
    // -1 stands for "not the game's set-up". The option accepts only 0 and up, so the value can
    // come from nowhere but this default; CheckMatchup and PlayFight test for >= 0.
    int gameLevel = -1;
    match->add_option("a", armyA, "army a, as Human:Spear*3,Archer*2@1/0, or on cells as Human:Spear#r0c4,Archer#r1c3");
    match->add_option("b", armyB, "army b, as Barbarian:Sword*4, or WoodElf:game for the game's opponent (--game-level)");
    match->add_option("--armies", armiesFile, "both armies from a JSON file with every soldier's cell (see docs/battle-lab.md)");
    match->add_option("--game-level", gameLevel,
                      "the game's own set-up after this many wins of a's race: a bought from the game's purse, b (RACE:game) "
                      "bought and placed by the game's opponent")
        ->check(CLI::Range(0, 10000));
    match->add_flag("--timeline", timeline, "also explain the first seed's fight blow by blow");
    common(match);
    AddOutputs(match, outs);

    std::string by = "type", raceA = "Human", raceB = "Barbarian", mix = "Spear*2,Sword,Archer";
    int gold = 600;
    CLI::App* matrix = app.add_subcommand("matrix", "every unit type against every other at equal gold, or every race against every race");
    matrix->add_option("--by", by,
                       "type: unit types of race-a against those of race-b; race: every race against every race; "
                       "level: every upgrade level of race-a's army against every level of race-b's")
        ->check(CLI::IsMember({"type", "race", "level"}));
    matrix->add_option("--race-a", raceA, "the rows' race (--by type, level), with levels as Human@2/1 (--by type)");
    matrix->add_option("--race-b", raceB, "the columns' race (--by type, level), with levels as Barbarian@0/2 (--by type)");
    matrix->add_option("--gold", gold, "each army's gold (--by type)")->check(CLI::Range(100, 100000));
    matrix->add_option("--army", mix, "every race's army (--by race, level), as Spear*2,Sword,Archer, levels as @1/1 (--by race)");
    common(matrix);
    AddOutputs(matrix, outs);

    std::vector<std::string> files;
    CLI::App* merge = app.add_subcommand("merge", "adds up result files of split runs (disjoint seeds)");
    merge->add_option("files", files, "JSON result files")->required()->check(CLI::ExistingFile);
    AddOutputs(merge, outs);

    std::string code;
    CLI::App* explain = app.add_subcommand("explain", "replays a battle code and explains it: who struck whom, deaths, heals");
    explain->add_option("code", code, "the battle code")->required();
    explain->add_option("--max-seconds", maxSeconds, "give up after this")->check(CLI::Range(0.01, kMostSeconds));
    unitsOption(explain);

    // Every input the lab cannot use ends the same way: a message and exit 2 (CLI11's own
    // numbers for its kinds of error would tell a script nothing more).
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Prints the error or the help text. Asking for help also arrives here as an exception,
        // but with code 0, so it still counts as success.
        const int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }
    outs.font = render::BundledFontPath(argv[0]);
    // Written as a negated range so that NaN is refused too: it compares false with everything.
    // Fight stops on `elapsed >= maxSeconds`, which would never hold for NaN, and an undecided
    // fight would run on without end.
    if (!(maxSeconds >= 0.01 && maxSeconds <= kMostSeconds)) {
        std::cerr << "battle-lab: --max-seconds is a number of seconds from 0.01 to " << kMostSeconds << "\n";
        return 2;
    }

    lab::SeedRange seeds;
    std::string why;
    const lab::Placement place = placement == "random" ? lab::Placement::Random : lab::Placement::Front;
    // Returns the exit status as well as printing, so that each check below can be a single
    // `return fail(...)`.
    auto fail = [](const std::string& what) {
        std::cerr << "battle-lab: " << what << "\n";
        return 2;
    };

    // Null means the game's own table. Otherwise the one constant table is shared by the report
    // and every matchup, and so by all the worker threads that read it.
    std::shared_ptr<const lab::UnitTable> units;
    if (!unitsFile.empty()) {
        std::ifstream f(unitsFile, std::ios::binary);
        std::stringstream text;
        text << f.rdbuf();
        // Catches a file that could not be opened; an empty one gets past this and is left for
        // ParseUnitTable to judge.
        if (!f) return fail("cannot read the unit table '" + unitsFile + "'");
        lab::UnitTable table;
        if (!lab::ParseUnitTable(text.str(), table, why)) return fail(unitsFile + ": " + why);
        // A file that changes nothing leaves the game's own table (and content version).
        if (!table.Changes().empty()) units = std::make_shared<const lab::UnitTable>(table);
    }

    // A battle code is replayed only if its content version matches the table in use, so a code
    // from a run with --units needs the same --units here.
    if (explain->parsed()) {
        BattleCode decoded;
        if (!DecodeBattleCode(code, decoded, why)) return fail(why);
        lab::FightResult r;
        if (!lab::ReplayFight(decoded, maxSeconds, r, why, units.get())) return fail(why);
        PrintFight(r, std::cout);
        return 0;
    }
    if (merge->parsed()) {
        lab::Report total;
        for (size_t i = 0; i < files.size(); ++i) {
            std::ifstream f(files[i]);
            std::stringstream text;
            text << f.rdbuf();
            lab::Report r;
            if (!lab::ReadReportJson(text.str(), r, why)) return fail(files[i] + ": " + why);
            // The first file's report becomes the base that the others are added to. A file that
            // fails to read or merge ends the run before Emit, so no output is written from a
            // partial sum.
            if (i == 0)
                total = r;
            else if (!lab::MergeReports(total, r, why))
                return fail(files[i] + ": " + why);
        }
        return Emit(total, outs);
    }

    if (!lab::ParseSeeds(seedText, seeds, why)) return fail(why);
    lab::Report report;
    // The same choice ReplayFight makes when it checks a code, so the report names the version its
    // fights' codes carry.
    report.contentVersion = units ? units->ContentVersion() : ContentVersion();
    report.units = units;
    report.seeds = {seeds};
    if (match->parsed()) {
        lab::Matchup m;
        if (!armiesFile.empty()) {
            // Positional arguments fill a before b, so looking at a alone is enough to notice
            // armies on the command line.
            if (!armyA.empty()) return fail("give the armies either on the command line or in --armies, not both");
            std::ifstream f(armiesFile, std::ios::binary);
            std::stringstream text;
            text << f.rdbuf();
            if (!f) return fail("cannot read the armies '" + armiesFile + "'");
            if (!lab::ParseArmiesJson(text.str(), m.a, m.b, why)) return fail(armiesFile + ": " + why);
        } else {
            if (armyA.empty() || armyB.empty()) return fail("match needs army a and army b (or --armies FILE)");
            // Stops at the first army that does not parse, so `why` describes that one.
            if (!lab::ParseArmy(armyA, m.a, why) || !lab::ParseArmy(armyB, m.b, why)) return fail(why);
        }
        m.placement = place;
        m.maxSeconds = maxSeconds;
        // Has to be set before CheckMatchup, which prices army a from this table when the game's
        // set-up is asked for.
        m.units = units;
        m.gameLevel = gameLevel;
        // Also refuses two armies of one race, so a match's single matchup always passes the race
        // filter further down.
        if (!lab::CheckMatchup(m, why)) return fail(why);
        report.mode = "match";
        report.rowsLabel = "a";
        report.columnsLabel = "b";
        report.rows = {lab::ArmyText(m.a)};
        report.columns = {lab::ArmyText(m.b)};
        report.matchups = {m};
        // An extra playing of the first seed, only to print it. Run plays that seed again without
        // a timeline, so the tallies count it once.
        if (timeline) PrintFight(lab::PlayFight(m, seeds.first, true), std::cout);
    } else {
        report.mode = "matrix";
        const char* types[5] = {"Spear", "Sword", "Archer", "Cavalry", "Wizard"};
        // "Human@2/1": the race and the levels its soldiers fight at.
        auto side = [&](const std::string& text, const std::string& units, lab::Army& out) {
            // Moves the levels from the race to the end of the army, where ParseArmy expects them:
            // "Human@2/1" with units "Spear" becomes "Human:Spear@2/1". The '@' stays with the
            // levels, and without one they are empty.
            const size_t at = text.find('@');
            const std::string race = text.substr(0, at), levels = at == std::string::npos ? "" : text.substr(at);
            if (!lab::ParseArmy(race + ":" + units + levels, out, why)) {
                why = "'" + text + "': " + why;
                return false;
            }
            return true;
        };
        if (by == "level") {
            lab::Army ra, rb;
            // The loops below overwrite both levels in every cell, so levels given here would be
            // lost without a word.
            if (raceA.find('@') != std::string::npos || raceB.find('@') != std::string::npos)
                return fail("--by level plays every level itself: give --race-a and --race-b without @levels");
            if (!side(raceA, mix, ra) || !side(raceB, mix, rb)) return fail(why);
            if (ra.race == rb.race) return fail("--race-a and --race-b must differ");
            report.rowsLabel = raceA + " at power/defence";
            report.columnsLabel = raceB + " at power/defence";
            // Power is the outer loop and defence the inner, so label number i stands for power i
            // / 3 and defence i % 3. The matchups below rely on that order.
            for (int p = 0; p < 3; ++p)
                for (int d = 0; d < 3; ++d) {
                    const std::string l = std::to_string(p) + "/" + std::to_string(d);
                    report.rows.push_back(l);
                    report.columns.push_back(l);
                }
            for (int i = 0; i < 9; ++i)
                for (int j = 0; j < 9; ++j) {
                    lab::Matchup m;
                    m.a = ra;
                    m.b = rb;
                    // Undoes the label order: row 5 is power 1, defence 2, labelled "1/2".
                    // Matchups are appended row by row, so row 5, column 2 is number 5 * 9 + 2 =
                    // 47.
                    m.a.powerLevel = i / 3;
                    m.a.defenseLevel = i % 3;
                    m.b.powerLevel = j / 3;
                    m.b.defenseLevel = j % 3;
                    m.placement = place;
                    m.maxSeconds = maxSeconds;
                    report.matchups.push_back(m);
                }
        } else if (by == "type") {
            lab::Army ra, rb;
            // "Spear" only fills the place of a unit list, since ParseArmy refuses an army without
            // soldiers. Race and levels are kept from the result, and the units are replaced in
            // each cell.
            if (!side(raceA, "Spear", ra) || !side(raceB, "Spear", rb)) return fail(why);
            if (ra.race == rb.race) return fail("--race-a and --race-b must differ");
            // Needs a name of its own because `prices` may point into it for the rest of this
            // branch.
            const lab::UnitTable stock = lab::UnitTable::Stock();
            const int* prices = units ? units->prices : stock.prices;
            report.rowsLabel = raceA;
            report.columnsLabel = raceB;
            // The order of `types` has to follow ECombatUnitType: the same index is cast to the
            // enum and looks up the price below.
            for (int i = 0; i < 5; ++i) {
                report.rows.push_back(types[i]);
                report.columns.push_back(types[i]);
            }
            for (int i = 0; i < 5; ++i)
                for (int j = 0; j < 5; ++j) {
                    lab::Matchup m;
                    m.a = ra;
                    m.b = rb;
                    // Whole soldiers only, with the remainder unspent: 600 gold at a price of 250
                    // would buy 2 and leave 100. A type dearer than the gold still fields one
                    // soldier, as an empty army could not fight.
                    m.a.units = {{static_cast<ECombatUnitType>(i), std::max(1, gold / prices[i])}};
                    m.b.units = {{static_cast<ECombatUnitType>(j), std::max(1, gold / prices[j])}};
                    m.placement = place;
                    m.maxSeconds = maxSeconds;
                    report.matchups.push_back(m);
                }
        } else {
            const char* races[3] = {"Human", "WoodElf", "Barbarian"};
            report.rowsLabel = "race";
            report.columnsLabel = "race";
            for (auto* r : races) {
                report.rows.push_back(r);
                report.columns.push_back(r);
            }
            for (auto* x : races)
                for (auto* y : races) {
                    lab::Matchup m;
                    // The race names carry no '@', so any levels come from the end of --army and
                    // apply to both sides alike.
                    if (!side(x, mix, m.a) || !side(y, mix, m.b)) return fail(why);
                    m.placement = place;
                    m.maxSeconds = maxSeconds;
                    report.matchups.push_back(m);
                }
            // A race cannot meet itself on the field: those cells stay empty (no fights).
        }
    }
    // The matrix branches leave the table unset, and without this their fights would use the
    // game's own numbers. For a match it sets the same table again.
    for (lab::Matchup& m : report.matchups) m.units = units;
    std::vector<lab::Matchup> playable;
    std::vector<size_t> where;
    // Run plays whatever it is given, so same-race cells are taken out first and `where` remembers
    // each remaining one's place. For the race matrix that is 1, 2, 3, 5, 6 and 7 of the nine
    // cells.
    for (size_t i = 0; i < report.matchups.size(); ++i)
        if (report.matchups[i].a.race != report.matchups[i].b.race) {
            playable.push_back(report.matchups[i]);
            where.push_back(i);
        }
    // Gives one tally per playable matchup, in the same order. The number of threads changes how
    // long this takes but not the tallies.
    std::vector<lab::Tally> tallies = lab::Run(playable, seeds, threads, ProgressBar());
    // Every cell starts with an empty tally, so the ones that were not played report zero fights
    // and the table keeps its full shape. The played ones are then put back at their own index.
    report.tallies.assign(report.matchups.size(), lab::Tally{});
    for (size_t k = 0; k < where.size(); ++k) report.tallies[where[k]] = tallies[k];
    return Emit(report, outs);
}
