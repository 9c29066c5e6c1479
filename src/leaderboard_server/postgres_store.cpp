// The server's PostgreSQL store through libpq: a small pool of connections (one per request
// in flight, up to a limit), every statement with bound parameters, the table made at start-up
// under an advisory lock so that several instances can start at once.
//
// Places. The index users_rank (score, guid in byte order) gives the best entries in O(log n);
// a player's place is one plus the entries above it, which PostgreSQL can only count by walking
// that stretch of the index (its B-trees keep no counts): a few milliseconds a million entries
// above. With Redis, its sorted set answers places in O(log n) instead, kept in step with the
// record by every server that shares it:
//
//  - A write commits its entry and, in the same statement, a mark in rank_pending (the entry's
//    identifier and a fresh token). Only then does the server put the score in Redis, read the
//    record's score again, and remove its mark if the two agree; when they differ another
//    server wrote in between, and it puts the newer score in and looks again. So the last score
//    put into Redis for an entry is always one the record held after it was put: Redis ends
//    where the record is, whatever the order of writes from several servers.
//  - A server killed between its commit and its mark's removal leaves the mark; every server
//    looks at marks older than a second and settles them the same way.
//  - The write is answered after all that, so an answered write is in the record and in the
//    ranking. When Redis cannot be reached the record alone is written (and answered: it is the
//    record), the mark stays, and listings are counted in PostgreSQL until the set is whole.
//  - A Redis that restarted holds no trusted set (see redis_ranking.h): one server builds it
//    again from the record in batches, each batch read again after it was put so that a write
//    during the build is never overwritten by an older score.
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>

#include "leaderboard_server/redis_ranking.h"
#include "leaderboard_server/store.h"

namespace leaderboard_server {

namespace {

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
    PGresult* get() const { return r_; }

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
    PostgresStore(std::string conninfo, const std::string& redis, size_t pool)
        : conninfo_(std::move(conninfo)), poolSize_(std::max<size_t>(1, pool)) {
        {
            Lease c(*this);
            Run(c.get(), "SELECT pg_advisory_lock($1)", {std::to_string(kSchemaLock)});
            try {
                Run(c.get(),
                    "CREATE TABLE IF NOT EXISTS users(guid TEXT PRIMARY KEY, username TEXT NOT NULL, score BIGINT NOT NULL, "
                    "platform TEXT NOT NULL, salt TEXT NOT NULL, secret_hash TEXT NOT NULL)");
                // Scores, then identifiers byte by byte whatever the database's collation: the
                // order of the listing and of places. (It replaces users_score, which ordered
                // identifiers by the collation.)
                Run(c.get(), "CREATE INDEX IF NOT EXISTS users_rank ON users(score, guid COLLATE \"C\")");
                Run(c.get(), "DROP INDEX IF EXISTS users_score");
                Run(c.get(),
                    "CREATE TABLE IF NOT EXISTS rank_pending(guid TEXT PRIMARY KEY, token BIGINT NOT NULL, "
                    "since TIMESTAMPTZ NOT NULL DEFAULT now())");
                Run(c.get(), "CREATE SEQUENCE IF NOT EXISTS rank_token");
            } catch (...) {
                Run(c.get(), "SELECT pg_advisory_unlock($1)", {std::to_string(kSchemaLock)});
                throw;
            }
            Run(c.get(), "SELECT pg_advisory_unlock($1)", {std::to_string(kSchemaLock)});
        }
        if (!redis.empty()) {
            ranking_ = std::make_unique<RedisRanking>(redis, poolSize_);
            keeper_ = std::thread([this] { Keep(); });
        }
    }
    ~PostgresStore() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        stop_.notify_all();
        if (keeper_.joinable()) keeper_.join();
        for (PGconn* c : idle_) PQfinish(c);
    }

    std::optional<Owner> FindOwner(const std::string& guid) override {
        Lease c(*this);
        Result r = Run(c.get(), "SELECT salt, secret_hash FROM users WHERE guid = $1", {guid});
        if (r.Rows() == 0) return std::nullopt;
        return Owner{r.At(0, 0), r.At(0, 1)};
    }

