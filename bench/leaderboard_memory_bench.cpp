// The leaderboard server's memory under clients that ask for the full listing and never read
// it: 40 such connections against a board of 1,000,000 entries (SQLite). Reports the growth of
// the process's peak resident memory over what the seeded store already held. Run on demand
// (it seeds a large board):
//   build/battle_bench --benchmark_filter=UnreadListingsMemory
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "leaderboard/server_support.h"
#include "leaderboard_server/secret.h"

namespace {

// A line of /proc/self/status ("VmHWM", "VmRSS") in KiB.
long StatusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, field.size() + 1, field + ":") == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
}

// Starts the peak (VmHWM) over from the current resident size.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

int OpenUnread(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return -1;
    const int small = 4096;  // the client's side holds almost nothing of what is sent
    ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(s);
        return -1;
    }
    const std::string get = "GET /users.json?orderBy=%22score%22 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    (void)::send(s, get.data(), get.size(), MSG_NOSIGNAL);
    return s;
}

void UnreadListingsMemory(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    constexpr int kClients = 40;
    std::random_device rd;
    const auto folder = std::filesystem::temp_directory_path() / ("leaderboard-memory-" + std::to_string(rd()));
    std::filesystem::create_directories(folder);
    {
        auto store = leaderboard_test::OpenStore("sqlite", folder.string());
        const leaderboard_server::Owner owner = leaderboard_server::MakeOwner(std::string(64, 's'));
        std::vector<std::pair<leaderboard_server::Entry, leaderboard_server::Owner>> seed;
        for (int i = 0; i < entries; ++i) {
            char key[37];
            std::snprintf(key, sizeof key, "00000000-0000-4000-8000-%012d", i);
            seed.push_back({{key, "player" + std::to_string(i), i * 7 % 100000, "Google"}, owner});
            if (seed.size() == 100000 || i + 1 == entries) {
                store->InsertMany(seed);
                seed.clear();
            }
        }
        seed.shrink_to_fit();
        leaderboard_test::RunningServer server(*store);
        for (auto _ : state) {
            ResetPeak();
            const long base = StatusKiB("VmRSS");
            std::vector<int> clients;
            for (int i = 0; i < kClients; ++i) clients.push_back(OpenUnread(server.port()));
            // Long enough for every listing to be made (or refused) and stall on its socket.
            std::this_thread::sleep_for(std::chrono::seconds(15));
            const long peak = StatusKiB("VmHWM");
            state.counters["peak_growth_MiB"] = static_cast<double>(peak - base) / 1024.0;
            state.counters["base_MiB"] = static_cast<double>(base) / 1024.0;
            for (int s : clients)
                if (s >= 0) ::close(s);
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

BENCHMARK(UnreadListingsMemory)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
