// build/battle-leaderboard over both stores: what a write may carry, who may rewrite an entry,
// the listing, the game's own client through it, and several headless games sharing one.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "leaderboard/leaderboard_support.h"
#include "leaderboard/server_support.h"
#include "leaderboard_server/secret.h"
#include "platform/storage/data_folder.h"
#include "platform/services/database.h"
#include "save/save_game.h"

using namespace leaderboard_test;
using nlohmann::json;

namespace {

constexpr const char* kGuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kOther = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
const std::string kSecretA(64, 'a'), kSecretB(64, 'b');

std::string Body(const std::string& guid, const std::string& name = "Ann", long long score = 5,
                 const std::string& platform = "Google") {
    return json{{"username", name}, {"score", score}, {"guid", guid}, {"platform", platform}}.dump();
}

class LeaderboardServer : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (GetParam() == "postgres" && PostgresConninfo().empty())
            GTEST_SKIP() << "BATTLE_TEST_POSTGRES is not set (scripts/test-leaderboard.sh sets it)";
        store = OpenStore(GetParam(), folder.str());
        leaderboard_server::ServerLimits limits;
        limits.newEntriesPerHour = 1000;  // these cases create many entries from one address
        server = std::make_unique<RunningServer>(*store, nullptr, limits);
        ASSERT_GT(server->port(), 0);
        client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
    }
    httplib::Result Put(const std::string& key, const std::string& body, const std::string& secret) {
        httplib::Headers h;
        if (!secret.empty()) h.emplace(leaderboard_server::kSecretHeader, secret);
        return client->Put(("/users/" + key + ".json").c_str(), h, body, "application/json");
    }
    json Listing() {
        auto r = client->Get("/users.json?orderBy=%22score%22");
        EXPECT_TRUE(r && r->status == 200);
        return r ? json::parse(r->body) : json();
    }
    TempFolder folder;
    std::unique_ptr<leaderboard_server::Store> store;
    std::unique_ptr<RunningServer> server;
    std::unique_ptr<httplib::Client> client;
};

