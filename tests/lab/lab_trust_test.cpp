// The lab on inputs a designer can give it and results a designer must be able to trust:
// numbers out of range, duplicate keys and healing blows refused with their reason; draws and
// time-outs counted, kept through a merge and coloured as draws; tampered files refused; the
// stock content version unchanged by the table's later fields; the timeline's summary.
#include <gtest/gtest.h>

#include <algorithm>

#include "battle/battle_code.h"
#include "content/unit_table.h"
#include "lab/lab.h"

namespace {

// Builds a match-up from two army texts. The checks are EXPECT because ASSERT returns without a
// value and cannot be used in a function that returns one; a bad text therefore fails the test but
// lets it run on.
lab::Matchup Skirmish(const char* a, const char* b, double maxSeconds) {
    lab::Matchup m;
    std::string why;
    EXPECT_TRUE(lab::ParseArmy(a, m.a, why)) << why;
    EXPECT_TRUE(lab::ParseArmy(b, m.b, why)) << why;
    m.maxSeconds = maxSeconds;
    return m;
}

// Plays one match-up over the seeds, both ends included, and wraps the result as a report of a
// single cell. The content version is the stock one, so the match-up must not carry a changed unit
// table.
lab::Report ReportOf(const lab::Matchup& m, lab::SeedRange seeds) {
    lab::Report r;
    r.mode = "match";
    r.rows = {"a"};
    r.columns = {"b"};
    r.matchups = {m};
    r.seeds = {seeds};
    r.contentVersion = ContentVersion();
    r.tallies = lab::Run(r.matchups, seeds, 3);
    return r;
}

TEST(LabTrust, UnitTablesThatWouldBreakAFightAreRefusedWithTheReason) {
    struct Bad {
        const char* json;
        const char* reason;
    };
    // Each reason is only a piece of the expected message. 1e400 is beyond the range of a double,
    // which ends near 1.8e308, so it has to be stopped while the number is being read.
    for (const Bad& b : {
             Bad{R"({"Human": {"Spear": {"power": 1e400}}})", "not JSON the lab can read"},
             Bad{R"({"Human": {"Spear": {"power": 9, "power": 10}}})", "'power' is given twice"},
             Bad{R"({"Human": {"Spear": {}}, "Human": {}})", "'Human' is given twice"},
             Bad{R"({"Human": {"Spear": {"defenseSword": 0.85}}})", "a blow would heal"},
             Bad{R"({"Human": {"Spear": {"defenseArrow": 0.8}}})", "a blow would heal"},
             Bad{R"({"Human": {"Spear": {"radius": 40}}})", "at most 1.5"},
             Bad{R"({"Human": {"Spear": {"energy": 1e30}}})", "at most 100000"},
             Bad{R"({"Human": {"Spear": {"arrowDamage": 12}}})", "only archers shoot arrows"},
             Bad{R"({"prices": {"Archer": 0}})", "a price is a whole number"},
             Bad{R"({"prices": {"Archer": 12.5}})", "a price is a whole number"},
             Bad{R"({"prices": {"Pike": 100}})", "unknown unit type 'Pike' under prices"},
         }) {
        // A new stock table for each case keeps one refused file from influencing the next.
        lab::UnitTable t = lab::UnitTable::Stock();
        std::string why;
        EXPECT_FALSE(lab::ParseUnitTable(b.json, t, why)) << b.json;
        EXPECT_NE(why.find(b.reason), std::string::npos) << b.json << " gave: " << why;
    }
    // The accepted counterpart to the 0.85 above: at 0.79 a sword's blow still does harm, so the
    // limit for this field lies between the two.
    lab::UnitTable t;
    std::string why;
    ASSERT_TRUE(lab::ParseUnitTable(R"({"Human": {"Spear": {"defenseSword": 0.79}}})", t, why)) << why;
}

TEST(LabTrust, TheArrowsDamageAndPricesAreInTheTableAndOnlyTheDamageInTheContentVersion) {
    // Codes recorded before the arrow's damage joined the table carry this version.
    EXPECT_EQ(ContentVersionText(ContentVersion()), "1359c49a");
    // The table's own version and the game's are computed through different calls, yet must agree
    // for stock numbers; otherwise codes from the lab and from the game would refuse each other.
    EXPECT_EQ(lab::UnitTable::Stock().ContentVersion(), ContentVersion());
    EXPECT_EQ(UnitPrice(ECombatUnitType::Archer), 120);

    // Two tables with one change each, so that the effect of the arrow's damage on the version can
    // be told from that of a price.
    lab::UnitTable arrow, price;
    std::string why;
    ASSERT_TRUE(lab::ParseUnitTable(R"({"Human": {"Archer": {"arrowDamage": 14}}})", arrow, why)) << why;
    ASSERT_TRUE(lab::ParseUnitTable(R"({"prices": {"Archer": 130}})", price, why)) << why;
    EXPECT_NE(arrow.ContentVersion(), ContentVersion());
    EXPECT_EQ(price.ContentVersion(), ContentVersion()) << "a price never changes how a placed army fights";
    // The whole list is compared, so this also shows that a table starts from the stock numbers
    // and that a file changes only what it names.
    EXPECT_EQ(arrow.Changes(), std::vector<std::string>{"Human Archer arrowDamage 10 -> 14"});
    EXPECT_EQ(price.Changes(), std::vector<std::string>{"Archer price 120 -> 130"});
    // Writes the table out and reads it back, since a price could be lost on the way without the
    // content version showing it. Index 2 is the archer.
    lab::UnitTable back;
    ASSERT_TRUE(lab::ParseUnitTable(lab::UnitTableJson(price), back, why)) << why;
    EXPECT_EQ(back.prices[2], 130);

    // The stronger arrows hurt more: the same seed, more damage dealt by the archers.
    lab::Matchup m = Skirmish("Human:Archer*3", "Barbarian:Sword*2", 120);
    const lab::FightResult stock = lab::PlayFight(m, 4, false);
    // Only the table differs between the two fights; armies, seed and time limit stay the same, so
    // the extra damage can come only from the arrows.
    m.units = std::make_shared<const lab::UnitTable>(arrow);
    const lab::FightResult strong = lab::PlayFight(m, 4, false);
    const int archer = static_cast<int>(ECombatUnitType::Archer);
    EXPECT_GT(strong.damageA[archer], stock.damageA[archer]);
    BattleCode code;
    ASSERT_TRUE(DecodeBattleCode(strong.battleCode, code, why)) << why;
    // The code carries the version of the table it was fought with. The replay below passes no
    // table, is measured against the stock one and is refused.
    EXPECT_EQ(code.contentVersion, arrow.ContentVersion());
    lab::FightResult replay;
    EXPECT_FALSE(lab::ReplayFight(code, 120, replay, why)) << "the stock table refuses it";
}

TEST(LabTrust, SeedRangesOfAnySizeAreReadOrRefusedWithoutAborting) {
    lab::SeedRange s;
    std::string why;
    // Both ends count, so this is exactly 100,000,000 seeds, the largest size shown to be
    // accepted. 5..100000005 below holds one more and is refused.
    EXPECT_TRUE(lab::ParseSeeds("0..99999999", s, why)) << why;
    // The values sit at the edges of integer types: 18446744073709551615 is the largest unsigned
    // 64-bit number, so counting 0 up to it inclusively would wrap to 0, and 9223372036854775808
    // is one more than a signed 64-bit number holds. The longest one fits neither type.
    for (const char* bad : {"0..99999999999", "0..18446744073709551615", "0..99999999999999999999999999",
                            "9223372036854775808", "5..100000005"}) {
        // Emptied each time, or the reason left by the previous case would satisfy the check
        // below.
        why.clear();
        EXPECT_FALSE(lab::ParseSeeds(bad, s, why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }
    // A range that is too long must come with a way out: the reason has to mention merging, by
    // which smaller runs are joined.
    ASSERT_FALSE(lab::ParseSeeds("0..99999999999", s, why));
    EXPECT_NE(why.find("merge"), std::string::npos) << why;
}

// One wood elf wizard heals itself forever against two human archers: every fight reaches the
// time limit.
TEST(LabTrust, EndlessFightsEndAtTheTimeLimitAsDrawsThatAreCountedListedAndMerged) {
    const lab::Matchup m = Skirmish("WoodElf:Wizard", "Human:Archer*2", 40);
    const lab::Report whole = ReportOf(m, {0, 5});
    const lab::Tally& t = whole.tallies[0];
    EXPECT_EQ(t.fights, 6);
    EXPECT_EQ(t.draws, 6);
    // A time-out is counted as a draw as well, not instead of one, so six fights give 6 in both
    // fields.
    EXPECT_EQ(t.timeOuts, 6);
    EXPECT_EQ(t.timeOutSeeds, (std::vector<uint64_t>{0, 1, 2, 3, 4, 5}));
    // Full examples with a battle code stop at kExamples, while the list of timed-out seeds above
    // names each fight.
    ASSERT_EQ(t.drawsShown.size(), lab::Tally::kExamples);
    EXPECT_EQ(t.drawsShown[0].seed, 0u);
    EXPECT_FALSE(t.drawsShown[0].battleCode.empty());

    // The same six seeds played as 0..2 and 3..5. The second half goes through its JSON text
    // first, as it would when read from a file.
    lab::Report first = ReportOf(m, {0, 2}), read;
    std::string why;
    ASSERT_TRUE(lab::ReadReportJson(lab::ReportJson(ReportOf(m, {3, 5})), read, why)) << why;
    ASSERT_TRUE(lab::MergeReports(first, read, why)) << why;
    EXPECT_EQ(first.tallies[0].draws, 6);
    EXPECT_EQ(first.tallies[0].timeOuts, 6);
    // Gives the merged report the same single range as the whole run, so the comparison of the
    // texts rests on the results and not on how the merged ranges are listed.
    first.seeds = {{0, 5}};
    EXPECT_EQ(lab::ReportJson(first), lab::ReportJson(whole));

    // A ranges sharing exactly its edge seed with one merged is refused.
    lab::Report edge = ReportOf(m, {5, 6});
    EXPECT_FALSE(lab::MergeReports(first, edge, why));
    EXPECT_NE(why.find("already played"), std::string::npos) << why;
}

TEST(LabTrust, TamperedResultFilesAreRefused) {
    // Seeds 0 to 3 make four fights, the number the edits below rely on.
    const lab::Report r = ReportOf(Skirmish("Human:Sword*2", "WoodElf:Spear*2", 60), {0, 3});
    const std::string good = lab::ReportJson(r);
    lab::Report read;
    std::string why;
    ASSERT_TRUE(lab::ReadReportJson(good, read, why)) << why;
    // Changes the first place where the text occurs. A text that is not found fails the test,
    // because the untouched good file would otherwise be passed on as a tampered one.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        const size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? s : s.replace(at, from.size(), to);
    };
    const lab::Tally& t = r.tallies[0];
    // Each edit breaks one rule between the numbers: five fights for four outcomes, one draw too
    // many, more time-outs than draws, a negative count of wins, and a range of five seeds for
    // four fights.
    for (const std::string& bad : {
             replaced("\"fights\": 4", "\"fights\": 5"),
             replaced("\"draws\": " + std::to_string(t.draws), "\"draws\": " + std::to_string(t.draws + 1)),
             replaced("\"timeOuts\": " + std::to_string(t.timeOuts), "\"timeOuts\": " + std::to_string(t.draws + 1)),
             replaced("\"winsA\": " + std::to_string(t.winsA), "\"winsA\": -1"),
             replaced("\"seeds\": [\n  [\n   0,\n   3\n  ]", "\"seeds\": [\n  [\n   0,\n   4\n  ]"),
         }) {
        why.clear();
        EXPECT_FALSE(lab::ReadReportJson(bad, read, why)) << bad;
        EXPECT_FALSE(why.empty());
    }
}

TEST(LabTrust, EveryCellsTextReadsAtFourAndAHalfToOneAndAllDrawsIsNotRed) {
    // Walks the whole scale from 0.00 to 1.00 in steps of a hundredth, because the ink is chosen
    // from the background and the contrast is weakest somewhere between the ends.
    for (int i = 0; i <= 100; ++i) {
        int bg[3], ink[3];
        lab::CellColour(i / 100.0, bg);
        lab::TextColourOn(bg, ink);
        EXPECT_GE(lab::ContrastRatio(bg, ink), 4.5) << "score " << i << "%";
    }
    lab::Report r = ReportOf(Skirmish("WoodElf:Wizard", "Human:Archer*2", 20), {0, 1});
    // ReportOf makes a match report; the coloured cell and the legend checked here are those of a
    // matrix.
    r.mode = "matrix";
    const std::string html = lab::ReportHtml(r);
    EXPECT_NE(html.find("fill=\"rgb(255,255,255)\""), std::string::npos) << "an all-draw cell is white";
    EXPECT_NE(html.find("D 100%"), std::string::npos);
    EXPECT_NE(html.find("draws (time-outs included)"), std::string::npos) << "the legend says what D is";
}

TEST(LabTrust, TheTimelineSumsUpBySideAndTypeInFullAndNamesSoldiersByTheirCell) {
    lab::Matchup m = Skirmish("Human:Sword*12,Wizard*2", "Barbarian:Spear*12", 120);
    const lab::FightResult r = lab::PlayFight(m, 3, true);
    ASSERT_FALSE(r.summary.empty());
    // rfind from position 0 finds the text only at the very start, so this asks whether the line
    // begins with it. The count x12 shows that the soldiers of a type are summed in one line.
    EXPECT_EQ(r.summary[0].rfind("A Human Sword x12: dealt ", 0), 0u) << r.summary[0];
    bool cellNamed = false, sci = false;
    for (const std::string& s : r.summary) {
        cellNamed |= s.rfind("A Human Sword r0c4: ", 0) == 0;
        // Looks for scientific notation, in which a total such as 1200 would read 1.2e+03.
        sci |= s.find("e+") != std::string::npos;
    }
    EXPECT_TRUE(cellNamed) << "the first soldier stands on row 0, column 4";
    EXPECT_FALSE(sci) << "totals in full";
    // Heals listed are heals that took effect: their sum is what the side's type healed.
    int heals = 0;
    for (const lab::Event& e : r.timeline) heals += e.text.find(" heals ") != std::string::npos;
    const int wizard = static_cast<int>(ECombatUnitType::Wizard);
    // Holds in both directions: no heal may be listed when nothing was healed, and healed energy
    // must have an entry in the timeline.
    EXPECT_EQ(heals > 0, r.healA[wizard] > 0);
}

TEST(LabTrust, ArmiesStandOnTheirCellsOrAreRefusedWithTheReason) {
    lab::Army a, b;
    std::string why;
    ASSERT_TRUE(lab::ParseArmiesJson(R"({"a": {"race": "Human", "power": 1, "soldiers": [{"type": "Spear", "row": 2, "column": 3}]},
                                         "b": {"race": "Barbarian", "soldiers": [{"type": "Sword", "row": 0, "column": 9},
                                                                                  {"type": "Archer", "row": 3, "column": 5}]}})",
                                     a, b, why))
        << why;
    // The levels follow the @ as power/defense, and a level the file leaves out is 0. Army b gives
    // neither, so its text has no @ at all.
    EXPECT_EQ(lab::ArmyText(a), "Human:Spear#r2c3@1/0");
    EXPECT_EQ(lab::ArmyText(b), "Barbarian:Sword#r0c9,Archer#r3c5");
    lab::Matchup m;
    m.a = a;
    m.b = b;
    m.maxSeconds = 60;
    ASSERT_TRUE(lab::CheckMatchup(m, why)) << why;
    const lab::FightResult r = lab::PlayFight(m, 1, true);
    bool named = false;
    for (const std::string& s : r.summary) named |= s.rfind("B Barbarian Archer r3c5: ", 0) == 0;
    EXPECT_TRUE(named) << "the soldier stands where the file put it";

