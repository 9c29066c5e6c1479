// The roster searches of CanvasUI over the search index (combat/search_index.h): the nearest
// soldier of the army searched in, by the roster's rules, over an array of that army kept until
// the roster changes. Where the soldiers stand is read side by side off the scene's ground grid,
// which keeps every tracked root's position as its transform has it; only a soldier that would
// win is looked at itself.
#include <algorithm>
#include <cmath>
#include <limits>

#include "battle/canvas_ui.h"
#include "platform/core/lanes.h"
#include "platform/physics/physics_grid.h"
#include "platform/scene/scene.h"

using platform::Floats4;
using platform::Load4;
using platform::Store4;
using platform::Vec3;

namespace {

// From this many soldiers in the army searched on, the search sweeps along x.
constexpr size_t kSweepFrom = 48;

// The best so far of a search: the shortest distance, and the soldier listed first of those at it.
struct Best {
    float distance = std::numeric_limits<float>::max();
    size_t index = std::numeric_limits<size_t>::max();
    CombatUnit* unit = nullptr;
};

// The walk of both searches over one army's array in roster order: `skip` decides who is not a
// candidate, checked on the soldier as it is now. `at(i)` is where soldier i stands.
template <class Skip, class At>
Best Walk(const std::vector<CanvasUI::SearchEntry>& soldiers, Vec3 p, Skip& skip, At at, float beyond) {
    Best best;
    best.distance = beyond;
    float bestSquared = std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < soldiers.size(); ++i) {
        const Vec3 v = p - at(i);
        const float squared = v.x * v.x + v.y * v.y + v.z * v.z;  // as Vec3::Length sums it
        // The square root is monotonic: a larger square cannot give a smaller distance, so
        // only candidates that may win pay for it, and the distance compared is the exact one.
        if (squared > bestSquared) continue;
        const float d = std::sqrt(squared);
        if (!(d < best.distance)) continue;  // an equal distance keeps the soldier listed earlier
        // Who is no candidate cannot win: asking only those who would is the same walk.
        const CanvasUI::SearchEntry& e = soldiers[i];
        if (!e.life->object) continue;  // destroyed while still listed
        if (skip(*e.unit)) continue;
        best = {d, i, e.unit};
        bestSquared = squared;
    }
    return best;
}

// The walk reading where each soldier stands off its transform.
template <class Skip>
Best Walk(const std::vector<CanvasUI::SearchEntry>& soldiers, Vec3 p, Skip& skip, float beyond) {
    return Walk(soldiers, p, skip, [&](size_t i) {
        const CanvasUI::SearchEntry& e = soldiers[i];
        // A destroyed soldier's place is not read; it cannot win.
        return e.life->object ? e.unit->transform().position() : Vec3{3.4e38f, 3.4e38f, 3.4e38f};
    }, beyond);
}

