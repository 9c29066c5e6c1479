// build/battle-leaderboard --web: the browser build's files beside the leaderboard routes on one
// port, with the right types, and nothing outside the folder reachable however the path is
// spelt. Requests go over a raw socket so that the path reaches the server exactly as written.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <future>

#include "leaderboard/leaderboard_support.h"
#include "leaderboard/server_support.h"

using namespace leaderboard_test;

namespace {

// Runs a real server over a folder built for the test and compares what comes back with a table of
// paths. RawGet opens one connection per request, reads until the server closes it and splits the
// bytes into status, type and body; a status of 0 means that no HTTP/1.1 answer came, which fails
// any expected 200 or 404. The FIFO test first asks the WebFolder directly, under a time limit,
// and only then goes through the server. The store and the WebFolder are declared before the
// server that uses them, so they are destroyed after it.
struct Answer {
    int status = 0;
    std::string type, body;
};

// Sends `path` as the request target, byte for byte, and reads the whole answer.
Answer RawGet(int port, const std::string& path) {
    Answer a;
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(s);
        return a;
    }
    // "Connection: close" matters here: the read loop below ends only when the server closes, and
    // a connection kept alive would leave it waiting.
    const std::string req = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    (void)!::write(s, req.data(), req.size());
    std::string out;
    char buf[4096];
    // Both the end of the stream (0) and an error (-1) end the loop, so an answer that was cut
    // short is judged by what did arrive.
    for (ssize_t n; (n = ::read(s, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    ::close(s);
    // The nine characters compared are the prefix up to the space, so "HTTP/1.1 200 OK" is parsed
    // from "200 OK" and gives 200. An empty or shorter answer simply compares unequal.
    if (out.compare(0, 9, "HTTP/1.1 ") == 0) a.status = std::atoi(out.c_str() + 9);
    const size_t head = out.find("\r\n\r\n");
    if (head == std::string::npos) return a;
    a.body = out.substr(head + 4);
    const std::string headers = out.substr(0, head);
    // The leading line break ties the match to the start of a header line. Only these two
    // spellings are tried; with another one the type stays empty.
    for (const char* key : {"\r\nContent-Type: ", "\r\ncontent-type: "}) {
        const size_t at = headers.find(key);
        if (at != std::string::npos) {
            const size_t from = at + std::string(key).size();
            // The head was cut before its last line break, so when this header is the last one
            // find returns npos. The count is then huge, and substr clips it to the end of the
            // string.
            a.type = headers.substr(from, headers.find("\r\n", from) - from);
        }
    }
    return a;
}

void WriteFile(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

}  // namespace

TEST(LeaderboardWebFolder, ServesThePageWithItsTypesAndNothingOutsideTheFolder) {
    TempFolder tmp;
    const auto web = tmp.path / "web";
    WriteFile(web / "index.html", "<!doctype html>page");
    WriteFile(web / "game.js", "js");
    // The length is given because the text starts with a zero byte, at which a plain C string
    // would end. For the same reason the case table leaves this body unchecked.
    WriteFile(web / "game.wasm", std::string("\0asm", 4));
    WriteFile(web / "game.data", "data");
    WriteFile(web / "manifest.webmanifest", "{}");
    WriteFile(web / "style.css", "css");
    WriteFile(web / "icons/icon-192.png", "png");
    WriteFile(web / "icons/logo.svg", "<svg/>");
    WriteFile(web / "config.json", "{\"a\":1}");
    WriteFile(web / "empty/.keep", "");
    WriteFile(web / ".hidden", "hidden");
    // The words "secret" and "hidden" in the contents are markers that the loop looks for in every
    // answer, whatever its status.
    WriteFile(tmp.path / "secret.txt", "the operator's secret");
    // These two links have harmless names inside the folder and lead out of it, so looking at the
    // spelling of the path is not enough to refuse them.
    std::filesystem::create_symlink(tmp.path / "secret.txt", web / "link.txt");
    std::filesystem::create_directory_symlink(tmp.path, web / "up");
    // Links that stay inside the folder but lead to hidden names.
    WriteFile(web / ".git/config", "hidden config");
    std::filesystem::create_symlink(web / ".hidden", web / "shown.txt");
    std::filesystem::create_directory_symlink(web / ".git", web / "repo");

    auto store = OpenStore("sqlite", tmp.str());
    leaderboard_server::WebFolder folder(web.string());
    RunningServer server(*store, &folder);
    ASSERT_GT(server.port(), 0);

    struct Case {
        const char* path;
        int status;
        const char* type;  // prefix of the Content-Type; nullptr: not checked
        const char* body;  // nullptr: not checked
    };
    // The encoded cases cover dots and slashes that appear only after decoding. In
    // "/game.js%00.png" the decoded zero byte would cut a C string down to /game.js, a file that
    // exists, so a 200 here would mean the name was truncated.
    const Case cases[] = {
        {"/", 200, "text/html", "<!doctype html>page"},
        {"/index.html", 200, "text/html", "<!doctype html>page"},
        {"/game.js", 200, "text/javascript", "js"},
        {"/game.wasm", 200, "application/wasm", nullptr},
        {"/game.data", 200, "application/octet-stream", "data"},
        {"/manifest.webmanifest", 200, "application/manifest+json", "{}"},
        {"/style.css", 200, "text/css", "css"},
        {"/icons/icon-192.png", 200, "image/png", "png"},
        {"/icons/logo.svg", 200, "image/svg+xml", "<svg/>"},
        {"/config.json", 200, "application/json", "{\"a\":1}"},
        {"/game.js?v=2", 200, "text/javascript", "js"},
        // Never a listing, never outside, never hidden files.
        {"/icons/", 404, nullptr, nullptr},
        {"/empty", 404, nullptr, nullptr},
        {"/missing.js", 404, nullptr, nullptr},
        {"/.hidden", 404, nullptr, nullptr},
        {"/../secret.txt", 404, nullptr, nullptr},
        {"/icons/../../secret.txt", 404, nullptr, nullptr},
        {"/%2e%2e/secret.txt", 404, nullptr, nullptr},
        {"/%2E%2E%2Fsecret.txt", 404, nullptr, nullptr},
        {"/icons/%2e%2e/%2e%2e/secret.txt", 404, nullptr, nullptr},
        {"/link.txt", 404, nullptr, nullptr},
        {"/up/secret.txt", 404, nullptr, nullptr},
        {"/game.js%00.png", 404, nullptr, nullptr},
        {"/shown.txt", 404, nullptr, nullptr},
        {"/repo/config", 404, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const Answer a = RawGet(server.port(), c.path);
        EXPECT_EQ(a.status, c.status) << c.path;
        if (c.type) {
            // rfind from position 0 can match only at the very start, so this is a prefix test and
            // a trailing "; charset=..." is accepted.
            EXPECT_EQ(a.type.rfind(c.type, 0), 0u) << c.path << ": " << a.type;
        }
        if (c.body) {
            EXPECT_EQ(a.body, c.body) << c.path;
        }
        // This also holds for the 404 answers, so an error page that repeated a path such as
        // /../secret.txt would fail too.
        EXPECT_EQ(a.body.find("secret"), std::string::npos) << c.path;
        EXPECT_EQ(a.body.find("hidden"), std::string::npos) << c.path;
    }
    // The leaderboard routes answer on the same port.
    const Answer listing = RawGet(server.port(), "/users.json?orderBy=%22score%22");
    // The query asks for ordering by the quoted name "score"; a new store has no entries, so the
    // listing is an empty object.
    EXPECT_EQ(listing.status, 200);
    EXPECT_EQ(listing.body, "{}");
}

TEST(LeaderboardWebFolder, AFifoIsRefusedAtOnceAndHoldsNoThread) {
    TempFolder tmp;
    const auto web = tmp.path / "web";
    WriteFile(web / "index.html", "page");
    ASSERT_EQ(::mkfifo((web / "pipe.js").c_str(), 0644), 0);
    leaderboard_server::WebFolder folder(web.string());
    // Opening a FIFO that has no writer would wait for one: the answer must come without.
    auto opened = std::async(std::launch::async, [&] { return folder.Open("/pipe.js").has_value(); });
    if (opened.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
        // The future of std::async waits for its thread when destroyed, so a blocked reader would
        // hang the test on its way out of FAIL. Opening the writing end releases the reader, and
        // O_NONBLOCK makes this open fail rather than wait if no reader is there.
        const int writer = ::open((web / "pipe.js").c_str(), O_WRONLY | O_NONBLOCK);  // lets it go
        if (writer >= 0) ::close(writer);
        FAIL() << "opening a FIFO of the web folder blocked";
    }
    EXPECT_FALSE(opened.get());
    // Through the server: more requests for it than it has threads, then the page.
    auto store = OpenStore("sqlite", tmp.str());
    RunningServer server(*store, &folder);
    ASSERT_GT(server.port(), 0);
    // RawGet waits for each answer, so the requests go one after another; a thread stuck on the
    // FIFO would be missing for the later ones and for the page.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(RawGet(server.port(), "/pipe.js").status, 404);
    EXPECT_EQ(RawGet(server.port(), "/").body, "page");
}

TEST(LeaderboardWebFolder, RefusesAFolderThatIsNotThere) {
    TempFolder tmp;
    EXPECT_THROW(leaderboard_server::WebFolder((tmp.path / "none").string()), std::runtime_error);
    WriteFile(tmp.path / "file", "x");
    // A path that exists but is a regular file is refused just like a missing one, already in the
    // constructor.
    EXPECT_THROW(leaderboard_server::WebFolder((tmp.path / "file").string()), std::runtime_error);
}
