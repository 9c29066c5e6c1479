// CanvasUI's leaderboard side in the whole headless game: the entry's JSON form, the first
// start's entry, the cups panel's rows, storing a name, and the posts of battle results.
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <nlohmann/json.hpp>

#include "app/runner.h"
#include "battle/battle_fixture.h"
#include "leaderboard/leaderboard_support.h"
#include "leaderboard/server_support.h"
#include "leaderboard/user.h"
#include "leaderboard_server/secret.h"
#include "platform/core/log.h"
#include "platform/services/uuid.h"
#include "save/save_game.h"

using leaderboard_test::Completes;
using leaderboard_test::WaitFor;
using platform::db::Database;
using platform::db::DataSnapshot;

// ---- The JSON form ----------------------------------------------------------------------------

TEST(UserJson, HasExactlyTheFourMembersInOrderWithoutWhitespaceAndEscapedTexts) {
    struct Case {
        std::string name, guid;
        int32_t score;
        std::string json;
    };
    const Case cases[] = {
        {"", "g", 0, R"({"username":"","score":0,"guid":"g","platform":"Google"})"},
        {"Ann Lee", "0b9e", 2147483647, R"({"username":"Ann Lee","score":2147483647,"guid":"0b9e","platform":"Google"})"},
        {"a\"b\\c/", "k", -1, R"({"username":"a\"b\\c/","score":-1,"guid":"k","platform":"Google"})"},
        {"tab\tnl\n\x01", "k", 5, R"({"username":"tab\tnl\n\u0001","score":5,"guid":"k","platform":"Google"})"},
        {"Zoë 名", "k", 5, "{\"username\":\"Zoë 名\",\"score\":5,\"guid\":\"k\",\"platform\":\"Google\"}"},
        {"bad\xff", "k", 5, "{\"username\":\"bad\xef\xbf\xbd\",\"score\":5,\"guid\":\"k\",\"platform\":\"Google\"}"},
    };
    for (const Case& c : cases) EXPECT_EQ(User(c.name, c.guid, c.score).ToJson(), c.json) << c.name;
    User empty;
    EXPECT_EQ(empty.ToJson(), R"({"username":"","score":0,"guid":"","platform":"Google"})");
}

TEST(UserJson, IdentifiersAreRandomVersion4UuidsInTheirTextForm) {
    const std::string a = platform::NewUuid(), b = platform::NewUuid();
    EXPECT_NE(a, b);
    for (const std::string& u : {a, b}) {
        ASSERT_EQ(u.size(), 36u);
        for (size_t i = 0; i < u.size(); ++i) {
            // The groups have 8, 4, 4, 4 and 12 digits, which puts the hyphens at indexes 8, 13,
            // 18 and 23. Every other place must be a digit or a lower-case letter from a to f;
            // upper case fails.
            if (i == 8 || i == 13 || i == 18 || i == 23)
                EXPECT_EQ(u[i], '-') << u;
            else
                EXPECT_TRUE((u[i] >= '0' && u[i] <= '9') || (u[i] >= 'a' && u[i] <= 'f')) << u;
        }
        // Index 14 is the first digit of the third group, where a UUID carries its version.
        EXPECT_EQ(u[14], '4') << u;
    }
}

// ---- In the game ------------------------------------------------------------------------------

