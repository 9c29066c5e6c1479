// The server's SQLite store: one connection behind a mutex, WAL journal synced on every commit,
// prepared statements.
#include <sqlite3.h>

#include <mutex>

#include "leaderboard_server/store.h"

namespace leaderboard_server {

namespace {

// Keeps the leaderboard in one SQLite table keyed by guid and answers writes, owner lookups,
// listings and rankings from it. Each query or write method holds mutex_ for its whole body, while
// it prepares a statement on the shared db_, binds, steps and reads the columns. The private
// helpers take no lock: they count on the caller holding it or, in the constructor, on nobody else
// having the object yet. Listings run ascending by (score, guid) and rankings run the same order
// backwards, so ties fall the same way in both.
class SqliteStore final : public Store {
public:
    explicit SqliteStore(const std::string& file) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                            nullptr) != SQLITE_OK) {
            // A failed open normally still yields a handle, which holds the message and must be
            // closed; it is null only when SQLite could not allocate it. The text is copied before
            // the close frees it.
            std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw StoreError("cannot open " + file + ": " + why);
        }
        // A lock held by another connection is waited for up to 5 seconds before it becomes a
        // StoreError. Set first, so that the statements below wait too.
        sqlite3_busy_timeout(db_, 5000);
        Exec("PRAGMA journal_mode=WAL");
        // FULL: every commit syncs the WAL before the write is acknowledged, so an acknowledged
        // entry survives a power cut (NORMAL would only survive a crash of this process).
        Exec("PRAGMA synchronous=FULL");
        Exec("CREATE TABLE IF NOT EXISTS users(guid TEXT PRIMARY KEY, username TEXT NOT NULL, score INTEGER NOT NULL, "
             "platform TEXT NOT NULL, salt TEXT NOT NULL, secret_hash TEXT NOT NULL)");
        // With guid as second column the order has no ties, and one index serves both directions,
        // the paging and the counts in Rank.
        Exec("CREATE INDEX IF NOT EXISTS users_score ON users(score, guid)");
    }
    ~SqliteStore() override { sqlite3_close(db_); }

    std::optional<Owner> FindOwner(const std::string& guid) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Stmt s(db_, "SELECT salt, secret_hash FROM users WHERE guid = ?1");
        s.Text(1, guid);
        if (!s.Step()) return std::nullopt;
        return Owner{s.Col(0), s.Col(1)};
    }

    bool Insert(const Entry& e, const Owner& o) override {
        std::lock_guard<std::mutex> lock(mutex_);
        return InsertLocked(e, o);
    }

    // The owner check sits in the WHERE clause, so checking and writing are one statement. False
    // means either an unknown guid or another owner; the stored salt and hash never change here.
    bool Update(const Entry& e, const Owner& o) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Stmt s(db_, "UPDATE users SET username = ?2, score = ?3, platform = ?4 WHERE guid = ?1 AND salt = ?5 AND "
                    "secret_hash = ?6");
        BindAndStep(s, e, o);
        return sqlite3_changes(db_) == 1;
    }

    std::vector<Entry> All() override {
        std::lock_guard<std::mutex> lock(mutex_);
        Stmt s(db_, "SELECT guid, username, score, platform FROM users ORDER BY score, guid");
        std::vector<Entry> out;
        while (s.Step()) out.push_back({s.Col(0), s.Col(1), s.Int64(2), s.Col(3)});
        return out;
    }

    // Counting the entries above the player walks that stretch of the index (SQLite keeps no
    // counts in it): cheap for the boards one machine serves; PostgreSQL with Redis answers
    // places in O(log n) for larger ones.
    Standing Rank(size_t count, const std::string& guid) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Standing out;
        Stmt top(db_, "SELECT guid, username, score, platform FROM users ORDER BY score DESC, guid DESC LIMIT ?1");
        top.Int(1, static_cast<std::int64_t>(count));
        // The place is the number of entries already listed plus one, so the first row gets 1.
        while (top.Step())
            out.top.push_back({static_cast<std::int64_t>(out.top.size()) + 1, {top.Col(0), top.Col(1), top.Int64(2), top.Col(3)}});
        if (guid.empty()) return out;
        Stmt own(db_, "SELECT guid, username, score, platform FROM users WHERE guid = ?1");
        own.Text(1, guid);
        if (!own.Step()) return out;
        Entry e{own.Col(0), own.Col(1), own.Int64(2), own.Col(3)};
        // Must mirror the order of the top list. With a=90, c=70, b=70, d=50, player b has one
        // higher score and one equal score with a greater guid, so its place is 3.
        Stmt above(db_, "SELECT (SELECT count(*) FROM users WHERE score > ?1) + "
                        "(SELECT count(*) FROM users WHERE score = ?1 AND guid > ?2)");
        above.Int(1, e.score);
        above.Text(2, e.guid);
        above.Step();
        out.player = Placed{above.Int64(0) + 1, std::move(e)};
        return out;
    }

    // The position itself is excluded: after (70, b) comes (70, c), then (90, a). Passing the last
    // entry of one page therefore continues with the next.
    std::vector<Entry> Page(const std::optional<Position>& after, std::size_t limit) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // The row value walks the (score, guid) index from the position on.
        Stmt s(db_, after ? "SELECT guid, username, score, platform FROM users WHERE (score, guid) > (?1, ?2) "
                            "ORDER BY score, guid LIMIT ?3"
                          : "SELECT guid, username, score, platform FROM users ORDER BY score, guid LIMIT ?3");
        if (after) {
            s.Int(1, after->score);
            s.Text(2, after->guid);
        }
        // The limit is ?3 in both texts, so its index holds even when ?1 and ?2 are absent.
        s.Int(3, static_cast<std::int64_t>(limit));
        std::vector<Entry> out;
        while (s.Step()) out.push_back({s.Col(0), s.Col(1), s.Int64(2), s.Col(3)});
        return out;
    }

    void InsertMany(const std::vector<std::pair<Entry, Owner>>& entries) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // Takes the write lock up front, so waiting for another writer happens before the first
        // insert. The batch commits as a whole.
        Exec("BEGIN IMMEDIATE");
        try {
            // The result is ignored: an entry whose guid already exists is skipped without failing
            // the batch.
            for (const auto& [e, o] : entries) InsertLocked(e, o);
            Exec("COMMIT");
        } catch (...) {
            // Called directly because Exec could throw here and replace the original error.
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    void Clear() override {
        std::lock_guard<std::mutex> lock(mutex_);
        Exec("DELETE FROM users");
    }

private:
    class Stmt {
    public:
        Stmt(sqlite3* db, const char* sql) : db_(db) {
            if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK) throw StoreError(sqlite3_errmsg(db));
        }
        ~Stmt() { sqlite3_finalize(s_); }
        void Text(int i, const std::string& v) {
            // The explicit size keeps embedded zero bytes, and SQLITE_TRANSIENT makes SQLite copy
            // the text, so v may go away before the step.
            sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        }
        void Int(int i, std::int64_t v) { sqlite3_bind_int64(s_, i, v); }
        bool Step() {
            int rc = sqlite3_step(s_);
            if (rc == SQLITE_ROW) return true;
            if (rc == SQLITE_DONE) return false;
            throw StoreError(sqlite3_errmsg(db_));
        }
        std::string Col(int c) {
            auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, c));
            // A NULL column reads as an empty string. The length is asked for after the text,
            // since fetching the text may convert the value.
            return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s_, c))) : std::string();
        }
        std::int64_t Int64(int c) { return sqlite3_column_int64(s_, c); }

    private:
        sqlite3* db_;
        sqlite3_stmt* s_ = nullptr;
    };

    // Both statements take the entry and its owner as ?1..?6 in the same order.
    static void BindAndStep(Stmt& s, const Entry& e, const Owner& o) {
        s.Text(1, e.guid);
        s.Text(2, e.username);
        s.Int(3, e.score);
        s.Text(4, e.platform);
        s.Text(5, o.salt);
        s.Text(6, o.hash);
        s.Step();
    }

    // A guid already present makes the insert a no-op: the result is false and the existing row
    // keeps its owner.
    bool InsertLocked(const Entry& e, const Owner& o) {
        Stmt s(db_, "INSERT OR IGNORE INTO users(guid, username, score, platform, salt, secret_hash) "
                    "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
        BindAndStep(s, e, o);
        return sqlite3_changes(db_) == 1;
    }

    void Exec(const char* sql) {
        char* msg = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
            std::string why = msg ? msg : "failure";
            sqlite3_free(msg);
            throw StoreError(why);
        }
    }

    // Keeps a step and the sqlite3_changes after it together; the connection's own locking covers
    // only single calls.
    std::mutex mutex_;
    sqlite3* db_ = nullptr;
};

}  // namespace

std::unique_ptr<Store> OpenSqliteStore(const std::string& file) { return std::make_unique<SqliteStore>(file); }

}  // namespace leaderboard_server
