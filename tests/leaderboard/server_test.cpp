// build/battle-leaderboard over every store (SQLite, PostgreSQL, PostgreSQL with Redis): what a
// write may carry, who may rewrite an entry, the listing and the ranked listing, the game's own
// client through it, and several servers or headless games sharing one store.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "leaderboard/leaderboard_support.h"
#include "leaderboard/server_support.h"
#include "leaderboard_server/secret.h"
#include "platform/storage/data_folder.h"
#include "platform/services/database.h"
#include "save/save_game.h"

using namespace leaderboard_test;
using nlohmann::json;

namespace {

// Both keys are lower-case UUIDs, the form the server takes as a key. The same value as kGuid in
// capitals is among the refused cases further down.
constexpr const char* kGuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kOther = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
// Two well-formed secrets that differ. Where a case expects 403 for kSecretB, the refusal comes
// from who owns the entry and not from the secret's form, which would give 400 as "short" does.
const std::string kSecretA(64, 'a'), kSecretB(64, 'b');

// Builds a valid write, so that a case changes just the member it is about. The text goes through
// dump(), which throws on a string that is not UTF-8, so a body with broken bytes has to be
// spelled by hand.
std::string Body(const std::string& guid, const std::string& name = "Ann", long long score = 5,
                 const std::string& platform = "Google") {
    return json{{"username", name}, {"score", score}, {"guid", guid}, {"platform", platform}}.dump();
}

// One store, one server on it and one HTTP client for each case, run once for each store named in
// the instantiation below. The members are destroyed in reverse order: the client, then the
// server, then the store it holds a reference to, and last the folder handed to the store. Keep
// the declarations in this order.
class LeaderboardServer : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // A store that cannot be used here skips the case. GoogleTest does not run the body after
        // a skip or a fatal failure in SetUp, so the bodies may use store, server and client
        // without checking them.
        if (const std::string why = Unavailable(GetParam()); !why.empty()) GTEST_SKIP() << why;
        store = OpenStore(GetParam(), folder.str());
        leaderboard_server::ServerLimits limits;
        limits.newEntriesPerHour = 1000;  // these cases create many entries from one address
        server = std::make_unique<RunningServer>(*store, nullptr, limits);
        ASSERT_GT(server->port(), 0);
        client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
    }
    // An empty secret sends no header at all, which is a different request from a header with a
    // bad value: the first is answered 403, the second 400. The result is empty when no answer
    // came, so a caller that wants a readable failure tests it before reading the status.
    httplib::Result Put(const std::string& key, const std::string& body, const std::string& secret) {
        httplib::Headers h;
        if (!secret.empty()) h.emplace(leaderboard_server::kSecretHeader, secret);
        return client->Put(("/users/" + key + ".json").c_str(), h, body, "application/json");
    }
    // Reads the whole board as an object from key to entry. %22 is the quote character, so the
    // server sees orderBy="score". This json type sorts members by key, so the order the server
    // sent them in is lost here; a case about order has to parse the body itself.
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

INSTANTIATE_TEST_SUITE_P(Stores, LeaderboardServer, ::testing::Values("sqlite", "postgres", "redis"),
                         [](const auto& info) { return info.param; });

}  // namespace

