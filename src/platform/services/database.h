// The leaderboard's realtime JSON database client: a tree of JSON values addressed by paths of
// segments, written whole at a path and read back as snapshots. The game sees only this header;
// the embedded store (SQLite in the data folder) and the remote one (HTTP(S) to a server that
// speaks the REST form of JSON databases) live in platform implementation files.
//
// Calls are asynchronous: each returns a DbTask at once and the work runs on the database's own
// worker thread. A task is only ever looked at from the main thread, which polls IsCompleted()
// once per frame (a resumable task does `co_await WaitUntil{[t = &task] { return t->IsCompleted(); }}`),
// so completions reach game code on the main thread and no game code takes a lock. (Capture a
// pointer to the task kept in the coroutine's frame: g++ 12 mishandles a closure that holds a
// task by value as a temporary of the co_await.)
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {
class Engine;
}

namespace platform::db {

// A JSON value as the database hands it back: integers are 64-bit, other numbers doubles.
class Value {
public:
    enum class Kind { Null, Boolean, Int64, Double, String, Map, List };
    using Map = std::map<std::string, Value>;
    using List = std::vector<Value>;

    Value() = default;
    explicit Value(bool b) : v_(b) {}
    explicit Value(std::int64_t i) : v_(i) {}
    explicit Value(double d) : v_(d) {}
    explicit Value(std::string s) : v_(std::move(s)) {}
    explicit Value(Map m);
    explicit Value(List l);

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    // The run-time type's name: "Null", "Boolean", "Int64", "Double", "String", "Map", "List".
    const char* TypeName() const;
    bool IsNull() const { return kind() == Kind::Null; }
    // Each is null unless the value is of that kind.
    const bool* AsBool() const { return std::get_if<bool>(&v_); }
    const std::int64_t* AsInt64() const { return std::get_if<std::int64_t>(&v_); }
    const double* AsDouble() const { return std::get_if<double>(&v_); }
    const std::string* AsString() const { return std::get_if<std::string>(&v_); }
    const Map* AsMap() const;
    const List* AsList() const;

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, std::shared_ptr<const Map>,
                 std::shared_ptr<const List>>
        v_;
};

// The value at a path when it was read. For a query, the children come in the query's order.
class DataSnapshot {
public:
    DataSnapshot() = default;
    DataSnapshot(std::string key, Value value, std::vector<DataSnapshot> children)
        : key_(std::move(key)), value_(std::move(value)), children_(std::move(children)) {}

    // The last segment of the path that was read (empty at the root).
    const std::string& Key() const { return key_; }
    const Value& GetValue() const { return value_; }
    bool Exists() const { return !value_.IsNull(); }
    const std::vector<DataSnapshot>& Children() const { return children_; }

private:
    std::string key_;
    Value value_;
    std::vector<DataSnapshot> children_;
};

// A child of a ranking and its place: 1 for the child that comes last in the query's order.
struct Placed {
    std::int64_t position = 0;
    DataSnapshot entry;
};

// What a board shows of a node without the whole node: the children that come last in a
// query's order, the last first, and one chosen child with its place in the whole node.
struct Ranking {
    std::vector<Placed> top;
    std::optional<Placed> own;  // none when the chosen child is not there
};

// What a failed call carries: what went wrong, never a credential.
class DatabaseException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The server refused a write because the entry belongs to another installation's secret (a
// lost or replaced key file). Its text is that of a DatabaseException.
class ForbiddenException : public DatabaseException {
public:
    using DatabaseException::DatabaseException;
};

// Whether the failure is a ForbiddenException.
bool IsForbidden(const std::exception_ptr& e);

namespace detail {
template <class T>
struct TaskState;
}

// The result of a write: nothing beyond success.
struct Done {};

// One call in flight. Copies share the call. Before IsCompleted() holds nothing else may be
// read; after it, exactly one of Exception() and Result() carries the outcome.
template <class T>
class DbTask {
public:
    DbTask() = default;
    explicit DbTask(std::shared_ptr<detail::TaskState<T>> s) : s_(std::move(s)) {}
    bool IsCompleted() const;
    bool IsFaulted() const;
    // The failure (null on success or while running).
    std::exception_ptr Exception() const;
    // The failure as text: "DatabaseException: " and its message; empty on success.
    std::string ExceptionText() const;
    // Whether the call failed because the server refused this installation the entry.
    bool IsForbidden() const { return db::IsForbidden(Exception()); }
    // The result of a successful call.
    const T& Result() const;

private:
    std::shared_ptr<detail::TaskState<T>> s_;
};

using WriteTask = DbTask<Done>;
using ReadTask = DbTask<DataSnapshot>;
using RankingTask = DbTask<Ranking>;

struct Connection;

// Children of a reference in ascending order of one of their members (values without it come
// first, then booleans, numbers, texts and maps; equal values by key).
class Query {
public:
    // Reads the whole node once, every child included (no limit).
    ReadTask GetValueAsync() const;
    // The `count` children that come last in this order (the last first) and the child `key`
    // (none when `key` is empty) with its place counted from the last, 1 being the last: the
    // places of the whole node, as if it were read whole and walked from its end, equal values
    // by key, the greater first. A server answers it with a few entries whatever the node's size
    // (one that cannot is read whole instead); the embedded stores work it out from the node.
    RankingTask GetRankingAsync(std::size_t count, std::string key) const;

private:
    friend class DatabaseReference;
    Query(std::shared_ptr<Connection> c, std::vector<std::string> path, bool valid, std::string orderBy)
        : conn_(std::move(c)), path_(std::move(path)), valid_(valid), orderBy_(std::move(orderBy)) {}
    std::shared_ptr<Connection> conn_;
    std::vector<std::string> path_;
    bool valid_;
    std::string orderBy_;
};

// A place in the tree, whether or not data exists there. A default one points nowhere: its
// calls fail.
class DatabaseReference {
public:
    DatabaseReference() = default;
    // The child at `pathSegment` ("users", a player's identifier; "a/b" goes two levels down).
    // An empty or malformed segment (".", "#", "$", "[", "]", control characters) gives a
    // reference whose calls fail instead of touching the parent.
    DatabaseReference Child(std::string_view pathSegment) const;
    // Replaces the whole value here with the JSON text (null removes it).
    WriteTask SetRawJsonValueAsync(std::string json) const;
    // The children here ordered by their member `child`.
    Query OrderByChild(std::string_view child) const;
    // Reads the value here once; children in key order.
    ReadTask GetValueAsync() const;