    bool Insert(const Entry& e, const Owner& o) override {
        if (!ranking_) {
            Lease c(*this);
            return InsertOn(c.get(), e, o);
        }
        return Marked(e,
                      "WITH i AS (INSERT INTO users(guid, username, score, platform, salt, secret_hash) "
                      "VALUES($1, $2, $3, $4, $5, $6) ON CONFLICT (guid) DO NOTHING RETURNING guid) " +
                          std::string(kMark) + " FROM i " + kMarkConflict,
                      o);
    }

    bool Update(const Entry& e, const Owner& o) override {
        if (!ranking_) {
            Lease c(*this);
            Result r = Run(c.get(),
                           "UPDATE users SET username = $2, score = $3, platform = $4 WHERE guid = $1 AND salt = $5 AND "
                           "secret_hash = $6",
                           {e.guid, e.username, std::to_string(e.score), e.platform, o.salt, o.hash});
            return r.Changed() == 1;
        }
        return Marked(e,
                      "WITH u AS (UPDATE users SET username = $2, score = $3, platform = $4 WHERE guid = $1 AND "
                      "salt = $5 AND secret_hash = $6 RETURNING guid) " +
                          std::string(kMark) + " FROM u " + kMarkConflict,
                      o);
    }

    Standing Rank(size_t count, const std::string& guid) override {
        if (ranking_) {
            try {
                RedisRanking::Answer a = ranking_->Read(count, guid);
                if (a.ready) return FromRanking(a, guid);
            } catch (const StoreError& e) {
                std::cerr << "battle-leaderboard: places counted in PostgreSQL: " << e.what() << "\n";
            }
        }
        return Counted(count, guid);
    }

    std::vector<Entry> All() override {
        Lease c(*this);
        Result r = Run(c.get(), "SELECT guid, username, score, platform FROM users ORDER BY score, guid COLLATE \"C\"");
        std::vector<Entry> out;
        out.reserve(static_cast<size_t>(r.Rows()));
        for (int i = 0; i < r.Rows(); ++i) out.push_back({r.At(i, 0), r.At(i, 1), std::stoll(r.At(i, 2)), r.At(i, 3)});
        return out;
    }

    std::vector<Entry> Page(const std::optional<Position>& after, std::size_t limit) override {
        Lease c(*this);
        // Identifiers byte by byte, as the index users_rank keeps them: each page is a walk of it.
        Result r = after ? Run(c.get(),
                               "SELECT guid, username, score, platform FROM users WHERE (score, guid COLLATE \"C\") > "
                               "($1, $2) ORDER BY score, guid COLLATE \"C\" LIMIT $3",
                               {std::to_string(after->score), after->guid, std::to_string(limit)})
                         : Run(c.get(),
                               "SELECT guid, username, score, platform FROM users ORDER BY score, guid COLLATE \"C\" "
                               "LIMIT $1",
                               {std::to_string(limit)});
        std::vector<Entry> out;
        out.reserve(static_cast<size_t>(r.Rows()));
        for (int i = 0; i < r.Rows(); ++i) out.push_back({r.At(i, 0), r.At(i, 1), std::stoll(r.At(i, 2)), r.At(i, 3)});
        return out;
    }

