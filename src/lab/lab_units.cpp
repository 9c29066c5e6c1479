// The lab's unit table: the game's numbers with a designer's changes on top, read from JSON
// with the field names of the game's table, and checked before any fight uses them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "combat/equipment.h"
#include "lab/lab.h"

namespace lab {
namespace {

// Builds the unit table from stock values plus overrides read from JSON, and reports or writes
// back only what differs from stock. ParseUnitTable rejects repeated keys first, then copies the
// stock table and applies each named value after its checks, handing the copy over only when all
// of them pass. One list of field descriptors drives parsing, the change list and the JSON output,
// so the three agree on names and order. Race and type names stand at the index their stats have
// in the table, so their order must match the enums that Stock casts from.
constexpr const char* kRaces[3] = {"Human", "WoodElf", "Barbarian"};
constexpr const char* kTypes[5] = {"Spear", "Sword", "Archer", "Cavalry", "Wizard"};

// What a field may hold: above zero (lengths, sizes, energy), zero or more, or a defence rate;
// and never more than `most` (beyond it no fight on this field makes sense: a soldier wider
// than the grid's cells are apart, a strike that takes minutes).
enum class Range { Positive, NonNegative, Rate };

struct Field {
    const char* name;
    // A pointer to member lets one loop read or write the field in whichever UnitStats it is
    // working on; only float members fit.
    float UnitStats::*member;
    Range range;
    // Inclusive, and a double so that it is compared with the parsed number before that is
    // narrowed to float.
    double most;
};

// A row added here is at once parsed, named in the unknown-field message, compared in Changes and
// written by UnitTableJson. The row order is also the order of their output.
constexpr Field kFields[] = {
    {"energy", &UnitStats::energy, Range::Positive, 100000},
    {"power", &UnitStats::power, Range::NonNegative, 10000},
    {"defenseSword", &UnitStats::defenseSword, Range::Rate, 1},
    {"defenseArrow", &UnitStats::defenseArrow, Range::Rate, 1},
    {"defenseSpear", &UnitStats::defenseSpear, Range::Rate, 1},
    {"defenseDragger", &UnitStats::defenseDragger, Range::Rate, 1},
    {"attackLength", &UnitStats::attackLength, Range::Positive, 60},
    {"draggLength", &UnitStats::draggLength, Range::Positive, 60},
    {"loadLength", &UnitStats::loadLength, Range::Positive, 60},
    {"radius", &UnitStats::radius, Range::Positive, 1.5},
    {"height", &UnitStats::height, Range::Positive, 10},
    {"giveEnergy", &UnitStats::giveEnergy, Range::NonNegative, 10000},
    {"arrowDamage", &UnitStats::arrowDamage, Range::NonNegative, 10000},
};
constexpr int kMostPrice = 100000;

// Reads JSON and refuses a key given twice in one object (the parser would keep the last one
// silently, and a designer's first value would be lost without a word).
bool ParseStrict(const std::string& text, nlohmann::json& out, std::string& why) {
    // A stack with one list of keys for each object still open. In
    // {"Human":{"Archer":{}},"WoodElf":{"Archer":{}}} the two Archer keys land in different lists
    // and pass; two Human keys would share the outer list and be caught.
    std::vector<std::vector<std::string>> keys;
    std::string twice;
    auto watch = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using E = nlohmann::json::parse_event_t;
        if (event == E::object_start) keys.emplace_back();
        if (event == E::object_end && !keys.empty()) keys.pop_back();
        if (event == E::key && !keys.empty()) {
            const std::string k = parsed.get<std::string>();
            auto& seen = keys.back();
            // Only the first repeat is kept for the message. Parsing carries on, so a syntax error
            // further down is reported instead of the repeat.
            if (twice.empty() && std::find(seen.begin(), seen.end(), k) != seen.end()) twice = k;
            seen.push_back(k);
        }
        return true;
    };
    try {
        out = nlohmann::json::parse(text, watch);
    } catch (const nlohmann::json::exception& e) {
        // A syntax error, or a number beyond a double's range (1e400).
        why = std::string("the unit table is not JSON the lab can read: ") + e.what();
        return false;
    }
    if (!twice.empty()) {
        why = "the key '" + twice + "' is given twice in one object of the unit table";
        return false;
    }
    return true;
}

std::string FieldNames() {
    std::string s;
    for (const Field& f : kFields) {
        if (!s.empty()) s += ", ";
        s += f.name;
    }
    return s;
}

// The match is exact and case-sensitive: "Archer" gives 2, "archer" gives -1. Callers must test
// for -1 before indexing with the result.
template <size_t N>
int IndexOf(const char* const (&names)[N], const std::string& name) {
    for (size_t i = 0; i < N; ++i)
        if (name == names[i]) return static_cast<int>(i);
    return -1;
}

std::string Number(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}

// Compares bits, not values: 0 and -0 count as different, and a NaN equals an identical NaN.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

UnitTable UnitTable::Stock() {
    UnitTable t;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 5; ++k) t.stats[r][k] = StatsFor(static_cast<ERace>(r), static_cast<ECombatUnitType>(k));
    for (int k = 0; k < 5; ++k) t.prices[k] = UnitPrice(static_cast<ECombatUnitType>(k));
    return t;
}

