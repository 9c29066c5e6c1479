// The database client: the embedded store's writes and reads at any depth, query order, the
// value types handed back, bad paths, and an unreachable server failing its tasks.
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <iterator>

#include "leaderboard/leaderboard_support.h"
#include "platform/services/database.h"
#include "platform/services/database_store.h"

using namespace platform::db;
using leaderboard_test::Completes;
using leaderboard_test::TempFolder;

namespace {

// Drives the database client against an embedded store in a temporary folder, against small local
// servers and against an address where nobody answers. Writes and reads come back as tasks, so the
// tests wait with Completes before they look at a fault or a result; the fixture's helpers do this
// for the embedded store. Values travel as JSON text in and typed snapshots out, and rankings add
// a one-based place to each entry. The parser tests feed answers straight to ParseJson and
// ParseRanking, and the last tests look at the key and store files left in the folder.
class EmbeddedDatabase : public ::testing::Test {
protected:
    TempFolder folder;  // first: the database lives in it
    // Members are built in this order and destroyed in reverse, so the reference and the database
    // are let go before the folder object is.
    std::shared_ptr<Database> db = Database::Open({"", folder.str()});
    DatabaseReference root = db->RootReference();

    // A failed ASSERT leaves only this helper, not the test that called it, so the test goes on
    // with its next line.
    void Put(const DatabaseReference& at, const std::string& json) {
        WriteTask t = at.SetRawJsonValueAsync(json);
        ASSERT_TRUE(Completes(t));
        ASSERT_FALSE(t.IsFaulted()) << t.ExceptionText();
    }
    // EXPECT is used because the fatal ASSERT macros need a function returning void, and this one
    // must hand back the snapshot.
    DataSnapshot Get(const ReadTask& t) {
        EXPECT_TRUE(Completes(t));
        EXPECT_FALSE(t.IsFaulted()) << t.ExceptionText();
        return t.Result();
    }
    // Six children k1 to k6: equal scores, a negative one, none, a fraction, a text.
    void PutScoresOfEveryKind(const DatabaseReference& users) {
        Put(users.Child("k1"), R"({"score":50})");
        Put(users.Child("k2"), R"({"score":-3})");
        Put(users.Child("k3"), R"({"score":50})");
        Put(users.Child("k4"), R"({"name":"no score"})");
        Put(users.Child("k5"), R"({"score":7.5})");
        Put(users.Child("k6"), R"({"score":"text"})");
    }
    // Keeps the order in which the snapshot lists its children, so comparing the result checks
    // order as well as content.
    std::vector<std::string> Keys(const DataSnapshot& s) {
        std::vector<std::string> k;
        for (const auto& c : s.Children()) k.push_back(c.Key());
        return k;
    }
};

}  // namespace

TEST_F(EmbeddedDatabase, AWriteReplacesTheWholeValueAndReadsSeeItAtEveryDepth) {
    DatabaseReference users = root.Child("users");
    Put(users.Child("a"), R"({"username":"x","score":3,"extra":{"deep":1}})");
    Put(users.Child("a"), R"({"username":"y","score":4})");  // "extra" must be gone
    Put(users.Child("b"), R"({"score":1})");

    DataSnapshot a = Get(users.Child("a").GetValueAsync());
    ASSERT_NE(a.GetValue().AsMap(), nullptr);
    EXPECT_EQ(a.Key(), "a");
    // Username and score only; a write that merged with the earlier value would leave three
    // members.
    EXPECT_EQ(a.GetValue().AsMap()->size(), 2u);
    EXPECT_EQ(*a.GetValue().AsMap()->at("username").AsString(), "y");

    // A write above replaces what lies below it; a later write below wins over it again.
    Put(users, R"({"c":{"score":9}})");
    // The write to users named only c, so a, and b with it, is gone.
    EXPECT_FALSE(Get(users.Child("a").GetValueAsync()).Exists());
    // One Child call may go down several levels with a slash, and the value written may be a bare
    // number instead of an object.
    Put(users.Child("c/score"), "10");
    DataSnapshot c = Get(root.Child("users/c").GetValueAsync());
    EXPECT_EQ(*c.GetValue().AsMap()->at("score").AsInt64(), 10);
    // Writing null removes the child. As c was the last one under users, users itself must then
    // read as not existing.
    Put(users.Child("c"), "null");
    EXPECT_FALSE(Get(users.GetValueAsync()).Exists());
}

