// The saved game's files and record accessors: first start, the version-0 upgrade, old files
// with a tail, damaged files kept aside, failed writes, and dictionaries created on use.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "platform/core/log.h"
#include "save/save_codec.h"
#include "save/save_game.h"
#include "save_test_support.h"

using save_test::Listing;
using save_test::PlayedRecord;
using save_test::ReadBytes;
using save_test::TempDir;
using save_test::Unit;
using save_test::WriteBytes;

namespace {

// Each test gets a new fixture and with it an empty folder of its own. The order of the members
// matters: dir must exist before folder, which is built from its path.
class SaveGameTest : public testing::Test {
protected:
    std::string GamePath() const { return folder.PathOf(save::kGameDataFile); }
    std::string AdsPath() const { return folder.PathOf(save::kAdsDataFile); }
    // Decodes the file directly instead of through save::Load, so that Load's upgrade or its
    // fallback to a new record cannot disguise what was really written.
    GameData OnDisk() const {
        auto d = save::DecodeGameData(ReadBytes(GamePath()));
        EXPECT_TRUE(d.record) << d.error;
        // EXPECT does not stop the test, so an unreadable file falls back to a default record here
        // instead of an empty optional being read.
        return d.record.value_or(GameData{});
    }

    TempDir dir;
    platform::DataFolder folder{dir.Path()};
    platform::LogCapture log;
};

TEST_F(SaveGameTest, FirstStartUsesTheNewRecordsAndWritesNothing) {
    GameData g = save::Load(folder);
    EXPECT_EQ(g.magicCount, 20);
    EXPECT_EQ(g.magicGold, 0);
    EXPECT_FALSE(g.givedGold);
    EXPECT_EQ(g.diamondCount, 150);
    EXPECT_EQ(g.totalDiamondCount, 150);
    EXPECT_EQ(g.version, 1);
    EXPECT_EQ(g.selectedIndex, 0);
    EXPECT_EQ(g.selectedCombatUnitType, 0);
    EXPECT_FALSE(g.guid);
    EXPECT_FALSE(g.username);
    // These two tables exist but are empty, while the two checked next are absent altogether. The
    // accessors treat the cases differently, so the distinction is part of the result.
    EXPECT_TRUE(g.dicEndLevel && g.dicEndLevel->empty());
    EXPECT_TRUE(g.dicCombatUnitData && g.dicCombatUnitData->empty());
    EXPECT_FALSE(g.dicSelectedUnitTypeIndex);
    EXPECT_FALSE(g.dicOtherRace);
    AdsData a = save::LoadAds(folder);
    EXPECT_TRUE(a.dicAds && a.dicAds->empty());
    // Loading must not create files: a missing file is a normal first start, which also leaves no
    // line in the log.
    EXPECT_TRUE(Listing(dir.Path()).empty());
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(SaveGameTest, SavedRecordsLoadBack) {
    ASSERT_TRUE(save::Save(folder, PlayedRecord()));
    EXPECT_EQ(save::Load(folder), PlayedRecord());
    AdsData a;
    a.dicAds->Set("first", 3);
    ASSERT_TRUE(save::SaveAds(folder, a));
    EXPECT_EQ(save::LoadAds(folder), a);
    // The exact listing also shows that no temporary file stays behind after a successful save.
    EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"ads.dat", "gmd.dat"}));
}

TEST_F(SaveGameTest, ARecordFromBeforeVersioningIsUpgradedAndSavedAtOnce) {
    GameData old = PlayedRecord();
    old.version = 0;
    // Differs from the 150 that the upgrade sets, so the reset can be seen. The total is expected
    // to stay as it was.
    old.diamondCount = 999;
    ASSERT_TRUE(save::Save(folder, old));
    GameData g = save::Load(folder);
    EXPECT_EQ(g.version, 1);
    EXPECT_EQ(g.diamondCount, 150);
    EXPECT_EQ(g.totalDiamondCount, old.totalDiamondCount);
    // Starting from the old record and changing just two fields proves that the upgrade touches
    // nothing else.
    GameData expected = old;
    expected.version = 1;
    expected.diamondCount = 150;
    EXPECT_EQ(g, expected);
    // No save is called after Load, so the upgraded record on disk must have been written by Load
    // itself.
    EXPECT_EQ(OnDisk(), expected);
}

