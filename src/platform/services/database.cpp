// The database client's common part: references, queries, the worker thread, and the default
// instance. Values and their order are in database_json.cpp, the stores in database_sqlite.cpp
// and database_remote.cpp.
#include "platform/services/database.h"

#include <algorithm>
#include <condition_variable>
#include <iomanip>
#include <mutex>
#include <random>
#include <sstream>

#include "platform/storage/data_folder.h"
#include "platform/services/database_config.h"
#include "platform/services/database_store.h"
#include "platform/runtime/engine.h"

namespace platform::db {

// Puts a slash between segments and none at the ends: {"a", "b"} gives "a/b", and the root's empty
// path gives "".
std::string JoinPath(const Path& path) {
    std::string s;
    for (const auto& p : path) {
        if (!s.empty()) s += '/';
        s += p;
    }
    return s;
}

// An exception_ptr reveals its type only when rethrown, so the handlers run from the specific to
// the general. Null, meaning no failure, gives an empty text.
std::string ExceptionText(const std::exception_ptr& e) {
    if (!e) return "";
    try {
        std::rethrow_exception(e);
    } catch (const DatabaseException& x) {
        return std::string("DatabaseException: ") + x.what();
    } catch (const std::exception& x) {
        return std::string("Exception: ") + x.what();
    } catch (...) {
        return "Exception: unknown failure";
    }
}

// ---- Paths and tasks ---------------------------------------------------------------------------

namespace {

// The limit counts bytes, not characters. A slash is not refused here, because Child splits at
// slashes before it asks.
bool ValidSegment(std::string_view s) {
    if (s.empty() || s.size() > 768) return false;
    // Read as unsigned so that the bytes of non-ASCII UTF-8 text, 0x80 and up, are not taken for
    // negative values and refused as control characters.
    for (unsigned char ch : s)
        if (ch < 0x20 || ch == 0x7f || ch == '.' || ch == '#' || ch == '$' || ch == '[' || ch == ']') return false;
    return true;
}

// Gives a task that is already completed, so bad calls report their error through the task just as
// failures on the worker do.
template <class T>
std::shared_ptr<detail::TaskState<T>> Failed(const std::string& why) {
    auto s = std::make_shared<detail::TaskState<T>>();
    s->error = std::make_exception_ptr(DatabaseException(why));
    s->MarkCompleted();
    return s;
}

// Completes a call that will never run, so that nobody waits on it forever.
template <class T>
void Drop(const std::shared_ptr<detail::TaskState<T>>& s) {
    s->error = std::make_exception_ptr(DatabaseException("database closed"));
    s->MarkCompleted();
}

// The job runs later on the worker thread, so it holds copies of the path and order and shares
// ownership of the task state. The caller may let go of its ReadTask meanwhile.
ReadTask Read(const std::shared_ptr<Connection>& conn, const Path& path, bool valid, const std::string& orderBy) {
    if (!conn) return ReadTask(Failed<DataSnapshot>("no database"));
    if (!valid) return ReadTask(Failed<DataSnapshot>("invalid path"));
    auto s = std::make_shared<detail::TaskState<DataSnapshot>>();
    conn->Post(
        [s, path, orderBy](Store* store, const std::string& why) {
            try {
                // A null store means that opening failed; `why` holds the reason.
                if (!store) throw DatabaseException(why);
                s->result = MakeSnapshot(path.empty() ? "" : path.back(), store->Read(path, orderBy), orderBy);
            } catch (...) {
                s->error = std::current_exception();
            }
            // Comes last, because the result or error must be in place before the task is seen as
            // completed.
            s->MarkCompleted();
        },
        [s] { Drop(s); });
    return ReadTask(s);
}

}  // namespace

// ---- References -------------------------------------------------------------------------------

DatabaseReference DatabaseReference::Child(std::string_view pathSegment) const {
    // Child does not throw on a bad path. The reference is marked invalid, its descendants inherit
    // the mark, and reads and writes through them fail with "invalid path".
    db::Path path = path_;
    bool valid = valid_ && !pathSegment.empty();
    size_t start = 0;
    // The `<=` gives a trailing slash one more round with an empty part, which is refused. "a/b/"
    // yields "a", "b" and "", while "a/b" stops after "b" with start at 4, past its size of 3.
    while (valid && start <= pathSegment.size()) {
        size_t slash = pathSegment.find('/', start);
        if (slash == std::string_view::npos) slash = pathSegment.size();
        std::string_view part = pathSegment.substr(start, slash - start);
        if (!ValidSegment(part)) valid = false;
        path.emplace_back(part);
        start = slash + 1;
    }
    return DatabaseReference(conn_, std::move(path), valid);
}

WriteTask DatabaseReference::SetRawJsonValueAsync(std::string json) const {
    if (!conn_) return WriteTask(Failed<Done>("no database"));
    if (!valid_) return WriteTask(Failed<Done>("invalid path"));
    auto s = std::make_shared<detail::TaskState<Done>>();
    conn_->Post(
        [s, path = path_, json = std::move(json)](Store* store, const std::string& why) {
            try {
                if (!store) throw DatabaseException(why);
                store->Write(path, json);
            } catch (...) {
                s->error = std::current_exception();
            }
            s->MarkCompleted();
        },
        [s] { Drop(s); });
    return WriteTask(s);
}

// An unusable child name shows up only when the query is read, as "invalid path".
Query DatabaseReference::OrderByChild(std::string_view child) const {
    return Query(conn_, path_, valid_ && ValidSegment(child), std::string(child));
}

ReadTask DatabaseReference::GetValueAsync() const { return Read(conn_, path_, valid_, ""); }
ReadTask Query::GetValueAsync() const { return Read(conn_, path_, valid_, orderBy_); }

std::string DatabaseReference::Path() const { return JoinPath(path_); }

// ---- The worker ---------------------------------------------------------------------------------

namespace {

// Calls posted to any worker and not yet run or dropped.
std::mutex gInFlightMutex;
std::condition_variable gInFlightDone;
long gInFlight = 0;

// Post calls this while holding the connection's mutex, so the lock order is connection first,
// counter second. CallEnded is called with no connection lock held.
void CallPosted() {
    std::lock_guard<std::mutex> lock(gInFlightMutex);
    ++gInFlight;
}

void CallEnded() {
    {
        std::lock_guard<std::mutex> lock(gInFlightMutex);
        --gInFlight;
    }
    gInFlightDone.notify_all();
}

}  // namespace

// Waits for the calls of all connections together. It must not be called from a job: that job
// stays counted until it returns, so the wait would never end.
void WaitForCallsInFlight() {
    std::unique_lock<std::mutex> lock(gInFlightMutex);
    gInFlightDone.wait(lock, [] { return gInFlight == 0; });
}

// The store is opened on the worker, so creating a connection does not wait for it. The thread
// starts in the body, once the other members are constructed.
Connection::Connection(Opener open) { worker_ = std::thread([this, open = std::move(open)] { Run(open); }); }

// Cancelling comes first so that an opener still at work can notice it before join waits for the
// thread. A job already running is finished. This must not run on the worker itself, as a thread
// cannot join itself.
Connection::~Connection() {
    cancelled_.store(true);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex; otherwise the worker could test the flag, miss the wake-up and
        // sleep on.
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
    // The worker has ended, so the queue is read without the lock. Each leftover call is dropped
    // and counted off, to match its CallPosted.
    for (auto& [job, drop] : jobs_) {
        drop();
        CallEnded();
    }
}

// A call is either queued or dropped, so its task gets completed in both cases.
void Connection::Post(Job job, Drop drop) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!stopping_) {
            // Counted before the lock is released, so the worker cannot take the job and count it
            // off first.
            CallPosted();
            jobs_.emplace_back(std::move(job), std::move(drop));
            drop = nullptr;
        }
    }
    // Still set only if the job was refused. It runs outside the lock, because completing a task
    // may set off other code.
    if (drop) drop();
    wake_.notify_one();
}

