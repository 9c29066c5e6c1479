// Lab reports: the terminal table, JSON (which merges), CSV, the HTML page with its SVG
// heatmap, and the heatmap as a PNG (stb_image_write).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>

#include "content/unit_table.h"
#include "lab/lab.h"
#include "platform/core/log.h"

// The game's backends link stb too: these copies stay private to the file.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

namespace lab {
namespace {

using nlohmann::ordered_json;

// Slot k of every per-type array in a tally belongs to the name at k. The same names are the keys
// in the JSON files and part of the CSV column names, so a changed spelling would make TallyFrom
// throw on files already written.
const char* kTypes[5] = {"Spear", "Sword", "Archer", "Cavalry", "Wizard"};

// Rounds to exactly `digits` decimals and keeps trailing zeros, so columns line up: 99.96 with one
// digit gives "100.0". With 0 digits there is no decimal point.
std::string Fixed(double v, int digits) {
    std::ostringstream os;
    os << std::fixed << std::setprecision(digits) << v;
    return os.str();
}

// Works on one input character at a time, so the ampersand of a replacement is not escaped again.
// A single quote passes through unchanged: attribute values built with this must stand in double
// quotes, as they do in ReportHtml.
std::string Escape(const std::string& s) {
    std::string o;
    for (char c : s) {
        if (c == '<') o += "&lt;";
        else if (c == '>') o += "&gt;";
        else if (c == '&') o += "&amp;";
        else if (c == '"') o += "&quot;";
        else o += c;
    }
    return o;
}

// Red (army b wins) through white to blue (army a wins). The deep red end is dark enough for
// white text and light enough for black at 4.5:1 or better.
void HeatColour(double p, int rgb[3]) {
    // A value outside 0..1 takes the colour of the nearer end, so each channel stays within
    // 0..255.
    p = std::clamp(p, 0.0, 1.0);
    if (p < 0.5) {
        // The lower half runs from red at 0 towards white at 0.5. For p = 0.25, t is 0.5 and the
        // colour is (238, 161, 156), the fractions being cut off.
        const double t = p / 0.5;
        rgb[0] = static_cast<int>(222 + t * (255 - 222));
        rgb[1] = static_cast<int>(68 + t * (255 - 68));
        rgb[2] = static_cast<int>(58 + t * (255 - 58));
    } else {
        // The upper half starts at white, because p = 0.5 gives t = 0, and ends at (49, 130, 189)
        // for p = 1. Both halves meet in the same white, so the scale has no jump.
        const double t = (p - 0.5) / 0.5;
        rgb[0] = static_cast<int>(255 - t * (255 - 49));
        rgb[1] = static_cast<int>(255 - t * (255 - 130));
        rgb[2] = static_cast<int>(255 - t * (255 - 189));
    }
}

// The score a cell is coloured by: the row's wins and half its draws, so that an all-draw cell
// is as white as an even one, never a red "0%".
double Score(const Tally& t) { return t.WinRateA() + 0.5 * t.DrawRate(); }

// The WCAG relative luminance: each sRGB channel is first made linear, then the three are weighted
// by how bright the eye finds them. The weights add up to 1, so white gives 1 and black 0.
double Luminance(const int rgb[3]) {
    double l[3];
    for (int k = 0; k < 3; ++k) {
        const double c = rgb[k] / 255.0;
        // sRGB is a straight line near black and a power curve above it. For 8-bit channels,
        // values up to 10 take the line (10/255 is about 0.039) and 11 and above take the curve.
        l[k] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
    return 0.2126 * l[0] + 0.7152 * l[1] + 0.0722 * l[2];
}

}  // namespace

// The lighter colour goes on top whichever argument it is, so the order does not matter and the
// result is at least 1. The 0.05 keeps the divisor above zero; black against white gives 1.05 /
// 0.05 = 21.
double ContrastRatio(const int a[3], const int b[3]) {
    const double x = Luminance(a), y = Luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// Tries black and white against the background and copies the one with the higher contrast; a tie
// goes to black. On the grey (200, 200, 200) of an unplayed cell black reaches about 12.6 and
// white about 1.7, so the text is black.
void TextColourOn(const int background[3], int rgb[3]) {
    const int black[3] = {0, 0, 0}, white[3] = {255, 255, 255};
    const int* best = ContrastRatio(black, background) >= ContrastRatio(white, background) ? black : white;
    for (int k = 0; k < 3; ++k) rgb[k] = best[k];
}

// Gives callers outside this file the very colours of the heatmap, since HeatColour itself is
// private here.
void CellColour(double score, int rgb[3]) { HeatColour(score, rgb); }

namespace {

ordered_json ExamplesJson(const std::vector<Example>& list) {
    // Made as an array from the start, so that an empty list is written as [] and not as null.
    ordered_json a = ordered_json::array();
    // A braced list whose items are all pairs starting with a string becomes a JSON object, so
    // each example is stored as one with the keys "seed" and "code".
    for (const Example& e : list) a.push_back({{"seed", e.seed}, {"code", e.battleCode}});
    return a;
}

// Keeps the order of the file, which matters because ReportCsv takes the first example of a list
// as the lowest seed. A missing key or a wrong type throws, and ReadReportJson turns that into its
// "not a lab result file" reason.
std::vector<Example> ExamplesFrom(const nlohmann::json& j) {
    std::vector<Example> out;
    for (auto& e : j) out.push_back({e.at("seed").get<uint64_t>(), e.at("code").get<std::string>()});
    return out;
}

// Writes sums and counts, never means or rates: those can be added up by a later merge, and the
// rates are worked out again when a report is shown. The JSON library prints finite doubles with
// enough digits to read back as the same value.
ordered_json TallyJson(const Tally& t) {
    ordered_json d = ordered_json::object(), per = ordered_json::object();
    for (int k = 0; k < 5; ++k) {
        // Two numbers in braces become an array, side a first and side b second; TallyFrom reads
        // them back by position.
        d[kTypes[k]] = {t.damageA[k], t.damageB[k]};
        per[kTypes[k]] = {{"takenA", t.takenA[k]}, {"takenB", t.takenB[k]}, {"healA", t.healA[k]},
                          {"healB", t.healB[k]},   {"energyA", t.energyA[k]}, {"energyB", t.energyB[k]}};
    }
    return {{"fights", t.fights},
            {"winsA", t.winsA},
            {"winsB", t.winsB},
            {"draws", t.draws},
            {"timeOuts", t.timeOuts},
            {"seconds", t.seconds},
            {"survivorsA", t.survivorsA},
            {"survivorsB", t.survivorsB},
            {"damage", d},
            {"perType", per},
            {"examples", {{"winsA", ExamplesJson(t.winsAShown)}, {"winsB", ExamplesJson(t.winsBShown)},
                          {"draws", ExamplesJson(t.drawsShown)}}},
            {"timeOutSeeds", t.timeOutSeeds}};
}

// Files of older builds lack the later fields: those read as none.
Tally TallyFrom(const nlohmann::json& j) {
    // Fields read with at() are required and throw when absent; those read through value() or
    // behind contains() may be missing and then keep their zero or empty defaults.
    Tally t;
    t.fights = j.at("fights");
    t.winsA = j.at("winsA");
    t.winsB = j.at("winsB");
    t.draws = j.at("draws");
    t.timeOuts = j.value("timeOuts", 0L);
    t.seconds = j.at("seconds");
    t.survivorsA = j.at("survivorsA");
    t.survivorsB = j.at("survivorsB");
    for (int k = 0; k < 5; ++k) {
        t.damageA[k] = j.at("damage").at(kTypes[k]).at(0);
        t.damageB[k] = j.at("damage").at(kTypes[k]).at(1);
        // The block as a whole may be absent, but once it is there it must hold all five unit
        // types with all six numbers, or reading fails.
        if (j.contains("perType")) {
            const auto& p = j.at("perType").at(kTypes[k]);
            t.takenA[k] = p.at("takenA");
            t.takenB[k] = p.at("takenB");
            t.healA[k] = p.at("healA");
            t.healB[k] = p.at("healB");
            t.energyA[k] = p.at("energyA");
            t.energyB[k] = p.at("energyB");
        }
    }
    if (j.contains("examples")) {
        t.winsAShown = ExamplesFrom(j.at("examples").at("winsA"));
        t.winsBShown = ExamplesFrom(j.at("examples").at("winsB"));
        t.drawsShown = ExamplesFrom(j.at("examples").at("draws"));
    }
    if (j.contains("timeOutSeeds")) t.timeOutSeeds = j.at("timeOutSeeds").get<std::vector<uint64_t>>();
    return t;
}

// What the report's pictures and table say under the heatmap, line by line.
std::vector<std::string> Legend() {
    // ReportHtml and WriteHeatmapPng both size their pictures by the number and length of these
    // lines, so a longer or an added line makes room for itself. The PNG draws one glyph per byte,
    // so the text must stay plain ASCII.
    std::vector<std::string> out = {
        "Colour: the row's wins plus half its draws (blue: the row wins, red: the column wins, white: even or drawn).",
        "Each cell: W the row's wins, D its draws (time-outs included), L its losses, as shares of its fights."};
    return out;
}

// What was played: the armies' sizes and gold, their levels and any changed unit table, for
// a picture that must read on its own.
std::vector<std::string> Setting(const Report& r) {
    std::vector<std::string> out;
    // Without match-ups there is nothing to describe, and the code below reads matchups[0].
    if (r.matchups.empty()) return out;
    // A named local and not a temporary, because `prices` may point into it until the end of the
    // function.
    const UnitTable stock = UnitTable::Stock();
    const int* prices = r.units ? r.units->prices : stock.prices;
    // The -1 means that no army has been seen yet; a starting 0 would win every minimum. Armies of
    // 5, 3 and 5 soldiers leave fewest at 3 and most at 5, which is printed as "3-5"; equal ends
    // are printed as one number.
    int fewest = -1, most = 0, goldLow = -1, goldHigh = 0;
    std::vector<std::string> levels;
    for (const Matchup& m : r.matchups)
        for (const Army* a : {&m.a, &m.b}) {
            fewest = fewest < 0 ? a->Count() : std::min(fewest, a->Count());
            most = std::max(most, a->Count());
            const int g = a->Gold(prices);
            goldLow = goldLow < 0 ? g : std::min(goldLow, g);
            goldHigh = std::max(goldHigh, g);
            const std::string l = std::to_string(a->powerLevel) + "/" + std::to_string(a->defenseLevel);
            // Each level pair is listed once, in the order first met, so a matrix whose armies all
            // fight at 0/0 shows a single "0/0".
            if (std::find(levels.begin(), levels.end(), l) == levels.end()) levels.push_back(l);
        }
    std::string lv;
    for (auto& l : levels) lv += (lv.empty() ? "" : ", ") + l;
    // Sizes, gold and levels cover every army, but placement and time limit are read from the
    // first match-up alone: the sentence holds for a report whose match-ups share them.
    out.push_back("Armies of " + (fewest == most ? std::to_string(most) : std::to_string(fewest) + "-" + std::to_string(most)) +
                  " soldiers, " + (goldLow == goldHigh ? std::to_string(goldHigh) : std::to_string(goldLow) + "-" + std::to_string(goldHigh)) +
                  " gold; levels (power/defence) " + lv + "; placement " +
                  (r.matchups[0].placement == Placement::Random ? "random" : "front") + "; time limit " +
                  Fixed(r.matchups[0].maxSeconds, 0) + " s.");
    if (r.units) {
        std::string changes;
        for (const std::string& c : r.units->Changes()) changes += (changes.empty() ? "" : "; ") + c;
        out.push_back("Changed unit table (content version " + ContentVersionText(r.contentVersion) + "): " + changes + ".");
    } else {
        out.push_back("The game's own unit table (content version " + ContentVersionText(r.contentVersion) + ").");
    }
    return out;
}


// What a heatmap cell says when pointed at: the match-up and the row's win rate.
std::string CellLabel(const Matchup& m, const Tally& t) {
    const std::string who = ArmyText(m.a) + " against " + ArmyText(m.b);
    // An unplayed cell has no rates to show, and zeros here would read like a lost match-up.
    if (t.fights == 0) return who + ": not played";
    const auto [lo, hi] = t.Interval95();
    return who + ": the row wins " + Fixed(100 * t.WinRateA(), 1) + "% of " + std::to_string(t.fights) +
           " fights (95% interval " + Fixed(100 * lo, 1) + "-" + Fixed(100 * hi, 1) + "%), draws " +
           Fixed(100 * t.DrawRate(), 1) + "% (" + std::to_string(t.timeOuts) + " at the time limit), losses " +
           Fixed(100 * t.LossRateA(), 1) + "%";
}

}  // namespace

// ReadReportJson is the counterpart and has to change with this. The report must hold at least as
// many tallies as match-ups, since both are read with the same index.
std::string ReportJson(const Report& r) {
    ordered_json j;
    j["mode"] = r.mode;
    j["contentVersion"] = ContentVersionText(r.contentVersion);
    // The override text is parsed first so that it is nested as an object and not stored as a
    // quoted string. The key is left out when the game's own table was used, which is how the
    // reader knows to leave `units` null.
    if (r.units) j["unitTable"] = ordered_json::parse(UnitTableJson(*r.units));
    ordered_json seeds = ordered_json::array();
    // Each range is stored as a pair of numbers, first and last seed, both included.
    for (auto& s : r.seeds) seeds.push_back({s.first, s.last});
    j["seeds"] = seeds;
    j["rowsLabel"] = r.rowsLabel;
    j["columnsLabel"] = r.columnsLabel;
    j["rows"] = r.rows;
    j["columns"] = r.columns;
    ordered_json cells = ordered_json::array();
    // The cells are one flat list, row by row; their place in the matrix is known only from their
    // order and the number of columns.
    for (size_t i = 0; i < r.matchups.size(); ++i) {
        const Matchup& m = r.matchups[i];
        cells.push_back({{"a", ArmyText(m.a)},
                         {"b", ArmyText(m.b)},
                         {"placement", m.placement == Placement::Random ? "random" : "front"},
                         {"maxSeconds", m.maxSeconds},
                         {"gameLevel", m.gameLevel},
                         {"tally", TallyJson(r.tallies[i])}});
    }
    j["cells"] = cells;
    return j.dump(1);
}

// Everything is read into a local report and checked there, and `out` is assigned only at the very
// end, so a file that is refused leaves the caller's report as it was.
bool ReadReportJson(const std::string& text, Report& out, std::string& why) {
    try {
        const auto j = nlohmann::json::parse(text);
        Report r;
        r.mode = j.at("mode");
        // The version is kept as hexadecimal text. std::stoul throws when the text does not start
        // with a number or the number is too large, which ends in the catch below.
        r.contentVersion = static_cast<uint32_t>(std::stoul(j.at("contentVersion").get<std::string>(), nullptr, 16));
        if (j.contains("unitTable")) {
            UnitTable table;
            std::string tableWhy;
            // The table goes through the same parser as an override file given by the user, so its
            // range checks hold for result files too.
            if (!ParseUnitTable(j.at("unitTable").dump(), table, tableWhy)) {
                why = "the file's unit table: " + tableWhy;
                return false;
            }
            // The version is worked out again from the table and compared with the one stated, so
            // that results are not added up under a version their numbers do not belong to.
            if (table.ContentVersion() != r.contentVersion) {
                why = "the file's unit table does not give its content version (a build with other fighting rules "
                      "or numbers wrote it, or the file was edited)";
                return false;
            }
            // One table is made here and shared by the report and all its match-ups, which receive
            // the same pointer below.
            r.units = std::make_shared<const UnitTable>(table);
        }
        for (auto& s : j.at("seeds")) r.seeds.push_back({s.at(0).get<uint64_t>(), s.at(1).get<uint64_t>()});
        r.rowsLabel = j.at("rowsLabel");
        r.columnsLabel = j.at("columnsLabel");
        r.rows = j.at("rows").get<std::vector<std::string>>();
        r.columns = j.at("columns").get<std::vector<std::string>>();
        for (auto& c : j.at("cells")) {
            Matchup m;
            std::string armyWhy;
            // The armies are stored as text, so whatever ArmyText writes must remain readable by
            // ParseArmy. The || stops at the first army that fails, and armyWhy then holds that
            // one's reason.
            if (!ParseArmy(c.at("a"), m.a, armyWhy) || !ParseArmy(c.at("b"), m.b, armyWhy)) {
                why = "an army in the file: " + armyWhy;
                return false;
            }
            m.placement = c.at("placement") == "random" ? Placement::Random : Placement::Front;
            m.maxSeconds = c.at("maxSeconds");
            // A cell without the key reads as -1, which means the lab placed both armies.
            m.gameLevel = c.value("gameLevel", -1);
            m.units = r.units;
            r.matchups.push_back(m);
            // Pushed together with its match-up, so the two lists have the same length and index i
            // means the same cell in both.
            r.tallies.push_back(TallyFrom(c.at("tally")));
        }
        // The file must hold what its own runs can have made: a cell's fights are its seeds
        // (none for a race against itself), and every tally adds up.
        uint64_t seedCount = 0;
        for (size_t i = 0; i < r.seeds.size(); ++i) {
            const SeedRange& s = r.seeds[i];
            // Checked before Count() is used, because last - first is unsigned and would wrap to a
            // huge number for a backwards range.
            if (s.last < s.first) {
                why = "the file's seed range " + std::to_string(s.first) + ".." + std::to_string(s.last) + " is backwards";
                return false;
            }
            // Each range is compared with those before it, which covers every pair once. Two
            // ranges overlap when each starts no later than the other ends: 0..9 and 10..19 do
            // not, because 10 is greater than 9. An overlap would count the shared seeds twice in
            // seedCount.
            for (size_t k = 0; k < i; ++k)
                if (s.first <= r.seeds[k].last && r.seeds[k].first <= s.last) {
                    why = "the file's seed ranges overlap";
                    return false;
                }
            seedCount += s.Count();
        }
        // The table and the pictures find a cell as row * columns + column, so this product must
        // equal the number of cells or they would read past the end of the lists.
        if (r.rows.size() * r.columns.size() != r.matchups.size()) {
            why = "the file's rows and columns do not match its cells";
            return false;
        }
        for (size_t i = 0; i < r.tallies.size(); ++i) {
            const Tally& t = r.tallies[i];
            std::string tallyWhy;
            if (!t.Plausible(tallyWhy)) {
                why = "cell " + std::to_string(i) + " (" + ArmyText(r.matchups[i].a) + " against " + ArmyText(r.matchups[i].b) +
                      ") was changed by hand or damaged: " + tallyWhy;
                return false;
            }
            const bool played = r.matchups[i].a.race != r.matchups[i].b.race;
            // Every played cell fights each seed once. Ranges 0..99 and 200..299 make 200 seeds,
            // so a cell between different races must hold 200 fights, and one of a race against
            // itself must hold 0.
            if (static_cast<uint64_t>(t.fights) != (played ? seedCount : 0)) {
                why = "cell " + std::to_string(i) + " (" + ArmyText(r.matchups[i].a) + " against " + ArmyText(r.matchups[i].b) +
                      ") holds " + std::to_string(t.fights) + " fights, and its seeds make " +
                      std::to_string(played ? seedCount : 0) + ": the file was changed by hand or damaged";
                return false;
            }
        }
        out = std::move(r);
        return true;
    } catch (const std::exception& e) {
        why = std::string("not a lab result file: ") + e.what();
        return false;
    }
}

// All checks come before the first change to `a`, so when it returns false `a` is still what it
// was and can be merged with another file.
bool MergeReports(Report& a, const Report& b, std::string& why) {
    if (a.contentVersion != b.contentVersion) {
        why = "the files were played with different content versions";
        return false;
    }
    // The sizes are compared first: the loop below runs over a's match-ups and uses the same index
    // in b. It stops at the first difference because `same` is part of its condition.
    bool same = a.mode == b.mode && a.matchups.size() == b.matchups.size() && a.rows == b.rows && a.columns == b.columns;
    for (size_t i = 0; same && i < a.matchups.size(); ++i)
        same = ArmyText(a.matchups[i].a) == ArmyText(b.matchups[i].a) &&
               ArmyText(a.matchups[i].b) == ArmyText(b.matchups[i].b) &&
               a.matchups[i].placement == b.matchups[i].placement && a.matchups[i].maxSeconds == b.matchups[i].maxSeconds &&
               a.matchups[i].gameLevel == b.matchups[i].gameLevel;
    if (!same) {
        why = "the files are not the same experiment (other armies, placement or time limit)";
        return false;
    }
    // Tables are compared by the text of what they change and not by pointer, since two files read
    // separately never share one. No table counts as an empty set of changes.
    if ((a.units ? UnitTableJson(*a.units) : "{}") != (b.units ? UnitTableJson(*b.units) : "{}")) {
        why = "the files were played with different unit tables";
        return false;
    }
    // Any shared seed refuses the whole merge, because its fights would be counted twice. With
    // 0..99 in a, a file of 50..149 is refused, while 100..199 is accepted.
    for (auto& x : a.seeds)
        for (auto& y : b.seeds)
            if (x.first <= y.last && y.first <= x.last) {
                why = "the seeds " + std::to_string(y.first) + ".." + std::to_string(y.last) + " were already played";
                return false;
            }
    // Adding by index is right only because the checks above showed that cell i is the same
    // match-up in both reports.
    for (size_t i = 0; i < a.tallies.size(); ++i) a.tallies[i].Merge(b.tallies[i]);
    // Ranges are kept as they were played and not joined: 0..99 and 100..199 stay two entries.
    // Sorting by first seed makes the list the same whichever file was merged first.
    a.seeds.insert(a.seeds.end(), b.seeds.begin(), b.seeds.end());
    std::sort(a.seeds.begin(), a.seeds.end(), [](auto& x, auto& y) { return x.first < y.first; });
    return true;
}

void WriteTable(const Report& r, std::ostream& out) {
    if (r.units) {
        out << "fought with a changed unit table (content version " << ContentVersionText(r.contentVersion) << "):\n";
        for (const std::string& c : r.units->Changes()) out << "  " << c << "\n";
    }
    // The match-up's name in full, however long: a cut name could not be told from another.
    size_t width = 22;
    // The 3 stands for the " v " between the two names, and the starting width of 22 is the length
    // of the column's own heading.
    for (size_t i = 0; i < r.matchups.size(); ++i)
        width = std::max(width, ArmyText(r.matchups[i].a).size() + 3 + ArmyText(r.matchups[i].b).size());
    const int w = static_cast<int>(width) + 1;
    // The widths must match those of the rows below, where a unit sign takes one place of its own:
    // "a wins" has 9 here and 8 plus the percent sign there, and "length" has 9 here and 8 plus
    // the "s".
    out << std::left << std::setw(w) << "match-up (a against b)" << std::right << std::setw(8) << "fights" << std::setw(9)
        << "a wins" << std::setw(17) << "95% interval" << std::setw(7) << "draws" << std::setw(10) << "time-outs"
        << std::setw(9) << "b wins" << std::setw(9) << "length" << std::setw(13) << "survivors" << "\n";
    for (size_t i = 0; i < r.matchups.size(); ++i) {
        const Tally& t = r.tallies[i];
        const auto [lo, hi] = t.Interval95();
        // At least 1, so that a cell without fights prints its sums as they are instead of
        // dividing by zero.
        const double n = std::max<double>(1, static_cast<double>(t.fights));
        const std::string name = ArmyText(r.matchups[i].a) + " v " + ArmyText(r.matchups[i].b);
        out << std::left << std::setw(w) << name << std::right << std::setw(8) << t.fights << std::setw(8)
            << Fixed(100 * t.WinRateA(), 1) << "%" << std::setw(17)
            << (Fixed(100 * lo, 1) + "-" + Fixed(100 * hi, 1) + "%") << std::setw(7) << t.draws << std::setw(10)
            << t.timeOuts << std::setw(8) << Fixed(100 * t.LossRateA(), 1) << "%" << std::setw(8)
            << Fixed(t.seconds / n, 1) << "s" << std::setw(13)
            << (Fixed(t.survivorsA / n, 1) + " / " + Fixed(t.survivorsB / n, 1)) << "\n";
    }
    for (size_t i = 0; i < r.matchups.size(); ++i) {
        const Tally& t = r.tallies[i];
        if (t.timeOutSeeds.empty()) continue;
        out << "at the time limit, " << ArmyText(r.matchups[i].a) << " v " << ArmyText(r.matchups[i].b) << ": " << t.timeOuts
            << " fights, seeds";
        for (uint64_t s : t.timeOutSeeds) out << " " << s;
        // A tally keeps only the lowest seeds of its time-outs, 20 at most, but counts them all.
        // With 25 time-outs, 20 seeds are printed and the dots tell that there are more.
        if (static_cast<size_t>(t.timeOuts) > t.timeOutSeeds.size()) out << " ...";
        out << "\n";
    }
    // The breakdown and the example fights are printed for a single match-up only; a matrix would
    // repeat them for every cell.
    if (r.matchups.size() == 1) {
        const Tally& t = r.tallies[0];
        const double n = std::max<double>(1, static_cast<double>(t.fights));
        out << "per fight by unit type (a / b):\n";
        // Unit types that neither dealt nor took damage on either side are left out, so types
        // absent from both armies add no lines of zeros.
        for (int k = 0; k < 5; ++k)
            if (t.damageA[k] > 0 || t.damageB[k] > 0 || t.takenA[k] > 0 || t.takenB[k] > 0)
                out << "  " << std::left << std::setw(8) << kTypes[k] << std::right << "dealt " << Fixed(t.damageA[k] / n, 1)
                    << " / " << Fixed(t.damageB[k] / n, 1) << ", taken " << Fixed(t.takenA[k] / n, 1) << " / "
                    << Fixed(t.takenB[k] / n, 1) << ", healed " << Fixed(t.healA[k] / n, 1) << " / " << Fixed(t.healB[k] / n, 1)
                    << ", energy left " << Fixed(t.energyA[k] / n, 1) << " / " << Fixed(t.energyB[k] / n, 1) << "\n";
        auto show = [&](const char* what, const std::vector<Example>& list) {
            for (const Example& e : list) out << "  " << what << " seed " << e.seed << ": " << e.battleCode << "\n";
        };
        out << "fights to watch (build/battle --replay CODE):\n";
        show("a wins,", t.winsAShown);
        show("b wins,", t.winsBShown);
        show("a draw,", t.drawsShown);
    }
}

std::string ReportCsv(const Report& r) {
    std::ostringstream os;
    // The order of these names must follow the values written in the loop below: the fixed
    // columns, then damage for all five types, then the other per-type values type by type, and
    // the upset code last.
    os << "row,column,a,b,fights,wins_a,wins_b,draws,time_outs,win_rate_a,ci_low,ci_high,mean_seconds,mean_survivors_a,"
          "mean_survivors_b";
    for (auto* t : kTypes) os << ",damage_a_" << t << ",damage_b_" << t;
    for (auto* t : kTypes)
        os << ",taken_a_" << t << ",taken_b_" << t << ",healed_a_" << t << ",healed_b_" << t << ",energy_left_a_" << t
           << ",energy_left_b_" << t;
    os << ",upset_code\n";
    // At least 1, since the loop divides and takes the remainder by it.
    const size_t columns = std::max<size_t>(1, r.columns.size());
    for (size_t i = 0; i < r.matchups.size(); ++i) {
        const Tally& t = r.tallies[i];
        const auto [lo, hi] = t.Interval95();
        const double n = std::max<double>(1, static_cast<double>(t.fights));
        // The cells lie row by row, so with 5 columns cell 7 is row 1, column 2, counting from 0.
        // The armies are quoted because their text has commas between units. Rates are fractions
        // from 0 to 1 here, not percentages.
        os << r.rows[i / columns] << "," << r.columns[i % columns] << ",\"" << ArmyText(r.matchups[i].a) << "\",\""
           << ArmyText(r.matchups[i].b) << "\"," << t.fights << "," << t.winsA << "," << t.winsB << "," << t.draws << ","
           << t.timeOuts << "," << t.WinRateA() << "," << lo << "," << hi << "," << t.seconds / n << "," << t.survivorsA / n
           << "," << t.survivorsB / n;
        for (int k = 0; k < 5; ++k) os << "," << t.damageA[k] / n << "," << t.damageB[k] / n;
        for (int k = 0; k < 5; ++k)
            os << "," << t.takenA[k] / n << "," << t.takenB[k] / n << "," << t.healA[k] / n << "," << t.healB[k] / n << ","
               << t.energyA[k] / n << "," << t.energyB[k] / n;
        // The lowest seed of the cell's rarer decided outcome: the upset to watch.
        const std::vector<Example>& upset = t.winsA >= t.winsB ? t.winsBShown : t.winsAShown;
        // With 990 wins for a and 10 for b this is b's lowest winning seed; equal counts also pick
        // b's. The field stays empty when the rarer side never won.
        os << "," << (upset.empty() ? std::string() : upset.front().battleCode) << "\n";
    }
    return os.str();
}

// Builds the whole page as one string. Names, army texts and battle codes pass through Escape,
// since they could hold characters that mean something in HTML.
std::string ReportHtml(const Report& r) {
    std::ostringstream h;
    // The page needs nothing from outside, and says so: the browser refuses any fetch it makes.
    h << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n<meta http-equiv=\"Content-Security-Policy\" "
         "content=\"default-src 'none'; style-src 'unsafe-inline'\">\n<title>Battle lab</title>\n<style>"
         "body{font-family:sans-serif;margin:2em}table{border-collapse:collapse}td,th{border:1px solid #bbb;"
         "padding:3px 8px;text-align:right}th{background:#eee}</style></head><body>\n<h1>Battle lab</h1>\n";
    long fights = 0;
    for (auto& t : r.tallies) fights += t.fights;
    h << "<p>" << fights << " fights, content version " << ContentVersionText(r.contentVersion) << ", seeds";
    for (auto& s : r.seeds) h << " " << s.first << ".." << s.last;
    h << ".</p>\n";
    if (r.units) {
        h << "<p>Fought with a changed unit table:</p>\n<ul>\n";
        for (const std::string& c : r.units->Changes()) h << "<li>" << Escape(c) << "</li>\n";
        h << "</ul>\n";
    }
    for (const std::string& s : Setting(r)) h << "<p>" << Escape(s) << "</p>\n";
    const size_t rows = r.rows.size(), cols = r.columns.size();
    // Only a matrix gets the heatmap, and the row and column counts are checked because every cell
    // is looked up as i * cols + c. The table further down is written in either mode.
    if (r.mode == "matrix" && rows > 0 && cols > 0) {
        const int cell = 72, left = 150, top = 70;
        const std::vector<std::string> legend = Legend();
        size_t longest = 0;
        for (const std::string& s : legend) longest = std::max(longest, s.size());
        // Wide enough for the legend's longest line (sans-serif at 12 px stays within 7 px a
        // character), so that no part of it is cut off.
        const int w = std::max(left + static_cast<int>(cols) * cell + 10, 20 + 7 * static_cast<int>(longest));
        // Room for the headings, the rows, a gap and 18 pixels per legend line. Three rows and two
        // legend lines make 70 + 216 + 24 + 36 = 346; the last legend baseline is then at 326,
        // inside the picture.
        const int hgt = top + static_cast<int>(rows) * cell + 24 + 18 * static_cast<int>(legend.size());
        h << "<h2>Win rate of " << Escape(r.rowsLabel) << " (rows) against " << Escape(r.columnsLabel)
          << " (columns)</h2>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w << "\" height=\"" << hgt
          << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
        for (size_t c = 0; c < cols; ++c)
            h << "<text x=\"" << left + static_cast<int>(c) * cell + cell / 2 << "\" y=\"" << top - 8
              << "\" text-anchor=\"middle\">" << Escape(r.columns[c]) << "</text>\n";
        for (size_t i = 0; i < rows; ++i) {
            // SVG places text by its baseline, so the extra 4 pixels lower it until letters of 12
            // pixels look centred on the row. The label ends 8 pixels left of the first cell.
            h << "<text x=\"" << left - 8 << "\" y=\"" << top + static_cast<int>(i) * cell + cell / 2 + 4
              << "\" text-anchor=\"end\">" << Escape(r.rows[i]) << "</text>\n";
            for (size_t c = 0; c < cols; ++c) {
                const Tally& t = r.tallies[i * cols + c];
                int rgb[3] = {200, 200, 200};  // grey: not played (a race never meets itself)
                if (t.fights > 0) HeatColour(Score(t), rgb);
                int ink[3];
                // Has to follow the choice of the fill colour, because the ink is picked by its
                // contrast with it.
                TextColourOn(rgb, ink);
                const int x = left + static_cast<int>(c) * cell, y = top + static_cast<int>(i) * cell;
                const std::string label = Escape(CellLabel(r.matchups[i * cols + c], t));
                const std::string fill = "rgb(" + std::to_string(ink[0]) + "," + std::to_string(ink[1]) + "," + std::to_string(ink[2]) + ")";
                // The title element inside the rect is what a browser shows when the cell is
                // pointed at, and aria-label gives the same words to screen readers. The texts
                // drawn on top ignore the pointer, so that it still reaches the rect beneath them.
                h << "<rect class=\"cell\" data-row=\"" << i << "\" data-column=\"" << c << "\" x=\"" << x << "\" y=\""
                  << y << "\" width=\"" << cell << "\" height=\"" << cell << "\" fill=\"rgb(" << rgb[0] << "," << rgb[1]
                  << "," << rgb[2] << ")\" stroke=\"#fff\" role=\"img\" aria-label=\"" << label << "\"><title>" << label
                  << "</title></rect>\n";
                if (t.fights == 0) {
                    h << "<text x=\"" << x + cell / 2 << "\" y=\"" << y + cell / 2 + 4 << "\" text-anchor=\"middle\" "
                      << "pointer-events=\"none\">-</text>\n";
                    continue;
                }
                const char* names[3] = {"W ", "D ", "L "};
                const double shares[3] = {t.WinRateA(), t.DrawRate(), t.LossRateA()};
                // Three lines at 18, 35 and 52 pixels below the cell's top, within its 72. Each
                // share is rounded by itself, so they need not add up to 100: one win, one draw
                // and one loss show 33% each.
                for (int k = 0; k < 3; ++k)
                    h << "<text x=\"" << x + cell / 2 << "\" y=\"" << y + 18 + 17 * k << "\" text-anchor=\"middle\" fill=\""
                      << fill << "\" pointer-events=\"none\">" << names[k] << Fixed(100 * shares[k], 0) << "%</text>\n";
            }
        }
        for (size_t k = 0; k < legend.size(); ++k)
            h << "<text class=\"legend\" x=\"10\" y=\"" << top + static_cast<int>(rows) * cell + 22 + 18 * static_cast<int>(k)
              << "\">" << Escape(legend[k]) << "</text>\n";
        h << "</svg>\n";
    }
    h << "<h2>Match-ups</h2>\n<table><tr><th>a</th><th>b</th><th>fights</th><th>a wins</th><th>95% interval</th>"
         "<th>draws</th><th>time-outs</th><th>b wins</th><th>mean length (s)</th><th>survivors a / b</th></tr>\n";
    for (size_t i = 0; i < r.matchups.size(); ++i) {
        const Tally& t = r.tallies[i];
        const auto [lo, hi] = t.Interval95();
        const double n = std::max<double>(1, static_cast<double>(t.fights));
        h << "<tr><td>" << Escape(ArmyText(r.matchups[i].a)) << "</td><td>" << Escape(ArmyText(r.matchups[i].b))
          << "</td><td>" << t.fights << "</td><td>" << Fixed(100 * t.WinRateA(), 1) << "%</td><td>"
          << Fixed(100 * lo, 1) << "&ndash;" << Fixed(100 * hi, 1) << "%</td><td>" << t.draws << "</td><td>"
          << t.timeOuts << "</td><td>" << t.winsB << "</td><td>" << Fixed(t.seconds / n, 1) << "</td><td>" << Fixed(t.survivorsA / n, 1) << " / " << Fixed(t.survivorsB / n, 1)
          << "</td></tr>\n";
    }
    h << "</table>\n";
    bool anyExample = false;
    // Looks through all cells first, so that the heading and list are left out when no cell has an
    // example to show.
    for (const Tally& t : r.tallies) anyExample |= !t.winsAShown.empty() || !t.winsBShown.empty() || !t.drawsShown.empty();
    if (anyExample) {
        h << "<h2>Fights to watch</h2>\n<p>The lowest seeds of every outcome; <code>build/battle --replay CODE</code> "
             "plays one.</p>\n<ul>\n";
        for (size_t i = 0; i < r.matchups.size(); ++i) {
            const Tally& t = r.tallies[i];
            auto item = [&](const char* what, const std::vector<Example>& list) {
                for (const Example& e : list)
                    h << "<li>" << Escape(ArmyText(r.matchups[i].a) + " against " + ArmyText(r.matchups[i].b)) << ", " << what
                      << ", seed " << e.seed << ": <code>" << Escape(e.battleCode) << "</code></li>\n";
            };
            item("a wins", t.winsAShown);
            item("b wins", t.winsBShown);
            item("a draw", t.drawsShown);
        }
        h << "</ul>\n";
    }
    h << "</body></html>\n";
    return h.str();
}

namespace {

// An RGB picture with text drawn by stb_truetype from the game's own font file.
class Canvas {
public:
    // Starts all white, with three bytes per pixel and the rows packed without padding; the pixel
    // index in Fill and Text and the stride given to the PNG writer rely on that layout.
    Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<size_t>(w * h * 3), 255) {}
    int width() const { return w_; }
    int height() const { return h_; }
    const unsigned char* data() const { return px_.data(); }

    // Loads the font; false (and text is left out) when the file is missing or not a font.
    bool LoadFont(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        // A file that cannot be opened reads as no bytes, which gives offset -1 below and so no
        // font.
        ttf_.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        const int offset = ttf_.empty() ? -1 : stbtt_GetFontOffsetForIndex(ttf_.data(), 0);
        // The offset is tested first, because stb_truetype reports data that is not a font with
        // -1. The font info keeps a pointer into ttf_ and no copy, so those bytes must stay
        // unchanged as long as text is measured or drawn.
        font_ = offset >= 0 && stbtt_InitFont(&info_, ttf_.data(), offset);
        return font_;
    }

    // The right and lower edges x1 and y1 are not painted. The rectangle is clipped to the
    // picture, so one partly or wholly outside writes no pixel beyond the buffer.
    void Fill(int x0, int y0, int x1, int y1, const int rgb[3]) {
        for (int y = std::max(0, y0); y < std::min(h_, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(w_, x1); ++x)
                for (int k = 0; k < 3; ++k) px_[static_cast<size_t>((y * w_ + x) * 3 + k)] = static_cast<unsigned char>(rgb[k]);
    }

    // The width of `text` (ASCII) at `pixels` height; 0 without a font.
    float Width(const std::string& text, float pixels) const {
        if (!font_) return 0;
        const float scale = stbtt_ScaleForPixelHeight(&info_, pixels);
        float w = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            int advance = 0, lsb = 0;
            // The cast to unsigned char keeps a byte above 127 from becoming a negative code
            // point. The advance comes in font units and is scaled to pixels afterwards.
            stbtt_GetCodepointHMetrics(&info_, static_cast<unsigned char>(text[i]), &advance, &lsb);
            w += static_cast<float>(advance) * scale;
            // Kerning belongs to a pair of letters, so the last one has none. Text moves its pen
            // by the same sum; the two must stay alike or centred and right-aligned text would
            // shift.
            if (i + 1 < text.size())
                w += static_cast<float>(stbtt_GetCodepointKernAdvance(&info_, static_cast<unsigned char>(text[i]),
                                                                      static_cast<unsigned char>(text[i + 1]))) * scale;
        }
        return w;
    }

    // Draws `text` with its centre line at `midY`: left-aligned at `x` (align 0), centred on it
    // (align 1) or ending at it (align 2).
    void Text(const std::string& text, float pixels, float x, float midY, int align, const int rgb[3]) {
        if (!font_) return;
        const float scale = stbtt_ScaleForPixelHeight(&info_, pixels);
        int ascent = 0, descent = 0, gap = 0;
        stbtt_GetFontVMetrics(&info_, &ascent, &descent, &gap);
        const float width = Width(text, pixels);
        // For a text 40 pixels wide and x = 100, the pen starts at 100 for align 0, at 80 for
        // align 1 and at 60 for align 2.
        float pen = align == 0 ? x : align == 1 ? x - width / 2 : x - width;
        // Capitals and digits sit centred on the line: the baseline is half a cap height below.
        const int baseline = static_cast<int>(std::lround(midY + 0.35f * pixels));
        for (size_t i = 0; i < text.size(); ++i) {
            const int cp = static_cast<unsigned char>(text[i]);
            int advance = 0, lsb = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            stbtt_GetCodepointHMetrics(&info_, cp, &advance, &lsb);
            // The box is relative to the pen and the baseline with y growing downwards, so a
            // letter standing on the line has a negative y0.
            stbtt_GetCodepointBitmapBox(&info_, cp, scale, scale, &x0, &y0, &x1, &y1);
            const int gw = x1 - x0, gh = y1 - y0;
            // A space has an empty box: nothing is drawn for it, but the pen still moves on below.
            if (gw > 0 && gh > 0) {
                std::vector<unsigned char> glyph(static_cast<size_t>(gw * gh));
                stbtt_MakeCodepointBitmap(&info_, glyph.data(), gw, gh, gw, scale, scale, cp);
                // Only the glyph's position is rounded to a whole pixel. The pen keeps its
                // fraction, so rounding errors do not add up along a line.
                const int left = static_cast<int>(std::lround(pen)) + x0, top = baseline + y0;
                for (int gy = 0; gy < gh; ++gy)
                    for (int gx = 0; gx < gw; ++gx) {
                        const int px = left + gx, py = top + gy;
                        const int a = glyph[static_cast<size_t>(gy * gw + gx)];
                        // Skips pixels the glyph does not cover and those outside the picture, so
                        // text that is too long is cut at the edge and does not run into the next
                        // row of pixels.
                        if (a == 0 || px < 0 || py < 0 || px >= w_ || py >= h_) continue;
                        for (int k = 0; k < 3; ++k) {
                            unsigned char& c = px_[static_cast<size_t>((py * w_ + px) * 3 + k)];
                            // Mixes the ink into what is already there by the glyph's coverage
                            // from 0 to 255; the 127 rounds to nearest. Ink 30 on white with
                            // coverage 128 gives (255 * 127 + 30 * 128 + 127) / 255 = 142, and
                            // full coverage gives exactly the ink.
                            c = static_cast<unsigned char>((c * (255 - a) + rgb[k] * a + 127) / 255);
                        }
                    }
            }
            pen += static_cast<float>(advance) * scale;
            if (i + 1 < text.size())
                pen += static_cast<float>(stbtt_GetCodepointKernAdvance(&info_, cp, static_cast<unsigned char>(text[i + 1]))) * scale;
        }
    }

private:
    int w_, h_;
    std::vector<unsigned char> px_;
    // The bytes of the font file, which info_ points into. A copied canvas would still point at
    // the first one's bytes, so each canvas loads the font for itself.
    std::vector<unsigned char> ttf_;
    stbtt_fontinfo info_{};
    // True only after LoadFont has succeeded; Width and Text look at it before they touch info_.
    bool font_ = false;
};

}  // namespace

bool WriteHeatmapPng(const Report& r, const std::string& path, const std::string& fontPath, std::string& why) {
    const int rows = static_cast<int>(r.rows.size()), cols = static_cast<int>(r.columns.size());
    // The test goes by the sizes and not by the report's mode. Every cell is looked up by row and
    // column below, so the tallies must fill the grid exactly.
    if (rows == 0 || cols == 0 || static_cast<size_t>(rows * cols) != r.tallies.size()) {
        why = "no matrix to draw";
        return false;
    }
    // Measured with the font first, then drawn: the row labels' column and the cells' size
    // follow the longest label.
    Canvas measure(1, 1);
    const bool font = measure.LoadFont(fontPath);
    // Only a warning: without a font all measured widths are 0, the margins shrink to the padding
    // and the coloured cells are still drawn.
    if (!font) platform::Log::Warning("no font at '" + fontPath + "': the heatmap PNG has no labels or numbers");
    const float labelPx = 17, numberPx = 19, titlePx = 18, notePx = 14;
    float rowsWidth = 0, colsWidth = 0;
    for (const auto& s : r.rows) rowsWidth = std::max(rowsWidth, measure.Width(s, labelPx));
    for (const auto& s : r.columns) colsWidth = std::max(colsWidth, measure.Width(s, labelPx));
    const float sharePx = 14;
    // Cells are square and fit the widest of three things: 76 pixels, the longest column label and
    // the line of draws and losses at its longest. That line is measured at sharePx - 2, the size
    // it is drawn with below. A column label of 90 pixels makes cells of 104.
    const int pad = 12, cell = std::max({76, static_cast<int>(colsWidth) + 14, static_cast<int>(measure.Width("D 100% L 100%", sharePx - 2)) + 14});
    const int left = font ? pad + static_cast<int>(rowsWidth) + pad : pad;
    const int top = font ? pad + 30 + 28 : pad;
    const std::string title = "Win rate of " + r.rowsLabel + " (rows) against " + r.columnsLabel + " (columns)";
    // The smallest number of fights among the played cells. Unplayed ones are skipped, as their 0
    // would otherwise be the answer for any matrix with a race against itself; -1 means that none
    // was played, and the note is then left out.
    long fewest = -1;
    for (const Tally& t : r.tallies)
        if (t.fights > 0 && (fewest < 0 || t.fights < fewest)) fewest = t.fights;
    std::vector<std::string> notes = Legend();
    if (fewest > 0) notes.push_back(std::to_string(fewest) + " fights or more per cell.");
    for (const std::string& s : Setting(r)) notes.push_back(s);
    const int lineStep = 20;
    // Note k is centred 16 + 20 * k below the grid, so the last of n notes lies 18 pixels above
    // the lower edge.
    const int bottom = font ? 14 + lineStep * static_cast<int>(notes.size()) : pad;
    float widest = measure.Width(title, titlePx);
    for (const std::string& s : notes) widest = std::max(widest, measure.Width(s, notePx));
    // As wide as the grid or the longest line of text, whichever is more, so that a small matrix
    // does not cut off its title and notes.
    const int w = std::max(left + cols * cell + pad, font ? pad + static_cast<int>(widest) + pad : 0);
    const int h = top + rows * cell + bottom;
    Canvas img(w, h);
    // The canvas used for measuring had its own copy of the font; this one needs it too before any
    // text is drawn.
    img.LoadFont(fontPath);
    const int ink[3] = {30, 30, 30}, grey[3] = {200, 200, 200};
    img.Text(title, titlePx, pad, pad + 12, 0, ink);
    for (int c = 0; c < cols; ++c)
        img.Text(r.columns[static_cast<size_t>(c)], labelPx, static_cast<float>(left + c * cell + cell / 2), static_cast<float>(top - 14), 1, ink);
    const int lines[3] = {225, 225, 225};  // between the cells, so that a white (even) cell shows
    // The whole grid is painted in the line colour first and the cells over it, each one pixel
    // smaller on every side. What stays visible is a line two pixels wide between neighbours.
    img.Fill(left, top, left + cols * cell, top + rows * cell, lines);
    for (int i = 0; i < rows; ++i) {
        img.Text(r.rows[static_cast<size_t>(i)], labelPx, static_cast<float>(left - pad), static_cast<float>(top + i * cell + cell / 2), 2, ink);
        for (int c = 0; c < cols; ++c) {
            int rgb[3] = {grey[0], grey[1], grey[2]};  // not played (a race never meets itself)
            const Tally& t = r.tallies[static_cast<size_t>(i * cols + c)];
            if (t.fights > 0) HeatColour(Score(t), rgb);
            const int x = left + c * cell, y = top + i * cell;
            img.Fill(x + 1, y + 1, x + cell - 1, y + cell - 1, rgb);
            int text[3];
            TextColourOn(rgb, text);
            if (t.fights == 0) {
                img.Text("-", numberPx, static_cast<float>(x + cell / 2), static_cast<float>(y + cell / 2), 1, text);
                // An unplayed cell keeps its grey and the dash; shares of 0% would look like a
                // result.
                continue;
            }
            // The row's wins large in the middle, its draws and losses under it.
            img.Text("W " + Fixed(100 * t.WinRateA(), 0) + "%", numberPx, static_cast<float>(x + cell / 2),
                     static_cast<float>(y + cell / 2 - 8), 1, text);
            img.Text("D " + Fixed(100 * t.DrawRate(), 0) + "% L " + Fixed(100 * t.LossRateA(), 0) + "%", sharePx - 2,
                     static_cast<float>(x + cell / 2), static_cast<float>(y + cell / 2 + 16), 1, text);
        }
    }
    for (size_t k = 0; k < notes.size(); ++k)
        img.Text(notes[k], notePx, pad, static_cast<float>(top + rows * cell + 16 + lineStep * static_cast<int>(k)), 0, ink);
    // The last argument is the number of bytes from one row to the next, which is the width times
    // three because rows have no padding. The function returns 0 when the file cannot be written.
    if (!stbi_write_png(path.c_str(), img.width(), img.height(), 3, img.data(), img.width() * 3)) {
        why = "cannot write '" + path + "'";
        return false;
    }
    return true;
}

}  // namespace lab
