// build/battle-leaderboard against one client that tries to take it from everyone else: a flood
// of new entries, a flood of idle connections, full listings that are never read, and requests
// framed two ways at once. Clients speak from chosen loopback addresses (all of 127.0.0.0/8 is
// this machine), over raw sockets so that every byte reaches the server as written.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "leaderboard/leaderboard_support.h"
#include "leaderboard/server_support.h"
#include "leaderboard_server/secret.h"

using namespace leaderboard_test;
using Clock = std::chrono::steady_clock;

namespace {

// A connection to the server on 127.0.0.1 from the loopback address `from`; -1 on failure.
int ConnectFrom(const char* from, int port, int receiveBuffer = 0) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return -1;
    if (receiveBuffer > 0) ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

// Everything the server sends on one connection until it closes it, or until `wait` passes
// without a byte (then "<open>" is appended: the connection was left open).
std::string Exchange(const char* from, int port, const std::string& request,
                     std::chrono::milliseconds wait = std::chrono::milliseconds(1500)) {
    const int s = ConnectFrom(from, port);
    if (s < 0) return "<no connection>";
    (void)::send(s, request.data(), request.size(), MSG_NOSIGNAL);
    std::string out;
    for (;;) {
        pollfd p{s, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) {
            out += "<open>";
            break;
        }
        char buf[8192];
        const ssize_t n = ::recv(s, buf, sizeof buf, 0);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(s);
    return out;
}

int StatusOf(const std::string& answer) {
    return answer.compare(0, 9, "HTTP/1.1 ") == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

std::string BodyOf(const std::string& answer) {
    const size_t head = answer.find("\r\n\r\n");
    return head == std::string::npos ? "" : answer.substr(head + 4);
}

std::string Key(int i) {
    char k[37];
    std::snprintf(k, sizeof k, "00000000-0000-4000-8000-%012d", i);
    return k;
}

// A write of entry `key` with `secret`, and whatever extra header lines are given.
std::string Write(const std::string& key, const std::string& secret, const std::string& extra = "") {
    const std::string body =
        nlohmann::json{{"username", "p"}, {"score", 1}, {"guid", key}, {"platform", "Google"}}.dump();
    return "PUT /users/" + key + ".json HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
           "X-Leaderboard-Secret: " + secret + "\r\n" + extra + "Content-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

const std::string kListing = "GET /users.json?orderBy=%22score%22 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmRSS:") == 0) return std::stol(line.substr(6));
    return -1;
}

}  // namespace

