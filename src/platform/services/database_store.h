// Inside the database client: the stores behind it and the connection that runs their calls.
// Only src/platform's database files include this; game code sees platform/services/database.h.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/database.h"
#include "platform/storage/data_folder.h"

namespace platform::db {

using Path = std::vector<std::string>;

// A place the tree is kept. Its calls run one at a time (on the desktop's worker thread) and
// report failure by throwing DatabaseException.
class Store {
public:
    virtual ~Store() = default;
    // Replaces the value at `path` with the JSON text (null removes it).
    virtual void Write(const Path& path, const std::string& json) = 0;
    // The value at `path` (Null when nothing is there). `orderBy` names the child member a
    // query orders by, for stores that want to know; the client orders the children itself.
    virtual Value Read(const Path& path, const std::string& orderBy) = 0;
};

// SQLite in one file (created when missing).
std::unique_ptr<Store> OpenEmbeddedStore(const std::string& file);
// A server at `baseUrl`; writes carry `secret` (see database_remote.cpp).
std::unique_ptr<Store> OpenRemoteStore(const std::string& baseUrl, const std::string& secret);

// JSON text to a Value; throws DatabaseException when it is not JSON.
Value ParseJson(std::string_view text);
// The path joined by "/".
std::string JoinPath(const Path& path);

// Where the calls go. Completions may arrive on another thread (the desktop's worker) or later
// on the main thread (the browser's fetch); each is called exactly once, with the failure or
// null. A connection that closes with calls pending fails them with "database closed".
struct Connection {
    virtual ~Connection() = default;
    using WriteDone = std::function<void(std::exception_ptr)>;
    using ReadDone = std::function<void(Value, std::exception_ptr)>;
    virtual void Write(const Path& path, const std::string& json, WriteDone done) = 0;
    virtual void Read(const Path& path, const std::string& orderBy, ReadDone done) = 0;
};

// The platform's connection for these options (the desktop: SQLite or the server over a worker
// thread, database_worker.cpp; the browser: its own, in the web backend).
std::shared_ptr<Connection> Connect(const DatabaseOptions& options);

// The installation's write secret, kept in the data folder (see database.cpp).
std::string LoadOrCreateSecret(DataFolder& folder, std::string& error);

// The data folder's files of the database.
inline constexpr const char* kEmbeddedFile = "/leaderboard.db";
inline constexpr const char* kSecretFile = "/leaderboard.key";

}  // namespace platform::db