// The same answer found by sweeping outward along x through each searched race's soldiers,
// which the ground grid keeps sorted by x: a soldier further along x than the best distance so
// far cannot be nearer, so each side stops there. The shortest distance wins, and of equal ones
// the soldier listed first, whatever order they come in.
template <class Skip>
Best Sweep(const CanvasUI::SearchArmy& army, const platform::GroundGrid& grid, Vec3 p, int searcher, Skip& skip,
           float beyond) {
    Best best;
    best.distance = beyond;
    const bool bounded = beyond < std::numeric_limits<float>::max();
    const Vec3* at = grid.Positions();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // Every square whose root is at most the best distance is at most `reach` (relatively
    // 2^-22 above its square at most; the small term covers denormals): a larger square is
    // passed over without its root. A side's sweep stops at a gap beyond `stop`, which is only
    // once a soldier is found or the search is bounded.
    auto reachOf = [](float d) { return d * d * 1.0000153f + 1e-37f; };
    auto stopOf = [&](float d) { return best.unit || bounded ? d * 1.0001f + 1e-4f : kInf; };
    float reach = reachOf(best.distance), stop = stopOf(best.distance);
    const std::vector<int>& entryOfTrack = army.entryOfTrack;
    auto consider = [&](int id) {
        if (static_cast<size_t>(id) >= entryOfTrack.size()) return;
        const int i = entryOfTrack[static_cast<size_t>(id)];
        if (i < 0) return;
        const Vec3 v = p - at[id];
        const float squared = v.x * v.x + v.y * v.y + v.z * v.z;
        if (squared > reach) return;
        const float d = std::sqrt(squared);
        const size_t index = static_cast<size_t>(i);
        // A bound is not a soldier found: only a distance below it is taken.
        if (!(d < best.distance || (d == best.distance && index < best.index && (best.unit || !bounded)))) return;
        const CanvasUI::SearchEntry& e = army.soldiers[index];
        if (!e.life->object || skip(*e.unit)) return;
        best = {d, index, e.unit};
        reach = reachOf(d);
        stop = stopOf(d);
    };
    // Only the groups the army's soldiers are in: every one of them is in its race's group.
    static_assert(sizeof army.sweepGroups / sizeof army.sweepGroups[0] >= platform::GroundGrid::kGroups);
    for (int k = 0; k < army.sweepGroupCount; ++k) {
        const std::vector<int>& list = grid.ByX(army.sweepGroups[k]);
        if (list.empty()) continue;
        const std::vector<float>& keys = grid.KeysX(army.sweepGroups[k]);
        const long n = static_cast<long>(list.size());
        // The first key not below p.x: the keys are in order (a NaN's as +infinity). Any start
        // would give the same answer (a side's gaps still grow step by step, and none is more
        // than the distance it stands for); this one takes the fewest steps.
        long right;
        if (k == 0 && searcher >= 0 && static_cast<size_t>(searcher) < army.sweepStartOf.size()) {
            int& start = army.sweepStartOf[static_cast<size_t>(searcher)];
            right = std::min<long>(start, n);
            while (right > 0 && !(keys[static_cast<size_t>(right - 1)] < p.x)) --right;
            while (right < n && keys[static_cast<size_t>(right)] < p.x) ++right;
            start = static_cast<int>(right);
        } else {
            right = std::lower_bound(keys.begin(), keys.end(), p.x) - keys.begin();
        }
        long left = right - 1;
        auto gapOnLeft = [&] { return left >= 0 ? p.x - keys[static_cast<size_t>(left)] : kInf; };
        auto gapOnRight = [&] { return right < n ? keys[static_cast<size_t>(right)] - p.x : kInf; };
        // Each side's gap changes only when that side takes a step.
        float gapLeft = gapOnLeft(), gapRight = gapOnRight();
        for (;;) {
            if (left < 0 && right >= n) break;
            const bool takeLeft = gapLeft <= gapRight;
            const float gap = takeLeft ? gapLeft : gapRight;
            if (gap > stop) break;
            if (takeLeft) {
                consider(list[static_cast<size_t>(left--)]);
                gapLeft = gapOnLeft();
            } else {
                consider(list[static_cast<size_t>(right++)]);
                gapRight = gapOnRight();
            }
        }
    }
    return best;
}

// Whether the grid's positions are those of every soldier of `army` now: a soldier that is not
// a root moves with its parent unseen by the grid.
bool OnGrid(const CanvasUI::SearchArmy& found, const platform::GroundGrid& grid) {
    if (!found.onGrid) return false;
    auto& army = const_cast<CanvasUI::SearchArmy&>(found);  // a mutable array
    if (army.looseChecked != grid.LooseChanges()) {
        army.noneLoose = true;
        for (int id : grid.Loose())
            if (static_cast<size_t>(id) < army.entryOfTrack.size() && army.entryOfTrack[static_cast<size_t>(id)] >= 0)
                army.noneLoose = false;
        army.looseChecked = grid.LooseChanges();
    }
    return army.noneLoose;
}

