// Resumable tasks on the main thread: a behaviour starts a Task and the scheduler resumes it
// once per frame, after the behaviours' updates, when what it waits for has come: a number of
// seconds of game time, the next frame, or a condition that holds.
//
//     platform::Task Flash() {
//         co_await platform::WaitForSeconds{2.0f};
//         ...
//     }
//     StartCoroutine(Flash());
//
// A task dies with the behaviour that started it.
#pragma once

#if __has_include(<coroutine>)
#include <coroutine>
namespace platform::coro {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
}  // namespace platform::coro
#else
#include <experimental/coroutine>
namespace platform::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace platform::coro
#endif

#include <cstddef>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

#include "platform/scene/object.h"

namespace platform {

class Time;

enum class WaitKind { None, NextFrame, Seconds, Until };

class Task {
public:
    struct promise_type {
        WaitKind wait = WaitKind::None;
        double seconds = 0;
        std::function<bool()> condition;

        Task get_return_object() { return Task(coro::coroutine_handle<promise_type>::from_promise(*this)); }
        coro::suspend_always initial_suspend() noexcept { return {}; }
        coro::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
        // A task's frame comes from the frames its thread's finished tasks of the same size
        // left, so that a task started again and again (a thunder clap) allocates once.
        static void* operator new(std::size_t size);
        static void operator delete(void* frame, std::size_t size) noexcept;
    };
    using Handle = coro::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : handle_(h) {}
    Task(Task&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() {
        if (handle_) handle_.destroy();
    }
    Handle Release() { return std::exchange(handle_, {}); }

private:
    Handle handle_{};
};

// co_await WaitForSeconds{s}: resume in the first frame in which s seconds of game time
// (scaled by the global time scale) have passed.
struct WaitForSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const noexcept {
        h.promise().wait = WaitKind::Seconds;
        h.promise().seconds = seconds;
    }
    void await_resume() const noexcept {}
};

// co_await NextFrame{}: resume in the next frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const noexcept { h.promise().wait = WaitKind::NextFrame; }
    void await_resume() const noexcept {}
};

// co_await WaitUntil{pred}: resume in the first later frame in which pred() holds.
struct WaitUntil {
    std::function<bool()> condition;
    bool await_ready() const { return false; }
    void await_suspend(Task::Handle h) {
        h.promise().wait = WaitKind::Until;
        h.promise().condition = std::move(condition);
    }
    void await_resume() const noexcept {}
};

class CoroutineScheduler {
public:
    explicit CoroutineScheduler(const Time& time) : time_(time) {}
    ~CoroutineScheduler();
    CoroutineScheduler(const CoroutineScheduler&) = delete;
    CoroutineScheduler& operator=(const CoroutineScheduler&) = delete;

    // Runs the task up to its first wait; it then belongs to `owner` and dies with it.
    // Returns an id for Stop, or 0 if the task finished at once.
    int Start(const Object* owner, Task task);
    void Stop(int id);
    void StopAll(const Object* owner);
    // Ends every suspended task at once. The engine calls it before its scene goes, so that a
    // task's locals that point into its behaviour are undone while the behaviour still lives.
    void DestroyAll();
    // Resumes every task whose wait is over (called once per frame).
    void Tick();
    size_t Count() const { return entries_.size(); }

private:
    struct Entry {
        int id;
        Task::Handle handle;
        RefBase owner;
        double due;
        long frame;  // frame in which the current wait began
    };
    void Arm(Entry& e);

    const Time& time_;
    std::vector<Entry> entries_;
    int nextId_ = 1;
};

}  // namespace platform