TEST_P(LeaderboardServer, RefusesMalformedWritesWith400AndChangesNothing) {
    // The entry exists before the bad writes, so one that slipped through would alter it and show
    // in the comparison with this listing at the end.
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
    // Each case breaks one rule. Where the key is wrong, the body carries the same wrong guid, so
    // a mismatch between them cannot be the cause. The literal "a\x07" "b" is in two pieces
    // because a hex escape takes as many digits as it can: "\x07b" would be the single character
    // 0x7b, a brace. In the repeated-member cases an ordinary parse keeps one value for each name
    // and so still finds four members, which means the repetition has to be noticed during
    // parsing.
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
        // The secret is the one that created kGuid, so for that key a refusal cannot come from
        // ownership, and the 400 is about the key or the body.
        auto r = Put(c.key, c.body, kSecretA);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->status, 400) << c.what;
        // With false as third argument a body that is not JSON gives a discarded value instead of
        // an exception, so the check below fails with the case's name and the loop goes on.
        json err = json::parse(r->body, nullptr, false);
        EXPECT_TRUE(err.is_object() && err.contains("error")) << c.what << ": " << r->body;
    }
    // Too large: 413 with a JSON error that says so, at the limit's edge and far beyond it.
    for (size_t padding : {size_t(4096), size_t(60 * 1024)}) {
        // Spaces after the object are legal JSON, so size is the only thing wrong with these
        // bodies. The first is over the limit by just the length of the object, the second by more
        // than 56 KiB.
        auto r = Put(kGuid, Body(kGuid, "Big", 9) + std::string(padding, ' '), kSecretA);
        ASSERT_TRUE(r) << padding;
        EXPECT_EQ(r->status, 413) << padding;
        const json err = json::parse(r->body, nullptr, false);
        ASSERT_TRUE(err.is_object() && err.contains("error")) << r->body;
        EXPECT_NE(err["error"].get<std::string>().find("larger than 4 KiB"), std::string::npos) << r->body;
    }
    // The padding fills the body to 4096 bytes whatever the object's length: an object of 90 bytes
    // would get 4006 spaces. This write succeeds and replaces the entry, so "Keep" with 7 has to
    // be written again before the board can equal the first listing.
    const std::string exactly = Body(kGuid, "Edge", 8);
    EXPECT_EQ(Put(kGuid, exactly + std::string(4096 - exactly.size(), ' '), kSecretA)->status, 200);  // 4 KiB is allowed
    ASSERT_EQ(Put(kGuid, Body(kGuid, "Keep", 7), kSecretA)->status, 200);
    EXPECT_EQ(Listing(), before);
}