TEST_F(SaveGameTest, BytesAfterTheMessageEndAreIgnored) {
    // An older build wrote over a longer file without truncating it.
    auto bytes = save::Encode(PlayedRecord()).bytes;
    GameData longer = PlayedRecord();
    // 500 characters make this encoding longer than the first, so the tail copied from it is never
    // empty.
    longer.username = std::string(500, 'x');
    auto tail = save::Encode(longer).bytes;
    // The tail begins at half the first message's length, so what follows the valid message is the
    // rest of another one, starting in its middle. A reader that ran on past the end would take in
    // parts of the longer record.
    bytes.insert(bytes.end(), tail.begin() + bytes.size() / 2, tail.end());
    WriteBytes(GamePath(), bytes);
    EXPECT_EQ(save::Load(folder), PlayedRecord());
    EXPECT_FALSE(log.Contains("cannot be read"));
}

TEST_F(SaveGameTest, ACountersFileWithoutItsTableGivesAnEmptyTable) {
    AdsData a;
    // Encoded and written by hand to get a file without a table. Loading has to supply an empty
    // one, as callers go on to use it without a check.
    a.dicAds.reset();
    WriteBytes(AdsPath(), save::Encode(a).bytes);
    AdsData loaded = save::LoadAds(folder);
    EXPECT_TRUE(loaded.dicAds && loaded.dicAds->empty());
}

// One damaged file to try. bytes is a function, so the contents are made when the test body runs,
// not when the cases are registered. file is only a view, so it must refer to text that outlives
// the case.
struct DamagedFile {
    const char* name;
    std::string_view file;
    std::function<std::vector<std::uint8_t>()> bytes;
};

// GoogleTest finds this overload by the argument's type and prints the case's name; otherwise it
// would dump the struct's raw bytes.
void PrintTo(const DamagedFile& c, std::ostream* os) { *os << c.name; }

class SaveGameDamaged : public SaveGameTest, public testing::WithParamInterface<DamagedFile> {};

