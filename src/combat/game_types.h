// The game's shared enumerations and the result record of a roster search.
#pragma once

#include <string>

#include "platform/scene/object.h"

class CombatUnit;

// Only the first three races are ever played, placed or stored.
enum class ERace { Human = 0, WoodElf = 1, Barbarian = 2, DarkElf = 3, HighElf = 4, Orc = 5, Undead = 6 };

enum class ECombatUnitType { Spear = 0, Sword = 1, Archer = 2, Cavalry = 3, Wizard = 4 };

// The kind of a blow booked on a soldier. The first four are reduced by the target's
// defence against that kind; Rock and Fire are not. Frost is the cold of the frozen state, which
// the soldier books on itself every step it stays frozen.
enum class EDamageType { Sword = 0, Arrow = 1, Spear = 2, Dragger = 3, Rock = 4, Fire = 5, Frost = 6 };

enum class EGameState { Default = 0, Win = 1, Lost = 2 };

enum class EMessageType { BackHome = 0, ClearUnits = 1, Quit = 2 };

enum class EGamePlayType { Single = 0, Two = 1 };

// Snapshot of a roster search: the soldier found and its distance at the moment of the search.
struct TargetCombatUnit {
    platform::Ref<CombatUnit> combatUnit;
    float distance = 0;
};

const char* RaceName(ERace race);
const char* UnitTypeName(ECombatUnitType type);
// The race-and-unit-type key of saved upgrades and preview models: "0_2" is the Human Archer.
std::string CombatUnitKey(ERace race, ECombatUnitType type);
