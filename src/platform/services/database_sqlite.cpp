// The embedded store: the JSON tree in one SQLite file of the data folder, so the leaderboard
// works with no server. Each write is one row (its path and JSON text); a read lays the rows at
// and below a path over each other in the order written, so a later write at any depth wins.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/services/database_store.h"

namespace platform::db {

namespace {

class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            throw DatabaseException(std::string("embedded store: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    void Bind(int i, const std::string& text) { sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT); }
    // True while there is a row.
    bool Step() {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw DatabaseException(std::string("embedded store: ") + sqlite3_errmsg(db_));
    }
    void Reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    std::string Text(int col) const {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
    }
    sqlite3_int64 Int(int col) const { return sqlite3_column_int64(stmt_, col); }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

Path Split(const std::string& joined) {
    Path p;
    if (joined.empty()) return p;
    size_t start = 0;
    for (;;) {
        size_t slash = joined.find('/', start);
        p.push_back(joined.substr(start, slash - start));
        if (slash == std::string::npos) return p;
        start = slash + 1;
    }
}

class EmbeddedStore final : public Store {
public:
    explicit EmbeddedStore(const std::string& file) {
        // The store is the player's own, like the saved game: readable by the user only. SQLite
        // gives its journal files the same permissions as the store's file.
        if (int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); fd >= 0) {
            ::fchmod(fd, 0600);
            ::close(fd);
        }
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw DatabaseException("embedded store: cannot open: " + why);
        }
        sqlite3_busy_timeout(db_, 5000);
        Exec("PRAGMA journal_mode=WAL");
        Exec("CREATE TABLE IF NOT EXISTS node(path TEXT PRIMARY KEY, value TEXT NOT NULL)");
    }
    ~EmbeddedStore() override { sqlite3_close(db_); }

    void Write(const Path& path, const std::string& json) override {
        ParseJson(json);  // refuses what is not JSON before anything changes
        const std::string p = JoinPath(path);
        Exec("BEGIN IMMEDIATE");
        try {
            // Everything at and below the path goes; the new row covers what ancestors hold.
            Statement del(db_, path.empty() ? "DELETE FROM node"
                                            : "DELETE FROM node WHERE path = ?1 OR (path >= ?2 AND path < ?3)");
            if (!path.empty()) {
                del.Bind(1, p);
                del.Bind(2, p + "/");
                del.Bind(3, p + "0");  // '0' follows '/'
            }
            del.Step();
            Statement ins(db_, "INSERT INTO node(path, value) VALUES(?1, ?2)");
            ins.Bind(1, p);
            ins.Bind(2, json);
            ins.Step();
            Exec("COMMIT");
        } catch (...) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    Value Read(const Path& path, const std::string&) override {
        struct Row {
            sqlite3_int64 order;
            std::string path, value;
        };
        std::vector<Row> rows;
        Exec("BEGIN");
        try {
            Statement at(db_, "SELECT rowid, path, value FROM node WHERE path = ?1");
            for (size_t n = 0; n <= path.size(); ++n) {  // the ancestors and the path itself
                at.Reset();
                at.Bind(1, JoinPath(Path(path.begin(), path.begin() + static_cast<long>(n))));
                while (at.Step()) rows.push_back({at.Int(0), at.Text(1), at.Text(2)});
            }
            const std::string p = JoinPath(path);
            Statement below(db_, path.empty() ? "SELECT rowid, path, value FROM node WHERE path <> ''"
                                              : "SELECT rowid, path, value FROM node WHERE path >= ?1 AND path < ?2");
            if (!path.empty()) {
                below.Bind(1, p + "/");
                below.Bind(2, p + "0");
            }
            while (below.Step()) rows.push_back({below.Int(0), below.Text(1), below.Text(2)});
            Exec("COMMIT");
        } catch (...) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.order < b.order; });

        nlohmann::json tree;  // null
        for (const Row& r : rows) {
            nlohmann::json v = nlohmann::json::parse(r.value, nullptr, false);
            if (v.is_discarded()) throw DatabaseException("embedded store: a damaged value at " + r.path);
            const Path rp = Split(r.path);
            if (rp.size() <= path.size()) {  // at or above: the part of it at `path`
                for (size_t i = rp.size(); i < path.size() && !v.is_null(); ++i)
                    v = v.is_object() && v.contains(path[i]) ? nlohmann::json(v[path[i]]) : nlohmann::json();
                tree = std::move(v);
            } else {  // below: set it in place
                nlohmann::json* node = &tree;
                for (size_t i = path.size(); i + 1 < rp.size(); ++i) {
                    if (!node->is_object()) *node = nlohmann::json::object();
                    node = &(*node)[rp[i]];
                }
                if (!node->is_object()) *node = nlohmann::json::object();
                if (v.is_null())
                    node->erase(rp.back());
                else
                    (*node)[rp.back()] = std::move(v);
            }
        }
        return ParseJson(tree.dump());
    }

private:
    void Exec(const char* sql) {
        char* msg = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
            std::string why = msg ? msg : "failure";
            sqlite3_free(msg);
            throw DatabaseException("embedded store: " + why);
        }
    }
    sqlite3* db_ = nullptr;
};

}  // namespace

std::unique_ptr<Store> OpenEmbeddedStore(const std::string& file) { return std::make_unique<EmbeddedStore>(file); }

}  // namespace platform::db