TEST_P(LeaderboardServer, AcceptsTheLimitsOfEveryMember) {
    // Twenty of the characters take two bytes in UTF-8 and twelve take one, 52 bytes in all, so a
    // limit of 32 counted in bytes would refuse this name.
    const std::string name32 = "ÄÖÜäöüßéèêëàâîïôûùçñ0123456789ab";  // 32 characters, more bytes
    ASSERT_EQ(Put(kGuid, Body(kGuid, name32, 1LL << 53, "Amazon"), kSecretA)->status, 200);
    // The lower limits: an empty name and a score of 0 are values like others and must not be
    // taken for missing members.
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
    // A secret of the wrong form is answered 400 even though the entry exists and belongs to
    // someone else; 403 is kept for a missing or a foreign secret.
    EXPECT_EQ(Put(kGuid, Body(kGuid, "Eve", 999), "short")->status, 400);
    // The score of 2 shows both that the owner's second write took effect and that none of the
    // three refused ones did.
    const json all = Listing();
    EXPECT_EQ(all[kGuid]["username"], "Ann");
    EXPECT_EQ(all[kGuid]["score"], 2);

    ASSERT_EQ(Put(kOther, Body(kOther), kSecretA)->status, 200);  // same secret, another entry
    // The owner records are read from the store itself, since the listing carries only the four
    // members of an entry. One secret on two entries must give two salts and so two hashes; equal
    // hashes would tell a reader of the store that both entries have the same owner.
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
        // A key has 36 characters, in groups of 8, 4, 4, 4 and 12 with four hyphens, plus the
        // closing zero. The last group holds i, padded with zeros to twelve digits.
        char key[37];
        std::snprintf(key, sizeof key, "00000000-0000-4000-8000-%012d", i);
        // 7 and 30 have no common factor, so the scores are 0 to 29, once each, in mixed order: 0,
        // 7, 14, 21, 28, 5 and so on.
        ASSERT_EQ(Put(key, Body(key, "p" + std::to_string(i), (i * 7) % 30), kSecretA)->status, 200);
    }
    const json all = Listing();
    ASSERT_EQ(all.size(), 30u);
    for (auto it = all.begin(); it != all.end(); ++it) {
        EXPECT_EQ(it.value().size(), 4u);
        EXPECT_EQ(it.value()["guid"], it.key());
    }
    // Only the order by score is served; another member in orderBy is a bad request (400), while a
    // path the server does not know is 404.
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
        // Keys fall while scores rise, so among equal scores the order of writing is the reverse
        // of the order by key. Scores 0 to 213 have seven entries each and 214 has two. The first
        // seven written are keys 1499 to 1493 with score 0, and the listing must begin with 1493.
        std::snprintf(key, sizeof key, "00000000-0000-4000-8000-%012d", 1499 - i);
        seed.push_back({{key, "p", i / 7, "Google"}, owner});
    }
    // Goes to the store directly, past the server's checks and its limit of 1000 new entries an
    // hour, which 1500 writes from one address would exceed.
    store->InsertMany(seed);
    auto r = client->Get("/users.json?orderBy=%22score%22");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    // ordered_json keeps the members as they stand in the text. The plain json type would sort
    // them by key and hide the order under test.
    const nlohmann::ordered_json all = nlohmann::ordered_json::parse(r->body, nullptr, false);
    ASSERT_EQ(all.size(), 1500u);
    long long score = -1;
    std::string key;
    for (auto it = all.begin(); it != all.end(); ++it) {
        const long long s = it.value()["score"].get<long long>();
        // Strictly increasing by score and then by key. With the count of 1500 this rules out an
        // entry lost or sent twice where two pages meet. The start value of -1 lies below each
        // valid score, so the first entry passes.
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
    // Each folder stands for one installation. The client opened on one folder makes all three
    // writes to its entry, and a client opened on the other is refused that same entry.
    TempFolder mine, theirs;
    auto db = platform::db::Database::Open({server->url(), mine.str()});
    auto users = db->RootReference().Child("users");
    // The last score is the lowest, which tells "the last write wins" from "the best score is
    // kept": with 1 the entry comes before the other player's 5, with 9 it would come after it.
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
    // A folder for each game: it holds the saved game with the player's identifier, so games that
    // shared one would not be separate players.
    std::vector<TempFolder> data(kGames);
    for (int i = 0; i < kGames; ++i) {
        const std::string cmd = std::string(exe) + " --headless --seed " + std::to_string(11 + i) + " --data-dir " +
                                data[i].str() + " --leaderboard " + server->url() + " --script " + script + " 2>&1";
        // popen returns at once, so the four games run side by side. Their pipes are read one
        // after the other further down, and a game that fills its pipe waits until its turn comes.
        // 2>&1 puts the error output into the same text, so a failure message shows it.
        games.push_back(popen(cmd.c_str(), "r"));
        ASSERT_NE(games.back(), nullptr);
    }
    std::map<std::string, long long> expected;  // identifier (saved game) -> final score (dump)
    for (size_t i = 0; i < games.size(); ++i) {
        FILE* g = games[i];
        std::string out;
        char buf[4096];
        // Reads up to the end of the output before pclose, which waits for the process and gives
        // its exit status. Closing earlier could end a game that is still writing.
        for (size_t n; (n = fread(buf, 1, sizeof buf, g)) > 0;) out.append(buf, n);
        EXPECT_EQ(pclose(g), 0) << out;
        // The dump is taken from the last line that begins with a brace, past what the game logged
        // before it. For "log\n{...}" rfind gives 3 and the text from 4 on is parsed. Without such
        // a line the whole output is tried, which also covers a dump that starts the output.
        const json dump = json::parse(out.substr(out.rfind("\n{") == std::string::npos ? 0 : out.rfind("\n{") + 1),
                                      nullptr, false);
        ASSERT_TRUE(dump.is_object()) << out;
        platform::DataFolder saved(data[i].str());
        const GameData game = save::Load(saved);
        ASSERT_TRUE(game.guid.has_value()) << out;
        // The saved file and the dump must agree before the score counts as expected; the board is
        // compared with it afterwards.
        EXPECT_EQ(game.totalDiamondCount, dump["totalDiamondCount"].get<long long>());
        expected[*game.guid] = dump["totalDiamondCount"].get<long long>();
    }
    // The map is keyed by identifier, so two games with the same one would leave fewer than four
    // entries.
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
    if (GetParam() != "sqlite") GTEST_SKIP() << "PostgreSQL refuses text that is not UTF-8 when it is stored";
    // Written around the server's checks, as an older server or a hand edit could have.
    store->InsertMany({{{kOther, "bad\xff\xfe", 3, "Google"}, leaderboard_server::MakeOwner(kSecretB)}});
    ASSERT_EQ(Put(kGuid, Body(kGuid, "Ann", 5), kSecretA)->status, 200);
    // The server runs inside this process, so its log can be captured here. The capture is ended
    // before the first assertion on the listing, since a fatal failure in between would leave it
    // on for the next case.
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

// ---- The ranked listing -------------------------------------------------------------------------

namespace {

// The product wraps at 32 bits, so the first group jumps about: i = 1 gives 9e3779b1 and i = 2
// gives 3c6ef362, which sorts before it. The last group is i itself, so two indexes never share a
// key.
std::string KeyOf(int i) {
    char k[37];
    // Spread over the key space, so that the order of keys is not the order of writing.
    std::snprintf(k, sizeof k, "%08x-0000-4000-8000-%012d", static_cast<unsigned>(i * 2654435761u), i);
    return k;
}

// The board as the panel has always walked it: the highest score first, equal scores by key,
// the greater first.
std::vector<json> PanelOrder(const json& all) {
    std::vector<json> v;
    for (auto it = all.begin(); it != all.end(); ++it) v.push_back(it.value());
    std::sort(v.begin(), v.end(), [](const json& a, const json& b) {
        if (a["score"] != b["score"]) return a["score"].get<long long>() > b["score"].get<long long>();
        return a["guid"].get<std::string>() > b["guid"].get<std::string>();
    });
    return v;
}

}  // namespace

TEST_P(LeaderboardServer, TheRankingGivesTheBestAndEachPlayersPlaceAsTheWholeBoardWalkedWould) {
    std::vector<std::pair<leaderboard_server::Entry, leaderboard_server::Owner>> seed;
    for (int i = 0; i < 300; ++i)  // many equal scores
        seed.push_back({{KeyOf(i), "p" + std::to_string(i), (i * 7) % 37, "Google"}, leaderboard_server::MakeOwner(kSecretA)});
    store->InsertMany(seed);
    // The scores are (i * 7) % 37, so eight entries start with the highest, 36. This write lifts
    // KeyOf(3) from 21 to 36 and makes nine, so the first five places are settled by key alone. It
    // is accepted because the seeded owners were made from kSecretA.
    ASSERT_EQ(Put(KeyOf(3), Body(KeyOf(3), "Moved", 36), kSecretA)->status, 200);  // a rewrite changes places
    const std::vector<json> order = PanelOrder(Listing());
    ASSERT_EQ(order.size(), 300u);
    // Each successful answer is also held to 2048 bytes, whatever the query asked for.
    auto ranking = [&](const std::string& query) {
        auto r = client->Get(("/users/ranking.json" + query).c_str());
        EXPECT_TRUE(r && r->status == 200) << query;
        EXPECT_LE(r->body.size(), 2048u);
        return r ? json::parse(r->body) : json();
    };
    auto same = [](const json& got, const json& want, long long place) {
        EXPECT_EQ(got.size(), 5u) << got;  // position and the four members, nothing of the owner
        EXPECT_EQ(got["position"], place);
        for (const char* m : {"username", "score", "guid", "platform"}) EXPECT_EQ(got[m], want[m]) << m;
    };
    // Places inside the top five, the first one outside it (index 5), some in the middle and the
    // last. Places count from 1, so index 5 must be reported as position 6.
    for (size_t at : {size_t(0), size_t(2), size_t(4), size_t(5), size_t(17), size_t(150), size_t(298), size_t(299)}) {
        SCOPED_TRACE(at);
        const json a = ranking("?orderBy=%22score%22&player=" + order[at]["guid"].get<std::string>());
        ASSERT_EQ(a["top"].size(), 5u);
        for (size_t i = 0; i < 5; ++i) same(a["top"][i], order[i], static_cast<long long>(i) + 1);
        same(a["player"], order[at], static_cast<long long>(at) + 1);
    }
    // A well-formed key without an entry is no error: the player is null and the top list is still
    // given. The same holds when no player is named. A malformed key, in the loop below, is a 400.
    const json absent = ranking("?player=" + std::string(kOther));
    EXPECT_TRUE(absent["player"].is_null());
    EXPECT_EQ(absent["top"].size(), 5u);
    EXPECT_TRUE(ranking("")["player"].is_null());
    EXPECT_EQ(ranking("?top=10")["top"].size(), 10u);
    // 0 and 11 lie just outside the allowed range of top, whose upper end, 10, is accepted above.
    for (const char* bad : {"?player=nope", "?player=0F8FAD5B-D9CB-469F-A165-70867728950E", "?top=0", "?top=11",
                            "?top=x", "?orderBy=%22username%22"}) {
        auto r = client->Get((std::string("/users/ranking.json") + bad).c_str());
        ASSERT_TRUE(r) << bad;
        EXPECT_EQ(r->status, 400) << bad;
        EXPECT_TRUE(json::parse(r->body, nullptr, false).contains("error")) << bad;
    }
}

TEST_P(LeaderboardServer, TheRankingOfAnEmptyBoardAndOfTheLongestEntriesFitsInTwoKilobytes) {
    auto r = client->Get("/users/ranking.json?player=" + std::string(kGuid));
    ASSERT_TRUE(r && r->status == 200);
    EXPECT_EQ(json::parse(r->body), json::parse(R"({"top":[],"player":null})"));
    std::string longest;
    for (int i = 0; i < 32; ++i) longest += "\xF0\x9F\x8F\x86";  // 32 characters of four bytes
    // Scores are 2^53 down to 2^53 - 4, then 2^53 - 9 for the last key, which therefore comes
    // sixth. Asking for that player gives the largest default answer: five entries in the top and
    // a sixth beside them, each with a name of 128 bytes.
    for (int i = 0; i < 6; ++i) {
        const std::string key = KeyOf(i);
        ASSERT_EQ(Put(key, Body(key, longest, (1LL << 53) - (i == 5 ? 9 : i), "Amazon"), kSecretA)->status, 200);
    }
    r = client->Get(("/users/ranking.json?player=" + KeyOf(5)).c_str());
    ASSERT_TRUE(r && r->status == 200);
    const json a = json::parse(r->body);
    EXPECT_EQ(a["player"]["position"], 6);
    EXPECT_EQ(a["player"]["username"], longest);
    EXPECT_LE(r->body.size(), 2048u);
}

// Two servers on one database, as two processes would be: the same answers from either, also
// while both rewrite the same entries at once.
TEST_P(LeaderboardServer, SeveralServersOnOneStoreGiveTheSameRanking) {
    if (GetParam() == "sqlite") GTEST_SKIP() << "one SQLite file belongs to one server";
    auto other = OpenStore(GetParam(), folder.str(), false);
    RunningServer second(*other);
    httplib::Client b("127.0.0.1", second.port());
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&, t] {
            // Each thread has its own two connections, one to each server, so the writes really
            // overlap instead of queueing on a shared client.
            httplib::Client a("127.0.0.1", server->port()), c("127.0.0.1", second.port());
            const httplib::Headers h{{leaderboard_server::kSecretHeader, kSecretA}};
            for (int n = 0; n < 60; ++n) {
                const std::string key = KeyOf(n % 10);
                // At the same n, threads with even and odd t use different servers. For key 0 (n =
                // 0, 10, 20 and so on) threads 0 and 2 go through the second server and 1 and 3
                // through the first, so each entry is rewritten from both sides.
                auto& via = (n + t) % 2 ? a : c;
                auto r = via.Put(("/users/" + key + ".json").c_str(), h, Body(key, "w", (n * 31 + t * 17) % 50), "application/json");
                if (!r || r->status != 200) ADD_FAILURE() << "a write failed";
            }
        });
    }
    // Which write to an entry comes last depends on timing, so no score is known beforehand. Once
    // the writers have stopped, the expected order is taken from the listing, and both rankings
    // are measured against it.
    for (auto& w : writers) w.join();
    const std::vector<json> order = PanelOrder(Listing());
    ASSERT_EQ(order.size(), 10u);
    for (size_t at = 0; at < order.size(); ++at) {
        const std::string q = "/users/ranking.json?player=" + order[at]["guid"].get<std::string>();
        auto x = client->Get(q.c_str()), y = b.Get(q.c_str());
        ASSERT_TRUE(x && y && x->status == 200 && y->status == 200);
        EXPECT_EQ(x->body, y->body);
        const json a = json::parse(x->body);
        EXPECT_EQ(a["player"]["position"], static_cast<long long>(at) + 1);
        EXPECT_EQ(a["player"]["score"], order[at]["score"]);
        for (size_t i = 0; i < 5; ++i) EXPECT_EQ(a["top"][i]["guid"], order[i]["guid"]) << i;
    }
}

