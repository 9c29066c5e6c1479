// build/battle --headless --script: commands, the dump, and bad input.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "app/runner.h"

namespace {

// The two streams are kept apart so that a dump can be parsed as JSON without messages mixed in,
// and errors can be searched on their own.
struct ScriptRun {
    int status;
    std::string out, err;
};

// Each call builds its own session with default options, so nothing carries over from one script
// to the next. The strings are copied out before the streams go.
ScriptRun RunScript(const std::string& script) {
    RunOptions options;
    GameSession game(options);
    std::istringstream in(script);
    std::ostringstream out, err;
    int status = game.RunScript(in, out, err);
    return {status, out.str(), err.str()};
}

TEST(HeadlessScript, DumpShowsTimeAndTheRoster) {
    // 60 frames and 1.5 s at 60 frames a second make 60 + 90 = 150 frames, or 2.5 s. `demo` takes
    // no frame of its own and places 3 soldiers a side, 6 in all.
    ScriptRun r = RunScript("# a comment\nframes 60\ndemo Human Barbarian 3\nseconds 1.5\ndump\n");
    ASSERT_EQ(r.status, 0) << r.err;
    // The parser throws on trailing text, so this also requires that the script printed one dump
    // and nothing else.
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["frame"], 150);
    EXPECT_NEAR(j["wallSeconds"].get<double>(), 2.5, 1e-9);
    EXPECT_NEAR(j["time"].get<double>(), 2.5, 1e-4);
    EXPECT_EQ(j["timeScale"], 1.0);
    ASSERT_EQ(j["roster"].size(), 6u);
    for (auto& s : j["roster"]) {
        EXPECT_TRUE(s.contains("race") && s.contains("type") && s.contains("energy") && s.contains("maxEnergy") &&
                    s.contains("position") && s.contains("dead"));
        EXPECT_EQ(s["position"].size(), 3u);
    }
}

TEST(HeadlessScript, BadInputStopsWithStatusTwo) {
    // A missing argument, a negative count, characters after a number, a value that is not a
    // number, an argument too many, one race against itself, an unknown race and too large a
    // count.
    for (const char* bad : {"bogus\n", "frames\n", "frames -1\n", "frames 1x\n", "seconds nan\n", "dump 3\n",
                            "demo Human Human 3\n", "demo Human Orc 3\n", "demo Human WoodElf 21\n"}) {
        SCOPED_TRACE(bad);
        ScriptRun r = RunScript(std::string("frames 1\n") + bad + "dump\n");
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("script line 2"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << "nothing after the bad line runs";
    }
}

TEST(HeadlessScript, TheExecutableReadsStandardInputAndRejectsBadOptions) {
    const char* exe = std::getenv("BATTLE_EXE");
    if (!exe) GTEST_SKIP() << "BATTLE_EXE is set by ctest";
    // The doubled backslash leaves \n for the shell's printf to turn into a line break. Errors are
    // joined to the output, so a stray message would make the JSON parse below fail.
    std::string cmd = std::string("printf 'frames 2\\ndump\\n' | ") + exe + " --headless --seed 5 --script - 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_TRUE(p);
    std::string out;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    // A pipeline reports the status of its last command, which here is the executable and not
    // printf.
    EXPECT_EQ(pclose(p), 0);
    EXPECT_EQ(nlohmann::json::parse(out)["frame"], 2);

    std::string bad = std::string(exe) + " --headless --seed x --script - < /dev/null > /dev/null 2>&1";
    int status = std::system(bad.c_str());
    // std::system returns a wait status, not the exit code. WEXITSTATUS has a meaning only after
    // WIFEXITED has confirmed a normal exit, so the order of the two matters.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
}

}  // namespace

