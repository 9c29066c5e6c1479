// JSON form of the saved game's records.
#include "save/save_json.h"

#include <string>

namespace save {

namespace {

using Json = nlohmann::ordered_json;

// An absent string becomes null and an empty one "", so the two stay distinct in the output.
Json Text(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }

// The two overloads let Table serve string and integer keys alike, since JSON member names must be
// strings.
std::string Key(const std::string& k) { return k; }
std::string Key(std::int32_t k) { return std::to_string(k); }

Json Entry(std::int32_t v) { return v; }
// A null unit keeps its key in the output, with null as its value.
Json Entry(const std::shared_ptr<CombatUnitData>& unit) {
    if (!unit) return nullptr;
    return Json{{"powerLevel", unit->powerLevel}, {"defenseLevel", unit->defenseLevel}};
}

template <class K, class V>
Json Table(const std::optional<Dictionary<K, V>>& d) {
    if (!d) return nullptr;
    // Starts as an object because a default Json is null: an empty dictionary prints as {}, an
    // absent one as null.
    Json j = Json::object();
    for (const auto& [key, value] : *d) j[Key(key)] = Entry(value);
    return j;
}

}  // namespace

nlohmann::ordered_json ToJson(const GameData& g) {
    // The ordered JSON type keeps insertion order, so the order of these assignments is the order
    // of the printed members.
    Json j = Json::object();
    j["guid"] = Text(g.guid);
    j["username"] = Text(g.username);
    j["selectedIndex"] = g.selectedIndex;
    j["selectedCombatUnitType"] = g.selectedCombatUnitType;
    j["magicCount"] = g.magicCount;
    j["magicGold"] = g.magicGold;
    j["givedGold"] = g.givedGold;
    j["diamondCount"] = g.diamondCount;
    j["totalDiamondCount"] = g.totalDiamondCount;
    j["version"] = g.version;
    j["dicEndLevel"] = Table(g.dicEndLevel);
    j["dicSelectedUnitTypeIndex"] = Table(g.dicSelectedUnitTypeIndex);
    j["dicCombatUnitData"] = Table(g.dicCombatUnitData);
    j["dicOtherRace"] = Table(g.dicOtherRace);
    return j;
}

nlohmann::ordered_json ToJson(const AdsData& a) {
    Json j = Json::object();
    j["dicAds"] = Table(a.dicAds);
    return j;
}

}  // namespace save
