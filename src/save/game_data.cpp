// Value comparison of the saved game's records.
#include "save/game_data.h"

namespace {

// Decides whether two saved games hold the same values. GameData's operator== compares its other
// members directly but hands the upgrade records to SameUnits, because the dictionary's own
// comparison would compare the shared pointers' addresses.
bool SameUnits(const std::optional<CombatUnitDataDictionary>& a, const std::optional<CombatUnitDataDictionary>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    if (a->size() != b->size()) return false;
    // The sizes are equal by now, so j cannot run past its end.
    auto j = b->begin();
    for (auto i = a->begin(); i != a->end(); ++i, ++j) {
        // Entries are compared in order, and a null record matches only a null one.
        if (i->first != j->first || bool(i->second) != bool(j->second)) return false;
        if (i->second && !(*i->second == *j->second)) return false;
    }
    return true;
}

}  // namespace

bool GameData::operator==(const GameData& o) const {
    return guid == o.guid && username == o.username && selectedIndex == o.selectedIndex &&
           selectedCombatUnitType == o.selectedCombatUnitType && magicCount == o.magicCount &&
           magicGold == o.magicGold && givedGold == o.givedGold && diamondCount == o.diamondCount &&
           totalDiamondCount == o.totalDiamondCount && version == o.version && dicEndLevel == o.dicEndLevel &&
           dicSelectedUnitTypeIndex == o.dicSelectedUnitTypeIndex && SameUnits(dicCombatUnitData, o.dicCombatUnitData) &&
           dicOtherRace == o.dicOtherRace;
}
