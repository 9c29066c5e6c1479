// The saved game's records as JSON objects: members by name in declaration order, absent
// strings and dictionaries as null, dictionaries as objects in entry order (integer keys in
// decimal). Used by the --print-save tool, for players and support.
#pragma once

#include <nlohmann/json.hpp>

#include "save/game_data.h"

namespace save {

nlohmann::ordered_json ToJson(const GameData& data);
nlohmann::ordered_json ToJson(const AdsData& data);

}  // namespace save