INSTANTIATE_TEST_SUITE_P(Stores, LeaderboardServer, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace

TEST_P(LeaderboardServer, RefusesMalformedWritesWith400AndChangesNothing) {
    ASSERT_EQ(Put(kGuid, Body(kGuid, "Keep", 7), kSecretA)->status, 200);
    const json before = Listing();
    struct Case {
        const char* what;
        std::string key, body;
    };
    json extra = json::parse(Body(kGuid));
    extra["admin"] = true;
    json missing = json::parse(Body(kGuid));
    missing.erase("platform");
    const Case cases[] = {
        {"key not a UUID", "not-a-uuid", Body("not-a-uuid")},
        {"key in capitals", "0F8FAD5B-D9CB-469F-A165-70867728950E", Body("0F8FAD5B-D9CB-469F-A165-70867728950E")},
        {"key with a path", std::string(kGuid) + "x", Body(std::string(kGuid) + "x")},
        {"not JSON", kGuid, "{\"username\":"},
        {"an array", kGuid, "[1,2,3,4]"},
        {"a fifth member", kGuid, extra.dump()},
        {"a member missing", kGuid, missing.dump()},
        {"name not text", kGuid, R"({"username":5,"score":5,"guid":")" + std::string(kGuid) + R"(","platform":"Google"})"},
        {"score as text", kGuid, R"({"username":"a","score":"5","guid":")" + std::string(kGuid) + R"(","platform":"Google"})"},
        {"score with a fraction", kGuid, R"({"username":"a","score":5.5,"guid":")" + std::string(kGuid) + R"(","platform":"Google"})"},
        {"negative score", kGuid, Body(kGuid, "a", -1)},
        {"score over 2^53", kGuid, Body(kGuid, "a", (1LL << 53) + 1)},
        {"guid not the key", kGuid, Body(kOther)},
        {"unknown platform", kGuid, Body(kGuid, "a", 5, "Apple")},
        {"name of 33 characters", kGuid, Body(kGuid, std::string(33, 'n'))},
        {"name with a control character", kGuid, Body(kGuid, "a\x07" "b")},
        {"name not UTF-8", kGuid, std::string(R"({"username":"a)") + "\xc3\x28" + R"(","score":5,"guid":")" + kGuid + R"(","platform":"Google"})"},
        {"a repeated member, the last one valid", kGuid,
         R"({"username":"a","score":-1,"score":900,"guid":")" + std::string(kGuid) + R"(","platform":"Google"})"},
        {"a repeated member, both valid", kGuid,
         R"({"username":"a","score":5,"guid":")" + std::string(kGuid) + R"(","platform":"Google","username":"b"})"},
    };
    for (const Case& c : cases) {
        auto r = Put(c.key, c.body, kSecretA);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->status, 400) << c.what;
        json err = json::parse(r->body, nullptr, false);
        EXPECT_TRUE(err.is_object() && err.contains("error")) << c.what << ": " << r->body;
    }
    // Too large: 413 with a JSON error that says so, at the limit's edge and far beyond it.
    for (size_t padding : {size_t(4096), size_t(60 * 1024)}) {
        auto r = Put(kGuid, Body(kGuid, "Big", 9) + std::string(padding, ' '), kSecretA);
        ASSERT_TRUE(r) << padding;
        EXPECT_EQ(r->status, 413) << padding;
        const json err = json::parse(r->body, nullptr, false);
        ASSERT_TRUE(err.is_object() && err.contains("error")) << r->body;
        EXPECT_NE(err["error"].get<std::string>().find("larger than 4 KiB"), std::string::npos) << r->body;
    }
    const std::string exactly = Body(kGuid, "Edge", 8);
    EXPECT_EQ(Put(kGuid, exactly + std::string(4096 - exactly.size(), ' '), kSecretA)->status, 200);  // 4 KiB is allowed
    ASSERT_EQ(Put(kGuid, Body(kGuid, "Keep", 7), kSecretA)->status, 200);
    EXPECT_EQ(Listing(), before);
}

TEST_P(LeaderboardServer, AcceptsTheLimitsOfEveryMember) {
    const std::string name32 = "ÄÖÜäöüßéèêëàâîïôûùçñ0123456789ab";  // 32 characters, more bytes
    ASSERT_EQ(Put(kGuid, Body(kGuid, name32, 1LL << 53, "Amazon"), kSecretA)->status, 200);
    ASSERT_EQ(Put(kOther, Body(kOther, "", 0), kSecretB)->status, 200);
    const json all = Listing();
    EXPECT_EQ(all[kGuid]["username"], name32);
    EXPECT_EQ(all[kGuid]["score"].get<long long>(), 1LL << 53);
    EXPECT_EQ(all[kOther]["username"], "");
}

TEST_P(LeaderboardServer, OnlyTheCreatorsSecretRewritesAnEntryAndOnlyASaltedHashIsKept) {
    ASSERT_EQ(Put(kGuid, Body(kGuid, "Ann", 1), "")->status, 403);  // no secret, not even at creation
    EXPECT_TRUE(Listing().empty());
    ASSERT_EQ(Put(kGuid, Body(kGuid, "Ann", 1), kSecretA)->status, 200);
    ASSERT_EQ(Put(kGuid, Body(kGuid, "Ann", 2), kSecretA)->status, 200);  // the owner rewrites it
    EXPECT_EQ(Put(kGuid, Body(kGuid, "Eve", 999), kSecretB)->status, 403);
    EXPECT_EQ(Put(kGuid, Body(kGuid, "Eve", 999), "")->status, 403);
    EXPECT_EQ(Put(kGuid, Body(kGuid, "Eve", 999), "short")->status, 400);
    const json all = Listing();
    EXPECT_EQ(all[kGuid]["username"], "Ann");
    EXPECT_EQ(all[kGuid]["score"], 2);

    ASSERT_EQ(Put(kOther, Body(kOther), kSecretA)->status, 200);  // same secret, another entry
    auto a = store->FindOwner(kGuid), b = store->FindOwner(kOther);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->salt, b->salt);
    EXPECT_NE(a->hash, b->hash);
    EXPECT_EQ(a->hash.find(kSecretA), std::string::npos);
    EXPECT_TRUE(leaderboard_server::Matches(*a, kSecretA));
    EXPECT_FALSE(leaderboard_server::Matches(*a, kSecretB));
}