TEST_F(EmbeddedDatabase, AQueryOrdersChildrenByTheMemberAscendingWithTiesByKey) {
    DatabaseReference users = root.Child("users");
    PutScoresOfEveryKind(users);
    DataSnapshot s = Get(users.OrderByChild("score").GetValueAsync());
    // A child without the member comes first, then numbers by value whether whole or fractional
    // (-3, 7.5, 50, 50), then text. k1 goes before k3 because equal scores fall back to the key.
    EXPECT_EQ(Keys(s), (std::vector<std::string>{"k4", "k2", "k5", "k1", "k3", "k6"}));
    // Without a query: key order.
    EXPECT_EQ(Keys(Get(users.GetValueAsync())), (std::vector<std::string>{"k1", "k2", "k3", "k4", "k5", "k6"}));
}

TEST_F(EmbeddedDatabase, ARankingPlacesEveryChildAsTheQueryWalkedFromItsEndWould) {
    DatabaseReference users = root.Child("users");
    PutScoresOfEveryKind(users);
    // A third score of 50 shows that ties are reversed too: k1, k3, k7 in the query become k7, k3,
    // k1 in the ranking.
    Put(users.Child("k7"), R"({"score":50})");
    // The query's order is k4 k2 k5 k1 k3 k7 k6; walked from its end: k6 k7 k3 k1 k5 k2 k4.
    const std::vector<std::string> walked{"k6", "k7", "k3", "k1", "k5", "k2", "k4"};
    // The count limits the top list, while the key picks the child whose own place is wanted,
    // wherever it stands.
    auto rank = [&](size_t count, const std::string& key) {
        RankingTask t = users.OrderByChild("score").GetRankingAsync(count, key);
        EXPECT_TRUE(Completes(t));
        EXPECT_FALSE(t.IsFaulted()) << t.ExceptionText();
        return t.Result();
    };
    // Each child takes a turn as the own entry, so it is looked for both inside the top three and
    // below them. For k5, at index 4, the top is still k6, k7, k3 and its own place is 5.
    for (size_t at = 0; at < walked.size(); ++at) {
        const Ranking r = rank(3, walked[at]);
        ASSERT_EQ(r.top.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(r.top[i].entry.Key(), walked[i]);
            EXPECT_EQ(r.top[i].position, static_cast<std::int64_t>(i) + 1);
        }
        ASSERT_TRUE(r.own.has_value()) << walked[at];
        EXPECT_EQ(r.own->entry.Key(), walked[at]);
        EXPECT_EQ(r.own->position, static_cast<std::int64_t>(at) + 1);
    }
    EXPECT_FALSE(rank(3, "absent").own.has_value());
    EXPECT_FALSE(rank(3, "").own.has_value());
    // Asking for more entries than there are gives the seven that exist, without padding.
    EXPECT_EQ(rank(50, "").top.size(), walked.size());
    EXPECT_EQ(rank(5, "k1").top.size(), 5u);
    // A parent that was never written gives an empty ranking with no own place. The lambda is
    // called on the spot so that the result can be const.
    const Ranking none = [&] {
        RankingTask t = root.Child("none").OrderByChild("score").GetRankingAsync(5, "k1");
        EXPECT_TRUE(Completes(t));
        return t.Result();
    }();
    EXPECT_TRUE(none.top.empty());
    EXPECT_FALSE(none.own.has_value());
}