    void InsertMany(const std::vector<std::pair<Entry, Owner>>& entries) override {
        {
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
        if (ranking_) {
            std::vector<RedisRanking::Score> scores;
            for (const auto& [e, o] : entries) scores.push_back({e.guid, e.score});
            PushChecked(scores);
        }
    }

    void Clear() override {
        Lease c(*this);
        Run(c.get(), "DELETE FROM users");
        Run(c.get(), "DELETE FROM rank_pending");
        if (ranking_) ranking_->Clear();
    }

private:
    // The mark of a write waiting for its score to be in Redis, made by the write's statement.
    static constexpr const char* kMark = "INSERT INTO rank_pending(guid, token) SELECT guid, nextval('rank_token')";
    static constexpr const char* kMarkConflict =
        "ON CONFLICT (guid) DO UPDATE SET token = EXCLUDED.token, since = now() RETURNING token";

    // Runs a write that marks the entry, then settles the mark. False when nothing was written.
    bool Marked(const Entry& e, const std::string& sql, const Owner& o) {
        std::int64_t token = 0;
        {
            Lease c(*this);
            Result r = Run(c.get(), sql.c_str(), {e.guid, e.username, std::to_string(e.score), e.platform, o.salt, o.hash});
            if (r.Rows() != 1) return false;
            token = std::stoll(r.At(0, 0));
        }
        try {
            Settle(e.guid, e.score, token);
        } catch (const StoreError& x) {
            // The record has the write; the mark stays until a server can settle it.
            std::cerr << "battle-leaderboard: the ranking lags the record: " << x.what() << "\n";
        }
        return true;
    }

    // Puts `score` into Redis, then reads the record's score again: while they differ (another
    // server wrote in between), puts the newer one and looks again. The mark `token` (0: none)
    // goes when the record agrees with what was put. The removal's commit is not waited for:
    // a mark that comes back after a crash is settled again, to the same end.
    void Settle(const std::string& guid, std::int64_t score, std::int64_t token) {
        for (int round = 0; round < 8; ++round) {
            ranking_->Push({{guid, score}});
            Lease c(*this);
            Result r = Run(c.get(),
                           "WITH quick AS (SELECT set_config('synchronous_commit', 'off', true) AS v), "
                           "now_ AS (SELECT score FROM users WHERE guid = $1), "
                           "gone AS (DELETE FROM rank_pending WHERE guid = $1 AND token = $2 AND "
                           "(SELECT score FROM now_) = $3 AND (SELECT v FROM quick) IS NOT NULL RETURNING 1) "
                           "SELECT (SELECT score FROM now_), (SELECT count(*) FROM gone)",
                           {guid, std::to_string(token), std::to_string(score)});
            if (r.Rows() != 1 || PQgetisnull(r.get(), 0, 0)) return;  // the entry is gone (a cleared board)
            const std::int64_t now = std::stoll(r.At(0, 0));
            if (now == score) return;
            score = now;
        }
        throw StoreError("the entry " + guid + " kept changing while its score was put into Redis");
    }

    // Puts many scores in at once, then settles those the record no longer agrees with.
    void PushChecked(const std::vector<RedisRanking::Score>& scores) {
        ranking_->Push(scores);
        std::string list = "{";
        for (const auto& [g, s] : scores) list += (list.size() > 1 ? ",\"" : "\"") + g + "\"";
        list += "}";
        std::vector<std::pair<std::string, std::int64_t>> now;
        {
            Lease c(*this);
            Result r = Run(c.get(), "SELECT guid, score FROM users WHERE guid = ANY($1::text[])", {list});
            for (int i = 0; i < r.Rows(); ++i) now.push_back({r.At(i, 0), std::stoll(r.At(i, 1))});
        }
        std::sort(now.begin(), now.end());
        for (const auto& [g, s] : scores) {
            auto it = std::lower_bound(now.begin(), now.end(), std::make_pair(g, INT64_MIN));
            if (it != now.end() && it->first == g && it->second != s) Settle(g, it->second, 0);
        }
    }

    // The entries Redis placed, with their names from the record.
    Standing FromRanking(const RedisRanking::Answer& a, const std::string& guid) {
        std::string list = "{";
        auto add = [&](const std::string& g) { list += (list.size() > 1 ? ",\"" : "\"") + g + "\""; };
        for (const auto& [g, s] : a.top) add(g);
        if (a.player) add(guid);
        list += "}";
        std::vector<Entry> found;
        {
            Lease c(*this);
            Result r = Run(c.get(), "SELECT guid, username, score, platform FROM users WHERE guid = ANY($1::text[])", {list});
            for (int i = 0; i < r.Rows(); ++i) found.push_back({r.At(i, 0), r.At(i, 1), std::stoll(r.At(i, 2)), r.At(i, 3)});
        }
        // Redis's score with the record's name: the places and scores shown are of one moment.
        auto entry = [&](const std::string& g, std::int64_t score) -> std::optional<Entry> {
            for (const Entry& e : found)
                if (e.guid == g) return Entry{e.guid, e.username, score, e.platform};
            return std::nullopt;
        };
        Standing out;
        for (size_t i = 0; i < a.top.size(); ++i)
            if (auto e = entry(a.top[i].first, a.top[i].second)) out.top.push_back({static_cast<std::int64_t>(i) + 1, *e});
        if (a.player)
            if (auto e = entry(guid, a.player->score)) out.player = Placed{a.player->rank + 1, *e};
        return out;
    }

    // Places counted in PostgreSQL: the best through the index, the player's by counting the
    // entries above it.
    Standing Counted(size_t count, const std::string& guid) {
        Lease c(*this);
        Standing out;
        Result top = Run(c.get(),
                         "SELECT guid, username, score, platform FROM users ORDER BY score DESC, guid COLLATE \"C\" DESC "
                         "LIMIT $1",
                         {std::to_string(count)});
        for (int i = 0; i < top.Rows(); ++i)
            out.top.push_back({i + 1, {top.At(i, 0), top.At(i, 1), std::stoll(top.At(i, 2)), top.At(i, 3)}});
        if (guid.empty()) return out;
        Result own = Run(c.get(),
                         "SELECT u.guid, u.username, u.score, u.platform, "
                         "(SELECT count(*) FROM users a WHERE a.score > u.score) + "
                         "(SELECT count(*) FROM users a WHERE a.score = u.score AND a.guid COLLATE \"C\" > u.guid COLLATE \"C\") "
                         "FROM users u WHERE u.guid = $1",
                         {guid});
        if (own.Rows() == 1)
            out.player = Placed{std::stoll(own.At(0, 4)) + 1,
                                {own.At(0, 0), own.At(0, 1), std::stoll(own.At(0, 2)), own.At(0, 3)}};
        return out;
    }

    // Until the store closes, every quarter second: builds the ranking again when Redis holds
    // no trusted one, and settles the marks of writes whose server went away.
    void Keep() {
        std::string lastWhy;  // said once, not four times a second
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_.wait_for(lock, std::chrono::milliseconds(250), [this] { return stopping_; })) {
            lock.unlock();
            try {
                if (!ranking_->Ready() && ranking_->ClaimRebuild()) Rebuild();
                SettleLeftMarks();
                lastWhy.clear();
            } catch (const std::exception& e) {
                if (e.what() != lastWhy) std::cerr << "battle-leaderboard: keeping the ranking: " << e.what() << "\n";
                lastWhy = e.what();
            }
            lock.lock();
        }
    }