TEST(LeaderboardServerAbuse, NewEntriesAreLimitedPerAddressAndRewritesAndOtherAddressesAreNot) {
    TempFolder folder;
    auto store = OpenStore("sqlite", folder.str());
    leaderboard_server::ServerLimits limits;
    limits.newEntriesPerHour = 5;
    limits.trustedProxies = {"127.0.0.9"};
    RunningServer server(*store, nullptr, limits);
    ASSERT_GT(server.port(), 0);
    const std::string secret(64, 'a');

    for (int i = 0; i < 5; ++i) ASSERT_EQ(StatusOf(Exchange("127.0.0.2", server.port(), Write(Key(i), secret))), 200) << i;
    const std::string refused = Exchange("127.0.0.2", server.port(), Write(Key(5), secret));
    EXPECT_EQ(StatusOf(refused), 429) << refused;
    EXPECT_NE(refused.find("\r\nRetry-After: "), std::string::npos) << refused;
    const auto error = nlohmann::json::parse(BodyOf(refused), nullptr, false);
    EXPECT_TRUE(error.is_object() && error.contains("error")) << refused;
    // A forged X-Forwarded-For from an untrusted peer changes nothing.
    EXPECT_EQ(StatusOf(Exchange("127.0.0.2", server.port(), Write(Key(6), secret, "X-Forwarded-For: 198.51.100.1\r\n"))),
              429);
    // The flooder's own entries can still be rewritten; another address still gets in.
    EXPECT_EQ(StatusOf(Exchange("127.0.0.2", server.port(), Write(Key(0), secret))), 200);
    EXPECT_EQ(StatusOf(Exchange("127.0.0.3", server.port(), Write(Key(7), secret))), 200);

    // Behind a trusted proxy every client is counted by the address the proxy names.
    for (int i = 10; i < 15; ++i)
        ASSERT_EQ(StatusOf(Exchange("127.0.0.9", server.port(), Write(Key(i), secret, "X-Forwarded-For: 10.9.9.9, 198.51.100.7\r\n"))), 200);
    EXPECT_EQ(StatusOf(Exchange("127.0.0.9", server.port(), Write(Key(15), secret, "X-Forwarded-For: 198.51.100.7\r\n"))), 429);
    EXPECT_EQ(StatusOf(Exchange("127.0.0.9", server.port(), Write(Key(16), secret, "X-Forwarded-For: 198.51.100.8\r\n"))), 200);
    // An IPv6 client is counted by its /64 network, however its address is written.
    const std::string v6[] = {"2001:db8:1:2::5", "2001:DB8:1:2:0:0:0:6", "[2001:db8:1:2::7]", "2001:db8:1:2:ffff::8",
                              "2001:db8:1:2::9"};
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(StatusOf(Exchange("127.0.0.9", server.port(), Write(Key(20 + i), secret, "X-Forwarded-For: " + v6[i] + "\r\n"))), 200) << v6[i];
    EXPECT_EQ(StatusOf(Exchange("127.0.0.9", server.port(), Write(Key(25), secret, "X-Forwarded-For: 2001:db8:1:2::a\r\n"))), 429);
    EXPECT_EQ(StatusOf(Exchange("127.0.0.9", server.port(), Write(Key(26), secret, "X-Forwarded-For: 2001:db8:1:3::a\r\n"))), 200);
    EXPECT_EQ(store->All().size(), 18u);
}

TEST(LeaderboardServerAbuse, AFloodOfIdleConnectionsFromOneAddressHoldsOffNoOtherAddress) {
    // 1,100 sockets here and as many accepted by the server in this same process.
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    if (files.rlim_cur < 4096) {
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4096);
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    if (files.rlim_cur < 2400) GTEST_SKIP() << "the open-file limit is " << files.rlim_cur;
    TempFolder folder;
    auto store = OpenStore("sqlite", folder.str());
    RunningServer server(*store);  // the shipped limits: 1,000 connections, 64 per address
    ASSERT_GT(server.port(), 0);

    std::vector<int> idle;
    for (int i = 0; i < 1100; ++i) idle.push_back(ConnectFrom("127.0.0.2", server.port()));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the server has seen them all
    const auto start = Clock::now();
    const std::string answer = Exchange("127.0.0.3", server.port(), kListing, std::chrono::seconds(5));
    const auto took = Clock::now() - start;
    EXPECT_EQ(StatusOf(answer), 200) << answer;
    EXPECT_LT(took, std::chrono::seconds(2));
    int kept = 0;  // past the limit they were closed as they opened
    for (int s : idle) {
        pollfd p{s, POLLIN, 0};
        char c;
        kept += s >= 0 && !(::poll(&p, 1, 0) > 0 && ::recv(s, &c, 1, MSG_DONTWAIT) <= 0);
    }
    EXPECT_LE(kept, 64 + 4);  // each of the 4 threads may admit one before it counts another's
    for (int s : idle)
        if (s >= 0) ::close(s);
}