    struct Bad {
        const char* a;
        const char* b;
        const char* reason;
    };
    // These texts must parse, since each army is well formed alone; it is the match-up that is
    // refused. Column 5 is a valid cell for army b, as the archer above shows, but not for army a.
    for (const Bad& x : {Bad{"Human:Spear#r0c5", "Barbarian:Sword", "a stands on columns 0 to 4"},
                         Bad{"Human:Spear#r0c4,Sword#r0c4", "Barbarian:Sword", "two soldiers on row 0, column 4"},
                         Bad{"Human:Spear", "Barbarian:game", "only in the game's set-up"},
                         Bad{"Human:Spear", "Human:Sword", "different races"}}) {
        lab::Matchup bad;
        ASSERT_TRUE(lab::ParseArmy(x.a, bad.a, why)) << x.a << ": " << why;
        ASSERT_TRUE(lab::ParseArmy(x.b, bad.b, why)) << x.b << ": " << why;
        EXPECT_FALSE(lab::CheckMatchup(bad, why)) << x.a;
        EXPECT_NE(why.find(x.reason), std::string::npos) << x.a << " gave: " << why;
    }
    // These fail already in the parser: a row past the last, one soldier with a cell beside one
    // without, a count of two on a single cell, and a stray letter after the column.
    for (const char* text : {"Human:Spear#r4c1", "Human:Spear#r0c4,Sword", "Human:Spear*2#r0c4", "Human:Spear#r0c4x"})
        EXPECT_FALSE(lab::ParseArmy(text, a, why)) << text;
}

