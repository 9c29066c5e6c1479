// The search index of the roster: each army's soldiers as the searches read them, kept in
// arrays until the roster changes (the nearest enemy, the nearest wounded ally). The searches
// themselves are operations of the scene controller (`CanvasUI::FindTargetEnemy`,
// `FindTarget`, `NearestEnemy`, combat/search_index.cpp), which holds one array per race and side.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/scene/object.h"

class CombatUnit;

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
    // For an array of enemies whose every soldier tells this controller of its energy
    // changes (`marksOut`): the entries found out of the running for good (destroyed, or
    // with no energy left until some is set again), whose copied positions are NaN so that
    // the search passes them over.
    bool marksOut = false;
    std::vector<char> out;
};