TEST(LeaderboardServerAbuse, ABodyFramedTwoWaysIsRefusedAndTheConnectionClosed) {
    TempFolder folder;
    auto store = OpenStore("sqlite", folder.str());
    RunningServer server(*store);
    ASSERT_GT(server.port(), 0);
    const std::string put = "PUT /users/" + Key(1) + ".json HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Leaderboard-Secret: " +
                            std::string(64, 'a') + "\r\n";
    // Each carries a second request after the first one's body as one reading would frame it:
    // an answer to it would mean the server read the body the other way.
    const std::string next = "GET /users.json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const struct {
        const char* what;
        std::string request;
    } cases[] = {
        {"two differing lengths", put + "Content-Length: 5\r\nContent-Length: 7\r\n\r\nhello" + next},
        {"a length and chunked", put + "Content-Length: 40\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + next},
    };
    for (const auto& c : cases) {
        const std::string answer = Exchange("127.0.0.1", server.port(), c.request);
        EXPECT_EQ(StatusOf(answer), 400) << c.what << ": " << answer;
        EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << c.what << ": a second answer: " << answer;
        EXPECT_EQ(answer.find("<open>"), std::string::npos) << c.what << ": the connection stayed open";
        EXPECT_NE(answer.find("\"error\""), std::string::npos) << c.what << ": " << answer;
    }
    EXPECT_TRUE(store->All().empty());
}

TEST(LeaderboardServerAbuse, HeadersUpToTheDocumentedSixteenKiBAreTakenHoweverManyAndNoMore) {
    TempFolder folder;
    auto store = OpenStore("sqlite", folder.str());
    RunningServer server(*store);
    ASSERT_GT(server.port(), 0);
    auto headers = [](size_t bytes, size_t each) {  // header lines of `each` bytes, `bytes` in all
        std::string h;
        for (int i = 0; h.size() + each <= bytes; ++i) {
            std::string line = "X-H" + std::to_string(i) + ": ";
            line += std::string(each - line.size() - 2, 'a') + "\r\n";
            h += line;
        }
        return h;
    };
    const struct {
        const char* what;
        size_t bytes, each;
        int status;
    } cases[] = {
        {"one header of 16,000 bytes", 16000, 16000, 200},
        {"320 headers of 50 bytes", 16000, 50, 200},
        {"one header of 17,000 bytes", 17000, 17000, 431},
        {"340 headers of 50 bytes", 17000, 50, 431},
    };
    for (const auto& c : cases) {
        const std::string answer = Exchange(
            "127.0.0.1", server.port(),
            "GET /users.json HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers(c.bytes, c.each) + "\r\n");
        EXPECT_EQ(StatusOf(answer), c.status) << c.what;
    }
}

TEST(LeaderboardServerAbuse, FullListingsThatAreNeverReadHoldNoCopyOfTheBoard) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine: the resident size says nothing here";
#endif
    TempFolder folder;
    auto store = OpenStore("sqlite", folder.str());
    constexpr int kEntries = 50000, kClients = 40;  // a listing of about 5 MB each
    {
        const leaderboard_server::Owner owner = leaderboard_server::MakeOwner(std::string(64, 's'));
        std::vector<std::pair<leaderboard_server::Entry, leaderboard_server::Owner>> seed;
        for (int i = 0; i < kEntries; ++i) seed.push_back({{Key(i), "player" + std::to_string(i), i % 977, "Google"}, owner});
        store->InsertMany(seed);
    }
    leaderboard_server::ServerLimits limits;
    limits.connectionsPerAddress = kClients + 1;
    RunningServer server(*store, nullptr, limits);
    ASSERT_GT(server.port(), 0);
    const long before = ResidentKiB();
    std::vector<int> unread;
    for (int i = 0; i < kClients; ++i) {
        unread.push_back(ConnectFrom("127.0.0.2", server.port(), 4096));
        ASSERT_GE(unread.back(), 0);
        (void)::send(unread.back(), kListing.data(), kListing.size(), MSG_NOSIGNAL);
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));  // every listing started and stalled
    const long grown = ResidentKiB() - before;
    // A copy of the board per connection would be about 200 MB.
    EXPECT_LT(grown, 32 * 1024) << "KiB grown with " << kClients << " unread listings";
    for (int s : unread) ::close(s);
    // Meanwhile the listing is whole for a client that reads it.
    httplib::Client client("127.0.0.1", server.port());
    auto r = client.Get("/users.json?orderBy=%22score%22");
    ASSERT_TRUE(r);
    EXPECT_EQ(nlohmann::json::parse(r->body, nullptr, false).size(), static_cast<size_t>(kEntries));
}
