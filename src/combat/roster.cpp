// The roster searches of CanvasUI. There is no spatial index: every search walks the whole
// roster, which is bounded by the number of grid cells of the two armies.
#include <cmath>
#include <limits>

#include "battle/canvas_ui.h"

using platform::Vec3;

namespace {

// The shared walk of both searches: `skip` decides who is not a candidate.
template <class Skip>
std::optional<TargetCombatUnit> Nearest(const std::vector<platform::Ref<CombatUnit>>& roster,
                                        const platform::GameObject* from, Skip skip) {
    const Vec3 p = from->transform().position();
    float best = std::numeric_limits<float>::max();
    float bestSquared = std::numeric_limits<float>::infinity();
    CombatUnit* found = nullptr;
    for (const auto& ref : roster) {
        CombatUnit* u = ref.get();
        if (!u || skip(*u)) continue;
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

std::optional<TargetCombatUnit> CanvasUI::FindTargetEnemy(const platform::GameObject* currentObject,
                                                          ERace currentRace) const {
    return Nearest(listCombatUnit, currentObject,
                   [&](const CombatUnit& u) { return u.Energy() <= 0 || u.Race() == currentRace; });
}

std::optional<TargetCombatUnit> CanvasUI::FindTarget(const platform::GameObject* currentObject,
                                                     ERace currentRace) const {
    return Nearest(listCombatUnit, currentObject, [&](const CombatUnit& u) {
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
