// The leaderboard server's throughput with 10,000 entries: owned writes (an entry rewritten
// with its secret) and full listings per second, over HTTP on 127.0.0.1, against SQLite and,
// when BATTLE_TEST_POSTGRES names a database, PostgreSQL.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "leaderboard/server_support.h"
#include "leaderboard_server/secret.h"

namespace {

constexpr int kEntries = 10000;
// MakeOwner seeds the entries with this value and Writes sends it in its header; the two must
// agree for a rewrite to come from the owner.
const std::string kSecret(64, 's');

std::string Key(int i) {
    // Room for 36 characters and the terminator: Key(42) is 00000000-0000-4000-8000-000000000042.
    char k[37];
    std::snprintf(k, sizeof k, "00000000-0000-4000-8000-%012d", i);
    return k;
}

// One server per store kind, seeded once with kEntries entries owned by kSecret.
struct Board {
    explicit Board(const std::string& kind) {
        std::random_device rd;
        folder = std::filesystem::temp_directory_path() / ("leaderboard-bench-" + std::to_string(rd()));
        std::filesystem::create_directories(folder);
        store = leaderboard_test::OpenStore(kind, folder.string());
        std::vector<std::pair<leaderboard_server::Entry, leaderboard_server::Owner>> seed;
        // Multiplying by 3 spreads the scores out of key order: entry 333 scores 999, entry 334
        // wraps to 2, and each score from 0 to 999 falls on ten entries.
        for (int i = 0; i < kEntries; ++i)
            seed.push_back({{Key(i), "player" + std::to_string(i), i * 3 % 1000, "Google"},
                            leaderboard_server::MakeOwner(kSecret)});
        store->InsertMany(seed);
        server = std::make_unique<leaderboard_test::RunningServer>(*store);
    }
    ~Board() {
        // The server was built on *store, so it goes first; the store goes before the folder it
        // was opened in is deleted.
        server.reset();
        store.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::filesystem::path folder;
    std::unique_ptr<leaderboard_server::Store> store;
    std::unique_ptr<leaderboard_test::RunningServer> server;
};

Board& BoardOf(const std::string& kind) {
    static std::map<std::string, std::unique_ptr<Board>> boards;
    // The first call for a kind finds a null slot and pays for the seeding, before the caller's
    // timed loop. Later calls, from Writes and Listings alike, get the same board, so listings may
    // read rewritten entries.
    auto& b = boards[kind];
    if (!b) b = std::make_unique<Board>(kind);
    return *b;
}

void Writes(benchmark::State& state, const std::string& kind) {
    Board& board = BoardOf(kind);
    httplib::Client client("127.0.0.1", board.server->port());
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    const httplib::Headers headers{{leaderboard_server::kSecretHeader, kSecret}};
    long n = 0;
    for (auto _ : state) {
        // The keys go round: n = 10003 rewrites entry 3 with score 10003, so the board stays at
        // kEntries entries.
        const std::string key = Key(static_cast<int>(n % kEntries));
        const std::string body = R"({"username":"bench","score":)" + std::to_string(n) + R"(,"guid":")" + key +
                                 R"(","platform":"Google"})";
        auto r = client.Put(("/users/" + key + ".json").c_str(), headers, body, "application/json");
        // A null r means no response arrived. SkipWithError does not leave the loop by itself,
        // hence the break.
        if (!r || r->status != 200) {
            state.SkipWithError("a write failed");
            break;
        }
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
}

void Listings(benchmark::State& state, const std::string& kind) {
    Board& board = BoardOf(kind);
    httplib::Client client("127.0.0.1", board.server->port());
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    for (auto _ : state) {
        auto r = client.Get("/users.json?orderBy=%22score%22");
        // At least 50 bytes an entry, 500,000 in all, are expected, so an empty or badly cut
        // listing ends the run instead of counting as a fast one.
        if (!r || r->status != 200 || r->body.size() < static_cast<size_t>(kEntries) * 50) {
            state.SkipWithError("a listing failed");
            break;
        }
        benchmark::DoNotOptimize(r->body.data());
    }
    state.SetItemsProcessed(state.iterations());
}

// Registered at start-up so that PostgreSQL's cases exist only when there is a database.
const bool registered = [] {
    std::vector<std::string> kinds{"sqlite"};
    if (!leaderboard_test::PostgresConninfo().empty()) kinds.push_back("postgres");
    for (const std::string& kind : kinds) {
        // Wall-clock time, since the client thread spends part of each request waiting for the
        // server.
        benchmark::RegisterBenchmark(("LeaderboardWrites/" + kind).c_str(), Writes, kind)->UseRealTime();
        benchmark::RegisterBenchmark(("LeaderboardListings/" + kind).c_str(), Listings, kind)->UseRealTime();
    }
    return true;
}();

}  // namespace
