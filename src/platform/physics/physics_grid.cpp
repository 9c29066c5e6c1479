// The ground grid's bookkeeping: buckets of cells with the objects in them as linked lists.
#include "platform/physics/physics_grid.h"

#include <algorithm>
#include <cstring>

#include "platform/scene/game_object.h"

namespace platform {

// Hands out an id that indexes entries_, cells_ and positions_ alike, so the three must grow
// together. A freed id is taken again before they grow, which means an id held after Untrack may
// come to name another object.
int GroundGrid::Track(Transform& t, void* owner) {
    // The buckets are made at the first Track; -1 marks an empty one.
    if (heads_.empty()) heads_.assign(kBuckets, -1);
    int id;
    if (!free_.empty()) {
        id = free_.back();
        free_.pop_back();
    } else {
        id = static_cast<int>(entries_.size());
        entries_.emplace_back();
        cells_.emplace_back();
        positions_.emplace_back();
        // Room for every tracked object to be let go or come loose without allocating then.
        if (free_.capacity() < entries_.capacity()) free_.reserve(entries_.capacity());
        if (loose_.capacity() < entries_.capacity()) loose_.reserve(entries_.capacity());
    }
    Entry& e = entries_[static_cast<size_t>(id)];
    // A reused slot keeps its old position, but with binned false and no group Place neither skips
    // on it nor compares keys with it.
    e = Entry{};
    cells_[static_cast<size_t>(id)] = Cell{};
    e.transform = &t;
    e.owner = owner;
    t.trackId_ = id;
    Place(id);
    return id;
}

// Undoes Track; a second call does nothing, since trackId_ is then -1. The object must leave its
// bucket, the loose list and its group before the entry is cleared, because each of these steps
// reads the entry or its cell.
void GroundGrid::Untrack(Transform& t) {
    const int id = t.trackId_;
    if (id < 0 || static_cast<size_t>(id) >= entries_.size()) return;
    Entry& e = entries_[static_cast<size_t>(id)];
    if (e.binned) Unlink(id);
    if (e.loose) {
        loose_.erase(std::find(loose_.begin(), loose_.end(), id));
        ++looseChanges_;
    }
    LeaveGroup(id);
    e = Entry{};
    cells_[static_cast<size_t>(id)] = Cell{};
    free_.push_back(id);
    t.trackId_ = -1;
    ++untracks_;
}

void GroundGrid::Moved(int id) { Place(id); }

// Keeps an object either binned by its cell or, while it has a parent, in loose_, since its local
// position is then no ground position. The flag e.loose must match loose_ exactly: the erase below
// relies on the id being found.
void GroundGrid::Place(int id) {
    Entry& e = entries_[static_cast<size_t>(id)];
    const Transform& t = *e.transform;
    // A soldier's step sets its position again as it was (holding its height): nothing to do.
    const Vec3 now = t.localPosition();
    // The test is bitwise and needs the object binned and without a parent, so a first placement
    // or a new parent is never skipped.
    if (e.binned && !t.parent() && std::memcmp(&now, &positions_[static_cast<size_t>(id)], sizeof now) == 0) return;
    if (t.parent()) {
        if (e.binned) Unlink(id);
        if (!e.loose) {
            e.loose = true;
            loose_.push_back(id);
            ++looseChanges_;
        }
        return;
    }
    if (e.loose) {
        e.loose = false;
        loose_.erase(std::find(loose_.begin(), loose_.end(), id));
        ++looseChanges_;
    }
    const Vec3 p = t.localPosition();
    const float oldX = positions_[static_cast<size_t>(id)].x;
    positions_[static_cast<size_t>(id)] = p;
    // A ring: moves_ counts on while the mask wraps the index, which needs kMoveLog to be a power
    // of two. Older entries are overwritten.
    moveLog_[moves_++ & (kMoveLog - 1)] = id;
    if (e.group && !(oldX == p.x)) {
        // Mostly a step passes no one along x: the key alone changes.
        std::vector<float>& keys = keysX_[static_cast<size_t>(e.group)];
        const size_t slot = static_cast<size_t>(e.slot);
        const float key = KeyX(id);
        // With keys 1, 4, 6, the middle one may become 5 in place, but 7 would pass the 6 and
        // needs Resort.
        if ((slot == 0 || !(keys[slot - 1] > key)) && (slot + 1 >= keys.size() || !(keys[slot + 1] < key)))
            keys[slot] = key;
        else
            Resort(id);
    }
    const int cx = CellOf(p.x), cz = CellOf(p.z);
    Cell& cell = cells_[static_cast<size_t>(id)];
    if (e.binned && cx == cell.cx && cz == cell.cz) return;
    // Unlink finds the bucket from the old cx and cz, so it must run before they are overwritten.
    if (e.binned) Unlink(id);
    cell.cx = cx;
    cell.cz = cz;
    Link(id);
}

// Group 0 means none, and an object is in one group at most. A new member is appended with its
// group and slot set, then Resort walks it down to its place.
void GroundGrid::SetGroup(int id, int group) {
    if (id < 0 || static_cast<size_t>(id) >= entries_.size() || group < 0 || group >= kGroups) return;
    Entry& e = entries_[static_cast<size_t>(id)];
    if (e.group == group) return;
    LeaveGroup(id);
    if (group == 0) return;
    std::vector<int>& list = byX_[static_cast<size_t>(group)];
    std::vector<float>& keys = keysX_[static_cast<size_t>(group)];
    if (list.capacity() < entries_.capacity()) list.reserve(entries_.capacity());
    if (keys.capacity() < entries_.capacity()) keys.reserve(entries_.capacity());
    e.group = group;
    e.slot = static_cast<int>(list.size());
    list.push_back(id);
    keys.push_back(KeyX(id));
    Resort(id);
}

void GroundGrid::LeaveGroup(int id) {
    Entry& e = entries_[static_cast<size_t>(id)];
    if (!e.group) return;
    std::vector<int>& list = byX_[static_cast<size_t>(e.group)];
    list.erase(list.begin() + e.slot);
    std::vector<float>& keys = keysX_[static_cast<size_t>(e.group)];
    keys.erase(keys.begin() + e.slot);
    // Members behind the gap moved down by one, so their stored slots must follow.
    for (size_t i = static_cast<size_t>(e.slot); i < list.size(); ++i)
        entries_[static_cast<size_t>(list[i])].slot = static_cast<int>(i);
    e.group = 0;
    e.slot = -1;
}

// Moves the member to its place in the group's order: a step or two for a soldier's move.
void GroundGrid::Resort(int id) {
    Entry& e = entries_[static_cast<size_t>(id)];
    std::vector<int>& list = byX_[static_cast<size_t>(e.group)];
    std::vector<float>& keys = keysX_[static_cast<size_t>(e.group)];
    const float key = KeyX(id);
    size_t s = static_cast<size_t>(e.slot);
    while (s > 0 && keys[s - 1] > key) {
        list[s] = list[s - 1];
        keys[s] = keys[s - 1];
        entries_[static_cast<size_t>(list[s])].slot = static_cast<int>(s);
        --s;
    }
    while (s + 1 < list.size() && keys[s + 1] < key) {
        list[s] = list[s + 1];
        keys[s] = keys[s + 1];
        entries_[static_cast<size_t>(list[s])].slot = static_cast<int>(s);
        ++s;
    }
    list[s] = id;
    keys[s] = key;
    e.slot = static_cast<int>(s);
}

// Pushes the object at the front of its bucket's list. The links are ids: next lives in the cell,
// prev in the entry, and a prev of -1 marks the head.
void GroundGrid::Link(int id) {
    Entry& e = entries_[static_cast<size_t>(id)];
    Cell& c = cells_[static_cast<size_t>(id)];
    int& head = heads_[Bucket(c.cx, c.cz)];
    e.prev = -1;
    c.next = head;
    if (head >= 0) entries_[static_cast<size_t>(head)].prev = id;
    head = id;
    e.binned = true;
}

// Takes constant time thanks to prev. Call it only while binned is true: otherwise prev is -1 and
// the bucket's head would be overwritten, losing its list.
void GroundGrid::Unlink(int id) {
    Entry& e = entries_[static_cast<size_t>(id)];
    Cell& c = cells_[static_cast<size_t>(id)];
    if (e.prev >= 0)
        cells_[static_cast<size_t>(e.prev)].next = c.next;
    else
        heads_[Bucket(c.cx, c.cz)] = c.next;
    if (c.next >= 0) entries_[static_cast<size_t>(c.next)].prev = e.prev;
    c.next = e.prev = -1;
    e.binned = false;
}

}  // namespace platform