// The places in Redis follow the record: a write answered while Redis could not be reached
// reaches the ranking once a server can settle it, and a Redis that lost its set gets it back.
TEST_P(LeaderboardServer, TheRankingCatchesUpWithTheRecordAfterRedisWasDownOrLostItsSet) {
    if (GetParam() != "redis") GTEST_SKIP() << "only Redis keeps places apart from the record";
    const std::string dead = DeadServerUrl();
    auto cut = leaderboard_server::OpenPostgresStore(PostgresConninfo(), dead.substr(dead.rfind('/') + 1));
    RunningServer stranded(*cut);
    httplib::Client s("127.0.0.1", stranded.port());
    // 90 goes through the server that reaches Redis, the 100 below only through the stranded one.
    // Until that write is settled the ranking still has kOther first, so a change of first place
    // proves it arrived.
    ASSERT_EQ(Put(kOther, Body(kOther, "Top", 90), kSecretB)->status, 200);
    const httplib::Headers h{{leaderboard_server::kSecretHeader, kSecretA}};
    auto w = s.Put(("/users/" + std::string(kGuid) + ".json").c_str(), h, Body(kGuid, "Late", 100), "application/json");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->status, 200) << "the record has it";
    // Gives a null value when the request fails, so WaitFor tries again instead of the case ending
    // on the first miss.
    auto first = [&] {
        auto r = client->Get("/users/ranking.json?player=" + std::string(kGuid));
        return r && r->status == 200 ? json::parse(r->body)["top"][0]["guid"] : json();
    };
    EXPECT_TRUE(WaitFor([&] { return first() == kGuid; }, 10)) << "the stranded write never reached the ranking";

    const std::string address = RedisAddress();
    const std::string cli = "redis-cli -h " + address.substr(0, address.rfind(':')) + " -p " +
                            address.substr(address.rfind(':') + 1);
    // FLUSHALL empties every database of that Redis, not only the board's set, so the address must
    // belong to an instance kept for tests. This step and the next need redis-cli on the path.
    ASSERT_EQ(std::system((cli + " FLUSHALL > /dev/null").c_str()), 0);
    // Asked once, without waiting: the right answer is due even while the set is gone.
    EXPECT_EQ(first(), kGuid) << "counted in PostgreSQL meanwhile";
    EXPECT_TRUE(WaitFor([&] {
        // ZCARD gives the size of the set, which must return to the two entries on record. If the
        // command cannot be started or prints nothing, the line stays empty, atoi gives 0 and the
        // wait goes on.
        FILE* p = popen((cli + " ZCARD battle-board:rank").c_str(), "r");
        char line[64] = {0};
        if (p) {
            if (!fgets(line, sizeof line, p)) line[0] = 0;
            pclose(p);
        }
        return std::atoi(line) == 2;
    }, 10)) << "the set was not built again";
    EXPECT_EQ(first(), kGuid);
}