// Brings the army's copies of its soldiers' positions up to date with the grid's: from its
// log of changes, or all of them again if the army fell further behind than the log reaches.
void CatchUp(CanvasUI::SearchArmy& army, const platform::GroundGrid& grid) {
    const uint64_t now = grid.Moves();
    if (army.moves == now) return;
    const Vec3* at = grid.Positions();
    auto copy = [&](size_t i, int id) {
        if (army.out[i]) return;
        army.xs[i] = at[id].x;
        army.ys[i] = at[id].y;
        army.zs[i] = at[id].z;
    };
    const size_t known = army.entryOfTrack.size();
    const bool followed = grid.ForEachMoveSince(army.moves, [&](int id) {
        const int i = static_cast<size_t>(id) < known ? army.entryOfTrack[static_cast<size_t>(id)] : -1;
        if (i >= 0) copy(static_cast<size_t>(i), id);
    });
    if (!followed)
        for (size_t i = 0; i < army.soldiers.size(); ++i)
            if (army.tracks[i] >= 0) copy(i, army.tracks[i]);
    army.moves = now;
}

// The search over a small army on the grid, from the army's copies of the positions (padded
// to a multiple of four with NaN, which never wins): the squared distances four at a time and
// their least, then the soldier listed first of those at the distance it gives (a square a
// little above the least may have the same root). That is the roster walk's answer: the
// shortest distance, of equal ones the soldier listed first. Only the soldier found is asked
// whether it is a candidate; one that is not is put out of the running and the least of the
// rest is taken.
template <class Skip>
Best WalkCopies(CanvasUI::SearchArmy& army, const platform::GroundGrid& grid, Vec3 p, Skip& skip, float beyond) {
    CatchUp(army, grid);
    const size_t n = army.soldiers.size();
    const size_t padded = (n + 3) & ~size_t{3};
    alignas(16) float squares[kSweepFrom + 4];
    const float* xs = army.xs.data();
    const float* ys = army.ys.data();
    const float* zs = army.zs.data();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    Floats4 least4 = {kInf, kInf, kInf, kInf};
    const Floats4 px = {p.x, p.x, p.x, p.x}, py = {p.y, p.y, p.y, p.y}, pz = {p.z, p.z, p.z, p.z};
    for (size_t i = 0; i < padded; i += 4) {
        const Floats4 dx = px - Load4(xs + i), dy = py - Load4(ys + i), dz = pz - Load4(zs + i);
        const Floats4 sq = dx * dx + dy * dy + dz * dz;  // as Vec3::Length sums it
        Store4(squares + i, sq);
        least4 = sq < least4 ? sq : least4;  // a NaN never
    }
    Best best;
    best.distance = beyond;
    for (;;) {
        // The least of the four lanes, each against its opposite and then its neighbour (the
        // squares are never NaN nor -0 here, so the order does not matter).
        const Floats4 half = __builtin_shufflevector(least4, least4, 2, 3, 0, 1);
        const Floats4 l2 = half < least4 ? half : least4;
        const Floats4 pair = __builtin_shufflevector(l2, l2, 1, 0, 3, 2);
        const Floats4 l1 = pair < l2 ? pair : l2;
        const float least = l1[0];
        const float d = std::sqrt(least);
        if (!(d < beyond)) return best;  // none left nearer than the bound (or none at all)
        // Every square with this root is at most `reach` (relatively 2^-22 above the least at
        // most; the small term covers denormal squares).
        const float reach = least * 1.0000153f + 1e-37f;
        // The least itself stops it, its root unasked (the same square has the same root).
        size_t i = 0;
        while (!(squares[i] <= reach && (squares[i] == least || std::sqrt(squares[i]) == d))) ++i;
        const CanvasUI::SearchEntry& e = army.soldiers[i];
        if (e.life->object && !skip(*e.unit)) return {d, i, e.unit};  // destroyed while listed: no candidate
        // One out for good is passed over from now on.
        if (army.marksOut && (!e.life->object || e.unit->Energy() <= 0)) {
            army.out[i] = 1;
            army.xs[i] = army.ys[i] = army.zs[i] = std::numeric_limits<float>::quiet_NaN();
        }
        squares[i] = kInf;
        least4 = Floats4{kInf, kInf, kInf, kInf};
        for (size_t k = 0; k < padded; k += 4) {
            const Floats4 sq = Load4(squares + k);
            least4 = sq < least4 ? sq : least4;
        }
    }
}