// Runs jobs one at a time in the order posted. If opening fails, the loop still serves them with a
// null store and the reason, and opening is not tried again. The store is created and destroyed on
// this thread.
void Connection::Run(Opener open) {
    std::unique_ptr<Store> store;
    std::string why;
    try {
        store = open(cancelled_);
    } catch (const std::exception& e) {
        why = e.what();
    }
    for (;;) {
        std::pair<Job, Drop> next;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;  // what is left is dropped by the destructor
            next = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Run without the lock, so Post does not block while the store is busy.
        next.first(store.get(), why);
        CallEnded();
    }
}

// ---- Instances ----------------------------------------------------------------------------------

namespace {

std::mutex gDefaultsMutex;
std::string gDefaultUrl = BATTLE_LEADERBOARD_URL;
// Weak pointers, so the map does not keep a connection open once its last user is gone.
std::map<std::string, std::weak_ptr<Connection>> gInstances;  // by address and folder

constexpr const char* kEmbeddedFile = "/leaderboard.db";

}  // namespace

void Database::SetDefaultUrl(std::string url) {
    std::lock_guard<std::mutex> lock(gDefaultsMutex);
    gDefaultUrl = std::move(url);
}

std::string Database::DefaultUrl() {
    std::lock_guard<std::mutex> lock(gDefaultsMutex);
    return gDefaultUrl;
}

