// The --print-save tool: one JSON line per file, members in order, absent ones as null; a
// clear error and status 1 for a file that holds no record.
#include <gtest/gtest.h>

#include <sstream>

#include "app/print_save.h"
#include "save/save_codec.h"
#include "save_test_support.h"

using save_test::TempDir;
using save_test::Unit;
using save_test::WriteBytes;

namespace {

class PrintSaveTest : public testing::Test {
protected:
    // Returns the tool's exit status. Both streams keep collecting over several calls, so a test
    // that prints more than once empties them in between.
    int Print(const std::string& path) { return PrintSave(path, out, err); }
    TempDir dir;
    std::ostringstream out, err;
};

TEST_F(PrintSaveTest, PrintsASavedGameAsOneJsonLine) {
    GameData g;
    g.guid = "g1";
    g.username = "J\xC3\xB6rg";
    g.selectedIndex = 1;
    // The keys are deliberately out of numeric order: the expected output has 2 before 0, so the
    // tool must keep entry order and not sort.
    g.dicEndLevel = IntDictionary{{2, 3}, {0, 1}};
    g.dicCombatUnitData = CombatUnitDataDictionary{{"0_2", Unit(1, 2)}, {"1_1", nullptr}};
    WriteBytes(dir.Path() + "/gmd.dat", save::Encode(g).bytes);
    ASSERT_EQ(Print(dir.Path() + "/gmd.dat"), 0) << err.str();
    // Members not set above show a new record's values, such as 20 for magicCount and 150 for both
    // diamond counts. The two dictionaries never filled print as null, and so does the null
    // upgrade under "1_1".
    EXPECT_EQ(out.str(),
              "{\"guid\":\"g1\",\"username\":\"J\xC3\xB6rg\",\"selectedIndex\":1,\"selectedCombatUnitType\":0,"
              "\"magicCount\":20,\"magicGold\":0,\"givedGold\":false,\"diamondCount\":150,\"totalDiamondCount\":150,"
              "\"version\":1,\"dicEndLevel\":{\"2\":3,\"0\":1},\"dicSelectedUnitTypeIndex\":null,"
              "\"dicCombatUnitData\":{\"0_2\":{\"powerLevel\":1,\"defenseLevel\":2},\"1_1\":null},\"dicOtherRace\":null}\n");
    EXPECT_EQ(err.str(), "");
}

TEST_F(PrintSaveTest, PrintsCounters) {
    AdsData a;
    a.dicAds->Set("first", 4);
    WriteBytes(dir.Path() + "/ads.dat", save::Encode(a).bytes);
    ASSERT_EQ(Print(dir.Path() + "/ads.dat"), 0) << err.str();
    EXPECT_EQ(out.str(), "{\"dicAds\":{\"first\":4}}\n");
    // An absent table must print as null, so that it can be told from a table without entries.
    a.dicAds.reset();
    WriteBytes(dir.Path() + "/ads.dat", save::Encode(a).bytes);
    out.str("");
    ASSERT_EQ(Print(dir.Path() + "/ads.dat"), 0) << err.str();
    EXPECT_EQ(out.str(), "{\"dicAds\":null}\n");
}

TEST_F(PrintSaveTest, RefusesFilesWithoutARecord) {
    const std::string path = dir.Path() + "/gmd.dat";
    auto stream = save::Encode(GameData{}).bytes;
    // Three ways to hold no record: no bytes at all, a good stream cut after its first 100 bytes,
    // and something that was never a stream.
    const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
        {"empty", {}},
        {"truncated", std::vector<std::uint8_t>(stream.begin(), stream.begin() + 100)},
        {"text", {'h', 'i'}},
    };
    for (const auto& [name, bytes] : cases) {
        WriteBytes(path, bytes);
        // Without emptying both streams, the message of one case would satisfy the check of the
        // next.
        out.str("");
        err.str("");
        EXPECT_EQ(Print(path), 1) << name;
        // Standard output stays empty on failure, so a program reading the JSON never gets half a
        // line.
        EXPECT_EQ(out.str(), "") << name;
        EXPECT_NE(err.str().find(path + " is not a saved game"), std::string::npos) << name << ": " << err.str();
    }
    err.str("");
    // A file that cannot be opened gets a message of its own but the same status as an unreadable
    // one.
    EXPECT_EQ(Print(dir.Path() + "/missing.dat"), 1);
    EXPECT_NE(err.str().find("cannot open"), std::string::npos) << err.str();
}

}  // namespace
