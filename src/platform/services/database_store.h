// Inside the database client: the stores behind it and the worker thread that runs their calls.
// Only src/platform's database files include this; game code sees platform/services/database.h.
#pragma once

#include <atomic>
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
    // Replaces the installation's write secret (stores that have one).
    virtual void NewSecret() {}
};

// The secret that proves this installation wrote its entry, from "/leaderboard.key" in the data
// folder at `folderPath`: made when there is none; a file that cannot be read as a secret is
// kept aside, never written over. Empty with `error` set when no secret can be kept.
std::string LoadOrCreateSecret(const std::string& folderPath, std::string& error);

// SQLite in one file (created when missing).
std::unique_ptr<Store> OpenEmbeddedStore(const std::string& file);
// A server at `baseUrl`; writes carry `secret` (see database_remote.cpp). A call in progress
// gives up within a tenth of a second once `cancelled` holds.
std::unique_ptr<Store> OpenRemoteStore(const std::string& baseUrl, const std::string& folderPath,
                                       const std::string& secret, const std::atomic<bool>& cancelled);

// Answers nested deeper than this are refused: an entry needs three levels below the root.
constexpr std::size_t kMaxJsonDepth = 64;
// JSON text to a Value; throws DatabaseException when it is not JSON or is nested more than
// kMaxJsonDepth levels deep. Never recurses, whatever the text.
Value ParseJson(std::string_view text);
// The snapshot of `value` read at a path whose last segment is `key`: its children ordered by
// their member `orderBy` (key order when empty).
DataSnapshot MakeSnapshot(const std::string& key, Value value, const std::string& orderBy);
// The path joined by "/".
std::string JoinPath(const Path& path);

// The store and the worker thread in front of it. The store is made on the worker by
// `open`; when that throws, every call fails with its message.
struct Connection {
    // Makes the store; a store whose calls can wait long gives them up once `cancelled` holds.
    using Opener = std::function<std::unique_ptr<Store>(const std::atomic<bool>& cancelled)>;
    explicit Connection(Opener open);
    // Abandons the call in progress (a quitting game does not wait for the network); calls
    // still queued fail with "database closed".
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
    std::atomic<bool> cancelled_{false};
    std::thread worker_;
};

}  // namespace platform::db
