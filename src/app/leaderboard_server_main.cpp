// Entry point of build/battle-leaderboard: the game's self-hosted leaderboard server.
//   build/battle-leaderboard [--listen ADDRESS:PORT] [--sqlite FILE | --postgres URI]
// Listens on 127.0.0.1:8787 by default and keeps the entries in ./leaderboard.sqlite, or in
// PostgreSQL (which several instances can share). Prints "listening on ADDRESS:PORT" once ready.
#include <atomic>
#include <chrono>
#include <csignal>
#include <iostream>
#include <string>
#include <thread>

#include "leaderboard_server/server.h"
#include "leaderboard_server/store.h"

namespace {

// Set by SIGINT or SIGTERM; a watcher thread stops the server (Stop is not signal-safe).
volatile std::sig_atomic_t gStop = 0;

void OnSignal(int) { gStop = 1; }

int Usage(const std::string& why) {
    std::cerr << "battle-leaderboard: " << why << "\n"
              << "usage: battle-leaderboard [--listen ADDRESS:PORT] [--sqlite FILE | --postgres URI]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string host = "127.0.0.1", sqlite = "leaderboard.sqlite", postgres;
    int port = 8787;
    bool sawSqlite = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return Usage(a + " needs a value");
        const std::string v = argv[++i];
        if (a == "--listen") {
            const size_t colon = v.rfind(':');
            if (colon == std::string::npos || colon == 0) return Usage("--listen needs ADDRESS:PORT");
            host = v.substr(0, colon);
            try {
                size_t used = 0;
                port = std::stoi(v.substr(colon + 1), &used);
                if (used != v.size() - colon - 1 || port < 0 || port > 65535) throw std::out_of_range("port");
            } catch (const std::exception&) {
                return Usage("--listen needs a port from 0 to 65535");
            }
        } else if (a == "--sqlite") {
            sqlite = v;
            sawSqlite = true;
        } else if (a == "--postgres") {
            postgres = v;
        } else {
            return Usage("unknown option '" + a + "'");
        }
    }
    if (sawSqlite && !postgres.empty()) return Usage("give --sqlite or --postgres, not both");

    std::unique_ptr<leaderboard_server::Store> store;
    try {
        store = postgres.empty() ? leaderboard_server::OpenSqliteStore(sqlite)
                                 : leaderboard_server::OpenPostgresStore(postgres);
    } catch (const std::exception& e) {
        std::cerr << "battle-leaderboard: " << e.what() << "\n";
        return 1;
    }
    leaderboard_server::Server server(*store);
    const int bound = server.Bind(host, port);
    if (bound < 0) {
        std::cerr << "battle-leaderboard: cannot listen on " << host << ":" << port << "\n";
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::atomic<bool> finished{false};
    std::thread watcher([&] {
        while (!gStop && !finished) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        server.Stop();
    });
    std::cout << "listening on " << host << ":" << bound << std::endl;
    server.Run();
    finished = true;
    watcher.join();
    return 0;
}
