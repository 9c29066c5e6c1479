// The saved game's files and record accessors.
#include "save/save_game.h"

#include "platform/core/log.h"
#include "save/save_codec.h"

namespace save {

namespace {

using platform::Log;

// Moves the game record and the ad counters between memory and their files, and gives access to
// the dictionaries inside GameData. Both loads pass through ReadRecord with their own decoder,
// both saves through WriteRecord with bytes already encoded, and failures end there as an empty
// optional or false. The accessors work on the caller's GameData in memory; of them, only
// SetCombatData and SetLevelData also write the file.
template <class T, class DecodeFn>
std::optional<T> ReadRecord(platform::DataFolder& folder, std::string_view name, const char* what, DecodeFn decode) {
    // Loads run once, at start-up, before the first save: what temporary files lie beside the
    // record now are left over from saves that a kill or a power cut interrupted.
    if (int stale = folder.RemoveTemporaries(name); stale > 0)
        Log::Info("Removed " + std::to_string(stale) + " temporary files of interrupted saves beside " +
                  folder.PathOf(name));
    if (!folder.Exists(name)) return std::nullopt;  // the first start
    std::string error;
    auto bytes = folder.Read(name, &error);
    if (bytes) {
        Decoded<T> d = decode(*bytes);
        if (d.record) return std::move(d.record);
        error = bytes->empty() ? "the file is empty" : d.error;
    }
    // Keep what the player had: the file is renamed, never written over.
    const std::string path = folder.PathOf(name);
    std::string moveError;
    // The next save of the new record goes to the same name, so the unreadable file has to leave
    // it first.
    if (auto aside = folder.MoveAside(name, &moveError)) {
        Log::Warning(std::string(what) + " " + path + " cannot be read (" + error + "); kept it as " + *aside +
                     " and started from a new record");
    } else {
        Log::Warning(std::string(what) + " " + path + " cannot be read (" + error + ") nor kept aside (" + moveError +
                     "); it stays as it is and will not be written over; started from a new record");
    }
    return std::nullopt;
}

bool WriteRecord(platform::DataFolder& folder, std::string_view name, const char* what,
                 const platform::nrbf::WriteResult& encoded) {
    std::string error = encoded.error;
    // A record that could not be encoded never reaches Write, so the file on disk keeps its last
    // contents.
    if (error.empty() && folder.Write(name, encoded.bytes, &error)) return true;
    Log::Warning(std::string(what) + " not written to " + folder.PathOf(name) + " (" + error +
                 "); the game goes on with the record in memory");
    return false;
}

}  // namespace

// The underscore keeps pairs apart: 1 and 12 give "1_12", 11 and 2 give "11_2"; without it both
// would be "112".
std::string CombatUnitKey(int race, int combatUnitType) {
    return std::to_string(race) + "_" + std::to_string(combatUnitType);
}

bool Save(platform::DataFolder& folder, const GameData& data) {
    return WriteRecord(folder, kGameDataFile, "saved game", Encode(data));
}

GameData Load(platform::DataFolder& folder) {
    auto loaded = ReadRecord<GameData>(folder, kGameDataFile, "saved game",
                                       [](std::span<const std::uint8_t> b) { return DecodeGameData(b); });
    if (!loaded) return GameData{};
    if (loaded->version == 0) {
        // Records from before versioning get the starting diamonds back; nothing else changes.
        loaded->diamondCount = 150;
        // Must change before the save: a record left at 0 would have its diamonds set to 150 at
        // every start, whatever was spent or earned since.
        loaded->version = 1;
        Log::Info("saved game from before versioning: diamonds set to 150, now version 1");
        Save(folder, *loaded);
    }
    return std::move(*loaded);
}

bool SaveAds(platform::DataFolder& folder, const AdsData& data) {
    return WriteRecord(folder, kAdsDataFile, "counters", Encode(data));
}

AdsData LoadAds(platform::DataFolder& folder) {
    auto loaded = ReadRecord<AdsData>(folder, kAdsDataFile, "counters",
                                      [](std::span<const std::uint8_t> b) { return DecodeAdsData(b); });
    if (!loaded) return AdsData{};
    if (!loaded->dicAds) loaded->dicAds.emplace();
    return std::move(*loaded);
}

// A missing dictionary, a missing key and a null entry all end in a fresh record; changes to that
// one reach the saved game only through SetCombatData.
std::shared_ptr<CombatUnitData> GetCombatData(GameData& data, const std::string& key) {
    if (data.dicCombatUnitData) {
        if (auto* stored = data.dicCombatUnitData->Find(key); stored && *stored) return *stored;
    }
    return std::make_shared<CombatUnitData>();
}

void SetCombatData(platform::DataFolder& folder, GameData& data, const std::string& key,
                   std::shared_ptr<CombatUnitData> combatData) {
    if (!data.dicCombatUnitData) data.dicCombatUnitData.emplace();
    data.dicCombatUnitData->Set(key, std::move(combatData));
    Save(folder, data);
}

void GameDataSelectedDicControl(GameData& data) {
    if (!data.dicSelectedUnitTypeIndex) data.dicSelectedUnitTypeIndex = IntDictionary{{0, 0}, {1, 0}, {2, 0}};
}

std::int32_t GetSelectedCombatUnitIndex(GameData& data, std::int32_t selectedIndex) {
    GameDataSelectedDicControl(data);
    const std::int32_t* type = data.dicSelectedUnitTypeIndex->Find(selectedIndex);
    return type ? *type : 0;
}

std::int32_t GetLevel(GameData& data, std::int32_t race) {
    if (!data.dicEndLevel) data.dicEndLevel.emplace();
    // Relies on Add leaving an existing entry alone: SetLevelData comes through here before each
    // increment, so an overwriting Add would hold every level at 1.
    data.dicEndLevel->Add(race, 0);
    return *data.dicEndLevel->Find(race);
}

void SetLevelData(platform::DataFolder& folder, GameData& data, std::int32_t race) {
    // Called for its side effect: afterwards the dictionary and the entry exist, so the
    // dereference below has something to point at. A race without an entry goes from 0 to 1.
    GetLevel(data, race);
    *data.dicEndLevel->Find(race) += 1;
    Save(folder, data);
}

}  // namespace save
