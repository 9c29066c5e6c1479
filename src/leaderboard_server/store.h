// Where build/battle-leaderboard keeps the entries: SQLite in one file, or PostgreSQL, which
// several server instances can share. Every call is safe from any thread, and every value
// reaches the database as a bound parameter, never inside SQL text.
#pragma once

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
};

// Opens (creating when missing) the SQLite file.
std::unique_ptr<Store> OpenSqliteStore(const std::string& file);
// Connects with a libpq connection string or URI ("postgresql://user@host:port/db",
// "host=127.0.0.1 port=5432 dbname=game"); creates the table when missing.
std::unique_ptr<Store> OpenPostgresStore(const std::string& conninfo);

}  // namespace leaderboard_server
