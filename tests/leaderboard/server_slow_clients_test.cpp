// build/battle-leaderboard under clients that hold connections without finishing a request:
// hundreds left idle and dozens trickling their headers a byte at a time. Everyone else must
// still be answered at once, and the server must drop the holders by its own limits.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <vector>

#include "leaderboard/leaderboard_support.h"
#include "leaderboard/server_support.h"

using namespace leaderboard_test;
using Clock = std::chrono::steady_clock;

namespace {

int Connect(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s >= 0 && ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return s;
    if (s >= 0) ::close(s);
    return -1;
}

// Whether the server has closed the socket (end of stream or reset), waiting up to `wait`.
bool ClosedByServer(int s, std::chrono::milliseconds wait) {
    pollfd p{s, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
    char c;
    return ::recv(s, &c, 1, MSG_DONTWAIT) <= 0;
}

}  // namespace

TEST(LeaderboardServerSlowClients, IdleAndTricklingConnectionsDelayNoOneAndAreDroppedByTheLimits) {
    TempFolder folder;
    auto store = OpenStore("sqlite", folder.str());
    leaderboard_server::ServerLimits limits;
    limits.idleTimeout = std::chrono::seconds(2);
    limits.requestDeadline = std::chrono::seconds(3);
    // The holders and the client served share 127.0.0.1 here: this is the global limits' case
    // (one address against the others has its own test).
    limits.connectionsPerAddress = 1000;
    RunningServer server(*store, nullptr, limits);
    ASSERT_GT(server.port(), 0);

    constexpr int kIdle = 500, kTrickling = 64;
    std::vector<int> idle, trickling;
    for (int i = 0; i < kIdle; ++i) idle.push_back(Connect(server.port()));
    for (int i = 0; i < kTrickling; ++i) trickling.push_back(Connect(server.port()));
    for (int s : idle) ASSERT_GE(s, 0);
    for (int s : trickling) ASSERT_GE(s, 0);
    const auto opened = Clock::now();

    // One header byte a second per trickler: never idle for the 2 s timeout, never done.
    const std::string header = "GET /users.json HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
    size_t sent = 0;
    auto trickle = [&] {
        for (int s : trickling) (void)::send(s, header.data() + sent % header.size(), 1, MSG_NOSIGNAL);
        ++sent;
    };

    httplib::Client client("127.0.0.1", server.port());
    client.set_connection_timeout(2);
    client.set_read_timeout(2);
    client.set_write_timeout(2);
    const std::string guid = "0f8fad5b-d9cb-469f-a165-70867728950e";
    const std::string body =
        nlohmann::json{{"username", "Ann"}, {"score", 7}, {"guid", guid}, {"platform", "Google"}}.dump();
    const httplib::Headers secret{{leaderboard_server::kSecretHeader, std::string(64, 'a')}};
    // Twice while the holders are all open: a write, then the listing with it.
    for (int round = 0; round < 2; ++round) {
        trickle();
        const auto start = Clock::now();
        auto w = client.Put(("/users/" + guid + ".json").c_str(), secret, body, "application/json");
        ASSERT_TRUE(w) << "round " << round << ": " << httplib::to_string(w.error());
        EXPECT_EQ(w->status, 200) << w->body;
        auto r = client.Get("/users.json?orderBy=%22score%22");
        ASSERT_TRUE(r) << "round " << round << ": " << httplib::to_string(r.error());
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(nlohmann::json::parse(r->body, nullptr, false)[guid]["score"], 7) << r->body;
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(2)) << "round " << round;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    // The trickle goes on until 4.5 s after opening: only the request deadline (3 s from
    // opening, however often bytes come) can end it meanwhile.
    std::vector<bool> dropped(trickling.size(), false);
    while (Clock::now() - opened < std::chrono::milliseconds(4500)) {
        trickle();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        for (size_t i = 0; i < trickling.size(); ++i)
            dropped[i] = dropped[i] || ClosedByServer(trickling[i], std::chrono::milliseconds(0));
    }
    EXPECT_EQ(std::count(dropped.begin(), dropped.end(), true), kTrickling);
    int idleDropped = 0;  // by the idle timeout, 2 s after opening
    for (int s : idle) idleDropped += ClosedByServer(s, std::chrono::milliseconds(100));
    EXPECT_EQ(idleDropped, kIdle);
    for (int s : idle) ::close(s);
    for (int s : trickling) ::close(s);

    auto after = client.Get("/users.json");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);
}
