// Inside the database client: the stores behind it and the worker thread that runs their calls.
// Only src/platform's database files include this; game code sees platform/services/database.h.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/services/database.h"

namespace platform::db {

using Path = std::vector<std::string>;

// A place the tree is kept. Its calls run on the worker thread only, one at a time, and
// report failure by throwing DatabaseException.
class Store {
public:
    virtual ~Store() = default;
    // Replaces the value at `path` with the JSON text (null removes it).
    virtual void Write(const Path& path, const std::string& json) = 0;
    // The value at `path` (Null when nothing is there). `orderBy` names the child member a
    // query orders by, for stores that want to know; the client orders the children itself.
    virtual Value Read(const Path& path, const std::string& orderBy) = 0;
};

// SQLite in one file (created when missing).
std::unique_ptr<Store> OpenEmbeddedStore(const std::string& file);
// A server at `baseUrl`; writes carry `secret` (see database_remote.cpp).
std::unique_ptr<Store> OpenRemoteStore(const std::string& baseUrl, const std::string& secret);

// JSON text to a Value; throws DatabaseException when it is not JSON.
Value ParseJson(std::string_view text);
// The path joined by "/".
std::string JoinPath(const Path& path);

// The store and the worker thread in front of it. The store is made on the worker by
// `open`; when that throws, every call fails with its message.
struct Connection {
    using Opener = std::function<std::unique_ptr<Store>()>;
    explicit Connection(Opener open);
    // Finishes the call in progress; calls still queued fail with "database closed".
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs `job` on the worker with the store (null if it could not be opened, with `why`).
    using Job = std::function<void(Store* store, const std::string& why)>;
    // Runs when the job is dropped unrun at shutdown.
    using Drop = std::function<void()>;
    void Post(Job job, Drop drop);

private:
    void Run(Opener open);
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<Job, Drop>> jobs_;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace platform::db
