// The lab's unit table: the game's numbers with a designer's changes on top, read from JSON
// with the field names of the game's table, and checked before any fight uses them.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "lab/lab.h"

namespace lab {
namespace {

// A unit table starts as a copy of the game's own stats, and JSON text overlays single fields on
// it. ParseUnitTable walks race, unit type and field, resolves the names through the tables here,
// and hands over a result only when the whole text has passed. UnitTableJson and Changes go the
// other way: they compare a table with a fresh Stock() and give only the fields that differ. A
// name's position in kRaces or kTypes is both its index into stats and the value cast to ERace or
// ECombatUnitType, so these orders must match the enums.
constexpr const char* kRaces[3] = {"Human", "WoodElf", "Barbarian"};
constexpr const char* kTypes[5] = {"Spear", "Sword", "Archer", "Cavalry", "Wizard"};

// What a field may hold: above zero (lengths, sizes, energy), zero or more, or a defence rate.
enum class Range { Positive, NonNegative, Rate };

struct Field {
    const char* name;
    // A pointer to member names a field without a unit; applied with .* it reads or writes that
    // field in whichever UnitStats is at hand.
    float UnitStats::*member;
    Range range;
};

// Parsing, Changes and UnitTableJson all loop over this list, so a stat left out of it can be
// neither set from JSON nor reported as changed.
constexpr Field kFields[] = {
    {"energy", &UnitStats::energy, Range::Positive},
    {"power", &UnitStats::power, Range::NonNegative},
    {"defenseSword", &UnitStats::defenseSword, Range::Rate},
    {"defenseArrow", &UnitStats::defenseArrow, Range::Rate},
    {"defenseSpear", &UnitStats::defenseSpear, Range::Rate},
    {"defenseDragger", &UnitStats::defenseDragger, Range::Rate},
    {"attackLength", &UnitStats::attackLength, Range::Positive},
    {"draggLength", &UnitStats::draggLength, Range::Positive},
    {"loadLength", &UnitStats::loadLength, Range::Positive},
    {"radius", &UnitStats::radius, Range::Positive},
    {"height", &UnitStats::height, Range::Positive},
    {"giveEnergy", &UnitStats::giveEnergy, Range::NonNegative},
};

std::string FieldNames() {
    std::string s;
    for (const Field& f : kFields) {
        if (!s.empty()) s += ", ";
        s += f.name;
    }
    return s;
}

// The match is exact, case included: in kTypes "Archer" gives 2 and "archer" gives -1.
template <size_t N>
int IndexOf(const char* const (&names)[N], const std::string& name) {
    for (size_t i = 0; i < N; ++i)
        if (name == names[i]) return static_cast<int>(i);
    return -1;
}

// %g keeps six significant digits, so 1234567 prints as 1.23457e+06 and two nearly equal floats
// can print alike.
std::string Number(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}

// Comparing bits tells 0 from -0, which == would call equal, and finds a NaN equal to its own
// copy.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

UnitTable UnitTable::Stock() {
    UnitTable t;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 5; ++k) t.stats[r][k] = StatsFor(static_cast<ERace>(r), static_cast<ECombatUnitType>(k));
    return t;
}

uint32_t UnitTable::ContentVersion() const { return ContentVersionOf(stats); }

// If the stock value is 7 and the table holds 9, the line reads "Human Archer power 7 -> 9".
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
    return out;
}

bool ParseUnitTable(const std::string& text, UnitTable& out, std::string& why) {
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        why = std::string("the unit table is not JSON: ") + e.what();
        return false;
    }
    if (!j.is_object()) {
        why = "the unit table is an object of races, as {\"Human\": {\"Archer\": {\"power\": 9}}}";
        return false;
    }
    // Starting from stock, not from what out holds, gives unnamed fields the game's numbers; "{}"
    // yields the stock table.
    UnitTable t = UnitTable::Stock();
    for (auto& [raceName, types] : j.items()) {
        const int r = IndexOf(kRaces, raceName);
        if (r < 0) {
            why = "unknown race '" + raceName + "' in the unit table (Human, WoodElf, Barbarian)";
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
                // The range is checked on the double, before narrowing: a rate of 1.00000001 is
                // refused, though as a float it would round to 1.
                const double v = value.get<double>();
                const bool fits = std::isfinite(v) && (field->range == Range::Positive      ? v > 0
                                                       : field->range == Range::NonNegative ? v >= 0
                                                                                            : v >= 0 && v <= 1);
                if (!fits || std::fabs(v) > 1e6) {
                    why = where + "." + name + " is " + value.dump() +
                          (field->range == Range::Positive      ? ", and it must be above 0"
                           : field->range == Range::NonNegative ? ", and it must be 0 or more"
                                                                : ", and a defence rate is from 0 to 1");
                    return false;
                }
                t.stats[r][k].*field->member = static_cast<float>(v);
            }
        }
    }
    // Every failure returns before this line, so a refused text leaves out as it was.
    out = t;
    return true;
}

std::string UnitTableJson(const UnitTable& table) {
    const UnitTable stock = UnitTable::Stock();
    // Starting as an object, not null, makes an unchanged table come out as "{}".
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 5; ++k)
            for (const Field& f : kFields) {
                const float was = stock.stats[r][k].*f.member, now = table.stats[r][k].*f.member;
                // The [] chain creates the race and type objects at their first changed field, so
                // unchanged ones don't appear. The float is widened to double: 0.1f is written as
                // 0.10000000149011612, which narrows back to the same float.
                if (!SameBits(was, now)) j[kRaces[r]][kTypes[k]][f.name] = now;
            }
    return j.dump();
}

}  // namespace lab
