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
//  - Writes in flight at once go together: a writer thread takes the writes waiting (each
//    entry at most once, and none another writer is committing, so that two writes of one
//    entry commit in the order they came) and commits them in one statement (one flush of the
//    log for all), puts their scores into Redis in one command, reads the record again in one
//    more statement, and answers them all; a remover thread removes their marks afterwards,
//    many batches' at a time (a mark that stays a little longer is only settled twice). A few writers do so at
//    once, each with its own connections. No write is answered before its batch's commit
//    returned, and a batch locks its rows in the order of identifiers, so that two servers'
//    batches never wait on each other in a circle.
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
#include <deque>
#include <iostream>
#include <mutex>
#include <set>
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

// A PostgreSQL array literal of texts: every element quoted, quotes and backslashes escaped.
std::string TextArray(const std::vector<const std::string*>& items) {
    std::string out = "{";
    for (const std::string* item : items) {
        if (out.size() > 1) out += ',';
        out += '"';
        for (char ch : *item) {
            if (ch == '"' || ch == '\\') out += '\\';
            out += ch;
        }
        out += '"';
    }
    return out + "}";
}

std::string NumberArray(const std::vector<std::int64_t>& items) {
    std::string out = "{";
    for (std::int64_t n : items) out += (out.size() > 1 ? "," : "") + std::to_string(n);
    return out + "}";
}

// The rows of one batch of writes, arrays in the order of the batch: updates rewrite an entry
// still owned by the same salt and hash, inserts create one that does not exist; the rows of
// updated entries are locked first, in the order of identifiers.
constexpr const char* kBatchRows =
    "WITH v AS (SELECT * FROM unnest($1::text[], $2::text[], $3::bigint[], $4::text[], $5::text[], $6::text[], "
    "$7::bool[]) AS v(guid, username, score, platform, salt, secret_hash, fresh)), "
    "locked AS (SELECT u.guid FROM users u WHERE u.guid IN (SELECT guid FROM v WHERE NOT fresh) ORDER BY u.guid "
    "FOR UPDATE OF u), "
    "up AS (UPDATE users u SET username = v.username, score = v.score, platform = v.platform FROM v "
    "WHERE u.guid = v.guid AND NOT v.fresh AND u.salt = v.salt AND u.secret_hash = v.secret_hash "
    "AND u.guid IN (SELECT guid FROM locked) RETURNING u.guid), "
    "ins AS (INSERT INTO users(guid, username, score, platform, salt, secret_hash) "
    "SELECT guid, username, score, platform, salt, secret_hash FROM v WHERE fresh ORDER BY guid "
    "ON CONFLICT (guid) DO NOTHING RETURNING guid), "
    "changed AS (SELECT guid FROM up UNION ALL SELECT guid FROM ins) ";
// ... and with Redis, each written entry's mark (its fresh token returned), in the same order.
constexpr const char* kBatchMarked =
    "INSERT INTO rank_pending(guid, token) SELECT guid, nextval('rank_token') FROM changed ORDER BY guid "
    "ON CONFLICT (guid) DO UPDATE SET token = EXCLUDED.token, since = now() RETURNING guid, token";
constexpr const char* kBatchPlain = "SELECT guid, 0 FROM changed";
// After a batch's scores went into Redis: the entries whose score in the record is no longer
// the one put (another server rewrote them meanwhile), with the record's score. Only reads.
constexpr const char* kBatchCheck =
    "SELECT m.guid, m.token, u.score FROM unnest($1::text[], $2::bigint[], $3::bigint[]) AS m(guid, token, score) "
    "JOIN users u USING (guid) WHERE u.score <> m.score";
// The marks of settled writes, each removed only while it is still the mark of that write (a
// later write of the entry has made a new one); locked in the order of identifiers.
constexpr const char* kBatchRemove =
    "WITH m AS (SELECT * FROM unnest($1::text[], $2::bigint[]) AS m(guid, token)), "
    "doomed AS (SELECT p.guid FROM rank_pending p JOIN m ON p.guid = m.guid AND p.token = m.token "
    "ORDER BY p.guid FOR UPDATE OF p) "
    "DELETE FROM rank_pending WHERE guid IN (SELECT guid FROM doomed)";