namespace {

// The database address for games launched while it lives.
struct UseDatabase {
    // The initializer reads the old address before the body sets the new one, so the destructor
    // can put it back. The address is process-wide state: nested objects must end in reverse
    // order, and an object must exist before the launch that is to use its address.
    explicit UseDatabase(const std::string& url) : previous(Database::DefaultUrl()) { Database::SetDefaultUrl(url); }
    ~UseDatabase() { Database::SetDefaultUrl(previous); }
    std::string previous;
};

// The tests drive the real game through canvas() and check it against what the database holds. The
// usual order is to launch, Settle() so that the first start's write is done, act, Settle() again,
// and then read the panel, the log or Entries(). A test that skips the first Settle() may find no
// identity in data() yet.
class LeaderboardGame : public BattleFixture {
protected:
    // Runs frames until every leaderboard task has finished (real time: the calls run on the
    // database's worker).
    void Settle() {
        // Each poll runs one frame, so the game can take in what the worker finished; waiting
        // without frames could leave the count above zero. WaitFor gives up after its default of
        // 15 seconds. A failed ASSERT here returns from this helper only, and the calling test
        // goes on.
        ASSERT_TRUE(WaitFor([&] {
            Frames(1);
            return canvas().LeaderboardTasksRunning() == 0;
        })) << "a leaderboard task did not finish";
    }
    // A first start on an empty data folder.
    void FreshLaunch() {
        // The game has to be gone before its folder is deleted, or it could still write into the
        // emptied folder. Launch() then finds neither a saved game nor a key file there and
        // behaves as on a first start.
        session.reset();
        std::filesystem::remove_all(dataDir);
        std::filesystem::create_directories(dataDir);
        Launch();
    }
    // The instance is looked up through the current engine on every call, so after another
    // Launch() the reference belongs to the new game and not to the one before.
    platform::db::DatabaseReference Users() { return Database::DefaultInstance(engine())->RootReference().Child("users"); }
    // Writes one child and leaves the others alone, whereas Board() replaces everything. The JSON
    // goes in unchecked by the game's own entry type, which lets a test store malformed entries.
    // Completes() runs no frames, so the game does not advance meanwhile.
    void Put(const std::string& key, const std::string& json) {
        auto t = Users().Child(key).SetRawJsonValueAsync(json);
        ASSERT_TRUE(Completes(t));
        ASSERT_FALSE(t.IsFaulted()) << t.ExceptionText();
    }
    // Returned by value, and callers must hold on to it: the pointer that AsMap() gives leads into
    // the snapshot's data. The wait is checked with EXPECT because ASSERT can only be used in a
    // function that returns void.
    DataSnapshot Entries() {
        auto t = Users().GetValueAsync();
        EXPECT_TRUE(Completes(t));
        return t.Result();
    }
    // Replaces the whole board with these entries (key, name, score).
    struct Entry {
        std::string key;
        // No value becomes a JSON null in the embedded database and an empty text in a server's
        // store. The panel has to show the key in place of the name in both cases.
        std::optional<std::string> name;
        int64_t score;
    };
    void Board(const std::vector<Entry>& entries) {
        // Both branches drop what was there before, including the entry written at the first
        // start. The player is therefore on the board only when the list names the player's own
        // guid.
        if (serverStore) {  // a server's board cannot be written whole: its store is
            serverStore->Clear();
            // The rows go straight into the store, past the server's HTTP interface and its
            // ownership check. They all get the same made-up owner, which is enough for a board
            // that is only read afterwards.
            std::vector<std::pair<leaderboard_server::Entry, leaderboard_server::Owner>> rows;
            for (const Entry& e : entries)
                rows.push_back({{e.key, e.name.value_or(""), e.score, "Google"}, leaderboard_server::MakeOwner(std::string(64, 'x'))});
            serverStore->InsertMany(rows);
            return;
        }
        nlohmann::json all = nlohmann::json::object();
        for (const Entry& e : entries)
            all[e.key] = {{"username", e.name ? nlohmann::json(*e.name) : nlohmann::json()},
                          {"score", e.score}, {"guid", e.key}, {"platform", "Google"}};
        // Setting the whole "users" node in one write replaces all its children, so no separate
        // clearing is needed.
        auto t = Users().SetRawJsonValueAsync(all.dump());
        ASSERT_TRUE(Completes(t));
    }
    // The click starts the listing and Settle() waits for its end, so the rows can be read as soon
    // as this returns. It does not close the panel first, so calling it twice lists the board
    // twice.
    void OpenCups() {
        ASSERT_TRUE(canvas().btCup->Click());
        Settle();
    }
    struct Row {
        bool shown;
        std::string text, score;
        bool blue;
    };
    // Copies the texts out of the widgets, so a Row stays as it was when the panel is filled
    // again. An index past the last row throws through at().
    Row RowAt(size_t i) {
        PnlCup* r = canvas().CupRows().at(i).get();
        return {r->gameObject()->activeSelf(), r->lbl->text, r->lblScore->text, r->lbl->color == platform::Color::Blue()};
    }
    std::string SaveLabel() { return canvas().SaveLabel()->text; }
    // When set, the board lives in this server's store.
    leaderboard_server::Store* serverStore = nullptr;
};

// A server of the time before the ranked listing: the ranking's address answers `status`; the
// whole listing and the writes are passed on to a real server. With `status` 0 the ranking is
// passed on too: a window on what the game asks.
class ServerWithoutRanking {
public:
    // The handlers run on the server's own threads while the test reads the counters, which is why
    // those are atomic. Each request opens its own client to the upstream server, and an upstream
    // that does not answer is passed on as a 502.
    ServerWithoutRanking(int upstream, int status) {
        http_.Get("/users/ranking.json", [this, status, upstream](const httplib::Request& req, httplib::Response& res) {
            ++asked;
            if (status == 0) {
                httplib::Client c("127.0.0.1", upstream);
                // The game's query parameters are handed on unchanged, so the upstream answers
                // exactly what the game asked for and the size added to `answered` is that of the
                // real ranking.
                auto r = c.Get("/users/ranking.json", req.params, {});
                res.status = r ? r->status : 502;
                if (r) res.set_content(r->body, "application/json");
                answered += r ? r->body.size() : 0;
                return;
            }
            res.status = status;
            res.set_content(R"({"error":"no such resource"})", "application/json");
        });
        // Counting happens before the upstream is asked, so even a failed whole read shows in
        // `whole`. The upstream request has a fixed query, with %22 as the encoded quote around
        // score, whatever query the game sent.
        http_.Get("/users.json", [this, upstream](const httplib::Request&, httplib::Response& res) {
            ++whole;
            httplib::Client c("127.0.0.1", upstream);
            auto r = c.Get("/users.json?orderBy=%22score%22");
            res.status = r ? r->status : 502;
            if (r) res.set_content(r->body, "application/json");
        });
        // The secret header is copied by hand because a new request carries none of the old one's
        // headers. The upstream decides by it who owns an entry, so without it the game's writes
        // would not arrive as the player's.
        http_.Put(R"(/users/[^/]+\.json)", [upstream](const httplib::Request& req, httplib::Response& res) {
            httplib::Client c("127.0.0.1", upstream);
            const httplib::Headers h{{leaderboard_server::kSecretHeader, req.get_header_value(leaderboard_server::kSecretHeader)}};
            auto r = c.Put(req.path.c_str(), h, req.body, "application/json");
            res.status = r ? r->status : 502;
            if (r) res.set_content(r->body, "application/json");
        });
        // Binding comes before the thread starts, so port_ is already known when url() is first
        // called. The constructor then waits until the server runs, so neither a first request nor
        // an early stop() in the destructor can come before the listening loop.
        port_ = http_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { http_.listen_after_bind(); });
        while (!http_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ServerWithoutRanking() {
        // listen_after_bind() returns only after stop(), so joining first would wait for ever.
        http_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::atomic<int> asked{0};  // requests of the ranking
    std::atomic<int> whole{0};  // requests of the whole listing
    std::atomic<size_t> answered{0};  // bytes of the rankings passed on

private:
    httplib::Server http_;
    int port_ = -1;
    std::thread thread_;
};

// The same panel whatever keeps the board: the embedded store, the server over each of its
// stores through the ranked listing, and a server without it (read whole as before).
class PanelOnEveryStore : public LeaderboardGame, public ::testing::WithParamInterface<std::string> {
protected:
    // Sets up the chain from the back: store, server, perhaps the server without ranking in front
    // of it, the address, and only then the game. The embedded case returns at once and keeps the
    // game and address that the base fixture provides, and serverStore stays null so that Board()
    // writes through the database.
    void SetUp() override {
        const std::string kind = GetParam();
        if (kind == "embedded") return;
        // For "without_ranking_404" the prefix has 16 characters, so substr(16) below yields
        // "404", the status to answer with. These kinds use sqlite behind the extra server, as
        // only the missing ranking matters to them.
        const bool old = kind.rfind("without_ranking_", 0) == 0;
        const std::string storeKind = old ? "sqlite" : kind;
        // GTEST_SKIP returns from SetUp, and the test body is then not run. TearDown still is, so
        // it must cope with the members below being empty.
        if (const std::string why = leaderboard_test::Unavailable(storeKind); !why.empty()) GTEST_SKIP() << why;
        store = leaderboard_test::OpenStore(storeKind, serverFolder.str());
        server = std::make_unique<leaderboard_test::RunningServer>(*store);
        std::string url = server->url();
        if (old) {
            withoutRanking = std::make_unique<ServerWithoutRanking>(server->port(), std::stoi(kind.substr(16)));
            url = withoutRanking->url();
        }
        // The address must be in place before FreshLaunch(), because a game takes it at its
        // launch. serverStore is set last, and from then on Board() fills the store directly.
        use = std::make_unique<UseDatabase>(url);
        FreshLaunch();
        serverStore = store.get();
    }
    // The game lives in the base class, which is destroyed after the members below. Without this
    // reset it would outlive the server and the store it talks to.
    void TearDown() override { session.reset(); }
    // The members are declared in order of need and destroyed in reverse: first the address is
    // restored, then the front server, the real server and the store go, and the folder with the
    // store's files is removed last.
    leaderboard_test::TempFolder serverFolder;
    std::unique_ptr<leaderboard_server::Store> store;
    std::unique_ptr<leaderboard_test::RunningServer> server;
    std::unique_ptr<ServerWithoutRanking> withoutRanking;
    std::unique_ptr<UseDatabase> use;
};

// The parameter doubles as the test's name suffix, where GoogleTest accepts only letters, digits
// and underscores. A new kind has to keep to these and be understood by SetUp().
INSTANTIATE_TEST_SUITE_P(Stores, PanelOnEveryStore,
                         ::testing::Values("embedded", "sqlite", "postgres", "redis", "without_ranking_404",
                                           "without_ranking_405", "without_ranking_501"),
                         [](const auto& info) { return info.param; });

}  // namespace

TEST_F(LeaderboardGame, TheFirstStartWritesAnEmptyNameScoreZeroAndGoogleThenKeepsTheIdentity) {
    Settle();
    ASSERT_TRUE(data().guid.has_value());
    const std::string guid = *data().guid;
    DataSnapshot s = Entries();
    ASSERT_EQ(s.Children().size(), 1u);
    // The identity is stored twice, as the entry's key and as its "guid" member, and both must
    // equal the guid in the saved game.
    EXPECT_EQ(s.Children()[0].Key(), guid);
    const auto& m = *s.Children()[0].GetValue().AsMap();
    EXPECT_EQ(*m.at("username").AsString(), "");
    EXPECT_EQ(*m.at("score").AsInt64(), 0);
    EXPECT_EQ(*m.at("guid").AsString(), guid);
    EXPECT_EQ(*m.at("platform").AsString(), "Google");
    // Saved: the next launch keeps the identity and writes no second entry.
    Launch();
    Settle();
    EXPECT_EQ(data().guid, guid);
    EXPECT_EQ(Entries().Children().size(), 1u);
}

TEST_F(LeaderboardGame, AFailedFirstWriteLeavesTheSavedGameWithoutIdentityAndLogsTheErrorLine) {
    UseDatabase down(leaderboard_test::DeadServerUrl());
    // The capture starts before the launch because the failing write belongs to the first start
    // itself; one made after FreshLaunch() could miss the line.
    platform::LogCapture log;
    FreshLaunch();
    Settle();
    // In memory an empty guid counts as no identity, but the saved file must hold none at all.
    // Otherwise the next launch would take the player for registered and skip the first write.
    EXPECT_FALSE(data().guid.has_value() && !data().guid->empty());
    EXPECT_FALSE(save::Load(engine().dataFolder()).guid.has_value());
    EXPECT_TRUE(log.Contains("Leaderboard Database Error -> DatabaseException: cannot reach the server"));
}

TEST_P(PanelOnEveryStore, RowsFollowTheListingRules) {
    Settle();
    ASSERT_TRUE(data().guid.has_value());
    const std::string me = *data().guid;
    struct Case {
        const char* what;
        std::vector<Entry> board;
        std::vector<Row> rows;  // all six
        bool saveUsable;
    };
    // Scores fall by one with each place, so the place can be read from the score: many(100, 37)
    // gives the player 1000 - 37 = 963. Only the player's entry uses the real guid and the name
    // "Me"; the others get keys such as p1001.
    auto many = [&](int n, int myPlace) {  // n entries, the player at myPlace (1 = best)
        std::vector<Entry> e;
        for (int i = 1; i <= n; ++i)
            e.push_back({i == myPlace ? me : "p" + std::to_string(1000 + i), i == myPlace ? "Me" : "n" + std::to_string(i),
                         1000 - i});
        return e;
    };
    const Row hidden{false, "", "", false};
    auto row = [](std::string text, std::string score, bool blue = false) { return Row{true, text, score, blue}; };
    // Five rows show the best five, and the sixth appears only for a player placed lower. Names
    // over nine characters are cut to nine plus "...", so "tencharsXY" becomes "tencharsX...", and
    // an empty or missing name is replaced by the key under the same rule. In the lower tie six
    // entries score higher and the keys ~2 and ~1 sort before the player's, hence place 9. Saving
    // is usable only when the player has an entry on the board.
    const Case cases[] = {
        {"three entries",
         {{"a", "Ann", 5}, {"b", "Bob", 9}, {"c", "Cy", 7}},
         {row("1. Bob", "9"), row("2. Cy", "7"), row("3. Ann", "5"), hidden, hidden, hidden},
         false},
        {"the player fourth",
         many(6, 4),
         {row("1. n1", "999"), row("2. n2", "998"), row("3. n3", "997"), row("4. YOU", "996", true), row("5. n5", "995"),
          hidden},
         true},
        {"the player 37th of 100",
         many(100, 37),
         {row("1. n1", "999"), row("2. n2", "998"), row("3. n3", "997"), row("4. n4", "996"), row("5. n5", "995"),
          row("37. YOU", "963", true)},
         true},
        {"the player first",
         many(8, 1),
         {row("1. YOU", "999", true), row("2. n2", "998"), row("3. n3", "997"), row("4. n4", "996"), row("5. n5", "995"),
          hidden},
         true},
        {"names: nine and ten characters, none, control characters",
         {{"kkkkkkkkkkkk-1", "ninechars", 6}, {"kkkkkkkkkkkk-2", "tencharsXY", 5},
          {"abcdefghijklmnop", "", 4}, {"qrstuvwxyz0123", std::nullopt, 3}, {"k5", "a\tb\x01" "c\x7f", 2}},
         {row("1. ninechars", "6"), row("2. tencharsX...", "5"), row("3. abcdefghi...", "4"),
          row("4. qrstuvwxy...", "3"), row("5. abc", "2"), hidden},
         false},
        // Equal scores: the greater key first ('~' sorts after every hex digit of a UUID, '+'
        // before them).
        {"ties at the top, the player among them",
         {{"~3", "A", 50}, {"~1", "B", 50}, {me, "Me", 50}, {"+2", "C", 50}, {"+1", "D", 50}, {"~2", "E", 50},
          {"x", "F", 10}},
         {row("1. A", "50"), row("2. E", "50"), row("3. B", "50"), row("4. YOU", "50", true), row("5. C", "50"), hidden},
         true},
        {"ties further down, the player among them",
         {{"p1", "n1", 100}, {"p2", "n2", 99}, {"p3", "n3", 98}, {"p4", "n4", 97}, {"p5", "n5", 96}, {"p6", "n6", 95},
          {"~2", "G", 7}, {"+1", "H", 7}, {me, "Me", 7}, {"~1", "I", 7}, {"+2", "J", 7}},
         {row("1. n1", "100"), row("2. n2", "99"), row("3. n3", "98"), row("4. n4", "97"), row("5. n5", "96"),
          row("9. YOU", "7", true)},
         true},
        {"the player without an entry among eight",
         {{"p1", "n1", 8}, {"p2", "n2", 7}, {"p3", "n3", 6}, {"p4", "n4", 5}, {"p5", "n5", 4}, {"p6", "n6", 3},
          {"p7", "n7", 2}, {"p8", "n8", 1}},
         {row("1. n1", "8"), row("2. n2", "7"), row("3. n3", "6"), row("4. n4", "5"), row("5. n5", "4"), hidden},
         false},
        {"names: direction overrides and isolates dropped, other letters kept",
         {{"kkkkkkkkkkkk-1", "\u202Eevil\u202C", 3}, {"kkkkkkkkkkkk-2", "a\u2067b\u2069\u202Ac", 2},
          {"kkkkkkkkkkkk-3", "\u015Eahin", 1}},
         {row("1. evil", "3"), row("2. abc", "2"), row("3. \u015Eahin", "1"), hidden, hidden, hidden},
         false},
    };
    // All cases run in one game, so rows left from a longer board must be hidden again by a
    // shorter one. It also gives the count after the loop its meaning: the panel has been opened
    // once for every case, yet the ranking was asked for only once.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board(c.board);
        OpenCups();
        EXPECT_TRUE(canvas().pnlCup->activeSelf());
        for (size_t i = 0; i < 6; ++i) {
            Row got = RowAt(i), want = c.rows[i];
            EXPECT_EQ(got.shown, want.shown) << "row " << i;
            // A hidden row may still carry text from an earlier listing, so its contents are not
            // compared.
            if (!want.shown) continue;
            EXPECT_EQ(got.text, want.text) << "row " << i;
            EXPECT_EQ(got.score, want.score) << "row " << i;
            EXPECT_EQ(got.blue, want.blue) << "row " << i;
        }
        EXPECT_EQ(canvas().btSave->interactable, c.saveUsable);
        if (c.saveUsable) {
            EXPECT_EQ(canvas().inputField->text, "Me");
        }
        // Going back closes the panel, so the next case has to open it again and the check for an
        // active panel is not met by the last case.
        canvas().OnClickBack();
        EXPECT_FALSE(canvas().pnlCup->activeSelf());
    }
    // A server without the ranking is asked once, then read whole.
    if (withoutRanking) EXPECT_EQ(withoutRanking->asked.load(), 1);
}

TEST_F(LeaderboardGame, TheCupsPanelReadsOnlyWhatItShowsHoweverLargeTheBoard) {
    leaderboard_test::TempFolder serverFolder;
    auto store = leaderboard_test::OpenStore("sqlite", serverFolder.str());
    leaderboard_test::RunningServer server(*store);
    // Status 0 passes the ranking on and only counts, so the numbers below describe the game's
    // real requests against a server that has the ranking.
    ServerWithoutRanking window(server.port(), 0);
    UseDatabase remote(window.url());
    FreshLaunch();
    Settle();
    std::vector<std::pair<leaderboard_server::Entry, leaderboard_server::Owner>> rows;
    const auto owner = leaderboard_server::MakeOwner(std::string(64, 'x'));
    // The scores run from 1 to 5000 and each occurs four times. The top score is thus 5000, and
    // the player's 0 lies below all 20000 rows, which makes the place 20001.
    for (int i = 0; i < 20000; ++i) rows.push_back({{"p" + std::to_string(i), "n" + std::to_string(i), 1 + i % 5000, "Google"}, owner});
    store->InsertMany(rows);
    OpenCups();
    EXPECT_EQ(window.whole.load(), 0) << "the whole board was read";
    EXPECT_EQ(window.asked.load(), 1);
    // The limit concerns the body bytes of the ranking's answer: a listing that carried the whole
    // board of 20000 entries could not fit into it.
    EXPECT_LE(window.answered.load(), 2048u);
    EXPECT_EQ(RowAt(0).score, "5000");
    EXPECT_EQ(RowAt(5).text, "20001. YOU");  // the first entry's score 0: the last place
    // The server, the store and the address are locals here and end with this function, while the
    // game belongs to the fixture. It has to be closed first, or it would run on without them.
    session.reset();
}

TEST_F(LeaderboardGame, AMalformedEntryEndsTheListingWithALoggedFailureAndNoRows) {
    Settle();
    const std::string me = *data().guid;
    const char* bad[] = {
        "5",                                   // not a map
        R"({"username":"x"})",                 // no score
        R"({"score":3})",                      // no name
        R"({"username":"x","score":2.5})",     // score not an integer
        R"({"username":"x","score":"3"})",
        R"({"username":7,"score":3})",         // name not text
    };
    // Each bad entry joins two good ones, so the test shows that one malformed entry stops the
    // whole listing instead of being left out. Board() at the start of each round also removes the
    // bad entry of the round before.
    for (const char* json : bad) {
        SCOPED_TRACE(json);
        Board({{me, "Me", 10}, {"good", "Good", 20}});
        OpenCups();  // a good listing first, so that the bad one must hide its rows
        ASSERT_TRUE(RowAt(0).shown);
        Put("zz-bad", json);
        platform::LogCapture log;
        OpenCups();
        for (size_t i = 0; i < 6; ++i) EXPECT_FALSE(RowAt(i).shown) << i;
        EXPECT_FALSE(canvas().btSave->interactable);
        EXPECT_TRUE(log.Contains("Leaderboard listing stopped: the entry zz-bad"));
    }
}

TEST_F(LeaderboardGame, EachListingLogsTheTypeOfEveryScore) {
    Settle();
    // Started after Settle(), so the first captured line comes from the listing and not from the
    // launch. The board holds just the player's entry, whose score type is logged first.
    platform::LogCapture log;
    OpenCups();
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(log.Lines()[0].text, "Int64");
    EXPECT_EQ(log.Lines()[0].level, platform::LogLevel::Info);
}

TEST_F(LeaderboardGame, StoringANameShowsWaitThenOkAndTheNameSurvivesARestart) {
    Settle();
    // Changed only in memory, after the first start has stored a score of 0. Finding 321 in the
    // entry later proves that storing a name sends the current total along with it.
    data().totalDiamondCount = 321;
    OpenCups();
    ASSERT_TRUE(canvas().btSave->interactable);
    canvas().inputField->SetText("Robin \"Hood\"");
    ASSERT_TRUE(canvas().btSave->Click());
    // Read before any further frame runs; Settle() runs the frames in which the label changes to
    // its final state.
    EXPECT_EQ(SaveLabel(), "WAIT");
    Settle();
    EXPECT_EQ(SaveLabel(), "OK");
    EXPECT_EQ(data().username, "Robin \"Hood\"");
    const DataSnapshot entries = Entries();  // kept: the map lives in it
    const auto& m = *entries.Children().at(0).GetValue().AsMap();
    EXPECT_EQ(*m.at("username").AsString(), "Robin \"Hood\"");
    EXPECT_EQ(*m.at("score").AsInt64(), 321);  // the score at the moment of writing
    Launch();
    EXPECT_EQ(data().username, "Robin \"Hood\"");
}

TEST_F(LeaderboardGame, StoringANameWithTheServerDownShowsWaitThenErrorAndKeepsTheSavedName) {
    Settle();
    data().username = "Old";
    // Writes the name and the identity to disk, since the Launch() below starts a new game that
    // knows only what was saved.
    canvas().Save(data());
    {
        // The block limits how long the dead address holds. At its end the previous address
        // returns, so the last Launch() starts against the normal database and must still find the
        // name "Old" on disk.
        UseDatabase down(leaderboard_test::DeadServerUrl());
        Launch();  // the saved identity: no first write, the server is only needed for the name
        platform::LogCapture log;
        canvas().inputField->SetText("New");
        canvas().OnClickSave();
        // A refused connection may fail within the very next frame: look before it runs.
        EXPECT_EQ(SaveLabel(), "WAIT");
        Settle();
        EXPECT_EQ(SaveLabel(), "ERROR");
        EXPECT_EQ(data().username, "Old");
        EXPECT_TRUE(log.Contains("Leaderboard Database Error -> DatabaseException: cannot reach the server"));
        // A listing fails too: no rows (none was read yet), btSave unusable, and the panel says
        // that the board cannot be reached.
        EXPECT_FALSE(canvas().lblBoardNotice->gameObject()->activeSelf());
        OpenCups();
        for (size_t i = 0; i < 6; ++i) EXPECT_FALSE(RowAt(i).shown);
        EXPECT_FALSE(canvas().btSave->interactable);
        EXPECT_TRUE(canvas().lblBoardNotice->gameObject()->activeSelf());
        EXPECT_EQ(canvas().lblBoardNotice->text, "The leaderboard cannot be reached just now");
    }
    Launch();
    EXPECT_EQ(data().username, "Old");
}

TEST_F(LeaderboardGame, EveryBattleResultPostsTheTotalScoreWithTheSavedName) {
    Settle();
    data().username = "Kim";
    for (bool win : {true, false}) {
        SCOPED_TRACE(win ? "win" : "loss");
        // Each round adds a single warrior to one side, the player's for a win and the other
        // race's for a loss. With nobody to fight, the battle is decided within the one frame that
        // follows.
        canvas().InitilazieBattle(ERace::Human);
        ASSERT_TRUE(canvas().AddWarrior(win ? Cell(0, 0) : Cell(3, 9), win ? ERace::Human : canvas().OtherRace(),
                                        ECombatUnitType::Spear, false));
        canvas().OnClickStartBattle();
        Frames(1);
        ASSERT_NE(canvas().GameState(), EGameState::Default);
        Settle();
        const DataSnapshot entries = Entries();  // kept: the map lives in it
        const auto& m = *entries.Children().at(0).GetValue().AsMap();
        // Compared with the total as it stands after the battle, so the loss has to be posted as
        // well as the win and the entry must keep up with both.
        EXPECT_EQ(*m.at("score").AsInt64(), data().totalDiamondCount);
        EXPECT_EQ(*m.at("username").AsString(), "Kim");
        Seconds(3.05);
    }
}

TEST_F(LeaderboardGame, AnEntryRefusedAfterALostKeyComesBackUnderANewIdentityWithNameAndScore) {
    leaderboard_test::TempFolder serverFolder;
    auto store = leaderboard_test::OpenStore("sqlite", serverFolder.str());
    leaderboard_test::RunningServer server(*store);
    ASSERT_GT(server.port(), 0);
    UseDatabase remote(server.url());
    FreshLaunch();
    Settle();
    ASSERT_TRUE(data().guid.has_value());
    const std::string old = *data().guid;
    // The total is saved locally but not posted, so the server's entry still has the score 0. This
    // tells the two entries apart later: 444 can only come from the write under the new identity.
    data().totalDiamondCount = 444;
    canvas().Save(data());
    // The key file is lost: the next launch makes a new secret, which the old entry refuses.
    session.reset();
    std::filesystem::remove(dataDir / "leaderboard.key");
    Launch();
    Settle();
    platform::LogCapture log;
    canvas().inputField->SetText("Kim");
    canvas().OnClickSave();
    Settle();
    // One click covers the whole recovery: the write under the old guid is refused with 403, a new
    // identity is made and saved, and the name is written again under it. The refusal is logged
    // although the label ends on "OK".
    EXPECT_TRUE(log.Contains("Leaderboard Database Error -> DatabaseException: server answered 403"));
    EXPECT_EQ(SaveLabel(), "OK");
    ASSERT_TRUE(data().guid.has_value());
    const std::string fresh = *data().guid;
    EXPECT_NE(fresh, old);
    EXPECT_EQ(save::Load(engine().dataFolder()).guid, fresh) << "kept as at the first start";
    EXPECT_EQ(data().username, "Kim");
    const DataSnapshot entries = Entries();
    ASSERT_EQ(entries.Children().size(), 2u) << "the old entry stays as it was";
    for (const DataSnapshot& e : entries.Children()) {
        const auto& m = *e.GetValue().AsMap();
        if (e.Key() == fresh) {
            EXPECT_EQ(*m.at("username").AsString(), "Kim");
            EXPECT_EQ(*m.at("score").AsInt64(), 444);
        } else {
            EXPECT_EQ(e.Key(), old);
            EXPECT_EQ(*m.at("score").AsInt64(), 0);
        }
    }
    // Later writes go to the new entry and are accepted.
    canvas().inputField->SetText("Kim B");
    canvas().OnClickSave();
    Settle();
    EXPECT_EQ(SaveLabel(), "OK");
    EXPECT_EQ(*data().guid, fresh);
}

namespace {

// What the key file and the files kept aside beside it hold now.
struct Keys {
    std::string current;
    int aside = 0;
};
// A missing key file leaves `current` empty, because the read simply fails. rfind(prefix, 0) == 0
// tests whether the file name starts with the prefix, and the result adds 0 or 1 to the count.
Keys KeysIn(const std::filesystem::path& dir) {
    Keys k;
    std::ifstream(dir / "leaderboard.key") >> k.current;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        k.aside += e.path().filename().string().rfind("leaderboard.key.damaged-", 0) == 0;
    return k;
}

// Makes a file immutable (chattr +i, where the file system has it) until the object goes.
struct Immutable {
    explicit Immutable(std::filesystem::path p) : path(std::move(p)) {
        // `held` is true only if the command succeeded, which depends on the file system and on
        // the rights of the user. The test checks it before relying on the file being locked, and
        // the destructor undoes only what was done.
        held = std::system(("chattr +i '" + path.string() + "' 2>/dev/null").c_str()) == 0;
    }
    ~Immutable() {
        // The flag must be lifted again, because an immutable file cannot be deleted and clearing
        // the data folder would fail.
        if (held) (void)std::system(("chattr -i '" + path.string() + "'").c_str());
    }
    std::filesystem::path path;
    bool held = false;
};

bool LoggedAsWarning(const platform::LogCapture& log, const std::string& fragment) {
    for (const auto& line : log.Lines())
        if (line.level == platform::LogLevel::Warning && line.text.find(fragment) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST_F(LeaderboardGame, ARenewalThatCannotKeepTheOldKeyAsideWritesNothingAfterAnyBattle) {
    leaderboard_test::TempFolder serverFolder;
    auto store = leaderboard_test::OpenStore("sqlite", serverFolder.str());
    leaderboard_test::RunningServer server(*store);
    ASSERT_GT(server.port(), 0);
    UseDatabase remote(server.url());
    const struct {
        const char* what;
        bool immutable;  // else: every name for a kept-aside file is taken
    } cases[] = {{"an immutable key file", true}, {"the names for kept-aside keys used up", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store->Clear();
        FreshLaunch();
        Settle();
        ASSERT_TRUE(data().guid.has_value());
        const std::string guid = *data().guid;
        // Another key than the one the entry was made with: the server refuses it as not the owner's.
        session.reset();
        const auto key = dataDir / "leaderboard.key";
        // The stream is a temporary that closes at the end of the statement, so the 64 characters
        // are on disk before the file is made immutable or read by KeysIn().
        std::ofstream(key, std::ios::trunc) << std::string(64, 'c');
        // Declared inside the loop so that the lock ends with its case, before the next
        // FreshLaunch() empties the folder.
        std::optional<Immutable> immutable;
        if (c.immutable) {
            immutable.emplace(key);
            if (!immutable->held) {
                std::cout << "chattr +i is not available here: the immutable case is left to the other one\n";
                continue;
            }
        } else {
            // Takes the suffixes 1 to 9999. KeysIn() runs after this loop, so these files are
            // already part of before.aside and only further ones would change the count.
            for (int n = 1; n < 10000; ++n) std::ofstream(dataDir / ("leaderboard.key.damaged-" + std::to_string(n))) << "x";
        }
        const Keys before = KeysIn(dataDir);
        Launch();
        Settle();
        platform::LogCapture log;
        // Every attempt is refused because of the foreign key and would need a new identity, which
        // requires setting the old key aside first. As that fails, the key, the guid and the store
        // must be the same after ten attempts as before; a renewal that wrote first would leave up
        // to ten extra entries.
        for (int battle = 0; battle < 10; ++battle) {
            canvas().inputField->SetText("Kim");
            canvas().OnClickSave();
            Settle();
            EXPECT_EQ(SaveLabel(), "ERROR");
        }
        EXPECT_EQ(store->All().size(), 1u) << "no entry that no installation holds";
        EXPECT_EQ(*data().guid, guid);
        const Keys after = KeysIn(dataDir);
        EXPECT_EQ(after.current, before.current);
        EXPECT_EQ(after.aside, before.aside);
        EXPECT_TRUE(LoggedAsWarning(log, "Leaderboard Database Error -> DatabaseException: "));
    }
}

TEST_F(LeaderboardGame, OnlyTheServersOwnOwnershipAnswerRenewsTheIdentityAndAtMostOnceADay) {
    // A server that refuses every write: like a captive portal (a page of its own) or with the
    // board's own answer that the entry belongs to another player. It notes every write.
    struct Put {
        std::string guid, secret;
    };
    // All three servers answer 403 and differ only in type and body. The status alone must
    // therefore not trigger a renewal, nor must JSON with another error text; otherwise a
    // network's sign-in page could cost players their entries.
    const struct {
        const char* what;
        std::string type, body;
        int renewals;
    } cases[] = {
        {"a captive portal's page", "text/html", "<html><body>Sign in to use the Wi-Fi</body></html>", 0},
        {"a bare JSON 403", "application/json", R"({"error":"forbidden"})", 0},
        {"the board's ownership answer", "application/json", R"({"error":"the entry belongs to another player"})", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The handler adds to `puts` on the server's threads while the test clears and reads it,
        // so each access takes this lock.
        std::mutex mutex;
        std::vector<Put> puts;
        httplib::Server refusing;
        refusing.Put(R"(/users/([^/]+)\.json)", [&](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                // matches[1] is the part of the path between /users/ and .json, which is the guid
                // the game wrote under.
                puts.push_back({req.matches[1], req.get_header_value("X-Leaderboard-Secret")});
            }
            res.status = 403;
            res.set_content(c.body, c.type);
        });
        const int port = refusing.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        std::thread serving([&] { refusing.listen_after_bind(); });
        UseDatabase remote("http://127.0.0.1:" + std::to_string(port));
        FreshLaunch();
        Settle();
        const std::string guid = "0f8fad5b-d9cb-469f-a165-70867728950e";  // made before the refusals began
        // The first start's write was refused, so the game may have no identity. The test gives it
        // a fixed one and saves it, as if an earlier write had been accepted.
        data().guid = guid;
        canvas().Save(data());
        const Keys before = KeysIn(dataDir);
        platform::LogCapture log;
        {
            std::lock_guard<std::mutex> lock(mutex);
            puts.clear();  // the first start's entry, refused too
        }
        // The server refuses the new entry as well, so the label is "ERROR" even in the round with
        // a renewal. In that case the nine clicks after the first meet the same answer again and
        // must not set another key aside.
        for (int battle = 0; battle < 10; ++battle) {
            canvas().OnClickSave();
            Settle();
            EXPECT_EQ(SaveLabel(), "ERROR");
        }
        const Keys after = KeysIn(dataDir);
        // Key, guid and kept-aside file have to change together or not at all: one more file,
        // another current key and another guid after a renewal, and no change in any of them
        // otherwise.
        EXPECT_EQ(after.aside - before.aside, c.renewals) << "every set-aside key is kept, and only one a day";
        EXPECT_EQ(after.current != before.current, c.renewals > 0);
        EXPECT_EQ(*data().guid != guid, c.renewals > 0);
        EXPECT_TRUE(LoggedAsWarning(log, "Leaderboard Database Error -> DatabaseException: server answered 403"));
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Ten clicks give at least ten writes. A renewal adds a retry under the new identity,
            // so the exact count is checked only for the cases without one.
            ASSERT_GE(puts.size(), 10u);
            // Every write under the old identity carries the old secret, every one under the
            // new identity the new secret: never the old secret for a new entry.
            for (const Put& p : puts) {
                if (p.guid == guid) {
                    EXPECT_EQ(p.secret, before.current);
                } else {
                    EXPECT_EQ(p.secret, after.current) << p.guid;
                }
            }
            if (c.renewals == 0) {
                EXPECT_EQ(puts.size(), 10u) << "one write a battle, no retry";
            }
        }
        // The game closes first so that it sends nothing to a stopping server. Then stop() ends
        // the listening loop and join() waits for the thread, which must be over before the server
        // and the list its handler refers to go out of scope.
        session.reset();
        refusing.stop();
        serving.join();
    }
}

// ---- The headless script ----------------------------------------------------------------------

TEST(LeaderboardScript, TheDumpShowsTheCupsRowsAndTheSaveButtonsLabel) {
    leaderboard_test::TempFolder folder;
    RunOptions options;
    options.dataDir = folder.str();
    GameSession game(options);
    // The first wait lets the first start's entry arrive and the second lets the listing fill the
    // rows. The first dump follows the click on btSave directly and so catches "WAIT"; the second
    // comes after another wait and shows "OK".
    std::istringstream script(
        "until-leaderboard 15\nclick btCup\nuntil-leaderboard 15\ntype inputField Robin\nclick btSave\ndump\n"
        "until-leaderboard 15\ndump\n");
    std::ostringstream out, err;
    ASSERT_EQ(game.RunScript(script, out, err), 0) << err.str();
    // Each dump is a single line of JSON, so two getline calls separate the states before and
    // after the write.
    std::istringstream lines(out.str());
    std::string first, second;
    std::getline(lines, first);
    std::getline(lines, second);
    const nlohmann::json a = nlohmann::json::parse(first), b = nlohmann::json::parse(second);
    ASSERT_EQ(a["cupRows"].size(), 6u);
    EXPECT_EQ(a["cupRows"][0]["shown"], true);
    EXPECT_EQ(a["cupRows"][0]["text"], "1. YOU");
    EXPECT_EQ(a["cupRows"][0]["score"], "0");  // the first entry's score
    EXPECT_EQ(a["cupRows"][0]["color"], nlohmann::json({0.0, 0.0, 1.0, 1.0}));
    EXPECT_EQ(a["cupRows"][1]["shown"], false);
    EXPECT_EQ(a["btSaveLabel"], "WAIT");
    EXPECT_EQ(b["btSaveLabel"], "OK");
}

TEST(LeaderboardScript, TheLeaderboardOptionTakesAServersAddressOrEmbedded) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        std::string value;
    };
    const Case cases[] = {
        {{"--leaderboard", "http://127.0.0.1:8787"}, true, "http://127.0.0.1:8787"},
        {{"--leaderboard", "https://scores.example:443/base"}, true, "https://scores.example:443/base"},
        {{"--leaderboard", "embedded"}, true, "embedded"},
        {{"--leaderboard", "ftp://host"}, false, ""},
        {{"--leaderboard", "127.0.0.1:8787"}, false, ""},
        {{"--leaderboard"}, false, ""},
    };
    for (const Case& c : cases) {
        // Builds an argument list as main() would receive it, with the program's name first. The
        // pointers lead into the strings of `words`, which must not grow once they are taken.
        std::vector<std::string> words{"battle"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        RunOptions o;
        std::string error;
        // An address needs an http or https scheme, a bare host and port is refused, and so is the
        // option without a value. The parsed value is compared only on success.
        EXPECT_EQ(ParseOptions(static_cast<int>(argv.size()), argv.data(), o, error), c.ok) << words.back();
        if (c.ok) {
            EXPECT_EQ(o.leaderboard, c.value);
        }
    }
}

TEST(LeaderboardScript, OneScriptAndSeedGiveTheSameOutputEveryTimeLogsIncluded) {
    // The fight starts at once, while the first entry's write may still be on its way: its
    // completion must land on the same frame in every run, before the result is posted.
    const std::string text =
        "click btStart\ntap-cell 0 0\ntap-cell 1 1\ntap-cell 2 2\nclick btStartBattle\nframes 2\ndump\n"
        "until-result 600\ndump\nseconds 3.1\nclick btCup2\nframes 2\ntype inputField Robin\nclick btSave\n"
        "frames 1\ndump\nframes 2\ndump\n";
    // Each run gets a new folder and its own game but the same seed and script. The folder's name
    // is random, so equal outputs also mean that it does not appear in them.
    auto run = [&] {
        leaderboard_test::TempFolder folder;
        RunOptions options;
        options.dataDir = folder.str();
        options.seed = 7;
        GameSession game(options);
        std::istringstream script(text);
        std::ostringstream out, err;
        EXPECT_EQ(game.RunScript(script, out, err), 0) << err.str();
        return out.str();
    };
    // The script waits for the leaderboard only by counting frames, never with until-leaderboard.
    // A completion that landed by real time could fall on different frames in the two runs and
    // show up as a difference here.
    const std::string first = run(), second = run();
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.find("invalid path"), std::string::npos) << "a result was posted before the identity was kept";
    // Guards against two equal outputs in which the name was never stored: the write must have
    // succeeded within the few frames before the last dump.
    EXPECT_NE(first.find("\"btSaveLabel\":\"OK\""), std::string::npos);
}
