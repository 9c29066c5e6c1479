// The lab's unit-table override: changed numbers change the fights the way a designer expects,
// their codes never pass for the game's own, and bad files are refused with the reason.
#include <gtest/gtest.h>

#include "battle/battle_code.h"
#include "lab/lab.h"

namespace {

// Reads a table that is expected to be valid and hands it out shared and read-only, so several
// match-ups can hold the same one. A text that is refused fails the test.
std::shared_ptr<const lab::UnitTable> TableOf(const std::string& json) {
    lab::UnitTable t;
    std::string why;
    EXPECT_TRUE(lab::ParseUnitTable(json, t, why)) << json << ": " << why;
    return std::make_shared<const lab::UnitTable>(t);
}

// Spearmen against spearmen on random cells: close enough that a change to one side shows.
lab::Matchup Spears(std::shared_ptr<const lab::UnitTable> units) {
    lab::Matchup m;
    std::string why;
    EXPECT_TRUE(lab::ParseArmy("Human:Spear*3", m.a, why)) << why;
    EXPECT_TRUE(lab::ParseArmy("WoodElf:Spear*3", m.b, why)) << why;
    m.placement = lab::Placement::Random;
    m.maxSeconds = 120;
    // Null stands for the stock table, which is how the tests below get their unchanged fights.
    m.units = std::move(units);
    return m;
}

TEST(LabUnits, AStrongerTypeWinsMoreAndAWeakerOneLess) {
    // Both ends are included, so each run is 24 fights. Every variant plays these same seeds,
    // which keeps the comparison with the stock result from resting on different draws of the
    // cells.
    const lab::SeedRange seeds{0, 23};
    const long stock = lab::Run({Spears(nullptr)}, seeds, 3)[0].winsA;
    ASSERT_GT(stock, 0);
    // With 0 or all 24 wins one of the two directions could not show: the checks below are strict,
    // and no count goes under 0 or over 24.
    ASSERT_LT(stock, 24) << "the stock match-up must leave room either way";
    struct Case {
        const char* table;
        int direction;  // +1: army a (the humans) must win more often, -1: less often
    };
    // Both armies are changed in turn, so the direction follows the effect on the humans and not
    // the sign of the change: a stronger elf and a weaker human both count as -1.
    for (const Case& c : {
             Case{R"({"WoodElf": {"Spear": {"power": 18}}})", -1},
             Case{R"({"WoodElf": {"Spear": {"attackLength": 0.6}}})", -1},  // strikes come faster
             Case{R"({"Human": {"Spear": {"energy": 70}}})", -1},
             Case{R"({"Human": {"Spear": {"defenseSpear": 0.6, "power": 14}}})", +1},
             Case{R"({"WoodElf": {"Spear": {"energy": 60}}})", +1},
         }) {
        const long wins = lab::Run({Spears(TableOf(c.table))}, seeds, 3)[0].winsA;
        if (c.direction > 0)
            EXPECT_GT(wins, stock) << c.table;
        else
            EXPECT_LT(wins, stock) << c.table;
    }
}

// Every number of the table a fight uses reaches the lab's soldiers: changed for all five
// human unit types, it changes the blow-by-blow course of a mixed fight. (`height` is left
// out: the field is flat, and a controller's height changes no fight.)
TEST(LabUnits, EveryFightingNumberReachesTheSoldiers) {
    lab::Matchup m;
    std::string why;
    ASSERT_TRUE(lab::ParseArmy("Human:Spear,Sword,Archer,Cavalry,Wizard", m.a, why)) << why;
    ASSERT_TRUE(lab::ParseArmy("Barbarian:Spear,Sword,Archer*2,Cavalry,Wizard", m.b, why)) << why;
    m.maxSeconds = 120;
    // Plays the fight with the given table and returns its timeline as lines of frame and text.
    // The frame is part of the line, so the same blow landing a moment later already counts as a
    // different course. The seed is fixed at 1, which leaves the table as the only difference
    // between two calls.
    auto course = [&](std::shared_ptr<const lab::UnitTable> units) {
        m.units = std::move(units);
        std::vector<std::string> lines;
        // The loop runs over a member of a temporary result; binding to that member keeps the
        // whole result alive until the loop ends.
        for (const lab::Event& e : lab::PlayFight(m, 1, true).timeline) lines.push_back(std::to_string(e.frame) + " " + e.text);
        return lines;
    };
    const std::vector<std::string> stock = course(nullptr);
    // Makes sure there is a long course to compare; an empty timeline would equal any other empty
    // one.
    ASSERT_GT(stock.size(), 50u);
    for (const char* change : {R"("energy": 60)", R"("power": 20)", R"("defenseSword": 0.6)", R"("defenseSpear": 0.7)",
                               R"("defenseArrow": 0.7)", R"("defenseDragger": 0.7)", R"("attackLength": 0.5)",
                               R"("draggLength": 0.3)", R"("loadLength": 0.5)", R"("radius": 0.9)", R"("giveEnergy": 30)"}) {
        // Builds one table with the same change under all five types, as in {"Human": {"Spear":
        // {"energy": 60}, "Sword": {"energy": 60}, ...}}. The comma is left out only while the
        // text still ends in an opening brace, that is before the first type.
        std::string json = "{\"Human\": {";
        for (const char* type : {"Spear", "Sword", "Archer", "Cavalry", "Wizard"})
            json += std::string(json.back() == '{' ? "" : ", ") + "\"" + type + "\": {" + change + "}";
        json += "}}";
        EXPECT_NE(course(TableOf(json)), stock) << change << " changes nothing";
    }
}

TEST(LabUnits, ACodeFoughtWithAChangedTableReplaysOnlyWithThatTable) {
    const auto table = TableOf(R"({"Human": {"Spear": {"power": 20, "radius": 0.5}}})");
    EXPECT_EQ(lab::UnitTable::Stock().ContentVersion(), ContentVersion());
    EXPECT_NE(table->ContentVersion(), ContentVersion());
    // Compares the whole list, so only the two fields named in the file may differ from stock,
    // each shown with its old and new value.
    EXPECT_EQ(table->Changes(), (std::vector<std::string>{"Human Spear power 11 -> 20", "Human Spear radius 0.4 -> 0.5"}));

    const lab::FightResult played = lab::PlayFight(Spears(table), 5, true);
    BattleCode code;
    std::string why;
    ASSERT_TRUE(DecodeBattleCode(played.battleCode, code, why)) << why;
    // The code holds the version of the table but not its numbers, which is why a replay has to be
    // given the table itself.
    EXPECT_EQ(code.contentVersion, table->ContentVersion());

    lab::FightResult replayed;
    // Without a table argument the replay goes by stock numbers. It must refuse and name the unit
    // table, since fighting on would end in a different result without a word.
    EXPECT_FALSE(lab::ReplayFight(code, 120, replayed, why)) << "the stock table would fight another battle";
    EXPECT_NE(why.find("unit table"), std::string::npos) << why;
    // The replay gets a plain pointer and the shared pointer here stays the owner, so the table
    // outlives the call. Frames, winner and energy left must then match exactly, not nearly.
    ASSERT_TRUE(lab::ReplayFight(code, 120, replayed, why, table.get())) << why;
    EXPECT_EQ(replayed.frames, played.frames);
    EXPECT_EQ(replayed.winner, played.winner);
    EXPECT_EQ(replayed.energyLeftA, played.energyLeftA);
    EXPECT_EQ(replayed.energyLeftB, played.energyLeftB);

    // Its stock twin is another fight (the change is felt), and the stock code is refused
    // with the changed table.
    const lab::FightResult stock = lab::PlayFight(Spears(nullptr), 5, false);
    EXPECT_NE(stock.frames, played.frames);
    // Uses the same variable again, which now holds the stock fight's code. The last check is the
    // reverse of the first refusal: a stock code with the changed table.
    ASSERT_TRUE(DecodeBattleCode(stock.battleCode, code, why)) << why;
    EXPECT_FALSE(lab::ReplayFight(code, 120, replayed, why, table.get()));
}

TEST(LabUnits, AResultFileKeepsItsTableAndDoesNotMergeWithStockResults) {
    const auto table = TableOf(R"({"Barbarian": {"Archer": {"loadLength": 2, "giveEnergy": 0}}})");
    lab::Report r;
    r.mode = "match";
    r.rows = {"a"};
    r.columns = {"b"};
    // The table stands in three places that have to agree: the report, its content version and the
    // match-up that is played.
    r.units = table;
    r.contentVersion = table->ContentVersion();
    r.matchups = {Spears(table)};
    r.seeds = {{0, 1}};
    r.tallies = lab::Run(r.matchups, r.seeds[0], 1);
    lab::Report read;
    std::string why;
    ASSERT_TRUE(lab::ReadReportJson(lab::ReportJson(r), read, why)) << why;
    ASSERT_TRUE(read.units);
    EXPECT_EQ(read.units->Changes(), table->Changes());
    // Writing the report that was read back must give the same text, which covers fields that are
    // not compared one by one here.
    EXPECT_EQ(lab::ReportJson(read), lab::ReportJson(r));

    lab::Report stock = r;
    stock.units = nullptr;
    stock.contentVersion = ContentVersion();
    // Seeds 2..3 do not overlap the 0..1 already played, so a shared seed cannot be the cause of
    // the refusal; what differs is the table. The tallies are simply copied, as no fight is needed
    // for that.
    stock.seeds = {{2, 3}};
    EXPECT_FALSE(lab::MergeReports(read, stock, why));
}

TEST(LabUnits, FilesThatAreNotATableAreRefusedWithTheReason) {
    struct Bad {
        const char* json;
        const char* reason;  // a piece of the message
    };
    // The cases go down the levels of the file: race, unit type, field, kind of value, range, and
    // then the wrong shape at each level. The last one is cut off before its closing braces.
    for (const Bad& b : {
             Bad{R"({"Orc": {"Spear": {"power": 9}}})", "unknown race 'Orc'"},
             Bad{R"({"Human": {"Pike": {"power": 9}}})", "unknown unit type 'Pike'"},
             Bad{R"({"Human": {"Spear": {"speed": 2}}})", "unknown field 'speed' under Human.Spear"},
             Bad{R"({"Human": {"Spear": {"power": "9"}}})", "Human.Spear.power must be a number"},
             Bad{R"({"Human": {"Spear": {"power": true}}})", "must be a number"},
             Bad{R"({"Human": {"Spear": {"energy": null}}})", "must be a number"},
             Bad{R"({"Human": {"Spear": {"defenseSword": 1.5}}})", "from 0 to 1"},
             Bad{R"({"Human": {"Spear": {"attackLength": 0}}})", "above 0"},
             Bad{R"({"Human": {"Spear": {"power": -1}}})", "from 0 to 10000"},
             Bad{R"({"Human": {"Spear": 9}})", "an object of fields"},
             Bad{R"({"Human": [1]})", "an object of unit types"},
             Bad{R"([{"Human": {}}])", "an object of races"},
             Bad{R"({"Human": {"Spear": {"power": 9})", "not JSON"},
         }) {
        // Starting from stock makes the last check meaningful: Changes lists differences from
        // stock, so an empty list shows that nothing from the refused file was kept.
        lab::UnitTable t = lab::UnitTable::Stock();
        std::string why;
        EXPECT_FALSE(lab::ParseUnitTable(b.json, t, why)) << b.json;
        EXPECT_NE(why.find(b.reason), std::string::npos) << b.json << " gave: " << why;
        EXPECT_TRUE(t.Changes().empty()) << "a refused file changes nothing";
    }
}

}  // namespace
