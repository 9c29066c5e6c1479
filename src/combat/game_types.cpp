// Names and keys of the shared enumerations.
#include "combat/game_types.h"

#include "save/save_game.h"

// Returns a string literal, so the pointer stays valid for the whole run and the caller must not
// free it.
const char* RaceName(ERace race) {
    switch (race) {
        case ERace::Human: return "Human";
        case ERace::WoodElf: return "WoodElf";
        case ERace::Barbarian: return "Barbarian";
        case ERace::DarkElf: return "DarkElf";
        case ERace::HighElf: return "HighElf";
        case ERace::Orc: return "Orc";
        case ERace::Undead: return "Undead";
    }
    // Reached only by a value matching no enumerator, such as 7 cast to ERace.
    return "?";
}

const char* UnitTypeName(ECombatUnitType type) {
    switch (type) {
        case ECombatUnitType::Spear: return "Spear";
        case ECombatUnitType::Sword: return "Sword";
        case ECombatUnitType::Archer: return "Archer";
        case ECombatUnitType::Cavalry: return "Cavalry";
        case ECombatUnitType::Wizard: return "Wizard";
    }
    return "?";
}

std::string CombatUnitKey(ERace race, ECombatUnitType type) {
    // The key is built from the enumerators' numbers, not their names, so renumbering either enum
    // changes which saved entry a key finds.
    return save::CombatUnitKey(static_cast<int>(race), static_cast<int>(type));
}