// Only the stats go in, so two tables that differ in prices alone share a version.
uint32_t UnitTable::ContentVersion() const { return ContentVersionOf(stats); }

// Lists fights' numbers first, by race, type and field, then prices, which belong to a type
// whatever its race. A table equal to stock gives an empty list.
std::vector<std::string> UnitTable::Changes() const {
    const UnitTable stock = Stock();
    std::vector<std::string> out;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 5; ++k)
            for (const Field& f : kFields) {
                const float was = stock.stats[r][k].*f.member, now = stats[r][k].*f.member;
                if (!SameBits(was, now))
                    out.push_back(std::string(kRaces[r]) + " " + kTypes[k] + " " + f.name + " " + Number(was) + " -> " +
                                  Number(now));
            }
    for (int k = 0; k < 5; ++k)
        if (stock.prices[k] != prices[k])
            out.push_back(std::string(kTypes[k]) + " price " + std::to_string(stock.prices[k]) + " -> " +
                          std::to_string(prices[k]));
    return out;
}

// All or nothing: on failure `why` is set and `out` keeps its old contents. What the text leaves
// out stays at stock, so "{}" yields the stock table.
bool ParseUnitTable(const std::string& text, UnitTable& out, std::string& why) {
    nlohmann::json j;
    if (!ParseStrict(text, j, why)) return false;
    if (!j.is_object()) {
        why = "the unit table is an object of races, as {\"Human\": {\"Archer\": {\"power\": 9}}}";
        return false;
    }
    UnitTable t = UnitTable::Stock();
    // Fetched once ahead of the loops, for the check on each defence rate below.
    float bestDefense = 0;
    DefenseBonus(2, bestDefense);
    for (auto& [raceName, types] : j.items()) {
        // Prices sit beside the races at the top level, so this key must be taken out before the
        // race lookup, which would refuse it.
        if (raceName == "prices") {
            if (!types.is_object()) {
                why = "prices: an object of unit types, as {\"Archer\": 130}";
                return false;
            }
            for (auto& [typeName, value] : types.items()) {
                const int k = IndexOf(kTypes, typeName);
                if (k < 0) {
                    why = "unknown unit type '" + typeName + "' under prices (Spear, Sword, Archer, Cavalry, Wizard)";
                    return false;
                }
                // The range is tested as a double so that a huge whole number such as 5000000000
                // is refused here, before get<int> could mangle it. 130.0 is refused too, since
                // JSON reads it as a float.
                if (!value.is_number_integer() || value.get<double>() < 1 || value.get<double>() > kMostPrice) {
                    why = "prices." + typeName + " is " + value.dump() + ", and a price is a whole number of gold from 1 to " +
                          std::to_string(kMostPrice);
                    return false;
                }
                t.prices[k] = value.get<int>();
            }
            continue;
        }
        const int r = IndexOf(kRaces, raceName);
        if (r < 0) {
            why = "unknown race '" + raceName + "' in the unit table (Human, WoodElf, Barbarian, or prices)";
            return false;
        }
        if (!types.is_object()) {
            why = raceName + ": an object of unit types, as {\"Archer\": {\"power\": 9}}";
            return false;
        }
        for (auto& [typeName, fields] : types.items()) {
            const int k = IndexOf(kTypes, typeName);
            if (k < 0) {
                why = "unknown unit type '" + typeName + "' under " + raceName + " (Spear, Sword, Archer, Cavalry, Wizard)";
                return false;
            }
            const std::string where = raceName + "." + typeName;
            if (!fields.is_object()) {
                why = where + ": an object of fields, as {\"power\": 9}";
                return false;
            }
            for (auto& [name, value] : fields.items()) {
                const Field* field = nullptr;
                for (const Field& f : kFields)
                    if (name == f.name) field = &f;
                if (!field) {
                    why = "unknown field '" + name + "' under " + where + " (" + FieldNames() + ")";
                    return false;
                }
                if (!value.is_number()) {
                    why = where + "." + name + " must be a number, not " + value.dump();
                    return false;
                }
                const double v = value.get<double>();
                // Only Positive excludes zero; Rate shares the lower bound of NonNegative. A
                // radius of 0 fails and 1.5 passes, while a power of 0 passes.
                const bool fits = std::isfinite(v) && v <= field->most &&
                                  (field->range == Range::Positive ? v > 0 : v >= 0);
                if (!fits) {
                    why = where + "." + name + " is " + value.dump() +
                          (field->range == Range::Positive ? ", and it must be above 0 and at most "
                                                           : ", and it must be from 0 to ") +
                          Number(static_cast<float>(field->most));
                    return false;
                }
                // Narrowed only after the limit check, so the value is within float's range. The
                // rate check uses this float, the same one that is stored. Were the bonus 0.3, a
                // rate of 0.6 would leave 0.1 of the blow and pass, while 0.8 would leave -0.1 and
                // be refused.
                const float f = static_cast<float>(v);
                // A blow is reduced by the rate and the defence upgrade together, as the fight
                // computes it: past 1 in all, the blow would heal.
                if (field->range == Range::Rate && 1 - f - bestDefense < 0) {
                    why = where + "." + name + " is " + value.dump() + ": with the best defence upgrade (+" +
                          Number(bestDefense) + ") a blow would heal the soldier: the rate and the upgrade together stay below 1";
                    return false;
                }
                // Merely naming the field for another type is refused, even with its stock value.
                if (field->member == &UnitStats::arrowDamage && k != static_cast<int>(ECombatUnitType::Archer)) {
                    why = where + ".arrowDamage: only archers shoot arrows";
                    return false;
                }
                t.stats[r][k].*field->member = f;
            }
        }
    }
    out = t;
    return true;
}

// Writes the differences in the shape ParseUnitTable reads, so a table that came from there reads
// back the same. Floats are widened to double, which loses nothing on the way back.
std::string UnitTableJson(const UnitTable& table) {
    const UnitTable stock = UnitTable::Stock();
    // The ordered type keeps insertion order, so races and fields come out in table order, not
    // alphabetically. Starting from an explicit object makes an unchanged table "{}"; a default
    // value would dump as null, which the parser refuses.
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 5; ++k)
            for (const Field& f : kFields) {
                const float was = stock.stats[r][k].*f.member, now = table.stats[r][k].*f.member;
                // Indexing creates the race and type objects on first use, so those without a
                // change never appear.
                if (!SameBits(was, now)) j[kRaces[r]][kTypes[k]][f.name] = now;
            }
    for (int k = 0; k < 5; ++k)
        if (stock.prices[k] != table.prices[k]) j["prices"][kTypes[k]] = table.prices[k];
    return j.dump();
}

}  // namespace lab
