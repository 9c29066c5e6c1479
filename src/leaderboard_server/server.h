// build/battle-leaderboard's HTTP side: the requests of the game's leaderboard client,
// `PUT /users/{guid}.json`, `GET /users/ranking.json?player={guid}` and the full listing
// `GET /users.json[?orderBy="score"]`, and with a web folder the browser build's page, over
// libmicrohttpd (one epoll loop per pool thread), with the checks on what a write may carry and
// who may rewrite an entry, and the limits on what one client address may take (new entries,
// connections).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "leaderboard_server/store.h"
#include "leaderboard_server/web_folder.h"

namespace leaderboard_server {

// The header that carries an installation's write secret.
inline constexpr const char* kSecretHeader = "X-Leaderboard-Secret";
inline constexpr size_t kMaxBody = 4096;
inline constexpr size_t kMaxName = 32;  // characters
inline constexpr std::int64_t kMaxScore = std::int64_t(1) << 53;
// The ranked listing: the best entries and one player's own with its place.
inline constexpr const char* kRankingPath = "/users/ranking.json";
inline constexpr size_t kRankingTop = 5;  // what the game's panel shows
inline constexpr size_t kMaxTop = 10;

// Checks a write of `body` at key `guid`: the key a UUID in lowercase text form, the body one
// JSON object of exactly username (text of at most 32 characters, no control characters),
// score (integer from 0 to 2^53), guid (the key) and platform ("Google" or "Amazon"), at most
// 4 KiB. The entry, or why it is refused.
std::optional<Entry> ParseWrite(const std::string& guid, const std::string& body, std::string& why);

// What a few slow, idle or hostile clients can take: past these the server refuses or drops
// them and keeps serving everyone else.
struct ServerLimits {
    int connections = 1000;  // open at once; more are closed at once
    int threads = 4;         // each one loop over its share of the connections
    // A connection that sends nothing for this long is closed (whole seconds).
    std::chrono::milliseconds idleTimeout{std::chrono::seconds(10)};
    // A request, counted from the connection's opening or the end of its last request, must be
    // in by then however slowly its bytes keep coming.
    std::chrono::milliseconds requestDeadline{std::chrono::seconds(20)};
    // Bytes of a request's line and headers (431 above). Each connection's buffer is larger:
    // the library keeps its own note of every header in the same buffer.
    int connectionMemory = 16 * 1024;
    // Connections one client address may hold open at once; more are closed as they open, so
    // that one address cannot take the slots of everyone else. Trusted proxies are exempt.
    int connectionsPerAddress = 64;
    // New entries one client address may create: a bucket of this many that refills at this
    // many an hour (429 when empty). Rewrites of one's own entry are not counted. 0: no limit.
    int newEntriesPerHour = 20;
    // Addresses of reverse proxies whose X-Forwarded-For header names the client (its last
    // element, the address the proxy saw). Any other peer is counted by its own address.
    std::vector<std::string> trustedProxies;
};

class Server {
public:
    // With `web`, every other GET or HEAD is a file of that folder (kept by the caller).
    explicit Server(Store& store, const WebFolder* web = nullptr, const ServerLimits& limits = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds host:port (port 0: any free port); the port bound, or -1.
    int Bind(const std::string& host, int port);
    // Also answers `GET /metrics.json` on host:port, and nothing else there: how long each
    // route took to answer and the ranking's lag (Store::Lag). For the operator only: bind it
    // to loopback or an admin network, never behind the public proxy.
    int BindMetrics(const std::string& host, int port);
    // Serves until Stop() (blocks).
    void Run();
    // Whether Run is serving (Stop before that would be missed).
    bool Running() const;
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace leaderboard_server
