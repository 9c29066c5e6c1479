// The server's PostgreSQL store through libpq: a small pool of connections (one per request
// in flight, up to a limit), every statement with bound parameters, the table made at start-up
// under an advisory lock so that several instances can start at once.
#include <libpq-fe.h>

#include <condition_variable>
#include <mutex>

#include "leaderboard_server/store.h"

namespace leaderboard_server {

namespace {

constexpr size_t kPoolSize = 8;
constexpr long long kSchemaLock = 0x6c62;  // any number the game's servers agree on

// One result, freed with it; throws on a failed statement.
class Result {
public:
    Result(PGconn* c, PGresult* r) : r_(r) {
        const ExecStatusType st = PQresultStatus(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
            std::string why = r ? PQresultErrorMessage(r) : PQerrorMessage(c);
            PQclear(r);
            throw StoreError("PostgreSQL: " + why);
        }
    }
    ~Result() { PQclear(r_); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    int Rows() const { return PQntuples(r_); }
    std::string At(int row, int col) const { return std::string(PQgetvalue(r_, row, col), PQgetlength(r_, row, col)); }
    int Changed() const { return std::atoi(PQcmdTuples(r_)); }

private:
    PGresult* r_;
};

Result Run(PGconn* c, const char* sql, std::initializer_list<std::string> params = {}) {
    std::vector<const char*> values;
    std::vector<int> lengths;
    for (const auto& p : params) {
        values.push_back(p.c_str());
        lengths.push_back(static_cast<int>(p.size()));
    }
    return Result(c, PQexecParams(c, sql, static_cast<int>(values.size()), nullptr, values.data(), lengths.data(),
                                  nullptr, 0));
}

class PostgresStore final : public Store {
public:
    explicit PostgresStore(std::string conninfo) : conninfo_(std::move(conninfo)) {
        Lease c(*this);
        Run(c.get(), "SELECT pg_advisory_lock($1)", {std::to_string(kSchemaLock)});
        try {
            Run(c.get(),
                "CREATE TABLE IF NOT EXISTS users(guid TEXT PRIMARY KEY, username TEXT NOT NULL, score BIGINT NOT NULL, "
                "platform TEXT NOT NULL, salt TEXT NOT NULL, secret_hash TEXT NOT NULL)");
            Run(c.get(), "CREATE INDEX IF NOT EXISTS users_score ON users(score, guid)");
        } catch (...) {
            Run(c.get(), "SELECT pg_advisory_unlock($1)", {std::to_string(kSchemaLock)});
            throw;
        }
        Run(c.get(), "SELECT pg_advisory_unlock($1)", {std::to_string(kSchemaLock)});
    }
    ~PostgresStore() override {
        for (PGconn* c : idle_) PQfinish(c);
    }

    std::optional<Owner> FindOwner(const std::string& guid) override {
        Lease c(*this);
        Result r = Run(c.get(), "SELECT salt, secret_hash FROM users WHERE guid = $1", {guid});
        if (r.Rows() == 0) return std::nullopt;
        return Owner{r.At(0, 0), r.At(0, 1)};
    }

    bool Insert(const Entry& e, const Owner& o) override {
        Lease c(*this);
        return InsertOn(c.get(), e, o);
    }

    bool Update(const Entry& e, const Owner& o) override {
        Lease c(*this);
        Result r = Run(c.get(),
                       "UPDATE users SET username = $2, score = $3, platform = $4 WHERE guid = $1 AND salt = $5 AND "
                       "secret_hash = $6",
                       {e.guid, e.username, std::to_string(e.score), e.platform, o.salt, o.hash});
        return r.Changed() == 1;
    }

    std::vector<Entry> All() override {
        Lease c(*this);
        Result r = Run(c.get(), "SELECT guid, username, score, platform FROM users ORDER BY score, guid");
        std::vector<Entry> out;
        out.reserve(static_cast<size_t>(r.Rows()));
        for (int i = 0; i < r.Rows(); ++i) out.push_back({r.At(i, 0), r.At(i, 1), std::stoll(r.At(i, 2)), r.At(i, 3)});
        return out;
    }

    std::vector<Entry> Page(const std::optional<Position>& after, std::size_t limit) override {
        Lease c(*this);
        Result r = after ? Run(c.get(),
                               "SELECT guid, username, score, platform FROM users WHERE (score, guid) > ($1, $2) "
                               "ORDER BY score, guid LIMIT $3",
                               {std::to_string(after->score), after->guid, std::to_string(limit)})
                         : Run(c.get(), "SELECT guid, username, score, platform FROM users ORDER BY score, guid LIMIT $1",
                               {std::to_string(limit)});
        std::vector<Entry> out;
        out.reserve(static_cast<size_t>(r.Rows()));
        for (int i = 0; i < r.Rows(); ++i) out.push_back({r.At(i, 0), r.At(i, 1), std::stoll(r.At(i, 2)), r.At(i, 3)});
        return out;
    }

    void InsertMany(const std::vector<std::pair<Entry, Owner>>& entries) override {
        Lease c(*this);
        Run(c.get(), "BEGIN");
        try {
            for (const auto& [e, o] : entries) InsertOn(c.get(), e, o);
            Run(c.get(), "COMMIT");
        } catch (...) {
            PQclear(PQexec(c.get(), "ROLLBACK"));
            throw;
        }
    }

    void Clear() override {
        Lease c(*this);
        Run(c.get(), "DELETE FROM users");
    }

private:
    static bool InsertOn(PGconn* c, const Entry& e, const Owner& o) {
        Result r = Run(c,
                       "INSERT INTO users(guid, username, score, platform, salt, secret_hash) VALUES($1, $2, $3, $4, $5, $6) "
                       "ON CONFLICT (guid) DO NOTHING",
                       {e.guid, e.username, std::to_string(e.score), e.platform, o.salt, o.hash});
        return r.Changed() == 1;
    }

    // A connection for the life of one call; a broken one is dropped instead of going back.
    class Lease {
    public:
        explicit Lease(PostgresStore& s) : s_(s), c_(s.Acquire()) {}
        ~Lease() { s_.Release(c_); }
        PGconn* get() const { return c_; }

    private:
        PostgresStore& s_;
        PGconn* c_;
    };

    PGconn* Acquire() {
        std::unique_lock<std::mutex> lock(mutex_);
        free_.wait(lock, [this] { return !idle_.empty() || open_ < kPoolSize; });
        if (!idle_.empty()) {
            PGconn* c = idle_.back();
            idle_.pop_back();
            return c;
        }
        ++open_;
        lock.unlock();
        PGconn* c = PQconnectdb(conninfo_.c_str());
        if (PQstatus(c) != CONNECTION_OK) {
            std::string why = c ? PQerrorMessage(c) : "out of memory";
            PQfinish(c);
            lock.lock();
            --open_;
            free_.notify_one();
            throw StoreError("PostgreSQL: cannot connect: " + why);
        }
        PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);  // "already exists, skipping"
        return c;
    }

    void Release(PGconn* c) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (PQstatus(c) == CONNECTION_OK && PQtransactionStatus(c) == PQTRANS_IDLE) {
            idle_.push_back(c);
        } else {
            PQfinish(c);
            --open_;
        }
        free_.notify_one();
    }

    std::string conninfo_;
    std::mutex mutex_;
    std::condition_variable free_;
    std::vector<PGconn*> idle_;
    size_t open_ = 0;
};

}  // namespace

std::unique_ptr<Store> OpenPostgresStore(const std::string& conninfo) {
    return std::make_unique<PostgresStore>(conninfo);
}

}  // namespace leaderboard_server
