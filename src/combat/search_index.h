// The search index of the roster: the roster's counted list, and each army's soldiers as the
// searches read them, kept in arrays until the roster changes (the nearest enemy, the nearest
// wounded ally). The searches themselves are the battlefield's (`FindTargetEnemy`,
// `FindTarget`, `NearestEnemy` of combat/battlefield.h, which the scene controller `CanvasUI`
// is; combat/search_index.cpp), which holds the list and one array per race and side.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/scene/object.h"

class CombatUnit;

// The roster's list: a vector whose every change is counted, so that the searches can keep
// their arrays of each army until the list changes. Reading it never counts as a change.
class RosterList {
public:
    using Item = platform::Ref<CombatUnit>;
    std::vector<Item>::const_iterator begin() const { return items_.begin(); }
    std::vector<Item>::const_iterator end() const { return items_.end(); }
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const Item& operator[](size_t i) const { return items_[i]; }
    void emplace_back(CombatUnit* u) {
        items_.emplace_back(u);
        ++version_;
    }
    void erase(std::vector<Item>::const_iterator it) {
        items_.erase(it);
        ++version_;
    }
    void clear() {
        items_.clear();
        ++version_;
    }
    const std::vector<Item>& items() const { return items_; }
    // The list to change in place (remapping references): counted as a change.
    std::vector<Item>& Change() {
        ++version_;
        return items_;
    }
    uint64_t version() const { return version_; }

private:
    std::vector<Item> items_;
    uint64_t version_ = 1;
};

// One soldier in a search's array: its life (cleared if it is destroyed while listed) and it.
struct SearchEntry {
    platform::ObjectLife* life;
    CombatUnit* unit;
};
// A search's array of one army, as of the roster's version (and the ground grid's count of
// objects let go) it was made at.
struct SearchArmy {
    uint64_t version = 0, untracks = 0;
    std::vector<SearchEntry> soldiers;
    // With every soldier tracked by the scene's ground grid: their grid numbers, and each
    // grid number's soldier.
    bool onGrid = false;
    std::vector<int> tracks, entryOfTrack;
    // Where each soldier stands, coordinate by coordinate in roster order: copies of the
    // grid's positions as of its change number `moves`, brought up to date before a search.
    std::vector<float> xs, ys, zs;
    uint64_t moves = 0;
    // Whether none of its soldiers is loose in the grid, as of the grid's count of changes
    // to its loose list `looseChecked` (kept while neither the list nor the array changes).
    bool noneLoose = false;
    uint64_t looseChecked = ~uint64_t{0};
    // The grid's groups its soldiers are in, in order: those a sweep along x visits.
    int sweepGroups[8] = {};  // as many as the grid has groups
    int sweepGroupCount = 0;
    // By a searcher's grid number: where its last sweep of the first group started. A
    // soldier moves little from one search to the next, so the start is found again from
    // there in a step or two.
    mutable std::vector<int> sweepStartOf;
    // For an array of allies: the entries that may be wounded, in roster order (every
    // wounded one is among them), and whether each is listed there. Exact only while every
    // listed soldier reports its energy changes here (`woundsExact`); `woundsStale` asks
    // for the list to be made again from the soldiers as they are.
    std::vector<int> wounded;
    std::vector<char> inWounded;
    bool woundsExact = false, woundsStale = true;
    // For an array of enemies whose every soldier tells its battlefield of its energy
    // changes (`marksOut`): the entries found out of the running for good (destroyed, or
    // with no energy left until some is set again), whose copied positions are NaN so that
    // the search passes them over.
    bool marksOut = false;
    std::vector<char> out;
};