// ---- Writes committed together, timings and the ranking's alarm ---------------------------------

// Writes in flight at once are committed in one batch on PostgreSQL: each still answers for
// itself (a foreign secret refused, an existing entry not created again), texts that an array
// literal must escape arrive whole, and each owner's last answered score is the one kept.
TEST_P(LeaderboardServer, ConcurrentWritesAnswerEachForItselfAndKeepEveryText) {
    leaderboard_server::ServerLimits limits;
    limits.threads = 24;  // that many writes in flight at once
    limits.newEntriesPerHour = 0;
    RunningServer busy(*store, nullptr, limits);
    // Texts with a meaning in a PostgreSQL array literal: quotes, backslashes, braces, commas, the
    // bare word NULL, which unquoted is a null, and the empty string, which has to be quoted to
    // exist. With 24 writers and 7 names, each name is written by at least three of them.
    const std::vector<std::string> names = {"a\"b", "back\\slash", "{brace,comma}", "NULL", "", "Ünï \"{\\}\"", "' OR 1=1"};
    constexpr int kWriters = 24, kRounds = 12;
    // The letter repeats after 20 writers, but the number at the end keeps the secrets apart: 3
    // and 23 both start with forty d's and end in "3" and "23".
    auto secretOf = [](int w) { return std::string(40, static_cast<char>('a' + w % 20)) + std::to_string(w); };
    // All entries are created one by one through the fixture's server before the threads start.
    // Otherwise a neighbour's write could come first, create the entry and make the thief its
    // owner instead of getting 403.
    for (int w = 0; w < kWriters; ++w) ASSERT_EQ(Put(KeyOf(w), Body(KeyOf(w), "First", 0), secretOf(w))->status, 200);
    // One string for each writer, touched by that thread alone and read after the join, so no lock
    // is needed.
    std::vector<std::string> failures(kWriters);
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            httplib::Client c("127.0.0.1", busy.port());
            auto put = [&](const std::string& key, const std::string& body, const std::string& secret) {
                auto r = c.Put(("/users/" + key + ".json").c_str(), {{leaderboard_server::kSecretHeader, secret}}, body,
                               "application/json");
                return r ? r->status : -1;
            };
            const std::string mine = KeyOf(w), secret = secretOf(w);
            const std::string name = names[static_cast<size_t>(w) % names.size()];
            for (int round = 0; round < kRounds; ++round) {
                // Scores rise with each round and do not overlap between writers: writer 2 goes
                // from 200 to 211. The value kept at the end therefore shows whose write it was
                // and from which round.
                if (int st = put(mine, Body(mine, name, w * 100 + round), secret); st != 200)
                    failures[w] += "own write " + std::to_string(st) + "; ";
                // The neighbour's entry with this writer's secret: refused once it exists.
                const std::string theirs = KeyOf((w + 1) % kWriters);
                // 999999 is above each writer's own scores, so a foreign write that got through
                // would stand out in the listing and the ranking.
                if (put(theirs, Body(theirs, "Thief", 999999), secret) != 403)
                    failures[w] += "a foreign write was not refused; ";
            }
        });
    for (auto& t : writers) t.join();
    for (int w = 0; w < kWriters; ++w) EXPECT_EQ(failures[w], "") << "writer " << w;
    const json all = Listing();
    ASSERT_EQ(all.size(), static_cast<size_t>(kWriters));
    for (int w = 0; w < kWriters; ++w) {
        EXPECT_EQ(all[KeyOf(w)]["username"], names[static_cast<size_t>(w) % names.size()]) << w;
        // The last round is 11, so writer 0 must end with 11 and writer 23 with 2311, the highest
        // on the board.
        EXPECT_EQ(all[KeyOf(w)]["score"], w * 100 + kRounds - 1) << w;
    }
    // Creating an entry that exists is not done twice, whoever asks.
    EXPECT_FALSE(store->Insert({KeyOf(0), "Again", 1, "Google"}, leaderboard_server::MakeOwner(kSecretA)));
    EXPECT_EQ(Listing()[KeyOf(0)]["score"], kRounds - 1);
    auto ranking = client->Get(("/users/ranking.json?player=" + KeyOf(kWriters - 1)).c_str());
    ASSERT_TRUE(ranking && ranking->status == 200);
    EXPECT_EQ(json::parse(ranking->body)["player"]["position"], 1) << "the last writer wrote the highest score";
}

