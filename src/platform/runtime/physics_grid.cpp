// The ground grid's bookkeeping: buckets of cells with the objects in them as linked lists.
#include "platform/runtime/physics_grid.h"

#include <algorithm>

#include "platform/runtime/game_object.h"

namespace platform {

// Files tracked transforms by ground cell. Track hands out a number, reusing freed ones, and
// stores it in the transform; Place, which Moved also calls, then files the object. A root goes
// into its cell's bucket, a doubly linked list threaded through the entries by number, while an
// object with a parent goes into the loose list, never both. Untrack removes it from either and
// frees the number.
int GroundGrid::Track(Transform& t, void* owner) {
    if (heads_.empty()) heads_.assign(kBuckets, -1);
    int id;
    if (!free_.empty()) {
        id = free_.back();
        free_.pop_back();
    } else {
        id = static_cast<int>(entries_.size());
        entries_.emplace_back();
        positions_.emplace_back();
        // Room for every tracked object to be let go or come loose without allocating then.
        if (free_.capacity() < entries_.capacity()) free_.reserve(entries_.capacity());
        if (loose_.capacity() < entries_.capacity()) loose_.reserve(entries_.capacity());
    }
    Entry& e = entries_[static_cast<size_t>(id)];
    e = Entry{};
    e.transform = &t;
    e.owner = owner;
    t.trackId_ = id;
    Place(id);
    return id;
}

void GroundGrid::Untrack(Transform& t) {
    const int id = t.trackId_;
    // Untrack leaves the transform's number at -1, so a second call ends here.
    if (id < 0 || static_cast<size_t>(id) >= entries_.size()) return;
    Entry& e = entries_[static_cast<size_t>(id)];
    if (e.binned) Unlink(id);
    if (e.loose) loose_.erase(std::find(loose_.begin(), loose_.end(), id));
    e = Entry{};
    free_.push_back(id);
    t.trackId_ = -1;
    ++untracks_;
}

void GroundGrid::Moved(int id) { Place(id); }

void GroundGrid::Place(int id) {
    Entry& e = entries_[static_cast<size_t>(id)];
    const Transform& t = *e.transform;
    if (t.parent()) {
        if (e.binned) Unlink(id);
        if (!e.loose) {
            e.loose = true;
            loose_.push_back(id);
        }
        return;
    }
    if (e.loose) {
        e.loose = false;
        loose_.erase(std::find(loose_.begin(), loose_.end(), id));
    }
    const Vec3 p = t.localPosition();
    // Stored before the early return below, so the position stays exact even when the cell is
    // unchanged.
    positions_[static_cast<size_t>(id)] = p;
    const int cx = CellOf(p.x), cz = CellOf(p.z);
    if (e.binned && cx == e.cx && cz == e.cz) return;
    // Must come before the new cell is written: Unlink finds the bucket's head from the old one.
    if (e.binned) Unlink(id);
    e.cx = cx;
    e.cz = cz;
    Link(id);
}

void GroundGrid::Link(int id) {
    Entry& e = entries_[static_cast<size_t>(id)];
    int& head = heads_[Bucket(e.cx, e.cz)];
    e.prev = -1;
    e.next = head;
    if (head >= 0) entries_[static_cast<size_t>(head)].prev = id;
    head = id;
    e.binned = true;
}

void GroundGrid::Unlink(int id) {
    Entry& e = entries_[static_cast<size_t>(id)];
    // No predecessor means the object heads its bucket. Otherwise the neighbours are joined
    // without walking the list: removing 4 from 7, 4, 9 leaves 7 and 9 pointing at each other.
    if (e.prev >= 0)
        entries_[static_cast<size_t>(e.prev)].next = e.next;
    else
        heads_[Bucket(e.cx, e.cz)] = e.next;
    if (e.next >= 0) entries_[static_cast<size_t>(e.next)].prev = e.prev;
    e.next = e.prev = -1;
    e.binned = false;
}

}  // namespace platform
