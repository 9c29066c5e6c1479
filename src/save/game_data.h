// The saved game's records: GameData (the player's progress, file "/gmd.dat"), CombatUnitData
// (the upgrade levels of one race and unit type) and AdsData (named counters, "/ads.dat").
// Members keep their saved names and their order, which is the order in the file. Absent
// strings and dictionaries are empty optionals: a record read from a file keeps them absent
// until a game operation creates them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "save/dictionary.h"

struct CombatUnitData {
    std::int32_t powerLevel = 0;    // 0 to 2
    std::int32_t defenseLevel = 0;  // 0 to 2
    bool operator==(const CombatUnitData&) const = default;
};

// The upgrade records are shared instances, as in the game's own object graph: what
// GetCombatData hands out is the stored record itself, so changing it changes the saved game.
// A null entry stands for a null value found in a file.
using CombatUnitDataDictionary = save::Dictionary<std::string, std::shared_ptr<CombatUnitData>>;
using IntDictionary = save::Dictionary<std::int32_t, std::int32_t>;

struct GameData {
    std::optional<std::string> guid;      // leaderboard key; absent or empty until created
    std::optional<std::string> username;  // leaderboard name
    std::int32_t selectedIndex = 0;       // race selected in the main menu
    std::int32_t selectedCombatUnitType = 0;  // carried through unchanged
    std::int32_t magicCount = 20;
    std::int32_t magicGold = 0;
    bool givedGold = false;               // first-start gift given
    std::int32_t diamondCount = 150;
    std::int32_t totalDiamondCount = 150;  // leaderboard score, never falls
    std::int32_t version = 1;              // 0: from before versioning
    std::optional<IntDictionary> dicEndLevel = IntDictionary{};    // race -> battles won
    std::optional<IntDictionary> dicSelectedUnitTypeIndex;         // race -> unit type shown
    std::optional<CombatUnitDataDictionary> dicCombatUnitData = CombatUnitDataDictionary{};  // "race_type" -> levels
    std::optional<IntDictionary> dicOtherRace;                     // race -> next opponent race

    // Compares upgrade records by value, not by instance.
    bool operator==(const GameData& other) const;
};

struct AdsData {
    std::optional<save::Dictionary<std::string, std::int32_t>> dicAds =
        save::Dictionary<std::string, std::int32_t>{};
    bool operator==(const AdsData&) const = default;
};