template <class Skip>
Best NearestBest(const CanvasUI::SearchArmy& army, const platform::GameObject* from, Skip& skip, float beyond) {
    const Vec3 p = from->transform().position();
    Best best;
    const platform::GroundGrid& grid = from->scene().groundGrid();
    if (!OnGrid(army, grid)) {
        best = Walk(army.soldiers, p, skip, beyond);
    } else if (army.soldiers.size() >= kSweepFrom && std::isfinite(p.x)) {
        best = Sweep(army, grid, p, from->transform().trackId(), skip, beyond);
    } else if (army.soldiers.size() <= kSweepFrom) {
        // The grid keeps every tracked root's position as its transform has it; the army keeps
        // copies of its soldiers' side by side.
        best = WalkCopies(const_cast<CanvasUI::SearchArmy&>(army), grid, p, skip, beyond);  // a mutable array
    } else {
        const Vec3* at = grid.Positions();
        const int* tracks = army.tracks.data();
        best = Walk(army.soldiers, p, skip, [&](size_t i) { return at[tracks[i]]; }, beyond);
    }
    return best;
}

template <class Skip>
std::optional<TargetCombatUnit> Nearest(const CanvasUI::SearchArmy& army, const platform::GameObject* from,
                                        Skip skip, float beyond = std::numeric_limits<float>::max()) {
    const Best best = NearestBest(army, from, skip, beyond);
    if (!best.unit) return std::nullopt;
    return TargetCombatUnit{platform::Ref<CombatUnit>(best.unit), best.distance};
}

}  // namespace

const CanvasUI::SearchArmy& CanvasUI::SearchArray(ERace race, bool enemies) const {
    const int r = static_cast<int>(race);
    SearchArmy& army = (enemies ? enemiesOf : alliesOf)[r >= 0 && r < kRaces ? r : 0];
    // Most searches find their array as it was: that check alone, the making apart.
    if (army.version == listCombatUnit.version() && army.untracks == scene().groundGrid().Untracks() &&
        (enemies || !army.woundsStale))
        return army;
    return RemakeSearchArray(army, race, enemies);
}