TEST(LabTrust, TheGamesSetUpBuysFromThePurseAndTheGamesOpponentAnswers) {
    // The purse grows by 50 gold a level: 300 + 4 * 50 = 500 at level 4, and 350 at level 1, which
    // is enough for the army of 320 below.
    EXPECT_EQ(lab::GamePurse(0), 300);
    EXPECT_EQ(lab::GamePurse(4), 500);
    lab::Matchup m;
    std::string why;
    ASSERT_TRUE(lab::ParseArmy("Human:Spear*2,Archer@2/2", m.a, why)) << why;  // 320 of 300: too dear
    ASSERT_TRUE(lab::ParseArmy("WoodElf:game", m.b, why)) << why;
    m.gameLevel = 0;
    EXPECT_FALSE(lab::CheckMatchup(m, why));
    EXPECT_NE(why.find("holds 300 gold"), std::string::npos) << why;
    m.gameLevel = 1;  // 350 gold
    ASSERT_TRUE(lab::CheckMatchup(m, why)) << why;
    m.maxSeconds = 120;
    const lab::FightResult r = lab::PlayFight(m, 6, true);
    BattleCode code;
    ASSERT_TRUE(DecodeBattleCode(r.battleCode, code, why)) << why;
    int mine = 0, theirs = 0, gold = 0;
    // The battle code lists the soldiers as they were placed, so it shows what each side really
    // fielded. Race is enough to tell the sides apart, because a match-up of equal races is
    // refused.
    for (const BattleCodeSoldier& s : code.soldiers) {
        if (s.race == ERace::Human) {
            ++mine;
            EXPECT_EQ(s.powerLevel, 2);
            EXPECT_EQ(s.defenseLevel, 2);
        } else {
            ++theirs;
            gold += UnitPrice(s.type);
            EXPECT_EQ(s.powerLevel, 0) << "the game's opponent fights at the base levels";
        }
    }
    EXPECT_EQ(mine, 3);
    EXPECT_GT(theirs, 0);
    // The opponent's purse after one win is 351 gold: it spends down below the cheapest price.
    EXPECT_LE(gold, 351);
    // Less than 100 gold may be left over: spending 252 of 351 leaves 99 and passes, spending 251
    // leaves 100 and fails.
    EXPECT_GT(gold, 351 - 100);
}

}  // namespace