// An empty address selects the embedded store in the data folder; any other address selects the
// remote one.
static std::shared_ptr<Connection> Connect(const DatabaseOptions& options) {
    Connection::Opener open;
    if (options.url.empty()) {
        std::string file = options.dataFolderPath + kEmbeddedFile;
        open = [file](const std::atomic<bool>&) { return OpenEmbeddedStore(file); };
    } else {
        std::string error;
        std::string secret = LoadOrCreateSecret(options.dataFolderPath, error);
        std::string url = options.url;
        open = [url, secret, error, folderPath = options.dataFolderPath](
                   const std::atomic<bool>& cancelled) -> std::unique_ptr<Store> {
            // A missing secret is reported from the worker, so it reaches callers as the error of
            // their tasks and not as an exception from Connect.
            if (secret.empty()) throw DatabaseException(error);
            return OpenRemoteStore(url, folderPath, secret, cancelled);
        };
    }
    return std::make_shared<Connection>(std::move(open));
}

// Makes a new connection on each call; only DefaultInstance shares them.
std::shared_ptr<Database> Database::Open(const DatabaseOptions& options) {
    return std::make_shared<Database>(Connect(options));
}

std::shared_ptr<Database> Database::DefaultInstance(Engine& engine) {
    // DefaultUrl locks gDefaultsMutex itself, so it must be called before the lock below:
    // std::mutex cannot be locked twice by one thread.
    DatabaseOptions options{DefaultUrl(), engine.dataFolder().Path()};
    const std::string key = options.url + "\n" + options.dataFolderPath;
    // Held until the new connection is stored, so two threads asking for the same key cannot
    // create two.
    std::lock_guard<std::mutex> lock(gDefaultsMutex);
    std::shared_ptr<Connection> conn = gInstances[key].lock();
    if (!conn) {
        conn = Connect(options);
        gInstances[key] = conn;
    }
    return std::make_shared<Database>(std::move(conn));
}

DatabaseReference Database::RootReference() const { return DatabaseReference(conn_, {}, true); }

// Goes through the same queue as reads and writes, so calls posted earlier run before the secret
// changes.
WriteTask Database::NewWriteSecretAsync() const {
    auto s = std::make_shared<detail::TaskState<Done>>();
    conn_->Post(
        [s](Store* store, const std::string& why) {
            try {
                if (!store) throw DatabaseException(why);
                store->NewSecret();
            } catch (...) {
                s->error = std::current_exception();
            }
            s->MarkCompleted();
        },
        [s] { Drop(s); });
    return WriteTask(s);
}

// Tests the type by rethrowing. Null and other kinds of failure give false.
bool IsForbidden(const std::exception_ptr& e) {
    if (!e) return false;
    try {
        std::rethrow_exception(e);
    } catch (const ForbiddenException&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace platform::db
