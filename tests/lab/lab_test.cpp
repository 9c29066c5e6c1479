// The battle lab: armies from the command line, results that do not depend on the number of
// threads, split runs that merge into the whole, and lab fights that replay from their codes.
#include <gtest/gtest.h>
#include <sched.h>

#include "battle/battle_code.h"
#include "lab/lab.h"

namespace {

// Plays short fights between small armies and checks that their results can be reproduced.
// Skirmish parses two army texts into a match-up, and ReportOf runs a list of them over a seed
// range and wraps the tallies in a report. Comparing the JSON of two reports then compares whole
// runs at once, whether they differ in thread count or were merged from parts. Other tests cover
// the parsers, the core count and the replay of a single fight from its battle code.
lab::Matchup Skirmish(const char* a, const char* b) {
    lab::Matchup m;
    std::string why;
    EXPECT_TRUE(lab::ParseArmy(a, m.a, why)) << why;
    EXPECT_TRUE(lab::ParseArmy(b, m.b, why)) << why;
    m.maxSeconds = 120;
    return m;
}

// Makes a one-row report with a column for each match-up. The thread count goes to Run alone and
// is not stored, so reports from different counts can be compared as text.
lab::Report ReportOf(const std::vector<lab::Matchup>& ms, lab::SeedRange seeds, int threads) {
    lab::Report r;
    r.mode = "matrix";
    r.rows = {"a"};
    for (size_t i = 0; i < ms.size(); ++i) r.columns.push_back(std::to_string(i));
    r.matchups = ms;
    r.seeds = {seeds};
    r.tallies = lab::Run(ms, seeds, threads);
    return r;
}

TEST(LabArmy, ReadsArmiesAndRefusesWhatIsNotOne) {
    lab::Army a;
    std::string why;
    ASSERT_TRUE(lab::ParseArmy("WoodElf:Spear*3,Wizard@2/1", a, why)) << why;
    EXPECT_EQ(a.race, ERace::WoodElf);
    // Three spearmen and one wizard: a type without a number counts once, and ArmyText below
    // writes that out as Wizard*1.
    EXPECT_EQ(a.Count(), 4);
    EXPECT_EQ(a.Gold(), 600);
    EXPECT_EQ(a.powerLevel, 2);
    EXPECT_EQ(a.defenseLevel, 1);
    EXPECT_EQ(lab::ArmyText(a), "WoodElf:Spear*3,Wizard*1@2/1");
    // In turn: an unknown race, no colon, an unknown type, a count of zero, a count that is no
    // number, a level of 3, and no units at all.
    for (const char* bad : {"Orc:Spear", "Human", "Human:Pike*2", "Human:Spear*0", "Human:Spear*x", "Human:Spear@3/0",
                            "Human:"}) {
        // Cleared each time, or the message from the case before would satisfy the check that a
        // reason is given.
        why.clear();
        EXPECT_FALSE(lab::ParseArmy(bad, a, why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }
}

TEST(LabSeeds, ReadsRangesAndRefusesBackwardOnes) {
    lab::SeedRange s;
    std::string why;
    ASSERT_TRUE(lab::ParseSeeds("10..19", s, why));
    // Both ends belong to the range: 19 - 10 + 1 = 10.
    EXPECT_EQ(s.Count(), 10u);
    ASSERT_TRUE(lab::ParseSeeds("7", s, why));
    EXPECT_EQ(s.first, 7u);
    EXPECT_EQ(s.last, 7u);
    for (const char* bad : {"9..3", "a..b", "", "1..", "-1"}) EXPECT_FALSE(lab::ParseSeeds(bad, s, why)) << bad;
}

TEST(LabRun, ResultsAreTheSameWhateverTheNumberOfThreads) {
    const std::vector<lab::Matchup> ms = {Skirmish("Human:Spear*2,Archer", "Barbarian:Sword*2"),
                                          Skirmish("WoodElf:Cavalry,Wizard", "Human:Spear*3")};
    // Six seeds for each of two match-ups make 12 fights, so the 13 threads below outnumber them.
    const lab::SeedRange seeds{3, 8};
    const std::string one = lab::ReportJson(ReportOf(ms, seeds, 1));
    EXPECT_EQ(lab::ReportJson(ReportOf(ms, seeds, 4)), one);
    EXPECT_EQ(lab::ReportJson(ReportOf(ms, seeds, 13)), one) << "more threads than fights";
    const lab::Report r = ReportOf(ms, seeds, 2);
    EXPECT_EQ(r.tallies[0].fights, 6);
    EXPECT_EQ(r.tallies[0].winsA + r.tallies[0].winsB + r.tallies[0].draws, 6);
}

TEST(LabRun, OneWorkerPerCoreTheProcessMayUse) {
    cpu_set_t all, one;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(lab::UsableCores(), CPU_COUNT(&all));
    // The process may be barred from core 0, so the test looks for the first core it is allowed to
    // use.
    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);  // as under taskset -c
    EXPECT_EQ(lab::UsableCores(), 1);
    // Puts the old mask back, or the tests that follow in this process would stay on one core.
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

TEST(LabMerge, SplitSeedsMergeIntoTheWholeRunAndOverlapsAreRefused) {
    const std::vector<lab::Matchup> ms = {Skirmish("Human:Sword*2", "WoodElf:Archer*2")};
    lab::Report whole = ReportOf(ms, {0, 5}, 3);
    lab::Report first = ReportOf(ms, {0, 2}, 3), second = ReportOf(ms, {3, 5}, 3);
    lab::Report read;
    std::string why;
    // The second half goes through JSON first, so the merge also proves that a report survives
    // being written and read.
    ASSERT_TRUE(lab::ReadReportJson(lab::ReportJson(second), read, why)) << why;
    ASSERT_TRUE(lab::MergeReports(first, read, why)) << why;
    first.seeds = whole.seeds = {{0, 5}};  // the merged file lists both ranges; the sums must agree
    EXPECT_EQ(lab::ReportJson(first), lab::ReportJson(whole));

    // Seeds 2 and 3 are already part of the merged run and would be counted twice.
    lab::Report again = ReportOf(ms, {2, 3}, 1);
    EXPECT_FALSE(lab::MergeReports(first, again, why));
    // Seeds 10 and 11 are new, so only the third swordsman can be the cause of the refusal.
    lab::Report otherArmy = ReportOf({Skirmish("Human:Sword*3", "WoodElf:Archer*2")}, {10, 11}, 1);
    EXPECT_FALSE(lab::MergeReports(first, otherArmy, why));
}

TEST(LabFight, ItsBattleCodeReplaysTheSameFight) {
    const lab::Matchup m = Skirmish("Barbarian:Spear*2,Archer,Wizard", "Human:Sword*2,Archer*2");
    const lab::FightResult played = lab::PlayFight(m, 17, true);
    BattleCode code;
    std::string why;
    ASSERT_TRUE(DecodeBattleCode(played.battleCode, code, why)) << why;
    // Four soldiers in each army: 2 + 1 + 1 and 2 + 2.
    EXPECT_EQ(code.soldiers.size(), 8u);
    lab::FightResult replayed;
    ASSERT_TRUE(lab::ReplayFight(code, m.maxSeconds, replayed, why)) << why;
    EXPECT_EQ(replayed.winner, played.winner);
    EXPECT_EQ(replayed.frames, played.frames);
    EXPECT_EQ(replayed.survivorsA, played.survivorsA);
    EXPECT_EQ(replayed.energyLeftA, played.energyLeftA);
    EXPECT_EQ(replayed.energyLeftB, played.energyLeftB);
    // The loop below indexes both timelines by the length of one, so unequal lengths must stop the
    // test here.
    ASSERT_EQ(replayed.timeline.size(), played.timeline.size());
    for (size_t i = 0; i < played.timeline.size(); ++i) EXPECT_EQ(replayed.timeline[i].text, played.timeline[i].text);
    bool deaths = false;
    for (auto& e : played.timeline) deaths |= e.text.find("falls, killed by") != std::string::npos;
    EXPECT_TRUE(deaths) << "the timeline tells who killed whom";
}

}  // namespace