const CanvasUI::SearchArmy& CanvasUI::RemakeSearchArray(SearchArmy& army, ERace race, bool enemies) const {
    const platform::GroundGrid& grid = scene().groundGrid();
    if (army.version != listCombatUnit.version() || army.untracks != grid.Untracks()) {
        army.soldiers.clear();
        army.onGrid = true;
        int highest = -1;
        for (const auto& ref : listCombatUnit) {
            CombatUnit* u = ref.get();
            if (!u || (u->Race() != race) != enemies) continue;
            army.soldiers.push_back({ref.LifeKey(), u});
            const int id = u->transform().trackId();
            if (id < 0) army.onGrid = false;
            highest = std::max(highest, id);
        }
        army.entryOfTrack.assign(static_cast<size_t>(highest + 1), -1);
        army.tracks.clear();
        for (size_t i = 0; i < army.soldiers.size(); ++i) {
            CombatUnit* u = army.soldiers[i].unit;
            const int id = u->transform().trackId();
            army.tracks.push_back(id);
            if (id < 0) continue;
            army.entryOfTrack[static_cast<size_t>(id)] = static_cast<int>(i);
            // Each soldier in its race's group, kept in order along x for the sweep.
            scene().groundGrid().SetGroup(id, static_cast<int>(u->Race()) + 1);
            if (grid.GroupOf(id) != static_cast<int>(u->Race()) + 1) army.onGrid = false;
        }
        // Padded to a multiple of four with NaN for the search four at a time.
        const size_t padded = (army.soldiers.size() + 3) & ~size_t{3};
        army.xs.assign(padded, std::numeric_limits<float>::quiet_NaN());
        army.ys.assign(padded, std::numeric_limits<float>::quiet_NaN());
        army.zs.assign(padded, std::numeric_limits<float>::quiet_NaN());
        army.moves = grid.Stale();  // all read at the first search
        army.looseChecked = ~uint64_t{0};
        army.sweepGroupCount = 0;
        if (army.sweepStartOf.size() < grid.Capacity()) army.sweepStartOf.resize(grid.Capacity(), 0);
        for (int g = 1; g < platform::GroundGrid::kGroups; ++g)
            for (const SearchEntry& e : army.soldiers)
                if (static_cast<int>(e.unit->Race()) + 1 == g) {
                    army.sweepGroups[army.sweepGroupCount++] = g;
                    break;
                }
        army.version = listCombatUnit.version();
        army.untracks = grid.Untracks();
        // Only soldiers that tell this controller of their energy changes can be left out of
        // the wounded list until they do.
        army.woundsExact = !enemies;
        army.marksOut = enemies;
        for (const SearchEntry& e : army.soldiers)
            if (e.unit->canvasUI.get() != this) army.woundsExact = army.marksOut = false;
        army.out.assign(army.soldiers.size(), 0);
        army.woundsStale = true;
    }
    if (!enemies && army.woundsStale) {
        army.wounded.clear();
        army.wounded.reserve(army.soldiers.size());
        army.inWounded.assign(army.soldiers.size(), 0);
        for (size_t i = 0; i < army.soldiers.size(); ++i) {
            const SearchEntry& e = army.soldiers[i];
            if (!e.life->object || e.unit->Energy() <= 0 || e.unit->Energy() >= e.unit->MaxEnergy()) continue;
            army.wounded.push_back(static_cast<int>(i));
            army.inWounded[i] = 1;
        }
        army.woundsStale = false;
    }
    return army;
}

void CanvasUI::NoteEnergyChange(const CombatUnit* u) const {
    if (!u) return;
    // Back in the running: the searches over its enemies look at it again.
    if (u->Energy() > 0) {
        const int id = u->transform().trackId();
        for (SearchArmy& enemies : enemiesOf) {
            const int i = id >= 0 && static_cast<size_t>(id) < enemies.entryOfTrack.size()
                              ? enemies.entryOfTrack[static_cast<size_t>(id)]
                              : -1;
            if (i < 0 || !enemies.out[static_cast<size_t>(i)] || enemies.soldiers[static_cast<size_t>(i)].unit != u) continue;
            enemies.out[static_cast<size_t>(i)] = 0;
            enemies.moves = scene().groundGrid().Stale();  // every copy read again
        }
    }
    const int r = static_cast<int>(u->Race());
    SearchArmy& army = alliesOf[r >= 0 && r < kRaces ? r : 0];
    // An array out of date is made again, wounded list and all, before its next search.
    if (army.woundsStale || army.version != listCombatUnit.version() ||
        army.untracks != scene().groundGrid().Untracks())
        return;
    const int id = u->transform().trackId();
    const int i = id >= 0 && static_cast<size_t>(id) < army.entryOfTrack.size()
                      ? army.entryOfTrack[static_cast<size_t>(id)]
                      : -1;
    if (i < 0 || army.soldiers[static_cast<size_t>(i)].unit != u) {
        // Not found by its grid number (not listed, or not tracked): only listed soldiers matter,
        // and a listed one not found this way has the list made again.
        for (const SearchEntry& e : army.soldiers)
            if (e.unit == u) army.woundsStale = true;
        return;
    }
    if (army.inWounded[static_cast<size_t>(i)]) return;
    army.inWounded[static_cast<size_t>(i)] = 1;
    // Kept in roster order; the list has room for every entry, so this never allocates.
    army.wounded.insert(std::lower_bound(army.wounded.begin(), army.wounded.end(), i), i);
}

