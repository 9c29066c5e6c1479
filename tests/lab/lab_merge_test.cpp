// Merging split lab runs over results that hold every outcome: wins of both sides and draws,
// time-outs among them; and seed ranges that touch, or share exactly one seed.
#include <gtest/gtest.h>

#include "lab/lab.h"

namespace {

lab::Matchup Fight(const char* a, const char* b, double maxSeconds) {
    lab::Matchup m;
    std::string why;
    EXPECT_TRUE(lab::ParseArmy(a, m.a, why)) << why;
    EXPECT_TRUE(lab::ParseArmy(b, m.b, why)) << why;
    m.maxSeconds = maxSeconds;
    return m;
}

// Unhurt wizards never walk toward an enemy, so two armies of them run out of time: every
// fight of the first match-up is a draw by time-out. The second is fought to a finish.
std::vector<lab::Matchup> Mixed() {
    return {Fight("Human:Wizard*2", "WoodElf:Wizard*2", 4), Fight("Human:Sword*2", "WoodElf:Archer*2", 120)};
}

lab::Report ReportOf(const std::vector<lab::Matchup>& ms, lab::SeedRange seeds) {
    lab::Report r;
    r.mode = "matrix";
    r.rows = {"a"};
    for (size_t i = 0; i < ms.size(); ++i) r.columns.push_back(std::to_string(i));
    r.matchups = ms;
    r.seeds = {seeds};
    r.tallies = lab::Run(ms, seeds, 2);
    return r;
}

TEST(LabMergeOutcomes, DrawsAndTimeOutsAddUpLikeWins) {
    const std::vector<lab::Matchup> ms = Mixed();
    lab::Report whole = ReportOf(ms, {0, 5});
    ASSERT_EQ(whole.tallies[0].draws, 6) << "the wizards' fights all run out of time";
    ASSERT_EQ(whole.tallies[0].fights, 6);
    ASSERT_GT(whole.tallies[1].winsA + whole.tallies[1].winsB, 0);

    lab::Report first = ReportOf(ms, {0, 2}), second = ReportOf(ms, {3, 5}), read;
    std::string why;
    ASSERT_TRUE(lab::ReadReportJson(lab::ReportJson(second), read, why)) << why;
    ASSERT_TRUE(lab::MergeReports(first, read, why)) << why;
    for (size_t i = 0; i < ms.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(first.tallies[i].fights, whole.tallies[i].fights);
        EXPECT_EQ(first.tallies[i].draws, whole.tallies[i].draws);
        EXPECT_EQ(first.tallies[i].winsA, whole.tallies[i].winsA);
        EXPECT_EQ(first.tallies[i].winsB, whole.tallies[i].winsB);
        EXPECT_DOUBLE_EQ(first.tallies[i].seconds, whole.tallies[i].seconds);
    }
    first.seeds = whole.seeds = {{0, 5}};
    EXPECT_EQ(lab::ReportJson(first), lab::ReportJson(whole));
}

TEST(LabMergeOutcomes, RangesThatShareOneSeedAreRefusedAndTouchingOnesMerge) {
    const std::vector<lab::Matchup> ms = {Fight("Human:Wizard", "WoodElf:Wizard", 1)};
    struct Case {
        lab::SeedRange a, b;
        bool merges;
    };
    const Case cases[] = {
        {{0, 2}, {2, 4}, false},  // seed 2 in both
        {{2, 4}, {0, 2}, false},
        {{3, 3}, {3, 3}, false},  // one seed each, the same
        {{0, 4}, {4, 4}, false},
        {{0, 2}, {3, 4}, true},  // touching, nothing shared
        {{3, 4}, {0, 2}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a.first << ".." << c.a.last << " with " << c.b.first << ".." << c.b.last);
        lab::Report a = ReportOf(ms, c.a);
        const lab::Report b = ReportOf(ms, c.b);
        const long before = a.tallies[0].fights;
        std::string why;
        EXPECT_EQ(lab::MergeReports(a, b, why), c.merges) << why;
        if (c.merges) {
            EXPECT_EQ(a.tallies[0].fights, before + b.tallies[0].fights);
        } else {
            EXPECT_NE(why.find("already played"), std::string::npos) << why;
            EXPECT_EQ(a.tallies[0].fights, before) << "a refused merge changes nothing";
        }
    }
}

}  // namespace
