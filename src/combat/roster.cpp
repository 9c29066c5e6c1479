// The roster searches of CanvasUI. There is no spatial index: every search walks the listed
// soldiers of the army it looks in, which are bounded by the number of grid cells.
#include <cmath>
#include <limits>

#include "battle/canvas_ui.h"

using platform::Vec3;

namespace {

// The shared walk of both searches over one army's array: `skip` decides who is not a
// candidate, checked on the soldier as it is now.
template <class Skip>
std::optional<TargetCombatUnit> Nearest(const std::vector<CanvasUI::SearchEntry>& soldiers,
                                        const platform::GameObject* from, Skip skip) {
    const Vec3 p = from->transform().position();
    float best = std::numeric_limits<float>::max();
    float bestSquared = std::numeric_limits<float>::infinity();
    CombatUnit* found = nullptr;
    for (const CanvasUI::SearchEntry& e : soldiers) {
        if (!e.life->object) continue;  // destroyed while still listed
        CombatUnit* u = e.unit;
        if (skip(*u)) continue;
        const Vec3 v = p - u->transform().position();
        const float squared = v.x * v.x + v.y * v.y + v.z * v.z;  // as Vec3::Length sums it
        // The square root is monotonic: a larger square cannot give a smaller distance, so
        // only candidates that may win pay for it, and the distance compared is the exact one.
        if (squared > bestSquared) continue;
        const float d = std::sqrt(squared);
        if (d < best) {  // an equal distance keeps the soldier listed earlier
            best = d;
            bestSquared = squared;
            found = u;
        }
    }
    if (!found) return std::nullopt;
    return TargetCombatUnit{platform::Ref<CombatUnit>(found), best};
}

}  // namespace

const std::vector<CanvasUI::SearchEntry>& CanvasUI::SearchArray(ERace race, bool enemies) const {
    const int r = static_cast<int>(race);
    SearchArmy& army = (enemies ? enemiesOf : alliesOf)[r >= 0 && r < kRaces ? r : 0];
    if (army.version != listCombatUnit.version()) {
        army.soldiers.clear();
        for (const auto& ref : listCombatUnit) {
            CombatUnit* u = ref.get();
            if (u && (u->Race() != race) == enemies) army.soldiers.push_back({ref.LifeKey(), u});
        }
        army.version = listCombatUnit.version();
    }
    return army.soldiers;
}

std::optional<TargetCombatUnit> CanvasUI::FindTargetEnemy(const platform::GameObject* currentObject,
                                                          ERace currentRace) const {
    return Nearest(SearchArray(currentRace, true), currentObject,
                   [&](const CombatUnit& u) { return u.Energy() <= 0 || u.Race() == currentRace; });
}

std::optional<TargetCombatUnit> CanvasUI::FindTarget(const platform::GameObject* currentObject,
                                                     ERace currentRace) const {
    return Nearest(SearchArray(currentRace, false), currentObject, [&](const CombatUnit& u) {
        return u.Energy() <= 0 || u.Race() != currentRace || u.Energy() >= u.MaxEnergy();
    });
}

void CanvasUI::RemoveWarrior(CombatUnit* combatUnit) {
    for (auto it = listCombatUnit.begin(); it != listCombatUnit.end(); ++it) {
        if (it->get() == combatUnit) {
            listCombatUnit.erase(it);
            break;
        }
    }
    if (!combatUnit) return;
    auto price = dicCombatUnitPrize.find(combatUnit->CombatUnitType());
    if (price != dicCombatUnitPrize.end()) winGoldVal += static_cast<float>(price->second) / 50.0f;
}