TEST(DatabaseAnswers, AServersRankingIsReadAsPlacedEntriesAndAnythingElseIsRefused) {
    const Ranking r = ParseRanking(ParseJson(
        R"({"top":[{"position":1,"username":"A","score":9,"guid":"g1","platform":"Google"}],)"
        R"("player":{"position":37,"username":"Me","score":3,"guid":"g2","platform":"Google"}})"));
    ASSERT_EQ(r.top.size(), 1u);
    EXPECT_EQ(r.top[0].position, 1);
    // The entry's guid becomes the snapshot's key, as a child's name does in the embedded store.
    EXPECT_EQ(r.top[0].entry.Key(), "g1");
    EXPECT_EQ(r.top[0].entry.GetValue().AsMap()->count("position"), 0u) << "the place is not a member of the entry";
    EXPECT_EQ(*r.top[0].entry.GetValue().AsMap()->at("score").AsInt64(), 9);
    ASSERT_TRUE(r.own.has_value());
    EXPECT_EQ(r.own->position, 37);
    EXPECT_EQ(r.own->entry.Key(), "g2");
    // ParseJson turns an empty list into null, so the top list arrives here as an absent value and
    // must still count as no entries.
    const Ranking empty = ParseRanking(ParseJson(R"({"top":[],"player":null})"));
    EXPECT_TRUE(empty.top.empty());
    EXPECT_FALSE(empty.own.has_value());
    // All of these are well-formed JSON, refused for their shape: not an object, a top that is no
    // list, a place that is missing, zero or fractional, or an entry without a guid. The player's
    // entry is held to the same rule.
    for (const char* bad : {R"([1,2])", R"("text")", R"({"top":5})", R"({"top":[{"guid":"g"}]})",
                            R"({"top":[{"position":0,"guid":"g"}]})", R"({"top":[{"position":1}]})",
                            R"({"top":[{"position":1.5,"guid":"g"}]})", R"({"top":[],"player":{"position":2}})"}) {
        EXPECT_THROW(ParseRanking(ParseJson(bad)), DatabaseException) << bad;
    }
}

TEST_F(EmbeddedDatabase, ValuesKeepTheirJsonTypesWithIntegersAs64Bits) {
    // The big number is 2^53 + 1, the first whole number a double cannot hold; passing through a
    // double would turn its last digit from 3 into 2.
    Put(root.Child("v"), R"({"big":9007199254740993,"neg":-5,"d":0.5,"t":"é\n","b":true,"l":[1,2]})");
    const DataSnapshot v = Get(root.Child("v").GetValueAsync());  // kept: the map lives in it
    ASSERT_NE(v.GetValue().AsMap(), nullptr);
    const Value::Map& m = *v.GetValue().AsMap();
    ASSERT_NE(m.at("big").AsInt64(), nullptr);
    EXPECT_EQ(*m.at("big").AsInt64(), 9007199254740993LL);
    EXPECT_STREQ(m.at("big").TypeName(), "Int64");
    EXPECT_EQ(*m.at("neg").AsInt64(), -5);
    EXPECT_STREQ(m.at("d").TypeName(), "Double");
    // Inside the raw string the backslash and n are a JSON escape; here they are a real line
    // break, so this checks that the escape is decoded.
    EXPECT_EQ(*m.at("t").AsString(), "é\n");
    EXPECT_STREQ(m.at("b").TypeName(), "Boolean");
    EXPECT_STREQ(m.at("l").TypeName(), "List");
}

TEST_F(EmbeddedDatabase, TheStoreOutlivesTheInstance) {
    Put(root.Child("users/p"), R"({"score":1})");
    db.reset();
    // The pointer from Open is a temporary that dies at the end of this statement, so the read
    // below also relies on the reference alone being enough to reach the store.
    root = Database::Open({"", folder.str()})->RootReference();
    EXPECT_EQ(Keys(Get(root.Child("users").GetValueAsync())), std::vector<std::string>{"p"});
}