TEST_P(SaveGameDamaged, IsKeptAsideUnderANewNameAndTheGameStartsAfresh) {
    const std::string path = folder.PathOf(GetParam().file);
    const auto damaged = GetParam().bytes();
    WriteBytes(path, damaged);
    // The first number is already taken, so the damaged file has to move on to ".damaged-2" and
    // must not overwrite the one kept earlier.
    WriteBytes(path + ".damaged-1", {'e', 'a', 'r', 'l', 'i', 'e', 'r'});

    GameData g = save::Load(folder);
    AdsData a = save::LoadAds(folder);
    // One file is damaged and the other does not exist, yet both loads must give new records.
    EXPECT_EQ(g, GameData{});
    EXPECT_EQ(a, AdsData{});

    const std::string kept = path + ".damaged-2";
    EXPECT_EQ(ReadBytes(kept), damaged);
    EXPECT_EQ(ReadBytes(path + ".damaged-1"), (std::vector<std::uint8_t>{'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
    // Exactly one line: the damaged file is reported and the missing one is not.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].level, platform::LogLevel::Warning);
    EXPECT_TRUE(log.Contains("kept it as " + kept)) << log.Lines()[0].text;

    // The next save starts a new file beside the kept one.
    ASSERT_TRUE(save::Save(folder, g));
    ASSERT_TRUE(save::SaveAds(folder, a));
    // Saving again must write to the normal name and leave the kept copy byte for byte as it was.
    EXPECT_EQ(ReadBytes(kept), damaged);
}

std::vector<std::uint8_t> Truncated() {
    auto b = save::Encode(PlayedRecord()).bytes;
    // The encoded record must be longer than 40 bytes; with a shorter one the unsigned subtraction
    // would wrap and resize would throw.
    b.resize(b.size() - 40);
    return b;
}

// Each case's name becomes the end of its test's name, so names must be unique and hold only
// letters, digits or underscores. Two cases hold an intact record of the other file's type, which
// must count as damage too.
INSTANTIATE_TEST_SUITE_P(
    Files, SaveGameDamaged,
    testing::Values(
        DamagedFile{"EmptyGame", save::kGameDataFile, [] { return std::vector<std::uint8_t>{}; }},
        DamagedFile{"TruncatedGame", save::kGameDataFile, Truncated},
        DamagedFile{"TextInGame", save::kGameDataFile, [] { return std::vector<std::uint8_t>{'{', '}', '\n'}; }},
        DamagedFile{"CountersInGame", save::kGameDataFile, [] { return save::Encode(AdsData{}).bytes; }},
        DamagedFile{"GameInCounters", save::kAdsDataFile, [] { return save::Encode(PlayedRecord()).bytes; }},
        DamagedFile{"TruncatedCounters", save::kAdsDataFile, [] {
            AdsData a;
            a.dicAds->Set("first", 1);
            auto b = save::Encode(a).bytes;
            // A single missing byte is enough to make the file damaged.
            b.pop_back();
            return b;
        }}),
    [](const testing::TestParamInfo<DamagedFile>& i) { return std::string(i.param.name); });

TEST_F(SaveGameTest, AFailedWriteIsLoggedAndTheGameGoesOnInMemory) {
    GameData g = PlayedRecord();
    // A folder in the file's place makes every write of the saved game fail.
    std::filesystem::create_directories(GamePath() + "/blocked");
    save::SetLevelData(folder, g, 2);
    // The raised level stays in the record although writing it failed, so play can continue.
    EXPECT_EQ(save::GetLevel(g, 2), 12);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].level, platform::LogLevel::Warning);
    EXPECT_TRUE(log.Contains("saved game not written to " + GamePath())) << log.Lines()[0].text;
    EXPECT_TRUE(std::filesystem::exists(GamePath() + "/blocked"));

    // Now the folder itself is gone. SaveAds reports this by returning false as well as in the
    // log.
    std::filesystem::remove_all(dir.Path());
    EXPECT_FALSE(save::SaveAds(folder, AdsData{}));
    EXPECT_TRUE(log.Contains("counters not written"));
}

TEST_F(SaveGameTest, CombatDataOfAKeyWithoutEntryIsFreshAndNotStored) {
    GameData g;
    auto data = save::GetCombatData(g, "1_3");
    EXPECT_EQ(*data, (CombatUnitData{0, 0}));
    // Changes only the caller's copy: the table still has no entry for this key, so a change made
    // this way is lost unless it is passed to SetCombatData.
    data->powerLevel = 2;
    EXPECT_FALSE(g.dicCombatUnitData->Contains("1_3"));
    g.dicCombatUnitData.reset();
    EXPECT_EQ(*save::GetCombatData(g, "1_3"), (CombatUnitData{0, 0}));
    // Reading does not create the table either, unlike GetLevel, which does.
    EXPECT_FALSE(g.dicCombatUnitData);
    EXPECT_FALSE(folder.Exists(save::kGameDataFile));
}

TEST_F(SaveGameTest, CombatDataIsTheStoredRecordItself) {
    GameData g = PlayedRecord();
    // For a key that exists, the returned pointer leads to the record inside the table, so the
    // change is seen there at once. Find gives a pointer to that stored pointer, hence the two
    // stars below.
    save::GetCombatData(g, "2_3")->defenseLevel = 2;
    EXPECT_EQ(**g.dicCombatUnitData->Find("2_3"), (CombatUnitData{2, 2}));
}

TEST_F(SaveGameTest, SetCombatDataCreatesTheTableAndSaves) {
    GameData g;
    g.dicCombatUnitData.reset();
    save::SetCombatData(folder, g, "1_3", Unit(1, 0));
    save::SetCombatData(folder, g, "0_2", Unit(0, 1));
    // The second call for "1_3" replaces its record instead of adding another, so two entries
    // remain.
    save::SetCombatData(folder, g, "1_3", Unit(2, 0));
    const CombatUnitDataDictionary expected{{"1_3", Unit(2, 0)}, {"0_2", Unit(0, 1)}};
    GameData want;
    want.dicCombatUnitData = expected;
    EXPECT_EQ(g, want);
    EXPECT_EQ(OnDisk(), want);
}

TEST_F(SaveGameTest, SelectedUnitTypesAreSeededOnceOnFirstUse) {
    GameData g;
    g.selectedIndex = 1;
    EXPECT_EQ(save::GetSelectedCombatUnitIndex(g, g.selectedIndex), 0);
    // The first read filled in all three indexes with 0, not only the one asked for.
    EXPECT_EQ(g.dicSelectedUnitTypeIndex, (IntDictionary{{0, 0}, {1, 0}, {2, 0}}));
    g.dicSelectedUnitTypeIndex->Set(1, 3);
    // Calling it again on a table that exists must not reset it: the 3 chosen for index 1 stays.
    save::GameDataSelectedDicControl(g);
    EXPECT_EQ(g.dicSelectedUnitTypeIndex, (IntDictionary{{0, 0}, {1, 3}, {2, 0}}));
    EXPECT_EQ(save::GetSelectedCombatUnitIndex(g, 1), 3);
    EXPECT_FALSE(folder.Exists(save::kGameDataFile));
}

TEST_F(SaveGameTest, LevelsAreEnteredOnUseAndRaisedWithASave) {
    GameData g;
    g.dicEndLevel.reset();
    EXPECT_EQ(save::GetLevel(g, 1), 0);
    // Asking for a level enters it with 0, so a read changes the record in memory, though nothing
    // is saved yet.
    EXPECT_EQ(g.dicEndLevel, (IntDictionary{{1, 0}}));
    EXPECT_FALSE(folder.Exists(save::kGameDataFile));
    save::SetLevelData(folder, g, 2);
    // Each call adds one, starting from 0 for a level not yet entered, so two calls give 2. They
    // also save the whole record, which is how the entry made by GetLevel(g, 1) reaches the disk.
    save::SetLevelData(folder, g, 2);
    EXPECT_EQ(save::GetLevel(g, 2), 2);
    EXPECT_EQ(OnDisk().dicEndLevel, (IntDictionary{{1, 0}, {2, 2}}));
}

// These strings are the keys under which combat data is stored in the saved file, so another
// format would no longer find the entries of existing saves.
TEST(SaveGameKeys, RaceThenUnitTypeInDecimal) {
    EXPECT_EQ(save::CombatUnitKey(0, 2), "0_2");
    EXPECT_EQ(save::CombatUnitKey(1, 0), "1_0");
    EXPECT_EQ(save::CombatUnitKey(2, 3), "2_3");
}

}  // namespace

