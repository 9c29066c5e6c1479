// Recording a fight's timeline.
#include "battle/battle_timeline.h"

#include <cmath>
#include <cstdio>
#include <map>

#include "battle/canvas_ui.h"

namespace {

// The switch covers the seven named kinds without a default; a value outside them falls out of it
// to the "?" below.
const char* KindName(EDamageType k) {
    switch (k) {
        case EDamageType::Sword: return "sword";
        case EDamageType::Arrow: return "arrow";
        case EDamageType::Spear: return "spear";
        case EDamageType::Dragger: return "dagger";
        case EDamageType::Rock: return "rock";
        case EDamageType::Fire: return "fire";
        case EDamageType::Frost: return "frost";
    }
    return "?";
}

// In full with one decimal: a designer adds these up by eye ("1672.4", never "1.67e+03").
std::string Amount(double a) {
    // snprintf stops at the end of the buffer. The largest float takes 39 digits and ".0", so it
    // fits; a still larger sum would be cut short, not overrun.
    char text[48];
    std::snprintf(text, sizeof text, "%.1f", a);
    return text;
}

}  // namespace

// The roster is indexed at once, so soldiers_ follows its order and each cell is read where the
// soldier stands now. A soldier who joins later is added by Index at the first blow, heal or death
// that names it.
BattleTimeline::BattleTimeline(platform::Engine& engine, const CanvasUI& c, bool keepEvents)
    : engine_(engine), canvas_(c), keep_(keepEvents), start_(engine.time().time()) {
    for (auto& ref : c.Roster())
        if (ref) Index(ref.get());
}

// Finds the soldier's slot, or makes one at first sight. An index stays valid because soldiers_
// only grows, but the push_back may move the elements: call this for every unit involved before
// taking a reference into soldiers_.
int BattleTimeline::Index(const CombatUnit* u) {
    auto it = index_.find(u);
    if (it != index_.end()) return it->second;
    Soldier s;
    s.side = u->Race() == canvas_.OtherRace() ? 1 : 0;
    s.type = static_cast<int>(u->CombatUnitType());
    // The cell under the soldier: the grid's first cell and its neighbour along the row give
    // the grid's origin and pitch (the start's small sideways shift rounds away).
    std::string cell = "off the grid";
    if (canvas_.cube1 && canvas_.cube2) {
        const platform::Vec3 o = canvas_.cube1->transform().position(), step = canvas_.cube2->transform().position() - o;
        const float pitch2 = step.x * step.x + step.z * step.z;
        // Two cubes on the same spot give no pitch to divide by; the cell then stays "off the
        // grid".
        if (pitch2 > 0) {
            const platform::Vec3 d = u->transform().position() - o;
            // Projects the offset on the row's direction and on its perpendicular, in pitches.
            // With step (2, 0, 0) and d (6.3, 0, -4), pitch2 is 4: column 12.6 / 4 = 3.15 rounds
            // to 3, row -8 / -4 = 2.
            const long column = std::lround((d.x * step.x + d.z * step.z) / pitch2);
            const long row = std::lround((d.z * step.x - d.x * step.z) / -pitch2);
            cell = "r" + std::to_string(row) + "c" + std::to_string(column);
        }
    }
    s.name = std::string(s.side ? "B " : "A ") + RaceName(u->Race()) + " " + UnitTypeName(u->CombatUnitType()) + " " + cell;
    // Soldiers of one name are numbered from the second on: "r1c1", "r1c1#2", "r1c1#3". Searching
    // with the "#" keeps "r1c10" from counting as another "r1c1".
    int same = 0;
    for (const Soldier& o : soldiers_)
        if (o.name == s.name || o.name.rfind(s.name + "#", 0) == 0) ++same;
    if (same) s.name += "#" + std::to_string(same + 1);
    const int i = static_cast<int>(soldiers_.size());
    soldiers_.push_back(std::move(s));
    index_[u] = i;
    return i;
}

void BattleTimeline::Note(std::string text) {
    events.push_back({engine_.time().frameCount(), engine_.time().time() - start_, std::move(text)});
}

void BattleTimeline::OnDamage(const CombatUnit* attacker, const CombatUnit& target, EDamageType kind, float amount) {
    // Kept as an index, not a reference, since indexing the attacker below may still grow
    // soldiers_.
    const int t = Index(&target);
    int a = -1;
    if (attacker) {
        a = Index(attacker);
        Soldier& s = soldiers_[static_cast<size_t>(a)];
        s.dealt += amount;
        (s.side == 0 ? damageA : damageB)[s.type] += amount;
    }
    Soldier& victim = soldiers_[static_cast<size_t>(t)];
    victim.taken += amount;
    (victim.side == 0 ? takenA : takenB)[victim.type] += amount;
    // Each blow overwrites the one before, so OnDeath credits the kill to the last blow, however
    // small.
    victim.lastBlowBy = a;
    victim.lastKind = kind;
    // The sums above are booked either way; without kept events just the text is spared.
    if (!keep_) return;
    if (kind == EDamageType::Frost) {
        // The cold books a little every step: one line when it sets in, the sum in the summary.
        if (!victim.frostNoted) Note(victim.name + " is frozen: the cold costs it 3 energy a second");
        victim.frostNoted = true;
        return;
    }
    // Any other blow ends the run of cold, so the next frost gets a line again.
    victim.frostNoted = false;
    Note((attacker ? soldiers_[static_cast<size_t>(a)].name : std::string("A ") + KindName(kind) + " strike") + " hits " +
         victim.name + (attacker ? std::string(" with ") + KindName(kind) : std::string()) + " for " + Amount(amount));
}