// The metrics address times each route and says nothing of players or secrets; the public
// address does not answer it.
TEST_P(LeaderboardServer, TheMetricsAddressTimesEachRouteAndTheMainAddressDoesNotServeIt) {
    RunningServer watched(*store, nullptr, {}, true);
    ASSERT_GT(watched.metricsPort(), 0);
    httplib::Client c("127.0.0.1", watched.port()), metrics("127.0.0.1", watched.metricsPort());
    ASSERT_EQ(c.Put(("/users/" + std::string(kGuid) + ".json").c_str(), {{leaderboard_server::kSecretHeader, kSecretA}},
                    Body(kGuid, "Ann", 5), "application/json")->status, 200);
    ASSERT_EQ(c.Put(("/users/" + std::string(kGuid) + ".json").c_str(), {{leaderboard_server::kSecretHeader, kSecretB}},
                    Body(kGuid, "Eve", 6), "application/json")->status, 403);
    // The requests up to the metrics call are the counts expected below: two writes with one
    // refused, three rankings, and two listings with one refused. A request added to this server
    // here changes those numbers.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(c.Get("/users/ranking.json?player=" + std::string(kGuid))->status, 200);
    ASSERT_EQ(c.Get("/users.json?orderBy=%22name%22")->status, 400);
    ASSERT_EQ(c.Get("/users.json")->status, 200);
    EXPECT_EQ(c.Get("/metrics.json")->status, 404);
    auto a = metrics.Get("/metrics.json");
    ASSERT_TRUE(a && a->status == 200);
    const json m = json::parse(a->body);
    EXPECT_EQ(m["routes"]["write"]["count"], 2);
    EXPECT_EQ(m["routes"]["write"]["refused"], 1);
    EXPECT_EQ(m["routes"]["ranking"]["count"], 3);
    EXPECT_EQ(m["routes"]["listing"]["count"], 2);
    EXPECT_EQ(m["routes"]["listing"]["refused"], 1);
    EXPECT_EQ(m["routes"]["other"]["refused"], 1);  // the public address's /metrics.json
    EXPECT_GT(m["routes"]["ranking"]["p99_ms"].get<double>(), 0);
    // A bucket is a pair with the count second. The counts add up to the number of requests, so
    // each request is in one bucket and the buckets are not running totals.
    long long inBuckets = 0;
    for (const auto& b : m["routes"]["ranking"]["buckets"]) inBuckets += b[1].get<long long>();
    EXPECT_EQ(inBuckets, 3);
    // The section is an object only where it applies: the lag for a store with Redis, the batches
    // for both PostgreSQL stores. Elsewhere it is there without being an object.
    EXPECT_EQ(m["ranking_lag"].is_object(), GetParam() == "redis") << m["ranking_lag"];
    ASSERT_EQ(m["write_batches"].is_object(), GetParam() != "sqlite") << m["write_batches"];
    if (GetParam() != "sqlite") EXPECT_EQ(m["write_batches"]["writes"], 1) << "the refused write never reached the store";
    EXPECT_EQ(a->body.find(kGuid), std::string::npos);
    EXPECT_EQ(a->body.find(kSecretA), std::string::npos);
    EXPECT_EQ(metrics.Get("/users/ranking.json")->status, 404) << "the metrics address serves nothing else";
}

