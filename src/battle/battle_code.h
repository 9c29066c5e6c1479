// The battle code: one fight as a short line of text, so that the fight can be played again
// exactly. "B1-" holds the starting state: both armies in roster order (race, unit type, upgrade
// levels and the position after the start's sideways shift), the random source's state at that
// moment, and the content version of the fighting numbers it was played with. "B2-" adds the
// fight as it was played: the clock at its first frame, the length of every frame (run-length
// packed) and what the player did during it (strikes, the video offer, the free soldier).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "combat/game_types.h"
#include "platform/core/math.h"

struct BattleCodeSoldier {
    ERace race = ERace::Human;
    ECombatUnitType type = ECombatUnitType::Spear;
    int powerLevel = 0;    // 0 to 2
    int defenseLevel = 0;  // 0 to 2
    platform::Vec3 position{};
};

// Something the player (or the ad networks answering the player) did during the fight.
enum class BattleEventKind : uint8_t {
    MagicStrike = 0,    // a strike was made (a charge spent)
    OfferOpened = 1,    // the video offer opened: slow motion, the fly-by camera's random target
    OfferClosed = 2,    // the offer closed: normal speed
    VideoAsked = 3,     // a video was asked for: the offer hidden, its button spent
    NormalSpeed = 4,    // the ad networks gave the speed and battle camera back
    RewardSoldier = 5,  // the video paid: a free soldier joined the fight
    Left = 6,           // the player left the battle for the main menu
};
constexpr int kBattleEventKinds = 7;
const char* BattleEventName(BattleEventKind kind);

struct BattleEvent {
    uint32_t frame = 0;  // frames since the fight's first one (0: the frame it started in)
    BattleEventKind kind = BattleEventKind::MagicStrike;
    // RewardSoldier only: the soldier and the grid cell (row X, column Y) it was placed on.
    ECombatUnitType type = ECombatUnitType::Spear;
    int powerLevel = 0;
    int defenseLevel = 0;
    int cellX = 0;
    int cellY = 0;
};

// `count` frames in a row of the same length, in seconds (the clock's step, kept bit for bit).
struct FrameRun {
    uint32_t count = 0;
    double seconds = 0;
};

struct BattleCode {
    uint32_t contentVersion = 0;
    ERace playerRace = ERace::Human;
    ERace otherRace = ERace::WoodElf;
    std::array<uint64_t, 4> random{};
    std::vector<BattleCodeSoldier> soldiers;  // in roster order
    // "B2-" only (`played`): the fight as it was played.
    bool played = false;
    double clockStart = 0;  // the simulated clock's seconds at the fight's first frame
    std::vector<FrameRun> frames;
    std::vector<BattleEvent> events;  // in the order they happened
    uint64_t FrameCount() const;
};

// The most soldiers an army can start with: its half of the grid, 4 rows of 5 cells.
constexpr int kMostSoldiersPerArmy = 20;

// The code as text: "B1-" (or "B2-" for a played fight) and URL-safe base64 of the packed
// state and its CRC-32.
std::string EncodeBattleCode(const BattleCode& code);
// Reads a code; false with the reason in `why` when it is damaged, not a battle code, or holds
// what no fight can (non-finite or far-off positions, an empty or overfull army, a frame length
// that is not a positive number, an event after the fight's last frame).
bool DecodeBattleCode(std::string_view text, BattleCode& out, std::string& why);
// The content version as the player reads it: eight hex digits.
std::string ContentVersionText(uint32_t version);
// A code replays only where the fights use the numbers it was recorded with: true when its
// content version is `fightsWith`, else false with why, naming both versions.
bool SameContentVersion(const BattleCode& code, uint32_t fightsWith, std::string& why);
