// The scheduler of resumable tasks.
#include "platform/runtime/coroutine.h"

#include <algorithm>

#include "platform/runtime/time.h"

namespace platform {

// Runs tasks that pause and resume across frames. Start runs a task up to its first pause and
// stores it only if it is unfinished; Tick later resumes the stored tasks whose wait is over.
// Stopped or finished tasks leave an empty handle in the list, and the end of Tick sweeps those
// entries out.
CoroutineScheduler::~CoroutineScheduler() { DestroyAll(); }

void CoroutineScheduler::DestroyAll() {
    // Taken out of the member first: destroying a task runs the destructors of its locals, which
    // then cannot disturb the list being walked.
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
            // Emptied, not erased: a task resumed by Tick may call this, and Tick relies on
            // entries keeping their positions.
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
        // Also true for a task started with a null owner, which therefore never gets past its
        // first pause.
        if (!e.owner) {
            e.handle.destroy();
            e.handle = {};
            continue;
        }
        auto& p = e.handle.promise();
        bool ready = false;
        switch (p.wait) {
            case WaitKind::None:
            // Strictly later than the arming frame: a task armed in frame 7 resumes in frame 8 at
            // the earliest.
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