namespace {

// A whole set-up played through the player's own actions only: start from the main menu, buy
// soldiers by tapping cells, start the fight, see the result, the payout and the next set-up.
TEST(HeadlessScript, AWholeSetUpThroughThePlayersActions) {
    // The four dumps are the main menu, the set-up after buying, the result and the state 3.1 s
    // later; d[0] to d[3] below follow that order.
    ScriptRun r = RunScript(
        "frames 2\n"
        "dump\n"
        "click btStart\n"
        "tap-cell 0 0\n"
        "tap-cell 0 5\n"  // the opponent's half: nothing happens
        "click btSword\n"
        "tap-cell 1 1\n"
        "frames 1\n"
        "dump\n"
        "click btStartBattle\n"
        "until-result 600\n"
        "dump\n"
        "seconds 3.1\n"
        "dump\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<nlohmann::json> d;
    std::istringstream lines(r.out);
    // Each dump is one line of JSON, so the output is split by line; parsing it whole would fail
    // at the second object.
    for (std::string l; std::getline(lines, l);) d.push_back(nlohmann::json::parse(l));
    ASSERT_EQ(d.size(), 4u);

    EXPECT_TRUE(d[0]["panels"]["pnlMain"]);
    EXPECT_FALSE(d[0]["panels"]["pnlGame"]);
    EXPECT_EQ(d[0]["cameras"], nlohmann::json::array({"selectCamera"}));

    // 300 gold: a Spear (100) and a Sword (150) leave 50, so buying is over.
    EXPECT_EQ(d[1]["gold"], 50);
    EXPECT_EQ(d[1]["labels"]["lblGold"], "50");
    EXPECT_TRUE(d[1]["panels"]["pnlGame"]);
    EXPECT_TRUE(d[1]["buttons"]["btStartBattle"]["shown"]);
    EXPECT_FALSE(d[1]["panels"]["pnlGold"]);
    EXPECT_EQ(d[1]["labels"]["lblLevel"], "Level 1");
    int mine = 0, theirs = 0;
    // The parentheses let the increment act on whichever counter the condition picks. Without them
    // it would apply to `theirs` alone.
    for (auto& s : d[1]["roster"]) (s["race"] == d[1]["race"] ? mine : theirs)++;
    EXPECT_EQ(mine, 2);
    EXPECT_GE(theirs, 2);
    EXPECT_LT(d[1]["otherGold"].get<int>(), 100) << "the opponent spent its rest";

    // The fight may go either way, so the test accepts both results and derives the later labels,
    // level, gold and diamonds from this one value.
    const std::string state = d[2]["gameState"];
    ASSERT_TRUE(state == "Win" || state == "Lost");
    EXPECT_EQ(d[2]["labels"]["lblResult"], state == "Win" ? "WIN" : "LOST");
    EXPECT_EQ(d[2]["labels"]["lblEarnDiamond"], state == "Win" ? "+ 2" : "---");
    EXPECT_TRUE(d[2]["panels"]["pnlResult"]);
    EXPECT_FALSE(d[2]["buttons"]["btSpear"]["usable"]) << "the purchase bar is greyed during the fight";

    // Three seconds later: the payout and a fresh set-up for the same race.
    EXPECT_EQ(d[3]["gameState"], "Default");
    EXPECT_FALSE(d[3]["isBattleStarted"]);
    EXPECT_TRUE(d[3]["roster"].empty());
    EXPECT_EQ(d[3]["labels"]["lblLevel"], state == "Win" ? "Level 2" : "Level 1");
    // After a loss the gold is 300 again and not 350, so the 50 left from the last set-up is not
    // added on top.
    EXPECT_EQ(d[3]["gold"], state == "Win" ? 350 : 300);
    EXPECT_TRUE(d[3]["buttons"]["btSpear"]["usable"]);
    EXPECT_EQ(d[3]["totalDiamondCount"], state == "Win" ? 152 : 151);
}

// The three refusals share status 2 and differ only in their message, so the text is what proves
// that each stopped for its own reason.
TEST(HeadlessScript, ClickingAHiddenOrUnusableButtonStops) {
    ScriptRun hidden = RunScript("frames 1\nclick btStartBattle\n");
    EXPECT_EQ(hidden.status, 2);
    EXPECT_NE(hidden.err.find("hidden"), std::string::npos) << hidden.err;
    ScriptRun missing = RunScript("frames 1\nclick btNoSuchButton\n");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("no button"), std::string::npos) << missing.err;
    ScriptRun unusable = RunScript("frames 1\nclick btStart\nclick btVideoPanel\n");
    EXPECT_EQ(unusable.status, 2) << "the video offer is shown but unusable before the fight";
    EXPECT_NE(unusable.err.find("not usable"), std::string::npos) << unusable.err;
}

}  // namespace
