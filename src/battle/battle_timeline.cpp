// Recording a fight's timeline.
#include "battle/battle_timeline.h"

#include <sstream>

#include "battle/canvas_ui.h"

namespace {

const char* KindName(EDamageType k) {
    switch (k) {
        case EDamageType::Sword: return "sword";
        case EDamageType::Arrow: return "arrow";
        case EDamageType::Spear: return "spear";
        case EDamageType::Dragger: return "dagger";
        case EDamageType::Rock: return "rock";
        case EDamageType::Fire: return "fire";
    }
    return "?";
}

// Three significant digits, not three decimals: 12.345 prints as 12.3, and 1234.5 as 1.23e+03.
std::string Amount(float a) {
    std::ostringstream os;
    os.precision(3);
    os << a;
    return os.str();
}

}  // namespace

// Names and sides are fixed here from the roster, so build this once both armies are placed; event
// times count from this moment.
BattleTimeline::BattleTimeline(platform::Engine& engine, const CanvasUI& c, bool keepEvents)
    : engine_(engine), canvas_(c), keep_(keepEvents), start_(engine.time().time()) {
    int n[2] = {0, 0};
    for (auto& ref : c.Roster()) {
        if (!ref) continue;
        const int side = ref->Race() == c.OtherRace() ? 1 : 0;
        const std::string name = std::string(side ? "B" : "A") + std::to_string(++n[side]) + " " + RaceName(ref->Race()) +
                                 " " + UnitTypeName(ref->CombatUnitType());
        names_[ref.get()] = name;
        side_[ref.get()] = side;
        order_.push_back(name);
    }
}

// A unit that was not in the roster at construction is placed by its race.
int BattleTimeline::Side(const CombatUnit* u) const {
    auto it = side_.find(u);
    return it != side_.end() ? it->second : (u->Race() == canvas_.OtherRace() ? 1 : 0);
}

// Such a unit gets a name without a number, so those of the same race and type share their totals,
// and Summary gives them no line of their own.
std::string BattleTimeline::Name(const CombatUnit* u) const {
    auto it = names_.find(u);
    return it != names_.end() ? it->second : std::string(RaceName(u->Race())) + " " + UnitTypeName(u->CombatUnitType());
}

void BattleTimeline::Note(std::string text) {
    events.push_back({engine_.time().frameCount(), engine_.time().time() - start_, std::move(text)});
}

// Without an attacker the damage counts as taken by the target but is credited to no soldier and
// no army.
void BattleTimeline::OnDamage(const CombatUnit* attacker, const CombatUnit& target, EDamageType kind, float amount) {
    if (attacker) {
        float* d = Side(attacker) == 0 ? damageA : damageB;
        d[static_cast<int>(attacker->CombatUnitType())] += amount;
        dealt_[Name(attacker)] += amount;
        // Each hit replaces the one before, so OnDeath names the latest striker. The damage must
        // therefore be reported before the death it causes.
        lastBlow_[&target] = Name(attacker) + " (" + KindName(kind) + ")";
    } else {
        lastBlow_[&target] = std::string("a ") + KindName(kind) + " strike";
    }
    taken_[Name(&target)] += amount;
    if (keep_)
        Note((attacker ? Name(attacker) : std::string("A ") + KindName(kind) + " strike") + " hits " + Name(&target) +
             (attacker ? std::string(" with ") + KindName(kind) : std::string()) + " for " + Amount(amount));
}

void BattleTimeline::OnHeal(const CombatUnit& healer, const CombatUnit& patient, float amount) {
    healed_[Name(&healer)] += amount;
    if (keep_) Note(Name(&healer) + " heals " + Name(&patient) + " for " + Amount(amount));
}

void BattleTimeline::OnDeath(const CombatUnit& unit) {
    auto it = lastBlow_.find(&unit);
    // A soldier with no recorded blow gets this stand-by cause.
    const std::string by = it != lastBlow_.end() ? it->second : std::string("the cold");
    // Collected even when events are not kept, because Summary needs it.
    kills_.push_back(Name(&unit) + " was killed by " + by);
    if (keep_) Note(Name(&unit) + " falls, killed by " + by);
}

// Soldiers come first in roster order, then deaths in the order they happened. Names without an
// entry count as 0, and healing appears just for those who healed.
std::vector<std::string> BattleTimeline::Summary() const {
    std::vector<std::string> s;
    for (const std::string& who : order_) {
        std::string line = who + ": dealt " + Amount(dealt_.count(who) ? dealt_.at(who) : 0.0f) + ", took " +
                           Amount(taken_.count(who) ? taken_.at(who) : 0.0f);
        if (healed_.count(who)) line += ", healed " + Amount(healed_.at(who));
        s.push_back(line);
    }
    s.insert(s.end(), kills_.begin(), kills_.end());
    return s;
}
