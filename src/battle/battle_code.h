// The battle code: the starting state of one fight as a short line of text, so that the fight
// can be played again exactly. It holds both armies in roster order (race, unit type, upgrade
// levels and the position after the start's sideways shift), the random source's state at
// that moment, and the content version of the fighting numbers it was played with.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "combat/game_types.h"
#include "platform/runtime/math.h"

struct BattleCodeSoldier {
    ERace race = ERace::Human;
    ECombatUnitType type = ECombatUnitType::Spear;
    int powerLevel = 0;    // 0 to 2
    int defenseLevel = 0;  // 0 to 2
    platform::Vec3 position{};
};

struct BattleCode {
    uint32_t contentVersion = 0;
    ERace playerRace = ERace::Human;
    ERace otherRace = ERace::WoodElf;
    std::array<uint64_t, 4> random{};
    std::vector<BattleCodeSoldier> soldiers;  // in roster order
};

// The code as text: "B1-" and URL-safe base64 of the packed state and its CRC-32.
std::string EncodeBattleCode(const BattleCode& code);
// Reads a code; false with the reason in `why` when it is damaged or not a battle code.
bool DecodeBattleCode(std::string_view text, BattleCode& out, std::string& why);
// The content version as the player reads it: eight hex digits.
std::string ContentVersionText(uint32_t version);
// A code replays only where the fights use the numbers it was recorded with: true when its
// content version is `fightsWith`, else false with why, naming both versions.
bool SameContentVersion(const BattleCode& code, uint32_t fightsWith, std::string& why);
