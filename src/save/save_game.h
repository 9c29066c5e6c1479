// The saved game's files and the record accessors that the scene controller calls: loading
// and saving "/gmd.dat" and "/ads.dat" in the app's data folder, the version-0 upgrade, and the
// dictionaries created on first use. Faults never stop the game: a file that cannot be read is
// kept aside under a new name and the defaults are used; a failed write is logged and the
// record in memory stays as it is.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/storage/data_folder.h"
#include "save/game_data.h"

namespace save {

inline constexpr std::string_view kGameDataFile = "/gmd.dat";
inline constexpr std::string_view kAdsDataFile = "/ads.dat";

// The key of dicCombatUnitData and of the menu's preview models: "0_2" is the Human Archer.
std::string CombatUnitKey(int race, int combatUnitType);

// Writes the record whole; false, with a warning logged, when it could not be written.
bool Save(platform::DataFolder& folder, const GameData& data);
// The record to use at start-up: the file's, a new one at first start, or a new one when the
// file cannot be read (then kept aside). A version-0 record is upgraded and saved at once.
GameData Load(platform::DataFolder& folder);
bool SaveAds(platform::DataFolder& folder, const AdsData& data);
// As Load, for the counters; an absent table comes back empty.
AdsData LoadAds(platform::DataFolder& folder);

// The stored upgrade record of `key` itself, or a new one with both levels 0 that is not stored.
std::shared_ptr<CombatUnitData> GetCombatData(GameData& data, const std::string& key);
// Stores the record under `key` (creating the dictionary when absent), then saves.
void SetCombatData(platform::DataFolder& folder, GameData& data, const std::string& key,
                   std::shared_ptr<CombatUnitData> combatData);
// Creates dicSelectedUnitTypeIndex with 0 -> 0, 1 -> 0, 2 -> 0 when it is absent; does not save.
void GameDataSelectedDicControl(GameData& data);
// The unit type the menu shows for race `selectedIndex` (0 for a race without an entry).
std::int32_t GetSelectedCombatUnitIndex(GameData& data, std::int32_t selectedIndex);
// The race's level, adding the entry race -> 0 (and the dictionary) when absent; does not save.
std::int32_t GetLevel(GameData& data, std::int32_t race);
// Raises the race's level by one in `data`, then saves `data`.
void SetLevelData(platform::DataFolder& folder, GameData& data, std::int32_t race);

}  // namespace save