TEST_P(LeaderboardServer, ListsEveryEntryWithItsFourMembersAndAnswersUnknownRequestsWithJsonErrors) {
    for (int i = 0; i < 30; ++i) {
        char key[37];
        std::snprintf(key, sizeof key, "00000000-0000-4000-8000-%012d", i);
        ASSERT_EQ(Put(key, Body(key, "p" + std::to_string(i), (i * 7) % 30), kSecretA)->status, 200);
    }
    const json all = Listing();
    ASSERT_EQ(all.size(), 30u);
    for (auto it = all.begin(); it != all.end(); ++it) {
        EXPECT_EQ(it.value().size(), 4u);
        EXPECT_EQ(it.value()["guid"], it.key());
    }
    auto bad = client->Get("/users.json?orderBy=%22username%22");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
    auto none = client->Get("/other.json");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->status, 404);
    EXPECT_TRUE(json::parse(none->body, nullptr, false).contains("error"));
    auto whole = client->Put("/users.json", Body(kGuid), "application/json");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 404);  // the board cannot be replaced whole
    EXPECT_EQ(Listing().size(), 30u);
}

TEST_P(LeaderboardServer, AListingOfManyPagesHasEveryEntryOnceInOrder) {
    // Several of the pages the listing is sent in, with runs of equal scores across their edges.
    std::vector<std::pair<leaderboard_server::Entry, leaderboard_server::Owner>> seed;
    const leaderboard_server::Owner owner = leaderboard_server::MakeOwner(kSecretA);
    for (int i = 0; i < 1500; ++i) {
        char key[37];
        std::snprintf(key, sizeof key, "00000000-0000-4000-8000-%012d", 1499 - i);
        seed.push_back({{key, "p", i / 7, "Google"}, owner});
    }
    store->InsertMany(seed);
    auto r = client->Get("/users.json?orderBy=%22score%22");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    const nlohmann::ordered_json all = nlohmann::ordered_json::parse(r->body, nullptr, false);
    ASSERT_EQ(all.size(), 1500u);
    long long score = -1;
    std::string key;
    for (auto it = all.begin(); it != all.end(); ++it) {
        const long long s = it.value()["score"].get<long long>();
        EXPECT_TRUE(s > score || (s == score && it.key() > key)) << it.key();
        score = s;
        key = it.key();
    }
    // The game's own client reads it whole too.
    TempFolder mine;
    auto db = platform::db::Database::Open({server->url(), mine.str()});
    auto read = db->RootReference().Child("users").OrderByChild("score").GetValueAsync();
    ASSERT_TRUE(Completes(read));
    ASSERT_FALSE(read.IsFaulted()) << read.ExceptionText();
    EXPECT_EQ(read.Result().Children().size(), 1500u);
}

TEST_P(LeaderboardServer, TheGamesClientWritesAndReadsThroughItAndAnotherInstallationIsRefused) {
    TempFolder mine, theirs;
    auto db = platform::db::Database::Open({server->url(), mine.str()});
    auto users = db->RootReference().Child("users");
    for (int score : {3, 9, 1}) {
        auto w = users.Child(kGuid).SetRawJsonValueAsync(Body(kGuid, "Me", score));
        ASSERT_TRUE(Completes(w));
        ASSERT_FALSE(w.IsFaulted()) << w.ExceptionText();
    }
    ASSERT_EQ(Put(kOther, Body(kOther, "You", 5), kSecretB)->status, 200);
    auto r = users.OrderByChild("score").GetValueAsync();
    ASSERT_TRUE(Completes(r));
    ASSERT_FALSE(r.IsFaulted()) << r.ExceptionText();
    ASSERT_EQ(r.Result().Children().size(), 2u);
    EXPECT_EQ(r.Result().Children()[0].Key(), kGuid);  // its last write: score 1
    EXPECT_EQ(r.Result().Children()[1].Key(), kOther);
    EXPECT_EQ(*r.Result().Children()[0].GetValue().AsMap()->at("score").AsInt64(), 1);

    // Another installation has its own secret: it cannot take the entry over.
    auto intruder = platform::db::Database::Open({server->url(), theirs.str()});
    auto w = intruder->RootReference().Child("users").Child(kGuid).SetRawJsonValueAsync(Body(kGuid, "Eve", 99));
    ASSERT_TRUE(Completes(w));
    EXPECT_TRUE(w.IsFaulted());
    EXPECT_NE(w.ExceptionText().find("server answered 403"), std::string::npos) << w.ExceptionText();
    EXPECT_EQ(Listing()[kGuid]["username"], "Me");
}

