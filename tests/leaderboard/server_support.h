// build/battle-leaderboard's server run in-process on 127.0.0.1 for the tests and the
// benchmark, over either store. PostgreSQL is reached through BATTLE_TEST_POSTGRES (a libpq
// connection string), which scripts/test-leaderboard.sh sets for its throwaway cluster.
#pragma once

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "leaderboard_server/server.h"
#include "leaderboard_server/store.h"

namespace leaderboard_test {

// The PostgreSQL connection string for tests, or empty when none is set up.
inline std::string PostgresConninfo() {
    const char* c = std::getenv("BATTLE_TEST_POSTGRES");
    return c ? c : "";
}

// The Redis beside it ("HOST:PORT", BATTLE_TEST_REDIS), or empty.
inline std::string RedisAddress() {
    const char* c = std::getenv("BATTLE_TEST_REDIS");
    return c ? c : "";
}

// Why a store of that kind cannot be had here, or empty when it can.
inline std::string Unavailable(const std::string& kind) {
    if ((kind == "postgres" || kind == "redis") && PostgresConninfo().empty())
        return "BATTLE_TEST_POSTGRES is not set (scripts/test-leaderboard.sh sets it)";
    if (kind == "redis" && RedisAddress().empty()) return "BATTLE_TEST_REDIS is not set (scripts/test-leaderboard.sh sets it)";
    return "";
}

// Opens the store of that kind ("sqlite": a file in `folder`; "postgres": emptied first;
// "redis": PostgreSQL with the places in Redis, both emptied). `clear` false opens another
// server's view of the same store.
inline std::unique_ptr<leaderboard_server::Store> OpenStore(const std::string& kind, const std::string& folder,
                                                            bool clear = true) {
    if (kind == "sqlite") return leaderboard_server::OpenSqliteStore(folder + "/leaderboard.sqlite");
    auto s = leaderboard_server::OpenPostgresStore(PostgresConninfo(), kind == "redis" ? RedisAddress() : "");
    if (clear) s->Clear();
    return s;
}

// The server on a free port of 127.0.0.1, serving until the object goes.
class RunningServer {
public:
    // With `metrics`, its metrics address too (metricsPort()).
    explicit RunningServer(leaderboard_server::Store& store, const leaderboard_server::WebFolder* web = nullptr,
                           const leaderboard_server::ServerLimits& limits = {}, bool metrics = false)
        : server_(store, web, limits) {
        port_ = server_.Bind("127.0.0.1", 0);
        if (metrics) metricsPort_ = server_.BindMetrics("127.0.0.1", 0);
        if (port_ > 0) thread_ = std::thread([this] { server_.Run(); });
        while (port_ > 0 && !server_.Running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~RunningServer() {
        server_.Stop();
        if (thread_.joinable()) thread_.join();
    }
    int port() const { return port_; }
    int metricsPort() const { return metricsPort_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    leaderboard_server::Server server_;
    int port_ = -1;
    int metricsPort_ = -1;
    std::thread thread_;
};

}  // namespace leaderboard_test