TEST_F(EmbeddedDatabase, BadPathsAndBadJsonFailTheirTasksAndChangeNothing) {
    Put(root.Child("users/p"), R"({"score":1})");
    struct Case {
        DatabaseReference at;
        std::string json;
    };
    // Besides the first case these are a dot and a hash sign in a name, an empty step between two
    // slashes, broken JSON at a good path, and a reference that belongs to no database.
    const Case cases[] = {
        {root.Child("users").Child(""), R"({"score":2})"},  // an absent identifier names no child
        {root.Child("users").Child("a.b"), "1"},
        {root.Child("users").Child("a//b"), "1"},
        {root.Child("users").Child("x#"), "1"},
        {root.Child("users").Child("p"), "{not json"},
        {DatabaseReference(), "1"},
    };
    for (const Case& c : cases) {
        // A bad path or value does not throw here; the error has to arrive through the task like
        // any other failure.
        WriteTask t = c.at.SetRawJsonValueAsync(c.json);
        ASSERT_TRUE(Completes(t));
        EXPECT_TRUE(t.IsFaulted()) << c.at.Path();
        // rfind with position 0 only matches at the very start, so this is a test for the prefix.
        EXPECT_EQ(t.ExceptionText().rfind("DatabaseException: ", 0), 0u) << t.ExceptionText();
    }
    DataSnapshot s = Get(root.Child("users").GetValueAsync());
    ASSERT_EQ(Keys(s), std::vector<std::string>{"p"});
    EXPECT_EQ(*s.Children()[0].GetValue().AsMap()->at("score").AsInt64(), 1);
}

TEST(RemoteDatabase, AnUnreachableServerFailsWritesAndReadsWithAnException) {
    TempFolder folder;
    auto db = Database::Open({leaderboard_test::DeadServerUrl(), folder.str()});
    // Both calls are started before either is waited for, so a read and a write are pending on the
    // same database.
    WriteTask w = db->RootReference().Child("users/abc").SetRawJsonValueAsync(R"({"score":1})");
    ReadTask r = db->RootReference().Child("users").OrderByChild("score").GetValueAsync();
    ASSERT_TRUE(Completes(w));
    ASSERT_TRUE(Completes(r));
    EXPECT_TRUE(w.IsFaulted());
    EXPECT_TRUE(r.IsFaulted());
    EXPECT_NE(w.ExceptionText().find("cannot reach the server"), std::string::npos) << w.ExceptionText();
    // The write secret is kept in its own file, and the failure text does not carry it.
    std::ifstream key(folder.path / "leaderboard.key");
    std::string secret((std::istreambuf_iterator<char>(key)), std::istreambuf_iterator<char>());
    // Checked before the search below: an empty text is found in any string, and a cut-off secret
    // would make the search prove little.
    ASSERT_EQ(secret.size(), 64u);
    EXPECT_EQ(w.ExceptionText().find(secret), std::string::npos);
}

// ---- Hostile answers ------------------------------------------------------------------------

namespace {

// Nested(2) gives [[1]]. An inner object adds a level of its own to the depth.
std::string Nested(size_t depth, const std::string& inner = "1") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

}  // namespace

TEST(DatabaseAnswers, NestingIsCappedAt64LevelsWithoutRecursion) {
    struct Case {
        std::string json;
        const char* error;  // null: accepted
    };
    // The limit counts objects and lists alike: 63 lists around an object make 64 levels and pass,
    // 64 around it make 65 and fail. The run of opening brackets that never closes reports depth,
    // not bad JSON, so the limit must strike before the end of the text is reached.
    const Case cases[] = {
        {Nested(64), nullptr},
        {Nested(63, R"({"score":1})"), nullptr},
        {Nested(65), "DatabaseException: the value is nested more than 64 levels deep"},
        {Nested(64, R"({"score":1})"), "DatabaseException: the value is nested more than 64 levels deep"},
        // 100 KB of valid JSON that took the stack down when it was converted recursively.
        {Nested(50000), "DatabaseException: the value is nested more than 64 levels deep"},
        {std::string(50000, '['), "DatabaseException: the value is nested more than 64 levels deep"},
        {"{\"a\":", "DatabaseException: the value is not JSON"},
    };
    for (const Case& c : cases) {
        // Cut to 80 characters, as some cases are 100,000 characters long.
        SCOPED_TRACE(c.json.substr(0, 80));
        try {
            Value v = ParseJson(c.json);
            // Reached only when parsing succeeded, so a case that names an error fails here.
            EXPECT_EQ(c.error, nullptr);
            EXPECT_FALSE(v.IsNull());
        } catch (const DatabaseException&) {
            ASSERT_NE(c.error, nullptr);
            EXPECT_EQ(ExceptionText(std::current_exception()), c.error);
        }
    }
}