    void SettleLeftMarks() {
        std::vector<std::pair<std::string, std::int64_t>> marks;
        {
            Lease c(*this);
            Result r = Run(c.get(), "SELECT guid, token FROM rank_pending WHERE since < now() - interval '1 second' LIMIT 1000");
            for (int i = 0; i < r.Rows(); ++i) marks.push_back({r.At(i, 0), std::stoll(r.At(i, 1))});
        }
        for (const auto& [guid, token] : marks) {
            std::optional<std::int64_t> score;
            {
                Lease c(*this);
                Result r = Run(c.get(), "SELECT score FROM users WHERE guid = $1", {guid});
                if (r.Rows() == 1) score = std::stoll(r.At(0, 0));
                else Run(c.get(), "DELETE FROM rank_pending WHERE guid = $1 AND token = $2", {guid, std::to_string(token)});
            }
            if (score) Settle(guid, *score, token);
        }
    }

    // The whole set again from the record, in batches in the order of identifiers, without
    // holding more than a batch.
    void Rebuild() {
        const auto start = std::chrono::steady_clock::now();
        ranking_->StartRebuild();
        std::string last;
        long long total = 0;
        for (;;) {
            std::vector<RedisRanking::Score> batch;
            {
                Lease c(*this);
                Result r = Run(c.get(), "SELECT guid, score FROM users WHERE guid > $1 ORDER BY guid LIMIT 5000", {last});
                for (int i = 0; i < r.Rows(); ++i) batch.push_back({r.At(i, 0), std::stoll(r.At(i, 1))});
            }
            if (batch.empty()) break;
            PushChecked(batch);
            total += static_cast<long long>(batch.size());
            last = batch.back().first;
            if (!ranking_->KeepRebuild()) throw StoreError("the claim to build the ranking was lost");
        }
        ranking_->FinishRebuild();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::cerr << "battle-leaderboard: the ranking was built from the record: " << total << " entries in " << seconds
                  << " s\n";
    }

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
        free_.wait(lock, [this] { return !idle_.empty() || open_ < poolSize_; });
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
    size_t poolSize_;
    std::unique_ptr<RedisRanking> ranking_;
    std::thread keeper_;
    bool stopping_ = false;
    std::condition_variable stop_;
    std::mutex mutex_;
    std::condition_variable free_;
    std::vector<PGconn*> idle_;
    size_t open_ = 0;
};

}  // namespace

std::unique_ptr<Store> OpenPostgresStore(const std::string& conninfo, const std::string& redis, size_t pool) {
    return std::make_unique<PostgresStore>(conninfo, redis, pool);
}

}  // namespace leaderboard_server
