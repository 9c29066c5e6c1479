// The saved game's file format: round trips, the dictionary layout .NET expects, library names,
// and records the reader must refuse.
#include <gtest/gtest.h>

#include <functional>

#include "platform/storage/nrbf.h"
#include "save/save_codec.h"
#include "save_test_support.h"

namespace nrbf = platform::nrbf;
using save_test::PlayedRecord;
using save_test::Unit;

namespace {

// Encodes a record that is expected to be encodable. The check is an EXPECT because ASSERT cannot
// be used in a function that returns a value.
std::vector<std::uint8_t> Bytes(const GameData& g) {
    auto w = save::Encode(g);
    EXPECT_EQ(w.error, "");
    return w.bytes;
}

// Bucket counts that .NET's Dictionary reports after adding that many entries one by one.
TEST(SaveCodec, HashSizeFollowsDotNetGrowth) {
    // A full table doubles its size and takes the next prime from .NET's list. The fourth entry
    // overflows 3 buckets, 6 leads to 7; the eighth overflows 7, 14 leads to 17. 400 entries still
    // fit in 431, so the size shows how the table grew, not the smallest prime that suits the
    // count.
    const std::pair<std::size_t, std::int32_t> cases[] = {
        {0, 0}, {1, 3}, {3, 3}, {4, 7}, {8, 17}, {17, 17}, {18, 37}, {38, 89}, {90, 197}, {198, 431},
        {400, 431}, {1000, 1931}, {5000, 8419}, {20000, 36353}, {100000, 156437}, {8000000, 11998949}};
    for (auto [count, size] : cases) EXPECT_EQ(save::HashSize(count), size) << count << " entries";
}

struct RoundTripCase {
    const char* name;
    std::function<GameData()> make;
};

class SaveCodecRoundTrip : public testing::TestWithParam<RoundTripCase> {};

// Compares whole records, so a member dropped by either the encoder or the decoder shows up as
// long as a case gives it a value other than the default.
TEST_P(SaveCodecRoundTrip, DecodesToTheSameRecord) {
    const GameData g = GetParam().make();
    auto d = save::DecodeGameData(Bytes(g));
    ASSERT_TRUE(d.record) << d.error;
    EXPECT_EQ(*d.record, g);
}

// Each case covers a state that is easily confused with another: absent against empty, a null
// value against no entry, and numbers at the ends of the 32-bit range.
INSTANTIATE_TEST_SUITE_P(
    Records, SaveCodecRoundTrip,
    testing::Values(
        RoundTripCase{"New", [] { return GameData{}; }},
        RoundTripCase{"Played", PlayedRecord},
        RoundTripCase{"AllAbsent", [] {
            GameData g;
            g.dicEndLevel.reset();
            g.dicCombatUnitData.reset();
            return g;
        }},
        RoundTripCase{"EmptyStringsAndNullUpgrade", [] {
            GameData g;
            g.guid = "";
            g.username = "";
            g.dicCombatUnitData->Set("0_0", nullptr);
            return g;
        }},
        RoundTripCase{"ExtremeNumbers", [] {
            GameData g;
            g.diamondCount = INT32_MIN;
            g.totalDiamondCount = INT32_MAX;
            // INT32_MIN and -1 serve as keys here, not just as values, so keys must keep their
            // sign too.
            g.dicEndLevel = IntDictionary{{-1, INT32_MAX}, {INT32_MIN, 0}};
            return g;
        }}),
    [](const testing::TestParamInfo<RoundTripCase>& i) { return std::string(i.param.name); });

TEST(SaveCodec, OneUpgradeInstanceUnderTwoKeysStaysOneInstance) {
    GameData g;
    auto shared = Unit(2, 1);
    g.dicCombatUnitData = CombatUnitDataDictionary{{"0_1", shared}, {"0_2", shared}};
    auto d = save::DecodeGameData(Bytes(g));
    ASSERT_TRUE(d.record) << d.error;
    // Find gives the stored shared pointer, so this compares addresses and not contents. Two equal
    // copies would fail, and an upgrade changed under one key would no longer show under the
    // other.
    EXPECT_EQ(*d.record->dicCombatUnitData->Find("0_1"), *d.record->dicCombatUnitData->Find("0_2"));
}

TEST(SaveCodec, CountersRoundTrip) {
    AdsData a;
    // One key has bytes outside ASCII and one value is negative, so both must survive the trip.
    a.dicAds = save::Dictionary<std::string, std::int32_t>{{"first", 12}, {"\xC3\xA9t\xC3\xA9", -3}};
    auto w = save::Encode(a);
    auto d = save::DecodeAdsData(w.bytes);
    ASSERT_TRUE(d.record) << d.error;
    EXPECT_EQ(*d.record, a);
    // The codec keeps an absent table absent. Replacing it by an empty one is left to
    // save::LoadAds.
    a.dicAds.reset();
    d = save::DecodeAdsData(save::Encode(a).bytes);
    ASSERT_TRUE(d.record) << d.error;
    EXPECT_FALSE(d.record->dicAds);
}

// The members .NET's Dictionary serializes and reads back: Version, Comparer, HashSize and, when
// there are entries, KeyValuePairs, an array of in-place key-value pairs in entry order.
TEST(SaveCodec, DictionariesAreLaidOutAsDotNetExpects) {
    GameData g;
    // Four entries, one more than the first table size of 3 holds, with keys out of order. That
    // gives a HashSize of 7 and makes the entry order visible.
    g.dicEndLevel = IntDictionary{{2, 5}, {0, 1}, {1, 9}, {7, 7}};
    // Present but empty, which is stored differently from an absent dictionary: as an object with
    // a HashSize of 0 and no KeyValuePairs member.
    g.dicOtherRace = IntDictionary{};
    auto bytes = Bytes(g);
    // Uses the general stream reader and not DecodeGameData, so the layout is checked without
    // relying on the decoder that belongs to this encoder. The references below point into
    // r.document, which has to stay alive.
    auto r = nrbf::Read(bytes);
    ASSERT_TRUE(r.document) << r.error;
    const nrbf::Object& root = *r.document->root;
    EXPECT_EQ(*root.classInfo->library, save::kLibraryName);

    const nrbf::Object& levels = *root.Member("dicEndLevel")->AsObject();
    EXPECT_EQ(levels.classInfo->memberNames, (std::vector<std::string>{"Version", "Comparer", "HashSize", "KeyValuePairs"}));
    EXPECT_EQ(levels.classInfo->name,
              "System.Collections.Generic.Dictionary`2[[System.Int32, mscorlib, Version=4.0.0.0, Culture=neutral, "
              "PublicKeyToken=b77a5c561934e089],[System.Int32, mscorlib, Version=4.0.0.0, Culture=neutral, "
              "PublicKeyToken=b77a5c561934e089]]");
    EXPECT_EQ(levels.Member("HashSize")->AsInt32(), 7);
    const nrbf::Object& pairs = *levels.Member("KeyValuePairs")->AsObject();
    ASSERT_EQ(pairs.values.size(), 4u);
    std::vector<std::int32_t> keys;
    for (const auto& p : pairs.values) {
        // A key-value pair is a value type in .NET, so it stands inside the array itself and not
        // behind a reference to a separate object.
        EXPECT_TRUE(p.AsObject()->inlined);
        keys.push_back(*p.AsObject()->Member("key")->AsInt32());
    }
    EXPECT_EQ(keys, (std::vector<std::int32_t>{2, 0, 1, 7}));

    const nrbf::Object& other = *root.Member("dicOtherRace")->AsObject();
    EXPECT_EQ(other.classInfo->memberNames, (std::vector<std::string>{"Version", "Comparer", "HashSize"}));
    EXPECT_EQ(other.Member("HashSize")->AsInt32(), 0);
    // .NET shares one default comparer between dictionaries of one key type.
    EXPECT_EQ(other.Member("Comparer")->AsObject(), levels.Member("Comparer")->AsObject());
}

TEST(SaveCodec, ReadsFilesOfAnyLibraryName) {
    auto bytes = Bytes(PlayedRecord());
    // Same length, so every length prefix stays right; it also stands inside the upgrade
    // dictionary's type name.
    const std::string from(save::kLibraryName), to = "Sequel, Version=2.3.4.5, Culture=neutral, PublicKeyToken=null";
    ASSERT_EQ(from.size(), to.size());
    int replaced = 0;
    // std::copy returns the position just behind the replaced text, so the search goes on from
    // there and each occurrence is counted once.
    for (auto it = bytes.begin(); (it = std::search(it, bytes.end(), from.begin(), from.end())) != bytes.end(); ++replaced) {
        it = std::copy(to.begin(), to.end(), it);
    }
    // At least two, the library record and the upgrade dictionary's type name; fewer would mean
    // that one of these places was not tested.
    ASSERT_GE(replaced, 2);
    auto d = save::DecodeGameData(bytes);
    ASSERT_TRUE(d.record) << d.error;
    EXPECT_EQ(*d.record, PlayedRecord());
}

// A HashSize of 0 normally goes with an empty dictionary. If entries are there all the same, they
// count and the size is ignored.
TEST(SaveCodec, KeepsEntriesBesideAZeroHashSize) {
    auto r = nrbf::Read(Bytes(PlayedRecord()));
    ASSERT_TRUE(r.document);
    nrbf::Object& levels = const_cast<nrbf::Object&>(*r.document->root->Member("dicEndLevel")->AsObject());
    // Index 2 is HashSize, by the member order Version, Comparer, HashSize, KeyValuePairs.
    levels.values[2] = nrbf::Primitive::Int32(0);
    auto d = save::DecodeGameData(nrbf::Write(*r.document->root).bytes);
    ASSERT_TRUE(d.record) << d.error;
    EXPECT_EQ(d.record->dicEndLevel, PlayedRecord().dicEndLevel);
}

// Streams that are well formed but do not hold a GameData the game can use.
struct RefusedCase {
    const char* name;
    // Changes the decoded stream in place. It also gets the document, because new strings have to
    // be created there.
    std::function<void(nrbf::Document&, nrbf::Object& root)> damage;
    // A part of the expected message; it makes sure that the record is refused for this reason and
    // not for some other one.
    const char* error;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

// Gives write access to an object inside the document. The member must exist and hold an object,
// since neither is checked.
nrbf::Object& MemberObject(const nrbf::Object& o, const char* name) {
    return const_cast<nrbf::Object&>(*o.Member(name)->AsObject());
}

// Changes a member's declared type together with its value, so that the stream can still be
// written and only the record's meaning is wrong.
void SetMember(nrbf::Object& o, std::size_t i, nrbf::MemberType type, nrbf::Value value) {
    // Works on a copy because the class description is held by a shared pointer and other objects
    // may use the same one.
    auto info = std::make_shared<nrbf::ClassInfo>(*o.classInfo);
    info->memberTypes[i] = std::move(type);
    o.classInfo = info;
    o.values[i] = value;
}

class SaveCodecRefuses : public testing::TestWithParam<RefusedCase> {};

// Takes a good record apart, damages one thing, writes it again and decodes the result.
TEST_P(SaveCodecRefuses, WithAReason) {
    auto r = nrbf::Read(Bytes(PlayedRecord()));
    ASSERT_TRUE(r.document);
    nrbf::Object& root = const_cast<nrbf::Object&>(*r.document->root);
    GetParam().damage(*r.document, root);
    auto w = nrbf::Write(root);
    // The damaged record must still be a valid stream; otherwise the refusal would come from the
    // format and say nothing about the record checks.
    ASSERT_EQ(w.error, "");
    auto d = save::DecodeGameData(w.bytes);
    EXPECT_FALSE(d.record);
    EXPECT_NE(d.error.find(GetParam().error), std::string::npos) << d.error;
}

INSTANTIATE_TEST_SUITE_P(
    Records, SaveCodecRefuses,
    testing::Values(
        RefusedCase{"AnotherClass", [](nrbf::Document&, nrbf::Object& root) {
            auto info = std::make_shared<nrbf::ClassInfo>(*root.classInfo);
            info->name = "LevelData";
            root.classInfo = info;
        }, "holds LevelData, not GameData"},
        RefusedCase{"MissingMember", [](nrbf::Document&, nrbf::Object& root) {
            auto info = std::make_shared<nrbf::ClassInfo>(*root.classInfo);
            // Index 9 is version: guid is 0, givedGold 6, and diamondCount and totalDiamondCount
            // are 7 and 8.
            info->memberNames[9] = "revision";
            root.classInfo = info;
        }, "no member version"},
        RefusedCase{"BooleanAsInteger", [](nrbf::Document&, nrbf::Object& root) {
            SetMember(root, 6, nrbf::MemberType::Primitive(nrbf::PrimitiveType::Int32), nrbf::Primitive::Int32(1));
        }, "givedGold is not a boolean"},
        RefusedCase{"StringAsInteger", [](nrbf::Document&, nrbf::Object& root) {
            SetMember(root, 0, nrbf::MemberType::Primitive(nrbf::PrimitiveType::Int32), nrbf::Primitive::Int32(1));
        }, "guid is not a string"},
        RefusedCase{"WrongDictionaryType", [](nrbf::Document& doc, nrbf::Object& root) {
            nrbf::Object& d = MemberObject(root, "dicOtherRace");
            auto info = std::make_shared<nrbf::ClassInfo>(*d.classInfo);
            // Only the type name changes, to 64-bit values. Members and contents stay right, so
            // the name alone must be enough for a refusal.
            info->name = "System.Collections.Generic.Dictionary`2[[System.Int32, mscorlib],[System.Int64, mscorlib]]";
            d.classInfo = info;
        }, "dicOtherRace is not a"},
        RefusedCase{"KeyTwice", [](nrbf::Document&, nrbf::Object& root) {
            nrbf::Object& pairs = MemberObject(MemberObject(root, "dicEndLevel"), "KeyValuePairs");
            // A pair holds its key at index 0 and its value at index 1. The second pair is given
            // key 2, which another entry of PlayedRecord already has.
            const_cast<nrbf::Object&>(*pairs.values[1].AsObject()).values[0] = nrbf::Primitive::Int32(2);
        }, "holds a key twice"},
        // .NET refuses a table size without its entries ("the keys for this dictionary are
        // missing"), so the file is kept aside instead of being read as an empty dictionary.
        RefusedCase{"EntriesMissingBesideAHashSize", [](nrbf::Document&, nrbf::Object& root) {
            // Index 3 is KeyValuePairs. It becomes null while the HashSize beside it stays 3.
            MemberObject(root, "dicEndLevel").values[3] = nrbf::Value();
        }, "the entries of dicEndLevel are missing beside a HashSize of 3"},
        RefusedCase{"UpgradeOfAnotherClass", [](nrbf::Document& doc, nrbf::Object& root) {
            nrbf::Object& pairs = MemberObject(MemberObject(root, "dicCombatUnitData"), "KeyValuePairs");
            // The value takes a pointer to the new string, so the document has to own it until the
            // stream has been written.
            const_cast<nrbf::Object&>(*pairs.values[0].AsObject()).values[1] = &doc.NewString("2,1");
        }, "a value of dicCombatUnitData is not a CombatUnitData"}),
    [](const testing::TestParamInfo<RefusedCase>& i) { return std::string(i.param.name); });

}  // namespace
