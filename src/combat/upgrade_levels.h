// The upgrade levels of a soldier's power and defence (0 to 2): the bonus each level gives in
// a fight, the bonus as the menu writes it, and the diamonds the step to the next level costs.
// The fight (`PowerBonus`, `DefenseBonus`) and the menu's upgrade rows read this one table.
#pragma once

namespace upgrades {

struct Level {
    float power;              // added to every blow's power
    float defense;            // taken off the share of every blow that lands
    const char* powerText;    // the menu's power bonus text
    const char* defenseText;  // the menu's defence bonus text
    int nextPrice;            // diamonds for the step to the next level; 0 at the top level
    const char* priceText;    // the price as the menu shows it ("---" at the top level)
};

inline constexpr int kTopLevel = 2;
inline constexpr Level kLevels[kTopLevel + 1] = {
    {0, 0, "+ 0", "+ 0", 30, "30"},
    {1, 0.1f, "+ 1", "+ 10", 70, "70"},
    {3, 0.2f, "+ 3", "+ 20", 0, "---"},
};

inline bool IsLevel(int level) { return level >= 0 && level <= kTopLevel; }

}  // namespace upgrades
