// The scheduler of resumable tasks.
#include "platform/scene/coroutine.h"

#include <algorithm>

#include "platform/core/time.h"

namespace platform {

namespace {

// The spare task frames of one thread, by size. Each thread runs its own engines, so nothing
// here is shared; the frames go back to the heap when the thread ends.
class SpareFrames {
public:
    ~SpareFrames() {
        for (const Spare& s : spares_) ::operator delete(s.frame);
        spares_.clear();
        gone = true;
    }
    // Set once the thread's spares are gone: a task that outlives them frees its frame itself.
    static thread_local bool gone;
    void* Take(std::size_t size) {
        for (size_t i = spares_.size(); i-- > 0;)
            if (spares_[i].size == size) {
                void* frame = spares_[i].frame;
                spares_[i] = spares_.back();
                spares_.pop_back();
                return frame;
            }
        return ::operator new(size);
    }
    void Give(void* frame, std::size_t size) {
        // Beyond a handful of spare frames the rest go back to the heap.
        if (spares_.size() >= kMostSpares) {
            ::operator delete(frame);
            return;
        }
        if (spares_.capacity() == 0) spares_.reserve(kMostSpares);
        spares_.push_back({size, frame});
    }

private:
    static constexpr size_t kMostSpares = 32;
    struct Spare {
        std::size_t size;
        void* frame;
    };
    std::vector<Spare> spares_;
};

thread_local bool SpareFrames::gone = false;

SpareFrames& ThreadSpareFrames() {
    thread_local SpareFrames spares;
    return spares;
}

}  // namespace

void* Task::promise_type::operator new(std::size_t size) { return ThreadSpareFrames().Take(size); }

void Task::promise_type::operator delete(void* frame, std::size_t size) noexcept {
    if (SpareFrames::gone) {
        ::operator delete(frame);
        return;
    }
    ThreadSpareFrames().Give(frame, size);
}

CoroutineScheduler::~CoroutineScheduler() { DestroyAll(); }

void CoroutineScheduler::DestroyAll() {
    std::vector<Entry> entries = std::move(entries_);
    entries_.clear();
    for (auto& e : entries)
        if (e.handle) e.handle.destroy();
}

void CoroutineScheduler::Arm(Entry& e) {
    auto& p = e.handle.promise();
    e.frame = time_.frameCount();
    e.due = p.wait == WaitKind::Seconds ? time_.time() + p.seconds : 0;
}

int CoroutineScheduler::Start(const Object* owner, Task task) {
    Task::Handle h = task.Release();
    if (!h) return 0;
    h.resume();
    if (h.done()) {
        h.destroy();
        return 0;
    }
    Entry e{nextId_++, h, RefBase(owner), 0, 0};
    Arm(e);
    entries_.push_back(std::move(e));
    return entries_.back().id;
}

void CoroutineScheduler::Stop(int id) {
    for (auto& e : entries_)
        if (e.id == id && e.handle) {
            e.handle.destroy();
            e.handle = {};
        }
}

void CoroutineScheduler::StopAll(const Object* owner) {
    for (auto& e : entries_)
        if (e.handle && e.owner.GetObject() == owner) {
            e.handle.destroy();
            e.handle = {};
        }
}

void CoroutineScheduler::Tick() {
    // Tasks started during this tick wait for the next frame: only the entries present now run.
    size_t n = entries_.size();
    for (size_t i = 0; i < n; ++i) {
        Entry& e = entries_[i];
        if (!e.handle) continue;
        if (!e.owner) {
            e.handle.destroy();
            e.handle = {};
            continue;
        }
        auto& p = e.handle.promise();
        bool ready = false;
        switch (p.wait) {
            case WaitKind::None:
            case WaitKind::NextFrame: ready = time_.frameCount() > e.frame; break;
            case WaitKind::Seconds: ready = time_.time() >= e.due; break;
            case WaitKind::Until: ready = time_.frameCount() > e.frame && (!p.condition || p.condition()); break;
        }
        if (!ready) continue;
        Task::Handle h = e.handle;
        h.resume();
        // The vector may have grown during resume: look the entry up again by position.
        Entry& again = entries_[i];
        if (h.done()) {
            h.destroy();
            again.handle = {};
        } else {
            Arm(again);
        }
    }
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.handle; }),
                   entries_.end());
}

}  // namespace platform