// A statement prepared on the connection under `name`, with these parameters.
Result Prepared(PGconn* c, const char* name, std::initializer_list<std::string> params) {
    std::vector<const char*> values;
    std::vector<int> lengths;
    for (const auto& p : params) {
        values.push_back(p.c_str());
        lengths.push_back(static_cast<int>(p.size()));
    }
    return Result(c, PQexecPrepared(c, name, static_cast<int>(values.size()), values.data(), lengths.data(), nullptr, 0));
}

// The pointers in `values` refer to the strings in `params`, which live until the caller's full
// expression ends, so they outlast the blocking call. Null types and formats mean that parameters
// go as text and the server infers their types.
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
    PostgresStore(std::string conninfo, const std::string& redis, size_t pool, const RankingAlarm& alarm, size_t writers)
        : conninfo_(std::move(conninfo)), poolSize_(std::max<size_t>(1, pool)), alarm_(alarm) {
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
        // Several at once, each a batch on its own connection: PostgreSQL works on a statement
        // with one process, and a batch's rows cost processor time and reads beside the flush.
        for (size_t i = 0; i < std::max<size_t>(1, writers); ++i) writers_.emplace_back([this] { Writer(); });
        if (ranking_) remover_ = std::thread([this] { Remover(); });
    }
    ~PostgresStore() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        stop_.notify_all();
        if (keeper_.joinable()) keeper_.join();
        {
            std::lock_guard<std::mutex> lock(writeMutex_);
            writerStopping_ = true;
        }
        writeWake_.notify_all();
        for (auto& w : writers_) w.join();
        {
            std::lock_guard<std::mutex> lock(writeMutex_);
            removerStopping_ = true;
        }
        removeWake_.notify_all();
        if (remover_.joinable()) remover_.join();
        for (PGconn* c : idle_) PQfinish(c);
    }

    std::optional<WriteBatches> Batches() override {
        std::lock_guard<std::mutex> lock(writeMutex_);
        return batches_;
    }

    std::optional<RankingLag> Lag() override {
        if (!ranking_) return std::nullopt;
        std::lock_guard<std::mutex> lock(mutex_);
        return lag_.value_or(RankingLag{});  // nothing waiting, until the first look says otherwise
    }

    std::optional<Owner> FindOwner(const std::string& guid) override {
        Lease c(*this);
        Prepare(c.get());
        Result r = Prepared(c.get(), "owner", {guid});
        if (r.Rows() == 0) return std::nullopt;
        return Owner{r.At(0, 0), r.At(0, 1)};
    }

    bool Insert(const Entry& e, const Owner& o) override { return Write(e, o, true); }

    bool Update(const Entry& e, const Owner& o) override { return Write(e, o, false); }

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
    // One write waiting for its batch; the writer fills in the outcome.
    struct Queued {
        const Entry* entry;
        const Owner* owner;
        bool fresh;  // a new entry
        bool finished = false;
        bool done = false;  // written (false: it exists already, or belongs to another owner)
        std::int64_t token = 0;
        std::string error;
        std::condition_variable answered;  // its own: a batch wakes only its writes
    };
    static constexpr size_t kBatch = 512;

    // Queues the write and waits until its batch is committed (and settled in Redis).
    bool Write(const Entry& e, const Owner& o, bool fresh) {
        Queued q{&e, &o, fresh, false, false, 0, {}, {}};
        std::unique_lock<std::mutex> lock(writeMutex_);
        if (writerStopping_) throw StoreError("the store is closing");
        queue_.push_back(&q);
        writeWake_.notify_one();
        q.answered.wait(lock, [&] { return q.finished; });
        if (!q.error.empty()) throw StoreError(q.error);
        return q.done;
    }

    // A writer's own connections: one committing, one settling (not waiting for the disk).
    struct Links {
        PGconn* commit = nullptr;
        PGconn* settle = nullptr;
    };

    // Takes the writes waiting (up to kBatch) that no other writer is committing: each entry
    // once, the first of its writes, so that two writes of one entry commit in the order they
    // came. Empty when there is none.
    std::vector<Queued*> TakeBatch() {
        std::vector<Queued*> batch;
        std::set<std::string> seen;
        for (auto it = queue_.begin(); it != queue_.end() && batch.size() < kBatch;) {
            const std::string& guid = (*it)->entry->guid;
            const bool first = seen.insert(guid).second;
            if (first && !inFlight_.count(guid)) {
                batch.push_back(*it);
                it = queue_.erase(it);
            } else {
                ++it;
            }
        }
        for (const Queued* q : batch) inFlight_.insert(q->entry->guid);
        return batch;
    }

    // Until the store closes: takes the writes waiting, commits them together, settles them in
    // Redis, answers them. Several writers run at once, each on its own connections.
    void Writer() {
        Links links;
        std::unique_lock<std::mutex> lock(writeMutex_);
        for (;;) {
            std::vector<Queued*> batch;
            writeWake_.wait(lock, [&] {
                batch = TakeBatch();
                return !batch.empty() || (writerStopping_ && queue_.empty());
            });
            if (batch.empty()) break;
            lock.unlock();
            const auto start = std::chrono::steady_clock::now();
            Commit(batch, links);
            const auto committed = std::chrono::steady_clock::now();
            lock.lock();
            for (const Queued* q : batch) inFlight_.erase(q->entry->guid);
            writeWake_.notify_all();  // a write held behind one of these may go now
            lock.unlock();
            if (ranking_) SettleBatch(batch, links);
            const auto settled = std::chrono::steady_clock::now();
            lock.lock();
            ++batches_.batches;
            batches_.writes += static_cast<long long>(batch.size());
            batches_.commitSeconds += std::chrono::duration<double>(committed - start).count();
            batches_.settleSeconds += std::chrono::duration<double>(settled - committed).count();
            for (Queued* q : batch) {
                q->finished = true;
                q->answered.notify_one();
            }
        }
        lock.unlock();
        if (links.commit) PQfinish(links.commit);
        if (links.settle) PQfinish(links.settle);
    }

    // Until the writers have stopped: removes the marks of settled writes, many at a time.
    void Remover() {
        Links links;
        std::unique_lock<std::mutex> lock(writeMutex_);
        for (;;) {
            removeWake_.wait(lock, [this] { return removerStopping_ || !removals_.empty(); });
            if (removals_.empty()) break;
            std::vector<std::pair<std::string, std::int64_t>> marks;
            marks.swap(removals_);
            lock.unlock();
            try {
                std::vector<const std::string*> guids;
                std::vector<std::int64_t> tokens;
                for (const auto& [g, t] : marks) {
                    guids.push_back(&g);
                    tokens.push_back(t);
                }
                const std::string params[] = {TextArray(guids), NumberArray(tokens)};
                const char* v[2] = {params[0].c_str(), params[1].c_str()};
                PGconn* c = WriterConnection(links.settle, true);
                Result(c, PQexecPrepared(c, "remove", 2, v, nullptr, nullptr, 0));
            } catch (const StoreError& x) {
                // They stay, and a server settles them again after a second.
                std::cerr << "battle-leaderboard: settled marks not removed: " << x.what() << "\n";
            }
            lock.lock();
        }
        lock.unlock();
        if (links.settle) PQfinish(links.settle);
    }

    // The writer's connection (made again when broken) with its statements prepared.
    PGconn* WriterConnection(PGconn*& c, bool settling) {
        if (c && PQstatus(c) == CONNECTION_OK) return c;
        if (c) PQfinish(c);
        c = PQconnectdb(conninfo_.c_str());
        if (PQstatus(c) != CONNECTION_OK) {
            std::string why = c ? PQerrorMessage(c) : "out of memory";
            PQfinish(c);
            c = nullptr;
            throw StoreError("PostgreSQL: cannot connect: " + why);
        }
        PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
        try {
            if (settling) {
                // A removed mark lost in a crash comes back and is settled again, to the same
                // end: the removals need not wait for the disk.
                Run(c, "SET synchronous_commit = off");
                Result(c, PQprepare(c, "check", kBatchCheck, 0, nullptr));
                Result(c, PQprepare(c, "remove", kBatchRemove, 0, nullptr));
            } else {
                const std::string sql = std::string(kBatchRows) + (ranking_ ? kBatchMarked : kBatchPlain);
                Result(c, PQprepare(c, "write", sql.c_str(), 0, nullptr));
            }
        } catch (...) {
            PQfinish(c);
            c = nullptr;
            throw;
        }
        return c;
    }

    // Commits the batch in one statement; when it fails each write is tried alone, so that one
    // that cannot be written fails alone.
    void Commit(std::vector<Queued*>& batch, Links& links) {
        try {
            CommitOnce(batch, links);
        } catch (const StoreError& e) {
            if (batch.size() == 1) {
                batch[0]->error = e.what();
                return;
            }
            for (Queued* q : batch) {
                std::vector<Queued*> one{q};
                try {
                    CommitOnce(one, links);
                } catch (const StoreError& x) {
                    q->error = x.what();
                }
            }
        }
    }

    void CommitOnce(std::vector<Queued*>& batch, Links& links) {
        std::vector<const std::string*> guids, names, platforms, salts, hashes;
        std::vector<std::int64_t> scores;
        std::string fresh = "{";
        for (const Queued* q : batch) {
            guids.push_back(&q->entry->guid);
            names.push_back(&q->entry->username);
            scores.push_back(q->entry->score);
            platforms.push_back(&q->entry->platform);
            salts.push_back(&q->owner->salt);
            hashes.push_back(&q->owner->hash);
            fresh += std::string(fresh.size() > 1 ? "," : "") + (q->fresh ? "t" : "f");
        }
        fresh += "}";
        const std::string params[] = {TextArray(guids),     TextArray(names),  NumberArray(scores), TextArray(platforms),
                                      TextArray(salts),     TextArray(hashes), fresh};
        const char* values[7];
        int lengths[7];
        for (int i = 0; i < 7; ++i) {
            values[i] = params[i].c_str();
            lengths[i] = static_cast<int>(params[i].size());
        }
        PGconn* c = WriterConnection(links.commit, false);
        Result r(c, PQexecPrepared(c, "write", 7, values, lengths, nullptr, 0));
        for (int i = 0; i < r.Rows(); ++i) {
            const std::string guid = r.At(i, 0);
            for (Queued* q : batch)
                if (q->entry->guid == guid) {
                    q->done = true;
                    q->token = std::stoll(r.At(i, 1));
                }
        }
    }

    // Puts the batch's written scores into Redis, then removes the marks of those the record
    // still holds; an entry another server rewrote meanwhile is settled on its own.
    void SettleBatch(const std::vector<Queued*>& batch, Links& links) {
        std::vector<RedisRanking::Score> scores;
        std::vector<const std::string*> guids;
        std::vector<std::int64_t> tokens, values;
        for (const Queued* q : batch)
            if (q->done) {
                scores.push_back({q->entry->guid, q->entry->score});
                guids.push_back(&q->entry->guid);
                tokens.push_back(q->token);
                values.push_back(q->entry->score);
            }
        if (scores.empty()) return;
        try {
            ranking_->Push(scores);
            const std::string params[] = {TextArray(guids), NumberArray(tokens), NumberArray(values)};
            const char* v[3] = {params[0].c_str(), params[1].c_str(), params[2].c_str()};
            PGconn* c = WriterConnection(links.settle, true);
            Result r(c, PQexecPrepared(c, "check", 3, v, nullptr, nullptr, 0));
            std::set<std::string> moved;
            for (int i = 0; i < r.Rows(); ++i) {
                moved.insert(r.At(i, 0));
                Settle(r.At(i, 0), std::stoll(r.At(i, 2)), std::stoll(r.At(i, 1)));  // removes its mark
            }
            // The others' marks go after the answer, by the remover: a mark that stays a little
            // longer only costs a server a second look.
            std::lock_guard<std::mutex> lock(writeMutex_);
            for (const Queued* q : batch)
                if (q->done && !moved.count(q->entry->guid)) removals_.push_back({q->entry->guid, q->token});
            removeWake_.notify_one();
        } catch (const StoreError& x) {
            // The record has the writes; their marks stay until a server can settle them.
            std::cerr << "battle-leaderboard: the ranking lags the record: " << x.what() << "\n";
        }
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
            Prepare(c.get());
            Result r = Prepared(c.get(), "named", {list});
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
        auto nextLook = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_.wait_for(lock, std::chrono::milliseconds(250), [this] { return stopping_; })) {
            lock.unlock();
            try {
                if (std::chrono::steady_clock::now() >= nextLook) {
                    nextLook = std::chrono::steady_clock::now() + alarm_.every;
                    LookAtLag();
                }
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

    // Counts the unsettled marks and says so when they pile up or grow old, and again when
    // they are back within the limits.
    void LookAtLag() {
        RankingLag now;
        {
            Lease c(*this);
            Result r = Run(c.get(),
                           "SELECT count(*), COALESCE(EXTRACT(EPOCH FROM now() - min(since)), 0)::float8 FROM "
                           "(SELECT since FROM rank_pending LIMIT $1) p",
                           {std::to_string(RankingLag::kMaxCounted)});
            now.pending = std::stoll(r.At(0, 0));
            now.oldestSeconds = std::stod(r.At(0, 1));
        }
        now.alarm = now.pending > alarm_.pending || now.oldestSeconds > alarm_.oldestSeconds;
        bool was = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            was = lag_ && lag_->alarm;
            lag_ = now;
        }
        const auto at = std::chrono::steady_clock::now();
        if (now.alarm && (!was || at - lastAlarmSaid_ >= std::chrono::minutes(1))) {
            lastAlarmSaid_ = at;
            std::cerr << "battle-leaderboard: warning: the ranking lags the record: " << now.pending
                      << (now.pending >= RankingLag::kMaxCounted ? " or more" : "") << " writes not yet in Redis, the oldest "
                      << static_cast<long long>(now.oldestSeconds) << " s old (limits " << alarm_.pending << " writes, "
                      << alarm_.oldestSeconds << " s); listings are counted in PostgreSQL until they are settled: "
                      << "is Redis reachable?\n";
        } else if (!now.alarm && was) {
            std::cerr << "battle-leaderboard: the ranking has caught up with the record (" << now.pending
                      << " writes waiting)\n";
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
        // If `Acquire` throws, no lease exists and `Release` is not called, which is why `Acquire`
        // takes back its own count.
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

    // The statements of every write and listing, planned once a connection (once the table is
    // there), for Prepared().
    void Prepare(PGconn* c) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (prepared_.count(c)) return;
        }
        Result(c, PQprepare(c, "owner", "SELECT salt, secret_hash FROM users WHERE guid = $1", 0, nullptr));
        Result(c, PQprepare(c, "named", "SELECT guid, username, score, platform FROM users WHERE guid = ANY($1::text[])", 0,
                            nullptr));
        std::lock_guard<std::mutex> lock(mutex_);
        prepared_.insert(c);
    }

    void Release(PGconn* c) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (PQstatus(c) == CONNECTION_OK && PQtransactionStatus(c) == PQTRANS_IDLE) {
            idle_.push_back(c);
        } else {
            prepared_.erase(c);
            PQfinish(c);
            --open_;
        }
        free_.notify_one();
    }

    std::string conninfo_;
    size_t poolSize_;
    RankingAlarm alarm_;
    std::optional<RankingLag> lag_;  // under mutex_
    std::chrono::steady_clock::time_point lastAlarmSaid_;
    // The writers' queue.
    std::mutex writeMutex_;
    std::condition_variable writeWake_;
    std::deque<Queued*> queue_;
    std::set<std::string> inFlight_;  // entries a writer is committing
    std::vector<std::pair<std::string, std::int64_t>> removals_;  // settled marks: entry, token
    std::condition_variable removeWake_;
    bool removerStopping_ = false;
    std::thread remover_;
    WriteBatches batches_;
    bool writerStopping_ = false;
    std::vector<std::thread> writers_;
    std::unique_ptr<RedisRanking> ranking_;
    std::thread keeper_;
    bool stopping_ = false;
    std::condition_variable stop_;
    std::mutex mutex_;
    std::condition_variable free_;
    std::vector<PGconn*> idle_;
    std::set<PGconn*> prepared_;  // pooled connections with the statements of Prepare
    // Counts idle, leased and still connecting ones together.
    size_t open_ = 0;
};

}  // namespace

std::unique_ptr<Store> OpenPostgresStore(const std::string& conninfo, const std::string& redis, size_t pool,
                                         const RankingAlarm& alarm, size_t writers) {
    return std::make_unique<PostgresStore>(conninfo, redis, pool, alarm, writers);
}

}  // namespace leaderboard_server
