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

struct ScriptRun {
    int status;
    std::string out, err;
};

ScriptRun RunScript(const std::string& script) {
    RunOptions options;
    GameSession game(options);
    std::istringstream in(script);
    std::ostringstream out, err;
    int status = game.RunScript(in, out, err);
    return {status, out.str(), err.str()};
}

TEST(HeadlessScript, DumpShowsTimeAndTheRoster) {
    ScriptRun r = RunScript("# a comment\nframes 60\ndemo Human Barbarian 3\nseconds 1.5\ndump\n");
    ASSERT_EQ(r.status, 0) << r.err;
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
    std::string cmd = std::string("printf 'frames 2\\ndump\\n' | ") + exe + " --headless --seed 5 --script - 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_TRUE(p);
    std::string out;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    EXPECT_EQ(pclose(p), 0);
    EXPECT_EQ(nlohmann::json::parse(out)["frame"], 2);

    std::string bad = std::string(exe) + " --headless --seed x --script - < /dev/null > /dev/null 2>&1";
    int status = std::system(bad.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
}

}  // namespace
