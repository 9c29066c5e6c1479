// Helpers for the saved-game tests: a throwaway data folder, whole-file access, sample records.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "save/game_data.h"

namespace save_test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "battle-save-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "cannot create a temporary folder";
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Files in a folder, by name, sorted.
inline std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline std::shared_ptr<CombatUnitData> Unit(int power, int defense) {
    return std::make_shared<CombatUnitData>(CombatUnitData{power, defense});
}

// A record from a player some battles in: every member away from its default.
inline GameData PlayedRecord() {
    GameData g;
    g.guid = "-Nb3kq0Zx1";
    g.username = "Aldric";
    g.selectedIndex = 2;
    g.selectedCombatUnitType = 3;
    g.magicCount = 7;
    g.magicGold = 42;
    g.givedGold = true;
    g.diamondCount = 1234;
    g.totalDiamondCount = 5678;
    g.version = 1;
    g.dicEndLevel = IntDictionary{{2, 11}, {0, 4}};
    g.dicSelectedUnitTypeIndex = IntDictionary{{0, 1}, {1, 0}, {2, 3}};
    g.dicCombatUnitData = CombatUnitDataDictionary{{"2_3", Unit(2, 1)}, {"0_2", Unit(1, 0)}, {"2_0", Unit(0, 2)}};
    g.dicOtherRace = IntDictionary{{2, 1}};
    return g;
}

}  // namespace save_test