void BattleTimeline::OnHeal(const CombatUnit& healer, const CombatUnit& patient, float amount) {
    const int h = Index(&healer), p = Index(&patient);
    long e = -1;
    if (keep_) {
        // Taken before Note appends, so it is the index of the line about to be written; Finish
        // uses it to remove that line.
        e = static_cast<long>(events.size());
        Note(soldiers_[static_cast<size_t>(h)].name + " heals " + soldiers_[static_cast<size_t>(p)].name + " for " +
             Amount(amount));
    }
    // The heal is not in any sum yet: Finish adds it once it is known whether it took effect.
    heals_.push_back({h, p, amount, e});
}

// The heals of `patient` still pending (`pending` of them in all) never reach it: the latest
// of its heals are those.
void BattleTimeline::VoidHeals(int patient, float pending) {
    // Walks from the newest heal back and voids whole heals until the pending amount is covered.
    // With heals of 10, 10 and 10 and 15 pending, the last two go: 15 - 10 = 5, 5 - 10 = -5, stop.
    for (size_t i = heals_.size(); i-- > 0 && pending > 0;) {
        Heal& h = heals_[i];
        if (h.patient != patient || h.void_) continue;
        h.void_ = true;
        pending -= h.amount;
    }
}

void BattleTimeline::OnDeath(const CombatUnit& unit) {
    const int i = Index(&unit);
    Soldier& s = soldiers_[static_cast<size_t>(i)];
    s.fell = true;
    // Has to be read at the death, while the unit still tells what healing was waiting on it.
    VoidHeals(i, unit.PendingHealing());
    std::string by;
    if (s.lastBlowBy >= 0) {
        Soldier& killer = soldiers_[static_cast<size_t>(s.lastBlowBy)];
        ++killer.kills;
        by = killer.name + " (" + KindName(s.lastKind) + ")";
    } else {
        by = s.lastKind == EDamageType::Frost ? std::string("the cold") : std::string("a ") + KindName(s.lastKind) + " strike";
    }
    kills_.push_back(s.name + " was killed by " + by);
    if (keep_) Note(s.name + " falls, killed by " + by);
}

// The guard matters: a second run would add the heals to the sums again and use event indices that
// the clean-up below has shifted.
void BattleTimeline::Finish() {
    if (finished_) return;
    finished_ = true;
    // The fallen had their pending heals voided in OnDeath; this does the same for the survivors.
    for (auto& ref : canvas_.Roster())
        if (ref && !ref->IsDead() && ref->PendingHealing() > 0) VoidHeals(Index(ref.get()), ref->PendingHealing());
    // Lines are marked first and removed in one pass afterwards, since erasing at once would shift
    // the indices the later heals hold.
    std::vector<bool> drop(events.size(), false);
    for (const Heal& h : heals_) {
        if (h.void_) {
            if (h.event >= 0) drop[static_cast<size_t>(h.event)] = true;
            continue;
        }
        Soldier& healer = soldiers_[static_cast<size_t>(h.healer)];
        healer.healed += h.amount;
        (healer.side == 0 ? healA : healB)[healer.type] += h.amount;
    }
    std::vector<Event> kept;
    for (size_t i = 0; i < events.size(); ++i)
        if (!drop[i]) kept.push_back(std::move(events[i]));
    events = std::move(kept);
}

// Healing shows as 0 until Finish has run, because the heals are summed there.
std::vector<std::string> BattleTimeline::Summary() const {
    std::vector<std::string> out;
    struct Group {
        int count = 0, kills = 0, lost = 0;
        double dealt = 0, taken = 0, healed = 0;
    };
    // The map sorts by side and then by type number, which sets the order of the group lines.
    std::map<std::pair<int, int>, Group> groups;  // (side, type), a's first
    std::map<std::pair<int, int>, std::string> groupName;
    for (const Soldier& s : soldiers_) {
        Group& g = groups[{s.side, s.type}];
        ++g.count;
        g.kills += s.kills;
        g.lost += s.fell;
        g.dealt += s.dealt;
        g.taken += s.taken;
        g.healed += s.healed;
        groupName[{s.side, s.type}] = s.name.substr(0, s.name.rfind(' '));
    }
    for (const auto& [key, g] : groups)
        out.push_back(groupName[key] + " x" + std::to_string(g.count) + ": dealt " + Amount(g.dealt) + ", took " +
                      Amount(g.taken) + ", healed " + Amount(g.healed) + ", killed " + std::to_string(g.kills) + ", lost " +
                      std::to_string(g.lost));
    for (const Soldier& s : soldiers_) {
        std::string line = s.name + ": dealt " + Amount(s.dealt) + ", took " + Amount(s.taken);
        if (s.healed > 0) line += ", healed " + Amount(s.healed);
        out.push_back(line);
    }
    // Kill lines come last, in the order of the deaths.
    out.insert(out.end(), kills_.begin(), kills_.end());
    return out;
}