TEST(DatabaseAnswers, AMemberNamedTwiceKeepsItsLastValueAndEmptyContainersReadAsAbsent) {
    Value v = ParseJson(R"({"score":1,"score":2,"m":{},"l":[],"n":null,"u":18446744073709551615})");
    const Value::Map& m = *v.AsMap();
    EXPECT_EQ(*m.at("score").AsInt64(), 2);
    EXPECT_TRUE(m.at("m").IsNull());
    EXPECT_TRUE(m.at("l").IsNull());
    EXPECT_TRUE(m.at("n").IsNull());
    // 2^64 - 1 is beyond a signed 64-bit integer, so it is read as a double. The nearest double is
    // 2^64, and the literal below rounds the same way, which makes the exact comparison hold.
    ASSERT_NE(m.at("u").AsDouble(), nullptr);
    EXPECT_EQ(*m.at("u").AsDouble(), 18446744073709551615.0);
}

TEST_F(EmbeddedDatabase, AValueNestedTooDeeplyIsRefusedBeforeAnythingChanges) {
    Put(root.Child("users/p"), R"({"score":1})");
    // The brackets are balanced, so depth is the only thing wrong with this value, and it is aimed
    // at a child that already holds one.
    WriteTask t = root.Child("users/p").SetRawJsonValueAsync(Nested(50000));
    ASSERT_TRUE(Completes(t));
    EXPECT_EQ(t.ExceptionText(), "DatabaseException: the value is nested more than 64 levels deep");
    const DataSnapshot p = Get(root.Child("users/p").GetValueAsync());
    ASSERT_NE(p.GetValue().AsMap(), nullptr);
    EXPECT_EQ(*p.GetValue().AsMap()->at("score").AsInt64(), 1);
}

// Only a server without the route (404, 405, 501) is read whole; any other refusal of a
// ranking fails it, as a failed listing always did.
TEST(RemoteDatabase, ARankingRefusedForAnotherReasonFailsInsteadOfReadingTheWholeBoard) {
    for (int status : {400, 500, 503}) {
        SCOPED_TRACE(status);
        httplib::Server http;
        // Raised on the server's thread and read on the test's, hence atomic.
        std::atomic<int> whole{0};
        http.Get("/users/ranking.json", [status](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content(R"({"error":"the store failed"})", "application/json");
        });
        // The listing a fallback would ask for. It answers with success, so a client that wrongly
        // fell back would finish without a fault and be counted.
        http.Get("/users.json", [&](const httplib::Request&, httplib::Response& res) {
            ++whole;
            res.set_content("{}", "application/json");
        });
        // Binding before the thread starts means the port is known here and its number is free, so
        // tests running side by side do not collide.
        const int port = http.bind_to_any_port("127.0.0.1");
        std::thread serving([&] { http.listen_after_bind(); });
        while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        TempFolder folder;
        auto db = Database::Open({"http://127.0.0.1:" + std::to_string(port), folder.str()});
        RankingTask t = db->RootReference().Child("users").OrderByChild("score").GetRankingAsync(5, "k");
        ASSERT_TRUE(Completes(t));
        EXPECT_TRUE(t.IsFaulted());
        EXPECT_NE(t.ExceptionText().find("server answered " + std::to_string(status)), std::string::npos) << t.ExceptionText();
        EXPECT_EQ(whole.load(), 0);
        db.reset();
        // listen_after_bind returns only once the server is stopped, so joining first would wait
        // forever; a thread left unjoined would end the process when destroyed.
        http.stop();
        serving.join();
    }
}

