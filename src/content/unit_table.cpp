// The unit table. Humans are the all-rounders with good armour; wood elves are lighter,
// strike faster and shrug off arrows; barbarians are big and hit hard but wear little and
// swing slowly. Keep docs/units.md in step with this table.
#include "content/unit_table.h"

#include <cmath>
#include <cstring>

namespace {

//                              energy power  sword arrow spear dagger attack dragg load  radius height give
constexpr UnitStats kTable[3][5] = {
    {   // Human: Spear, Sword, Archer, Cavalry, Wizard
        {110, 11, 0.20f, 0.25f, 0.30f, 0.25f, 1.00f, 0.80f, 1.4f, 0.40f, 1.8f, 10},
        {130, 12, 0.30f, 0.30f, 0.20f, 0.30f, 1.00f, 0.80f, 1.4f, 0.40f, 1.8f, 10},
        { 80,  7, 0.10f, 0.20f, 0.10f, 0.15f, 1.40f, 0.80f, 1.4f, 0.40f, 1.8f, 10},
        {190, 15, 0.25f, 0.25f, 0.05f, 0.30f, 1.20f, 0.80f, 1.4f, 0.60f, 2.2f, 10},
        { 90,  6, 0.10f, 0.10f, 0.10f, 0.10f, 1.20f, 0.80f, 1.4f, 0.40f, 1.8f, 12},
    },
    {   // WoodElf
        { 95, 12, 0.15f, 0.35f, 0.25f, 0.20f, 0.90f, 0.70f, 1.2f, 0.38f, 1.9f, 10},
        {110, 13, 0.25f, 0.40f, 0.15f, 0.25f, 0.90f, 0.70f, 1.2f, 0.38f, 1.9f, 10},
        { 75,  8, 0.05f, 0.35f, 0.05f, 0.10f, 1.20f, 0.70f, 1.2f, 0.38f, 1.9f, 10},
        {165, 16, 0.20f, 0.35f, 0.05f, 0.25f, 1.10f, 0.70f, 1.2f, 0.58f, 2.2f, 10},
        { 80,  6, 0.05f, 0.25f, 0.05f, 0.10f, 1.10f, 0.70f, 1.2f, 0.38f, 1.9f, 14},
    },
    {   // Barbarian
        {125, 13, 0.10f, 0.10f, 0.20f, 0.15f, 1.15f, 0.90f, 1.6f, 0.45f, 2.0f, 10},
        {145, 15, 0.15f, 0.10f, 0.10f, 0.20f, 1.15f, 0.90f, 1.6f, 0.45f, 2.0f, 10},
        {100,  9, 0.05f, 0.10f, 0.05f, 0.05f, 1.60f, 0.90f, 1.6f, 0.45f, 2.0f, 10},
        {220, 17, 0.15f, 0.10f, 0.00f, 0.20f, 1.35f, 0.90f, 1.6f, 0.62f, 2.3f, 10},
        {110,  7, 0.05f, 0.05f, 0.05f, 0.05f, 1.30f, 0.90f, 1.6f, 0.45f, 2.0f, 11},
    },
};

}  // namespace

const UnitStats& StatsFor(ERace race, ECombatUnitType type) {
    int r = static_cast<int>(race);
    if (r < 0 || r > 2) r = 0;
    int t = static_cast<int>(type);
    if (t < 0 || t > 4) t = 0;
    return kTable[r][t];
}

int UnitPrice(ECombatUnitType type) {
    const int t = static_cast<int>(type);
    return t >= 0 && t < 5 ? kUnitPrices[t] : 0;
}

uint32_t ContentVersion() { return ContentVersionOf(kTable); }

uint32_t ContentVersionOf(const UnitStats (&table)[3][5]) {
    // FNV-1a over the table's numbers (their exact bits) and the revision of the fight's rules:
    // change either and recorded battle codes are refused instead of replaying differently.
    constexpr uint32_t kRulesRevision = 1;
    uint32_t h = 2166136261u;
    auto mix = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            h ^= (v >> (8 * i)) & 0xFFu;
            h *= 16777619u;
        }
    };
    mix(kRulesRevision);
    for (const auto& race : table)
        for (const UnitStats& s : race)
            for (float f : {s.energy, s.power, s.defenseSword, s.defenseArrow, s.defenseSpear, s.defenseDragger,
                            s.attackLength, s.draggLength, s.loadLength, s.radius, s.height, s.giveEnergy}) {
                uint32_t bits = 0;
                std::memcpy(&bits, &f, sizeof bits);
                mix(bits);
            }
    // Later fields: each one that differs from its stock value adds its place and its bits.
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 5; ++k) {
            const float arrow = table[r][k].arrowDamage;
            if (arrow == UnitStats::kStockArrowDamage && !std::signbit(arrow)) continue;
            uint32_t bits = 0;
            std::memcpy(&bits, &arrow, sizeof bits);
            mix(0x41000000u | static_cast<uint32_t>(r * 5 + k));
            mix(bits);
        }
    return h;
}
