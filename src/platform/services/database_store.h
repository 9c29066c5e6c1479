// Inside the database client: the stores behind it and the connection that runs their calls.
// Only src/platform's database files include this; game code sees platform/services/database.h.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/database.h"

namespace platform::db {

using Path = std::vector<std::string>;

// The ranking of the children of `node` by their member `orderBy`, as a query's snapshot orders
// them and the game walks them from the end: the `count` last, the last first, and the child
// `key` with its place.
Ranking RankNode(const Value& node, const std::string& orderBy, std::size_t count, const std::string& key);

// A place the tree is kept. Its calls run on one thread only, one at a time, and
// report failure by throwing DatabaseException.
class Store {
public:
    virtual ~Store() = default;
    // Replaces the value at `path` with the JSON text (null removes it).
    virtual void Write(const Path& path, const std::string& json) = 0;
    // The value at `path` (Null when nothing is there). `orderBy` names the child member a
    // query orders by, for stores that want to know; the client orders the children itself.
    virtual Value Read(const Path& path, const std::string& orderBy) = 0;
    // The ranking of the children at `path` by their member `orderBy` (see
    // Query::GetRankingAsync). By default worked out from the whole node.
    virtual Ranking Rank(const Path& path, const std::string& orderBy, std::size_t count, const std::string& key) {
        return RankNode(Read(path, orderBy), orderBy, count, key);
    }
    // Replaces the installation's write secret (stores that have one).
    virtual void NewSecret() {}
};

// The secret that proves this installation wrote its entry, from "/leaderboard.key" in the data
// folder at `folderPath`: made when there is none; a file that cannot be read as a secret is
// kept aside, never written over. Empty with `error` set when no secret can be kept.
std::string LoadOrCreateSecret(const std::string& folderPath, std::string& error);
// Keeps the refused key file aside and makes a new secret (database_secret.cpp), at most once a
// day; empty with `error` set when it cannot, in which case the secret in use stays as it was.
std::string RenewSecret(const std::string& folderPath, std::string& error);

// SQLite in one file (created when missing).
std::unique_ptr<Store> OpenEmbeddedStore(const std::string& file);
// A server at `baseUrl`; writes carry `secret` (see database_remote.cpp). A call in progress
// gives up within a tenth of a second once `cancelled` holds.
std::unique_ptr<Store> OpenRemoteStore(const std::string& baseUrl, const std::string& folderPath,
                                       const std::string& secret, const std::atomic<bool>& cancelled);

// Answers nested deeper than this are refused: an entry needs three levels below the root.
constexpr std::size_t kMaxJsonDepth = 64;
// JSON text to a Value; throws DatabaseException when it is not JSON or is nested more than
// kMaxJsonDepth levels deep. Never recurses, whatever the text.
Value ParseJson(std::string_view text);
// The snapshot of `value` read at a path whose last segment is `key`: its children ordered by
// their member `orderBy` (key order when empty).
DataSnapshot MakeSnapshot(const std::string& key, Value value, const std::string& orderBy);
// The server's ranked answer (`{"top":[...],"player":...}`, each entry its members and a
// "position") as a ranking; throws DatabaseException when it is not one.
Ranking ParseRanking(const Value& answer);
// The path joined by "/".
std::string JoinPath(const Path& path);

// Where the calls go. Completions may arrive on another thread (the desktop's worker) or later
// on the main thread (the browser's fetch); each is called exactly once, with the failure or
// null. A connection that closes with calls pending fails them with "database closed".
struct Connection {
    virtual ~Connection() = default;
    using WriteDone = std::function<void(std::exception_ptr)>;
    using ReadDone = std::function<void(Value, std::exception_ptr)>;
    using RankDone = std::function<void(Ranking, std::exception_ptr)>;
    virtual void Write(const Path& path, const std::string& json, WriteDone done) = 0;
    virtual void Read(const Path& path, const std::string& orderBy, ReadDone done) = 0;
    virtual void Rank(const Path& path, const std::string& orderBy, std::size_t count, const std::string& key,
                      RankDone done) = 0;
    // Replaces the installation's write secret (connections to a server; others succeed).
    virtual void NewSecret(WriteDone done) = 0;
};

// The platform's connection for these options (the desktop: SQLite or the server over a worker
// thread, database_worker.cpp; the browser: its own, in the web backend).
std::shared_ptr<Connection> Connect(const DatabaseOptions& options);

// The leaderboard server's own answer (its JSON `error`) to a write under another installation's
// secret: the one refusal that makes the game renew its identity. Any other refusal (a captive
// portal's or a proxy's page, a bare 403) is an ordinary failed write.
inline constexpr const char* kNotOwnerAnswer = "the entry belongs to another player";

// The data folder's files of the database.
inline constexpr const char* kEmbeddedFile = "/leaderboard.db";
inline constexpr const char* kSecretFile = "/leaderboard.key";

}  // namespace platform::db