// A server whose writes cannot reach Redis says so, by count or by age of the unsettled
// writes, in its log and its metrics; and says again when another server has settled them.
TEST_P(LeaderboardServer, TheRankingAlarmGoesOffWhenUnsettledWritesPileUpOrAgeAndClearsOnceSettled) {
    if (GetParam() != "redis") GTEST_SKIP() << "only Redis keeps places apart from the record";
    // The server goes first because it uses the store.
    server.reset();
    store.reset();  // no server that could settle the writes
    struct Case {
        const char* what;
        leaderboard_server::RankingAlarm alarm;
    };
    // Each case puts the other threshold out of reach: three writes pass a count of 2 long before
    // 3600 seconds, and pass 0.5 seconds without coming near 1000.
    const Case cases[] = {{"by count", {2, 3600, std::chrono::milliseconds(100)}},
                          {"by age", {1000, 0.5, std::chrono::milliseconds(100)}}};
    const std::string dead = DeadServerUrl();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Empties the record through a store without Redis, so the three writes of each case are
        // the only ones pending.
        OpenStore("postgres", folder.str())->Clear();
        testing::internal::CaptureStderr();
        std::string log;
        {
            auto cut = leaderboard_server::OpenPostgresStore(PostgresConninfo(), dead.substr(dead.rfind('/') + 1), 8, k.alarm);
            RunningServer stranded(*cut, nullptr, {}, true);
            httplib::Client s("127.0.0.1", stranded.port()), metrics("127.0.0.1", stranded.metricsPort());
            for (int i = 0; i < 3; ++i)
                ASSERT_EQ(s.Put(("/users/" + KeyOf(i) + ".json").c_str(), {{leaderboard_server::kSecretHeader, kSecretA}},
                                Body(KeyOf(i), "Ann", i), "application/json")->status, 200);
            auto lag = [&] {
                auto a = metrics.Get("/metrics.json");
                return a && a->status == 200 ? json::parse(a->body)["ranking_lag"] : json();
            };
            EXPECT_TRUE(WaitFor([&] { return lag().is_object() && lag()["alarm"].get<bool>(); }, 10)) << lag();
            EXPECT_EQ(lag()["pending"], 3);
            // A server that reaches Redis settles them (marks older than a second).
            auto live = leaderboard_server::OpenPostgresStore(PostgresConninfo(), RedisAddress());
            EXPECT_TRUE(WaitFor([&] {
                // One answer is kept and both conditions are read from it; two calls could mix the
                // states of two moments.
                const json l = lag();
                return l.is_object() && !l["alarm"].get<bool>() && l["pending"] == 0;
            }, 15)) << lag();
        }
        log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("warning: the ranking lags the record: 3 writes not yet in Redis"), std::string::npos) << log;
        EXPECT_NE(log.find("the ranking has caught up with the record"), std::string::npos) << log;
    }
}
