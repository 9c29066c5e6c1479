// Entry point of build/battle-leaderboard: the game's self-hosted leaderboard server.
//   build/battle-leaderboard [--listen ADDRESS:PORT] [--sqlite FILE | --postgres URI [--redis HOST:PORT]]
//                            [--threads N] [--database-connections N] [--database-writers N] [--web DIR]
//                            [--new-entries-per-hour N] [--connections-per-address N] [--trust-proxy ADDRESS]
//                            [--metrics ADDRESS:PORT] [--ranking-alarm-writes N] [--ranking-alarm-seconds S]
// Listens on 127.0.0.1:8787 by default and keeps the entries in ./leaderboard.sqlite, or in
// PostgreSQL (which several instances can share, with Redis keeping the places); with --web it also serves the browser
// build's page from DIR on the same port; with --metrics, its timings on another address. Prints
// "metrics on ADDRESS:PORT" (with --metrics) and then "listening on ADDRESS:PORT" once ready.
#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <csignal>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "leaderboard_server/server.h"
#include "leaderboard_server/store.h"
#include "leaderboard_server/web_folder.h"

namespace {

// Set by SIGINT or SIGTERM; a watcher thread stops the server (Stop is not signal-safe).
volatile std::sig_atomic_t gStop = 0;

// Does no more than set the flag, since little else is allowed inside a signal handler; the
// watcher thread in main acts on it.
void OnSignal(int) { gStop = 1; }

// Returns the exit code so that main can write "return Usage(...)". A wrong command line ends with
// 2, while a store, web folder or address that cannot be opened ends with 1.
int Usage(const std::string& why) {
    std::cerr << "battle-leaderboard: " << why << "\n"
              << "usage: battle-leaderboard [--listen ADDRESS:PORT] [--sqlite FILE | --postgres URI [--redis HOST:PORT]]\n"
              << "                          [--threads N] [--database-connections N] [--database-writers N] [--web DIR]\n"
              << "                          [--new-entries-per-hour N] [--connections-per-address N] [--trust-proxy ADDRESS]\n"
              << "                          [--metrics ADDRESS:PORT] [--ranking-alarm-writes N] [--ranking-alarm-seconds S]\n"
              << "       battle-leaderboard --help\n";
    return 2;
}

// "ADDRESS:PORT" into its parts; false when it is not that.
bool SplitAddress(const std::string& text, std::string& host, int& port) {
    // The last colon is the separator, so a host that itself contains colons stays whole:
    // "[::1]:8787" gives "[::1]" and 8787. A text with no colon, or with nothing before it, is
    // refused.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    host = text.substr(0, colon);
    try {
        size_t used = 0;
        port = std::stoi(text.substr(colon + 1), &used);
        return used == text.size() - colon - 1 && port >= 0 && port <= 65535;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string listen = "127.0.0.1:8787", sqlite = "leaderboard.sqlite", postgres, redis, web, metrics;
    leaderboard_server::RankingAlarm alarm;
    // Starts from the alarm's own default, so leaving the option out keeps that value when it is
    // copied back after the parse.
    double alarmSeconds = alarm.oldestSeconds;
    // Read from a default ServerLimits so that the default is kept in one place.
    int threads = leaderboard_server::ServerLimits{}.threads;
    CLI::App app{"The game's leaderboard server: the entries over HTTP, and with --web the browser build's page on "
                 "the same port.",
                 "battle-leaderboard"};
    app.add_option("--listen", listen, "ADDRESS:PORT to listen on (default 127.0.0.1:8787; port 0: any free port)")->type_name("ADDRESS:PORT");
    // The option is kept in a variable because --postgres names it as excluded: giving both is a
    // parse error, although the SQLite file has a default value.
    auto* sqliteOption = app.add_option("--sqlite", sqlite, "SQLite file that keeps the entries (default ./leaderboard.sqlite)")->type_name("FILE");
    app.add_option("--postgres", postgres, "PostgreSQL URI or connection string instead (several servers can share it)")
        ->type_name("URI")
        ->excludes(sqliteOption);
    app.add_option("--redis", redis, "with --postgres: Redis at HOST:PORT keeps the board's places (every server on the "
                                     "database must name it)")
        ->type_name("HOST:PORT");
    app.add_option("--threads", threads,
                   "threads answering requests (default 4); each holds one request at a time, a write until its batch "
                   "is committed: as many as the connections expected at once")
        ->check(CLI::Range(1, 1024));
    // Zero stands for "not given": the range check below refuses a typed 0, so the two cannot be
    // confused.
    int connections = 0, writers = 4;
    app.add_option("--database-connections", connections,
                   "with --postgres: connections for reads (default threads + 2, at least 8), besides the writer's two")
        ->check(CLI::Range(1, 1024));
    app.add_option("--database-writers", writers,
                   "with --postgres: batches of writes committed at once, each on its own two connections (default 4)")
        ->check(CLI::Range(1, 64));
    leaderboard_server::ServerLimits limits;
    app.add_option("--new-entries-per-hour", limits.newEntriesPerHour,
                   "new entries one client address may create an hour (default 20; 0: no limit)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--connections-per-address", limits.connectionsPerAddress,
                   "connections one client address may hold open at once (default 64; 0: no limit)")
        ->check(CLI::NonNegativeNumber);
    // Fills a list: the option may be repeated, or one value may hold several addresses separated
    // by commas.
    app.add_option("--trust-proxy", limits.trustedProxies,
                   "address of a reverse proxy whose X-Forwarded-For names the client (may be repeated)")
        ->type_name("ADDRESS")
        ->delimiter(',');
    app.add_option("--metrics", metrics,
                   "also answer GET /metrics.json on ADDRESS:PORT: each route's answer times and the ranking's lag "
                   "(for the operator: loopback or an admin network, never behind the public proxy)")
        ->type_name("ADDRESS:PORT");
    app.add_option("--ranking-alarm-writes", alarm.pending,
                   "with --redis: warn when more writes than this wait to be settled in Redis (default 1000)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--ranking-alarm-seconds", alarmSeconds,
                   "with --redis: warn when a write has waited this long to be settled in Redis (default 30)")
        ->check(CLI::PositiveNumber);
    app.add_option("--web", web, "also serve the static files of this folder (the browser build), / being index.html")->type_name("DIR");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // The library reports a request for help as an exception as well, with exit code 0. It
        // goes to the library's own exit, which prints the help; real errors go to Usage.
        if (e.get_exit_code() == 0) return app.exit(e);  // --help
        return Usage(e.what());
    }

    // Checked before anything is opened, so a wrong combination or address leaves no store file or
    // connection behind.
    if (!redis.empty() && postgres.empty()) return Usage("--redis needs --postgres: the record stays in PostgreSQL");
    std::string host, metricsHost;
    int port = 0, metricsPort = 0;
    if (!SplitAddress(listen, host, port)) return Usage("--listen needs ADDRESS:PORT, the port from 0 to 65535");
    if (!metrics.empty() && !SplitAddress(metrics, metricsHost, metricsPort))
        return Usage("--metrics needs ADDRESS:PORT, the port from 0 to 65535");
    alarm.oldestSeconds = alarmSeconds;

    // Both are declared before the server, which is given a reference to the store and a plain
    // pointer to the folder. Locals are destroyed in reverse order, so the two outlive it. The
    // folder stays null without --web.
    std::unique_ptr<leaderboard_server::WebFolder> folder;
    std::unique_ptr<leaderboard_server::Store> store;
    try {
        if (!web.empty()) folder = std::make_unique<leaderboard_server::WebFolder>(web);
        // Without --database-connections the number of read connections follows the threads: 4
        // threads give max(8, 6) = 8, and 16 threads give max(8, 18) = 18.
        store = postgres.empty() ? leaderboard_server::OpenSqliteStore(sqlite)
                                 : leaderboard_server::OpenPostgresStore(postgres, redis,
                                                                         static_cast<size_t>(connections > 0 ? connections : std::max(8, threads + 2)), alarm,
                                                                         static_cast<size_t>(writers));
    } catch (const std::exception& e) {
        std::cerr << "battle-leaderboard: " << e.what() << "\n";
        return 1;
    }
    limits.threads = threads;
    leaderboard_server::Server server(*store, folder.get(), limits);
    // The port in use comes back, which matters when port 0 was asked for: the line printed below
    // must show the real one. A negative result means failure.
    const int bound = server.Bind(host, port);
    if (bound < 0) {
        std::cerr << "battle-leaderboard: cannot listen on " << host << ":" << port << "\n";
        return 1;
    }
    if (!metrics.empty()) {
        const int at = server.BindMetrics(metricsHost, metricsPort);
        if (at < 0) {
            std::cerr << "battle-leaderboard: cannot listen on " << metricsHost << ":" << metricsPort << "\n";
            return 1;
        }
        // endl flushes, so a program reading this output through a pipe gets the line at once.
        std::cout << "metrics on " << metricsHost << ":" << at << std::endl;
    }
    // The handlers are in place before the watcher starts. A signal arriving in between is not
    // lost, because the flag stays set and the watcher looks at it first.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::atomic<bool> finished{false};
    // Looks at both flags every 50 milliseconds, so a signal takes about that long at most to
    // reach Stop.
    std::thread watcher([&] {
        while (!gStop && !finished) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        server.Stop();
    });
    std::cout << "listening on " << host << ":" << bound << std::endl;
    server.Run();
    // Must come before the join. If Run returns without a signal, this is what ends the watcher's
    // loop; otherwise the join would wait for a signal. The join itself is needed because
    // destroying a running std::thread ends the program.
    finished = true;
    watcher.join();
    return 0;
}