std::optional<TargetCombatUnit> CanvasUI::FindTargetEnemy(const platform::GameObject* currentObject,
                                                          ERace currentRace) const {
    float distance;
    CombatUnit* found = NearestEnemy(currentObject, currentRace, distance);
    if (!found) return std::nullopt;
    return TargetCombatUnit{platform::Ref<CombatUnit>(found), distance};
}

CombatUnit* CanvasUI::NearestEnemy(const platform::GameObject* currentObject, ERace currentRace,
                                   float& distance) const {
    auto skip = [&](const CombatUnit& u) { return u.Energy() <= 0 || u.Race() == currentRace; };
    const Best best = NearestBest(SearchArray(currentRace, true), currentObject, skip, std::numeric_limits<float>::max());
    distance = best.distance;
    return best.unit;
}

std::optional<TargetCombatUnit> CanvasUI::FindTargetEnemyWithin(const platform::GameObject* currentObject,
                                                                ERace currentRace, float radius) const {
    // Only a distance below the next float above the radius is taken: the radius itself is in.
    return Nearest(SearchArray(currentRace, true), currentObject,
                   [&](const CombatUnit& u) { return u.Energy() <= 0 || u.Race() == currentRace; },
                   std::nextafter(radius, std::numeric_limits<float>::infinity()));
}

std::optional<TargetCombatUnit> CanvasUI::FindTarget(const platform::GameObject* currentObject,
                                                     ERace currentRace) const {
    auto skip = [&](const CombatUnit& u) {
        return u.Energy() <= 0 || u.Race() != currentRace || u.Energy() >= u.MaxEnergy();
    };
    const SearchArmy& found = SearchArray(currentRace, false);
    if (!found.woundsExact) return Nearest(found, currentObject, skip);
    SearchArmy& army = const_cast<SearchArmy&>(found);  // one of the mutable arrays
    // The walk over the army restricted to the wounded list, in the same roster order and with
    // the same comparisons: who is not on the list is no candidate, so the answer is the same.
    const Vec3 p = currentObject->transform().position();
    const platform::GroundGrid& grid = currentObject->scene().groundGrid();
    const bool onGrid = OnGrid(army, grid);
    const Vec3* at = grid.Positions();
    Best best;
    float bestSquared = std::numeric_limits<float>::infinity();
    size_t kept = 0;
    for (size_t k = 0; k < army.wounded.size(); ++k) {
        const int i = army.wounded[k];
        const SearchEntry& e = army.soldiers[static_cast<size_t>(i)];
        const CombatUnit& u = *e.unit;
        // No longer wounded (healed, fallen or destroyed): off the list until its energy
        // changes again, which it reports.
        if (!e.life->object || u.Energy() <= 0 || u.Energy() >= u.MaxEnergy()) {
            army.inWounded[static_cast<size_t>(i)] = 0;
            continue;
        }
        army.wounded[kept++] = i;
        const Vec3 v = p - (onGrid ? at[army.tracks[static_cast<size_t>(i)]] : u.transform().position());
        const float squared = v.x * v.x + v.y * v.y + v.z * v.z;  // as Vec3::Length sums it
        if (squared > bestSquared) continue;
        const float d = std::sqrt(squared);
        if (!(d < best.distance)) continue;  // an equal distance keeps the soldier listed earlier
        if (skip(u)) continue;
        best = {d, static_cast<size_t>(i), e.unit};
        bestSquared = squared;
    }
    army.wounded.resize(kept);
    if (!best.unit) return std::nullopt;
    return TargetCombatUnit{platform::Ref<CombatUnit>(best.unit), best.distance};
}
