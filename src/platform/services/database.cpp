// The database client's common part: references, queries and the default instance. Values and
// their order are in database_json.cpp, the secret in database_secret.cpp; the desktop's
// connection (a worker thread in front of database_sqlite.cpp and database_remote.cpp) is in
// database_worker.cpp, the browser's in the web backend.
#include "platform/services/database.h"

#include <algorithm>
#include <mutex>

#include "platform/storage/data_folder.h"
#include "platform/services/database_config.h"
#include "platform/services/database_store.h"
#include "platform/scene/engine.h"

namespace platform::db {

std::string JoinPath(const Path& path) {
    std::string s;
    for (const auto& p : path) {
        if (!s.empty()) s += '/';
        s += p;
    }
    return s;
}

// An exception_ptr can only be examined by rethrowing it, so the type is sorted out by the order
// of the handlers. DatabaseException derives from std::exception and must be caught first, or its
// text would start with "Exception: ". A ForbiddenException lands in the first handler too.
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

// The limit counts bytes, not characters. Reading the bytes as unsigned lets UTF-8 text through:
// as signed chars, bytes from 0x80 up would be negative and fail the test against 0x20. A '/' is
// not refused here, because Child has already split on it.
bool ValidSegment(std::string_view s) {
    if (s.empty() || s.size() > 768) return false;
    for (unsigned char ch : s)
        if (ch < 0x20 || ch == 0x7f || ch == '.' || ch == '#' || ch == '$' || ch == '[' || ch == ']') return false;
    return true;
}

template <class T>
std::shared_ptr<detail::TaskState<T>> Failed(const std::string& why) {
    // The state is complete before the caller sees it, so a refused call is polled like any other
    // and its error is there at the first look, without touching the connection.
    auto s = std::make_shared<detail::TaskState<T>>();
    s->error = std::make_exception_ptr(DatabaseException(why));
    s->MarkCompleted();
    return s;
}


ReadTask Read(const std::shared_ptr<Connection>& conn, const Path& path, bool valid, const std::string& orderBy) {
    if (!conn) return ReadTask(Failed<DataSnapshot>("no database"));
    if (!valid) return ReadTask(Failed<DataSnapshot>("invalid path"));
    auto s = std::make_shared<detail::TaskState<DataSnapshot>>();
    // The callback owns copies of what it needs, since it may run after this function has
    // returned. Sharing `s` keeps the state alive even if the caller drops its task.
    conn->Read(path, orderBy, [s, path, orderBy](Value value, std::exception_ptr error) {
        if (error) {
            s->error = error;
        } else {
            try {
                s->result = MakeSnapshot(path.empty() ? "" : path.back(), std::move(value), orderBy);
            } catch (...) {
                // An exception from building the snapshot becomes the task's failure. If it
                // escaped, MarkCompleted would be skipped and a caller polling the task would wait
                // forever.
                s->error = std::current_exception();
            }
        }
        // This comes last: its release store pairs with the acquire load in Completed(), so a
        // thread that sees the call completed also sees the result or error.
        s->MarkCompleted();
    });
    return ReadTask(s);
}

}  // namespace

// ---- References -------------------------------------------------------------------------------

DatabaseReference DatabaseReference::Child(std::string_view pathSegment) const {
    db::Path path = path_;
    bool valid = valid_ && !pathSegment.empty();
    size_t start = 0;
    // The test is <= so that a trailing slash yields one more, empty part, which is refused. "a/b"
    // gives "a" (start 0), then "b" (start 2), and ends at start 4; "a/" gives "a", then "" at
    // start 2, which equals the size.
    while (valid && start <= pathSegment.size()) {
        size_t slash = pathSegment.find('/', start);
        if (slash == std::string_view::npos) slash = pathSegment.size();
        std::string_view part = pathSegment.substr(start, slash - start);
        if (!ValidSegment(part)) valid = false;
        // A refused part is appended as well, so Path() still shows it. The invalid flag ends the
        // loop and makes later calls fail before they use the path.
        path.emplace_back(part);
        start = slash + 1;
    }
    return DatabaseReference(conn_, std::move(path), valid);
}

