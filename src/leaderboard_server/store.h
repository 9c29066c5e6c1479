// Where build/battle-leaderboard keeps the entries: SQLite in one file, or PostgreSQL, which
// several server instances can share. Every call is safe from any thread, and every value
// reaches the database as a bound parameter, never inside SQL text.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace leaderboard_server {

// One leaderboard entry, as the game writes it.
struct Entry {
    std::string guid;
    std::string username;
    std::int64_t score = 0;
    std::string platform;
};

// What proves who created an entry: a random salt and the SHA-256 of salt and secret, in hex.
struct Owner {
    std::string salt;
    std::string hash;
};

// An entry and its place on the board: 1 for the highest score; among equal scores the greater
// identifier (compared byte by byte) comes first, the order in which the game's cups panel has
// always shown them.
struct Placed {
    std::int64_t position = 0;
    Entry entry;
};

// What a player's board shows: the best entries and the player's own with its place.
struct Standing {
    std::vector<Placed> top;       // best first
    std::optional<Placed> player;  // none when the player has no entry
};

// How far the places in Redis lag the record: the writes whose score is not settled there yet.
struct RankingLag {
    std::int64_t pending = 0;    // unsettled marks (counted up to kMaxCounted)
    double oldestSeconds = 0;    // how long the oldest has waited
    bool alarm = false;          // past the alarm's limits (see RankingAlarm)
    static constexpr std::int64_t kMaxCounted = 1000000;
};

// When a server says that the ranking is falling behind: more unsettled marks than `pending`,
// or one older than `oldestSeconds`, looked at every `every`. A healthy board settles each
// mark within milliseconds of its write; marks that pile up mean Redis is unreachable or too
// slow, and listings are counted in PostgreSQL meanwhile (slow at scale).
struct RankingAlarm {
    std::int64_t pending = 1000;
    double oldestSeconds = 30;
    std::chrono::milliseconds every{std::chrono::seconds(5)};
};

// What a store that commits writes in batches has done since it opened: the batches, the
// writes in them, and the time spent committing them and settling them in Redis.
struct WriteBatches {
    long long batches = 0;
    long long writes = 0;
    double commitSeconds = 0;
    double settleSeconds = 0;
};

// A failure of the database underneath (unreachable, refused); the message is for the log.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Store {
public:
    virtual ~Store() = default;
    // The owner of the entry `guid`, or nothing when there is no such entry.
    virtual std::optional<Owner> FindOwner(const std::string& guid) = 0;
    // Creates the entry; false (and nothing changed) when it exists already.
    virtual bool Insert(const Entry& entry, const Owner& owner) = 0;
    // Rewrites the entry if it is still owned by `owner`; false (nothing changed) otherwise.
    virtual bool Update(const Entry& entry, const Owner& owner) = 0;
    // Every entry, in ascending order of score (equal scores by identifier).
    virtual std::vector<Entry> All() = 0;
    // The `count` best entries and, unless `guid` is empty, the entry `guid` with its place:
    // found through the index of scores, never by reading the whole board.
    virtual Standing Rank(size_t count, const std::string& guid) = 0;
    // Where a listing made a page at a time has got to: the last entry sent.
    struct Position {
        std::int64_t score = 0;
        std::string guid;
    };
    // Up to `limit` entries in the order of All(), from just after `after` (from the first
    // when there is none). Each page is a query of its own: a listing sent a page at a time
    // holds no snapshot and no whole board, whoever is slow to read it.
    virtual std::vector<Entry> Page(const std::optional<Position>& after, std::size_t limit) = 0;
    // Many new entries in one transaction (seeding a benchmark or a test).
    virtual void InsertMany(const std::vector<std::pair<Entry, Owner>>& entries) = 0;
    // Removes every entry (tests and benchmarks).
    virtual void Clear() = 0;
    // The ranking's lag behind the record as last looked at; nothing for a store without a
    // separate ranking.
    virtual std::optional<RankingLag> Lag() { return std::nullopt; }
    // The batches of writes so far; nothing for a store that writes each on its own.
    virtual std::optional<WriteBatches> Batches() { return std::nullopt; }
};

// Opens (creating when missing) the SQLite file.
std::unique_ptr<Store> OpenSqliteStore(const std::string& file);
// Connects with a libpq connection string or URI ("postgresql://user@host:port/db",
// "host=127.0.0.1 port=5432 dbname=game"); creates the table when missing.
// With `redis` ("HOST:PORT"), the board's order is also kept in Redis (a sorted set), which
// answers places in O(log n); PostgreSQL stays the record, and every server sharing the
// database keeps the two in step (postgres_store.cpp says how). `pool` connections at most for
// reads, besides two of each writer's own. Writes in flight at once are committed together
// (one transaction, one flush of the log), each answered only once its batch is committed;
// `writers` batches at a time.
std::unique_ptr<Store> OpenPostgresStore(const std::string& conninfo, const std::string& redis = "",
                                         size_t pool = 8, const RankingAlarm& alarm = {}, size_t writers = 4);

}  // namespace leaderboard_server