TEST(RemoteDatabase, ClosingAbandonsACallToAServerThatNeverAnswers) {
    // A server that takes the connection and then says nothing: the call would wait for the
    // client's whole time limit.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // The port stays zero, which lets the system choose a free one; getsockname reads back which
    // it was.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
    TempFolder folder;
    auto db = Database::Open({"http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)), folder.str()});
    WriteTask w = db->RootReference().Child("users/abc").SetRawJsonValueAsync(R"({"score":1})");
    // Blocks until the client has connected, so the database is closed in the middle of a call and
    // not before it began.
    const int client = ::accept(fd, nullptr, nullptr);  // the call is under way now
    ASSERT_GE(client, 0);
    db.reset();  // the game quits
    // Asked without waiting: the task must already be finished when reset returns.
    ASSERT_TRUE(w.IsCompleted()) << "closing returns only after the call has ended";
    EXPECT_EQ(w.ExceptionText(), "DatabaseException: the call was abandoned: the game is closing");
    ::close(client);
    ::close(fd);
}

TEST(RemoteDatabase, TheKeyFileMayCarryWhitespaceAndOneThatCannotBeReadIsKeptAside) {
    const std::string secret(64, 'a');
    struct Case {
        std::string file;
        bool usable;
    };
    // Usable means 64 characters once the whitespace around them is dropped, with capitals and
    // digits allowed; 63 or 65 are refused.
    const Case cases[] = {
        {secret, true},
        {secret + "\n", true},
        {"  " + secret + "\r\n", true},
        {std::string(32, 'A') + std::string(32, '7'), true},
        {secret.substr(1), false},
        {secret + "0", false},
        {"not a secret", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.file + "\"");
        TempFolder folder;
        const auto key = folder.path / "leaderboard.key";
        { std::ofstream(key, std::ios::binary) << c.file; }
        auto db = Database::Open({leaderboard_test::DeadServerUrl(), folder.str()});
        WriteTask w = db->RootReference().Child("users/abc").SetRawJsonValueAsync(R"({"score":1})");
        // The write itself fails, as no server is there; once it has, the key file must have been
        // dealt with.
        ASSERT_TRUE(Completes(w));
        auto read = [](const std::filesystem::path& p) {
            std::ifstream in(p, std::ios::binary);
            return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        };
        if (c.usable) {
            // Whitespace is ignored in reading but not tidied away: the file keeps its exact
            // bytes.
            EXPECT_EQ(read(key), c.file);
            EXPECT_FALSE(std::filesystem::exists(folder.path / "leaderboard.key.damaged-1"));
        } else {
            EXPECT_EQ(read(folder.path / "leaderboard.key.damaged-1"), c.file) << "what the player had is kept";
            EXPECT_EQ(read(key).size(), 64u) << "and a new secret is made";
        }
    }
}

// The leaderboard's files are the player's own, like the saved game: no one else may read them,
// even under a permissive umask, and a secret kept readable by an older build is closed up.
TEST(LeaderboardFiles, TheStoreItsJournalsAndTheSecretArePrivateToTheUser) {
    namespace fs = std::filesystem;
    // The mask belongs to the whole process, so the destructor puts the old one back even when an
    // ASSERT leaves the test early. Under 022 a file created with default rights is readable by
    // everyone.
    struct Umask {
        mode_t old = ::umask(022);
        ~Umask() { ::umask(old); }
    } permissive;
    TempFolder folder;
    {
        std::shared_ptr<Database> db = Database::Open({"", folder.str()});
        WriteTask t = db->RootReference().Child("users").Child("a").SetRawJsonValueAsync(R"({"score":1})");
        ASSERT_TRUE(Completes(t));
        ASSERT_FALSE(t.IsFaulted()) << t.ExceptionText();
        int seen = 0;
        // Runs while the database is still open, so files that sit beside the store only during
        // use are looked at too.
        for (const auto& e : fs::directory_iterator(folder.str())) {
            // Matching the start of the name takes in the store's file and those named after it.
            if (e.path().filename().string().rfind("leaderboard.db", 0) != 0) continue;
            ++seen;
            EXPECT_EQ(fs::status(e.path()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
                << e.path();
        }
        // Without this the loop could match nothing and pass.
        EXPECT_GE(seen, 1) << "the embedded store keeps its file in the data folder";
    }
    const fs::path key = fs::path(folder.str()) / "leaderboard.key";
    {
        // The block closes the stream, so the secret is written out before the database opens the
        // file.
        std::ofstream old(key);
        old << std::string(64, 'a');
    }
    fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    // No call is made on this database: opening it is enough to take the extra read rights away.
    std::shared_ptr<Database> remote = Database::Open({"http://127.0.0.1:9", folder.str()});
    EXPECT_EQ(fs::status(key).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    std::ifstream in(key);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(64, 'a')) << "the secret itself is kept";
}
