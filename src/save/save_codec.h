// The saved game's file format: GameData and AdsData as MS-NRBF object graphs, laid out as
// .NET's binary formatter lays out these classes, their generic dictionaries included (the
// dictionary's own members Version, Comparer, HashSize and KeyValuePairs, its comparer object
// and its array of key-value pairs). Files of any library name are read; ours carry one name.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/storage/nrbf.h"
#include "save/game_data.h"

namespace save {

// The library that the game's record classes belong to, as written in our files.
inline constexpr std::string_view kLibraryName = "Battle, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";

template <class T>
struct Decoded {
    std::optional<T> record;  // absent when the stream does not hold this record
    std::string error;        // why not
};

platform::nrbf::WriteResult Encode(const GameData& data);
platform::nrbf::WriteResult Encode(const AdsData& data);

Decoded<GameData> DecodeGameData(std::span<const std::uint8_t> bytes);
Decoded<AdsData> DecodeAdsData(std::span<const std::uint8_t> bytes);
// From a graph already read, for callers that look at the root's class first.
Decoded<GameData> DecodeGameData(const platform::nrbf::Object& root);
Decoded<AdsData> DecodeAdsData(const platform::nrbf::Object& root);

// The bucket count .NET's Dictionary has after `count` additions to an empty one; it is
// written as HashSize, and a reader sizes its table by it.
std::int32_t HashSize(std::size_t count);

}  // namespace save