WriteTask DatabaseReference::SetRawJsonValueAsync(std::string json) const {
    if (!conn_) return WriteTask(Failed<Done>("no database"));
    if (!valid_) return WriteTask(Failed<Done>("invalid path"));
    auto s = std::make_shared<detail::TaskState<Done>>();
    conn_->Write(path_, json, [s](std::exception_ptr error) {
        s->error = error;
        s->MarkCompleted();
    });
    return WriteTask(s);
}

Query DatabaseReference::OrderByChild(std::string_view child) const {
    // ValidSegment refuses an empty name, so a valid Query has a non-empty orderBy_. That leaves
    // "" free to mean a plain read in key order, as DatabaseReference::GetValueAsync passes it.
    return Query(conn_, path_, valid_ && ValidSegment(child), std::string(child));
}

ReadTask DatabaseReference::GetValueAsync() const { return Read(conn_, path_, valid_, ""); }
ReadTask Query::GetValueAsync() const { return Read(conn_, path_, valid_, orderBy_); }

RankingTask Query::GetRankingAsync(std::size_t count, std::string key) const {
    if (!conn_) return RankingTask(Failed<Ranking>("no database"));
    if (!valid_) return RankingTask(Failed<Ranking>("invalid path"));
    auto s = std::make_shared<detail::TaskState<Ranking>>();
    conn_->Rank(path_, orderBy_, count, key, [s](Ranking ranking, std::exception_ptr error) {
        if (error)
            s->error = error;
        else
            s->result = std::move(ranking);
        s->MarkCompleted();
    });
    return RankingTask(s);
}

std::string DatabaseReference::Path() const { return JoinPath(path_); }

// ---- Instances ----------------------------------------------------------------------------------

namespace {

std::mutex gDefaultsMutex;
std::string gDefaultUrl = BATTLE_LEADERBOARD_URL;
// Weak pointers keep this table from holding a connection open. Once the last owner is gone the
// entry stays behind expired, and the next DefaultInstance call with that key replaces it.
std::map<std::string, std::weak_ptr<Connection>> gInstances;  // by address and folder


}  // namespace

void Database::SetDefaultUrl(std::string url) {
    std::lock_guard<std::mutex> lock(gDefaultsMutex);
    gDefaultUrl = std::move(url);
}

std::string Database::DefaultUrl() {
    std::lock_guard<std::mutex> lock(gDefaultsMutex);
    return gDefaultUrl;
}

std::shared_ptr<Database> Database::Open(const DatabaseOptions& options) {
    return std::make_shared<Database>(Connect(options));
}

std::shared_ptr<Database> Database::DefaultInstance(Engine& engine) {
    // DefaultUrl() takes and releases gDefaultsMutex itself, so it has to run before the lock
    // below: a std::mutex must not be locked twice by one thread.
    DatabaseOptions options{DefaultUrl(), engine.dataFolder().Path()};
    const std::string key = options.url + "\n" + options.dataFolderPath;
    // Held from the lookup through Connect to the store, so two callers with the same key cannot
    // both find nothing and connect twice.
    std::lock_guard<std::mutex> lock(gDefaultsMutex);
    std::shared_ptr<Connection> conn = gInstances[key].lock();
    if (!conn) {
        conn = Connect(options);
        gInstances[key] = conn;
    }
    return std::make_shared<Database>(std::move(conn));
}

DatabaseReference Database::RootReference() const { return DatabaseReference(conn_, {}, true); }

WriteTask Database::NewWriteSecretAsync() const {
    auto s = std::make_shared<detail::TaskState<Done>>();
    conn_->NewSecret([s](std::exception_ptr error) {
        s->error = error;
        s->MarkCompleted();
    });
    return WriteTask(s);
}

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