    // The path from the root, segments joined by "/" (empty at the root).
    std::string Path() const;
    explicit operator bool() const { return conn_ != nullptr; }

private:
    friend class Database;
    DatabaseReference(std::shared_ptr<Connection> c, std::vector<std::string> path, bool valid)
        : conn_(std::move(c)), path_(std::move(path)), valid_(valid) {}
    std::shared_ptr<Connection> conn_;
    std::vector<std::string> path_;
    bool valid_ = true;
};

// Where the data lives: an empty url means the embedded store in the data folder; otherwise
// the base address of a server ("http://127.0.0.1:8787").
struct DatabaseOptions {
    std::string url;
    std::string dataFolderPath;  // the embedded store's file and the remote write secret live here
};

class Database {
public:
    // The game's database: the build's setting (or SetDefaultUrl) over the engine's data folder.
    // Calls with the same folder and address share one instance while it is in use.
    static std::shared_ptr<Database> DefaultInstance(Engine& engine);
    // A database of its own (tools, tests).
    static std::shared_ptr<Database> Open(const DatabaseOptions& options);
    // Replaces the build's database address for instances opened later ("" for the embedded
    // store); build/battle --leaderboard URL sets it.
    static void SetDefaultUrl(std::string url);
    static std::string DefaultUrl();

    DatabaseReference RootReference() const;
    // Replaces this installation's write secret with a new one for the calls issued after it;
    // the old key file is kept aside, never written over. The embedded store has no secret and
    // succeeds at once.
    WriteTask NewWriteSecretAsync() const;
    // The database's name in the game's error lines.
    static constexpr const char* kName = "Leaderboard";

    explicit Database(std::shared_ptr<Connection> c) : conn_(std::move(c)) {}

private:
    std::shared_ptr<Connection> conn_;
};

// Blocks until every call issued so far, on any database, has completed. Headless runs call it
// at the end of each frame, so that a call completes at a fixed point of the simulated
// timeline (before the next frame) and a script with a seed repeats exactly, logs included.
void WaitForCallsInFlight();

// ---- Task state (shared between the worker that completes it and the main thread) ----------

namespace detail {
struct TaskStateBase {
    virtual ~TaskStateBase() = default;
    // Set by the worker after the outcome is in place; read by the main thread.
    bool Completed() const { return completed_.load(std::memory_order_acquire); }
    void MarkCompleted() { completed_.store(true, std::memory_order_release); }
    std::exception_ptr error;

private:
    std::atomic<bool> completed_{false};
};
template <class T>
struct TaskState : TaskStateBase {
    T result{};
};
}  // namespace detail

template <class T>
bool DbTask<T>::IsCompleted() const {
    return s_ && s_->Completed();
}
template <class T>
bool DbTask<T>::IsFaulted() const {
    return IsCompleted() && s_->error != nullptr;
}
template <class T>
std::exception_ptr DbTask<T>::Exception() const {
    return IsCompleted() ? s_->error : nullptr;
}
std::string ExceptionText(const std::exception_ptr& e);
template <class T>
std::string DbTask<T>::ExceptionText() const {
    return db::ExceptionText(Exception());
}
template <class T>
const T& DbTask<T>::Result() const {
    return s_->result;
}

}  // namespace platform::db
