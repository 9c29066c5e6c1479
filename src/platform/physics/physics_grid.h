// The ground grid: where the tracked objects stand on the ground plane, binned in square cells.
// It is the broad phase of the character controllers' moves and of the game's nearest-soldier
// searches: a question about the neighbourhood of a point visits a few cells instead of every
// object. An object is tracked by its transform (a character controller tracks its own), and
// every change of a tracked root's position or scale reaches the grid at once. A tracked object
// that is not a root moves with its parents unseen, so it is kept apart as loose, and every
// question must look at the loose ones too.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/core/math.h"

namespace platform {

class Transform;

class GroundGrid {
public:
    // A move asks about a square of about 2.5 m a side: cells of 1 m give it fewer soldiers to
    // pass over than cells of 2 m, for a few more cells to look in.
    static constexpr float kCell = 1.0f;

    // Starts tracking `t` for `owner`; returns the object's number in the grid.
    int Track(Transform& t, void* owner);
    void Untrack(Transform& t);
    // The transform told the grid that it moved, was scaled or changed parents.
    void Moved(int id);

    void* Owner(int id) const { return entries_[static_cast<size_t>(id)].owner; }
    // One more than the highest number ever given.
    size_t Capacity() const { return entries_.size(); }
    // Where each binned object stands, by number: its position exactly as its transform has it.
    const Vec3* Positions() const { return positions_.data(); }
    bool Binned(int id) const { return entries_[static_cast<size_t>(id)].binned; }

    // Groups: a tracked object may be put in one group (1 to kGroups - 1; 0 is none), whose
    // members are kept sorted by their x coordinate (a NaN as +infinity) as they move, so that
    // a search can sweep outward from a point along x.
    static constexpr int kGroups = 8;
    void SetGroup(int id, int group);
    int GroupOf(int id) const { return entries_[static_cast<size_t>(id)].group; }
    const std::vector<int>& ByX(int group) const { return byX_[static_cast<size_t>(group)]; }
    // The members' keys along x (KeyX), side by side in the same order.
    const std::vector<float>& KeysX(int group) const { return keysX_[static_cast<size_t>(group)]; }
    float KeyX(int id) const {
        const float x = positions_[static_cast<size_t>(id)].x;
        return x == x ? x : std::numeric_limits<float>::infinity();
    }
    Transform* TransformOf(int id) const { return entries_[static_cast<size_t>(id)].transform; }
    const std::vector<int>& Loose() const { return loose_; }
    // Counts the changes of the loose list.
    uint64_t LooseChanges() const { return looseChanges_; }
    // Counts the scale changes of tracked objects, and the objects let go.
    uint64_t ScaleChanges() const { return scaleChanges_; }
    void NoteScaled() { ++scaleChanges_; }
    uint64_t Untracks() const { return untracks_; }
    // The changes of binned positions are counted and the latest kMoveLog of them kept: a
    // reader that keeps copies of positions brings them up to date from here, or reads them all
    // again if it fell further behind. `Stale()` is a count that is always too far behind.
    static constexpr uint64_t kMoveLog = 256;  // a power of two
    uint64_t Moves() const { return moves_; }
    uint64_t Stale() const { return moves_ - kMoveLog - 1; }
    // Calls f(id) for the object of every change after the first `since`, oldest first, and
    // returns true; or returns false, calling nothing, if the log no longer reaches back there.
    template <class F>
    bool ForEachMoveSince(uint64_t since, F&& f) const {
        if (moves_ - since > kMoveLog) return false;
        for (uint64_t k = since; k < moves_; ++k) f(moveLog_[k & (kMoveLog - 1)]);
        return true;
    }

    // The cell a coordinate falls in (coordinates far beyond the field share the edge cells).
    static int CellOf(float v) {
        const float c = v * (1.0f / kCell);  // exact: the cell is a power of two
        if (!(c > -1e6f)) return -1000000;   // NaN too
        if (c > 1e6f) return 1000000;
        const int i = static_cast<int>(c);  // toward zero, then down for the negative
        return c < static_cast<float>(i) ? i - 1 : i;
    }
    // Calls f(id) for every binned object in the cells at Chebyshev distance exactly `ring` from
    // cell (cx, cz), in no particular order.
    template <class F>
    void ForEachInRing(int cx, int cz, int ring, F&& f) const {
        if (ring == 0) {
            ForEachInCell(cx, cz, f);
            return;
        }
        for (int dx = -ring; dx <= ring; ++dx) {
            ForEachInCell(cx + dx, cz - ring, f);
            ForEachInCell(cx + dx, cz + ring, f);
        }
        for (int dz = -ring + 1; dz <= ring - 1; ++dz) {
            ForEachInCell(cx - ring, cz + dz, f);
            ForEachInCell(cx + ring, cz + dz, f);
        }
    }
    // Calls f(id) for every binned object in the cells that the square of half side `reach`
    // around (x, z) touches.
    template <class F>
    void ForEachNear(float x, float z, float reach, F&& f) const {
        const int x0 = CellOf(x - reach), x1 = CellOf(x + reach), z0 = CellOf(z - reach), z1 = CellOf(z + reach);
        for (int cx = x0; cx <= x1; ++cx)
            for (int cz = z0; cz <= z1; ++cz) ForEachInCell(cx, cz, f);
    }

private:
    static constexpr size_t kBuckets = 1024;  // a power of two
    struct Entry {
        Transform* transform = nullptr;
        void* owner = nullptr;
        int prev = -1;             // in the bucket's list
        bool binned = false;       // in a bucket (a root)
        bool loose = false;        // in the loose list (not a root)
        int group = 0, slot = -1;  // and its place in the group's order along x
    };
    static size_t Bucket(int cx, int cz) {
        const uint32_t h = static_cast<uint32_t>(cx) * 73856093u ^ static_cast<uint32_t>(cz) * 19349663u;
        return h & (kBuckets - 1);
    }
    // The cell an object is binned in and the next in its bucket's list, apart from the rest
    // of its entry so that walking a list reads little memory.
    struct Cell {
        int cx = 0, cz = 0;
        int next = -1;
    };
    template <class F>
    void ForEachInCell(int cx, int cz, F& f) const {
        if (heads_.empty()) return;
        for (int id = heads_[Bucket(cx, cz)]; id >= 0;) {
            const Cell& c = cells_[static_cast<size_t>(id)];
            const int next = c.next;
            if (c.cx == cx && c.cz == cz) f(id);
            id = next;
        }
    }
    void Link(int id);
    void Unlink(int id);
    void Place(int id);
    void Resort(int id);
    void LeaveGroup(int id);

    std::vector<Entry> entries_;
    std::vector<Cell> cells_;
    std::vector<Vec3> positions_;
    std::vector<int> free_;
    std::vector<int> heads_;
    std::vector<int> loose_;
    std::vector<int> byX_[kGroups];
    std::vector<float> keysX_[kGroups];
    uint64_t scaleChanges_ = 0;
    uint64_t untracks_ = 0;
    uint64_t looseChanges_ = 0;
    uint64_t moves_ = 0;
    int moveLog_[kMoveLog] = {};
};

}  // namespace platform
