// Round trips with the real peer of our save files: .NET's binary formatter (Mono) reading and
// writing GameData and AdsData through tests/peer/SavePeer.cs. Files it writes must load here
// with every member right, files we write must load there, and both must be the same bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>

#include "save/save_codec.h"
#include "save/save_game.h"
#include "save_test_support.h"

namespace fs = std::filesystem;
using save_test::PlayedRecord;
using save_test::ReadBytes;
using save_test::TempDir;
using save_test::Unit;

namespace {

// Single quotes make the shell take spaces, dollar signs and the like in a path literally.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

std::string ReadText(const std::string& path) {
    auto b = ReadBytes(path);
    return std::string(b.begin(), b.end());
}

void WriteText(const std::string& path, const std::string& text) {
    save_test::WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// The peer program, compiled once into the build folder. Its file name makes its assembly
// "Battle, Version=1.0.0.0, ...", the library name the game writes.
class Peer {
public:
    // The static is built on the first call, so the compiler runs at most once per test process
    // and each later case reuses the outcome, good or bad.
    static Peer& Get() {
        static Peer peer;
        return peer;
    }
    bool Missing() const { return missing_; }
    // Empty when the peer is ready. It is also empty when the tools are missing, so callers check
    // Missing() first.
    const std::string& Problem() const { return problem_; }

    // Runs the peer; returns its error output, empty on success.
    std::string Run(const std::string& verb, const std::string& from, const std::string& to) const {
        // The log lies beside the output file, inside the test's own folder, so runs side by side
        // do not share it.
        const std::string log = to + ".log";
        const std::string cmd = "mono " + Quote(exe_) + " " + verb + " " + Quote(from) + " " + Quote(to) + " 2>" + Quote(log);
        if (std::system(cmd.c_str()) == 0) return "";
        std::string text = ReadText(log);
        // An empty result means success to the callers, so a failure that printed nothing still
        // needs some text.
        return text.empty() ? "the peer failed" : text;
    }

private:
    Peer() {
        if (std::system("command -v mcs >/dev/null 2>&1 && command -v mono >/dev/null 2>&1") != 0) {
            missing_ = true;
            return;
        }
        // Two steps up from this source file's folder lead from tests/save to tests, and the
        // peer's source lies in peer below that.
        const fs::path source = fs::path(__FILE__).parent_path().parent_path() / "peer" / "SavePeer.cs";
        // BATTLE_EXE only locates a folder to keep the compiled peer in. Without it the system's
        // temporary folder serves, so the program outlives a single test run either way.
        const char* battle = std::getenv("BATTLE_EXE");
        const fs::path folder = (battle ? fs::path(battle).parent_path() : fs::temp_directory_path()) / "save-peer";
        exe_ = (folder / "Battle.exe").string();
        std::error_code ec;
        // Reuses an earlier build unless the source is newer. Editing SavePeer.cs is therefore
        // enough to have it compiled again.
        if (fs::exists(exe_, ec) && fs::last_write_time(exe_, ec) >= fs::last_write_time(source, ec)) return;
        // Built in a folder of its own and moved into place, so that tests running side by
        // side never see half a program.
        const fs::path work = folder / ("build-" + std::to_string(::getpid()));
        fs::create_directories(work, ec);
        // The output is named Battle.exe already here, because the assembly takes its name at
        // compile time and the later move does not change it.
        const std::string out = (work / "Battle.exe").string();
        const std::string log = (work / "mcs.log").string();
        const std::string cmd = "mcs -nologo -out:" + Quote(out) + " " + Quote(source.string()) + " >" + Quote(log) + " 2>&1";
        if (std::system(cmd.c_str()) != 0) {
            problem_ = "the peer does not compile: " + ReadText(log);
        } else {
            // The work folder lies inside the target folder, so this is a rename within one file
            // system: it replaces an existing program in a single step.
            fs::rename(out, exe_, ec);
            if (ec) problem_ = "cannot move the peer into place: " + ec.message();
        }
        // Runs after a failed build too, which is fine because problem_ already holds a copy of
        // the compiler's log.
        fs::remove_all(work, ec);
    }

    bool missing_ = false;
    std::string problem_;
    std::string exe_;
};

// ---- The peer's description of a record ---------------------------------------------------

std::string Text(std::int32_t v) { return std::to_string(v); }
// Strings become "s" and two hex digits per byte, so spaces, colons and line breaks in a name
// cannot upset the line format. "2_3" gives "s325f33", and an empty string gives just "s", which
// stays distinct from the "~" of an absent one.
std::string Text(const std::string& s) {
    static const char* digits = "0123456789abcdef";
    std::string t = "s";
    // The loop variable is unsigned so that bytes from 0x80 up give an index of 0 to 15 rather
    // than a negative one.
    for (unsigned char c : s) t += {digits[c >> 4], digits[c & 15]};
    return t;
}
std::string Text(const std::optional<std::string>& s) { return s ? Text(*s) : "~"; }
// A null unit gives "~", as other absent values do; a unit with power 2 and defense 1 gives "2,1".
std::string Text(const std::shared_ptr<CombatUnitData>& u) {
    return u ? std::to_string(u->powerLevel) + "," + std::to_string(u->defenseLevel) : "~";
}
// Lists entries in the dictionary's own order, so a changed order shows up as a difference. {0,2},
// {1,0}, {2,1} becomes "{ 0:2 1:0 2:1 }", an empty dictionary "{ }" and an absent one "~".
template <class K, class V>
std::string Text(const std::optional<save::Dictionary<K, V>>& d) {
    if (!d) return "~";
    std::string t = "{";
    for (const auto& [k, v] : *d) t += " " + Text(k) + ":" + Text(v);
    return t + " }";
}

// This text is used in both directions: it must equal what the peer prints after reading our file,
// and it is the input from which the peer builds its own record. Any change of a label, the order
// or the spacing has to be made in SavePeer.cs as well.
std::string Describe(const GameData& g) {
    std::ostringstream s;
    s << "GameData\n"
      << "guid " << Text(g.guid) << "\n"
      << "username " << Text(g.username) << "\n"
      << "selectedIndex " << g.selectedIndex << "\n"
      << "selectedCombatUnitType " << g.selectedCombatUnitType << "\n"
      << "magicCount " << g.magicCount << "\n"
      << "magicGold " << g.magicGold << "\n"
      << "givedGold " << (g.givedGold ? "true" : "false") << "\n"
      << "diamondCount " << g.diamondCount << "\n"
      << "totalDiamondCount " << g.totalDiamondCount << "\n"
      << "version " << g.version << "\n"
      << "dicEndLevel " << Text(g.dicEndLevel) << "\n"
      << "dicSelectedUnitTypeIndex " << Text(g.dicSelectedUnitTypeIndex) << "\n"
      << "dicCombatUnitData " << Text(g.dicCombatUnitData) << "\n"
      << "dicOtherRace " << Text(g.dicOtherRace) << "\n";
    return s.str();
}

std::string Describe(const AdsData& a) { return "AdsData\ndicAds " + Text(a.dicAds) + "\n"; }

// ---- Cases ----------------------------------------------------------------------------------

template <class Record>
struct PeerCase {
    const char* name;
    std::function<Record()> make;
};

// GoogleTest finds this by argument lookup and prints the name; otherwise a failure would show the
// raw bytes of the struct.
template <class Record>
void PrintTo(const PeerCase<Record>& c, std::ostream* os) { *os << c.name; }

// Shared by both record types; the test supplies the matching decoder. The peer is checked before
// each case, and no test body runs without a working one.
template <class Record>
class PeerRoundTrip : public testing::TestWithParam<PeerCase<Record>> {
protected:
    void SetUp() override {
        // The test command installs Mono and says so: there a missing peer is a failure.
        if (Peer::Get().Missing() && std::getenv("BATTLE_REQUIRE_MONO"))
            FAIL() << "Mono's mcs and mono were installed by the test command but are not found";
        // Reached only where Mono is optional, since FAIL above returns from SetUp.
        if (Peer::Get().Missing()) GTEST_SKIP() << "Mono's mcs and mono are not installed";
        ASSERT_EQ(Peer::Get().Problem(), "");
    }

    // Checks a record in three ways: .NET understands our file, we understand the file .NET makes,
    // and the two files are equal. The decoder is a parameter because the two record types have
    // separate decode functions; it must return a result with record and error.
    template <class Decode>
    void BothWays(const Record& record, Decode decode) {
        const auto ours = save::Encode(record);
        // ASSERT leaves only this function, which is enough because the calling tests do nothing
        // after it.
        ASSERT_EQ(ours.error, "");
        const std::string base = dir.Path() + "/";

        // Ours, read by .NET.
        save_test::WriteBytes(base + "ours.dat", ours.bytes);
        ASSERT_EQ(Peer::Get().Run("read", base + "ours.dat", base + "ours.txt"), "");
        EXPECT_EQ(ReadText(base + "ours.txt"), Describe(record));

        // .NET's, read by us.
        WriteText(base + "record.txt", Describe(record));
        // The peer builds this file from the description and not from our bytes, so a mistake in
        // our encoder cannot carry over into the file it is compared with.
        ASSERT_EQ(Peer::Get().Run("write", base + "record.txt", base + "theirs.dat"), "");
        const auto theirs = ReadBytes(base + "theirs.dat");
        auto decoded = decode(theirs);
        ASSERT_TRUE(decoded.record) << decoded.error;
        EXPECT_TRUE(*decoded.record == record) << "read back: " << Describe(*decoded.record);
        // Laid out record for record as .NET lays it out.
        EXPECT_TRUE(theirs == ours.bytes) << theirs.size() << " bytes from .NET, " << ours.bytes.size() << " from us";
    }

    TempDir dir;
};

using PeerGameData = PeerRoundTrip<GameData>;
using PeerAdsData = PeerRoundTrip<AdsData>;

TEST_P(PeerGameData, LoadsBothWaysAsTheSameBytes) {
    BothWays(GetParam().make(), [](const std::vector<std::uint8_t>& b) { return save::DecodeGameData(b); });
}

TEST_P(PeerAdsData, LoadsBothWaysAsTheSameBytes) {
    BothWays(GetParam().make(), [](const std::vector<std::uint8_t>& b) { return save::DecodeAdsData(b); });
}

// A record large enough for the tables to have grown many times, which puts the stored table size
// and the entry order to the test.
GameData ManyEntries() {
    GameData g = PlayedRecord();
    g.dicEndLevel.emplace();
    // 7919 is no multiple of the prime 100003, so the 1000 keys are all different. They jump about
    // and take both signs: i = 0 gives -50000, i = 1 gives -42081 and i = 13 wraps round to
    // -47056.
    for (int i = 0; i < 1000; ++i) g.dicEndLevel->Set((i * 7919) % 100003 - 50000, i);
    g.dicCombatUnitData.emplace();
    // The second part of the key is i itself, so 250 different keys arise although the first part
    // repeats after three.
    for (int i = 0; i < 250; ++i) g.dicCombatUnitData->Set(save::CombatUnitKey(i % 3, i), Unit(i % 3, i % 2));
    g.dicOtherRace = IntDictionary{{0, 2}, {1, 0}, {2, 1}};
    return g;
}

// The last argument turns each case name into part of the test name, so names must be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Records, PeerGameData,
    testing::Values(
        PeerCase<GameData>{"New", [] { return GameData{}; }},
        PeerCase<GameData>{"Played", PlayedRecord},
        PeerCase<GameData>{"AbsentStringsAndDictionaries", [] {
            GameData g;
            // A new record has no strings and lacks the other two dictionaries already; with these
            // two cleared, every member that can be absent is absent.
            g.dicEndLevel.reset();
            g.dicCombatUnitData.reset();
            return g;
        }},
        PeerCase<GameData>{"EmptyStrings", [] {
            GameData g = PlayedRecord();
            g.guid = "";
            g.username = "";
            return g;
        }},
        PeerCase<GameData>{"OneStringInThreePlaces", [] {
            GameData g = PlayedRecord();
            // "2_3" is also a key in PlayedRecord's upgrade table. However .NET's formatter writes
            // a string that occurs again, our bytes have to match it.
            g.guid = "2_3";
            g.username = "2_3";
            return g;
        }},
        PeerCase<GameData>{"NonAsciiNames", [] {
            GameData g = PlayedRecord();
            // Mixes UTF-8 sequences of two, three and four bytes. .NET holds a four-byte one as
            // two UTF-16 units, so lengths counted in characters instead of bytes would show here.
            g.username = "J\xC3\xB6rg \xE5\x8B\x87\xE8\x80\x85 \xF0\x9F\x9B\xA1";
            g.guid = "\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87";
            return g;
        }},
        PeerCase<GameData>{"Version0", [] {
            GameData g = PlayedRecord();
            // The codec must hand version 0 and the 999 diamonds through untouched. The upgrade
            // belongs to save::Load, not to decoding.
            g.version = 0;
            g.diamondCount = 999;
            return g;
        }},
        PeerCase<GameData>{"NullUpgrade", [] {
            GameData g = PlayedRecord();
            // The key is present with a null value, which must not turn into a missing key or into
            // a unit of zeros.
            g.dicCombatUnitData->Set("1_1", nullptr);
            return g;
        }},
        PeerCase<GameData>{"ManyEntries", ManyEntries}),
    [](const testing::TestParamInfo<PeerCase<GameData>>& i) { return std::string(i.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Records, PeerAdsData,
    testing::Values(
        PeerCase<AdsData>{"New", [] { return AdsData{}; }},
        PeerCase<AdsData>{"AbsentTable", [] {
            AdsData a;
            // A new AdsData starts with an empty table, so absence has to be set explicitly.
            a.dicAds.reset();
            return a;
        }},
        PeerCase<AdsData>{"ManyCounters", [] {
            AdsData a;
            a.dicAds->Set("first", 17);
            // The empty string is a valid key and must not be taken for an absent one.
            a.dicAds->Set("", 0);
            a.dicAds->Set("z\xC3\xA4hler", -1);
            // Adds 300 counters to the three above, with values up to 299 * 299 = 89401.
            for (int i = 0; i < 300; ++i) a.dicAds->Set("counter" + std::to_string(i), i * i);
            return a;
        }}),
    [](const testing::TestParamInfo<PeerCase<AdsData>>& i) { return std::string(i.param.name); });

}  // namespace