TEST_P(LeaderboardServer, SeveralHeadlessGamesPlayAgainstOneServerAndEveryScoreArrives) {
    const char* exe = std::getenv("BATTLE_EXE");
    if (!exe) GTEST_SKIP() << "BATTLE_EXE is not set (ctest sets it)";
    const std::string script = folder.str() + "/play.txt";
    {
        std::ofstream s(script);
        s << "until-leaderboard 20\nclick btStart\nframes 10\ntap-cell 0 0\ntap-cell 1 1\ntap-cell 2 0\nframes 40\n"
             "click btStartBattle\nuntil-result 240\nseconds 4\nuntil-leaderboard 20\ndump\n";  // 4 s: the payout saves
    }
    constexpr int kGames = 4;
    std::vector<FILE*> games;
    std::vector<TempFolder> data(kGames);
    for (int i = 0; i < kGames; ++i) {
        const std::string cmd = std::string(exe) + " --headless --seed " + std::to_string(11 + i) + " --data-dir " +
                                data[i].str() + " --leaderboard " + server->url() + " --script " + script + " 2>&1";
        games.push_back(popen(cmd.c_str(), "r"));
        ASSERT_NE(games.back(), nullptr);
    }
    std::map<std::string, long long> expected;  // identifier (saved game) -> final score (dump)
    for (size_t i = 0; i < games.size(); ++i) {
        FILE* g = games[i];
        std::string out;
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, g)) > 0;) out.append(buf, n);
        EXPECT_EQ(pclose(g), 0) << out;
        const json dump = json::parse(out.substr(out.rfind("\n{") == std::string::npos ? 0 : out.rfind("\n{") + 1),
                                      nullptr, false);
        ASSERT_TRUE(dump.is_object()) << out;
        platform::DataFolder saved(data[i].str());
        const GameData game = save::Load(saved);
        ASSERT_TRUE(game.guid.has_value()) << out;
        EXPECT_EQ(game.totalDiamondCount, dump["totalDiamondCount"].get<long long>());
        expected[*game.guid] = dump["totalDiamondCount"].get<long long>();
    }
    ASSERT_EQ(expected.size(), static_cast<size_t>(kGames));  // every game its own identity
    const json all = Listing();
    ASSERT_EQ(all.size(), static_cast<size_t>(kGames));
    for (const auto& [guid, score] : expected) {
        ASSERT_TRUE(all.contains(guid)) << guid;
        EXPECT_EQ(all[guid]["score"].get<long long>(), score) << guid;
        EXPECT_GT(score, 150);  // the result's post, not the first entry's 0
    }
}

TEST_P(LeaderboardServer, AStoredEntryThatIsNotUtf8IsLeftOutOfTheListingNotFailingIt) {
    if (GetParam() == "postgres") GTEST_SKIP() << "PostgreSQL refuses text that is not UTF-8 when it is stored";
    // Written around the server's checks, as an older server or a hand edit could have.
    store->InsertMany({{{kOther, "bad\xff\xfe", 3, "Google"}, leaderboard_server::MakeOwner(kSecretB)}});
    ASSERT_EQ(Put(kGuid, Body(kGuid, "Ann", 5), kSecretA)->status, 200);
    testing::internal::CaptureStderr();
    const json all = Listing();
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(all.size(), 1u) << all.dump();
    EXPECT_EQ(all[kGuid]["username"], "Ann");
    EXPECT_NE(log.find("skips a stored entry"), std::string::npos) << log;
    EXPECT_NE(log.find(kOther), std::string::npos) << log;
    // Its owner's next write repairs it.
    ASSERT_EQ(Put(kOther, Body(kOther, "good", 4), kSecretB)->status, 200);
    EXPECT_EQ(Listing().size(), 2u);
}