namespace {

TEST_F(SaveGameTest, TemporaryFilesOfInterruptedSavesAreRemovedAtLoadAndNothingElse) {
    ASSERT_TRUE(save::Save(folder, PlayedRecord()));
    // Both real files exist beforehand, so the clean-up has to tell them from their own leftovers.
    ASSERT_TRUE(save::SaveAds(folder, AdsData{}));
    // What killed saves leave behind, beside files that only look alike.
    const std::vector<std::string> stale{"gmd.dat.tmp-a1B2c3", "gmd.dat.tmp-XXXXXX", "ads.dat.tmp-000000"};
    // Only a saved file's exact name followed by ".tmp-" and six characters counts as a leftover.
    // Here the ending has five or eight characters, the name has an extra letter in front, or
    // there is no such ending.
    const std::vector<std::string> kept{"gmd.dat.tmp-short", "gmd.dat.tmp-toolong7", "gmd.dat.damaged-1",
                                        "xgmd.dat.tmp-abcdef", "leaderboard.key"};
    for (const auto& n : stale) WriteBytes(dir.Path() + "/" + n, {1, 2, 3});
    for (const auto& n : kept) WriteBytes(dir.Path() + "/" + n, {1, 2, 3});
    EXPECT_EQ(save::Load(folder), PlayedRecord());
    // Each load clears only the leftovers of its own file: Load removes the two of gmd.dat, as the
    // log line says, and this call the one of ads.dat.
    save::LoadAds(folder);
    std::vector<std::string> want{"ads.dat", "gmd.dat"};
    want.insert(want.end(), kept.begin(), kept.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Listing(dir.Path()), want);
    EXPECT_TRUE(log.Contains("Removed 2 temporary files of interrupted saves beside " + GamePath()));
}

}  // namespace
