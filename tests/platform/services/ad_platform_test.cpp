// The ad networks' platform layer on its own: handler identity on the video object's events,
// the --ads settings, and the headless script's view of the ads (overlay buttons, dump).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "app/runner.h"
#include "platform/services/ad_network.h"
#include "platform/services/ad_simulation.h"
#include "test_names.h"

namespace {

using platform::AdEvent;
using platform::AdEventArgs;
using platform::AdFill;

// Both methods append to a vector the listener doesn't own, so two listeners can share one log
// that also shows the order of calls. The entry names the object and, through the suffix, the
// function, which lets a test tell apart handlers that differ in just one of the two.
struct Listener {
    std::vector<std::string>* calls;
    std::string name;
    void Heard(platform::Object*, const AdEventArgs&) { calls->push_back(name); }
    void Other(platform::Object*, const AdEventArgs&) { calls->push_back(name + ".other"); }
};

// Each H::Of call builds a new handler value, so Detach has to find its match by comparing object
// and function, not by the identity of the value passed to Attach.
TEST(AdEventTest, HandlersAreTheSameWhenTheyNameTheSameFunctionOfTheSameObject) {
    std::vector<std::string> calls;
    Listener a{&calls, "a"}, b{&calls, "b"};
    using H = AdEvent<AdEventArgs>::Handler;
    AdEvent<AdEventArgs> e;
    e.Detach(H::Of<&Listener::Heard>(&a));  // not attached: nothing changes
    e.Attach(H::Of<&Listener::Heard>(&a));
    e.Attach(H::Of<&Listener::Heard>(&b));
    e.Attach(H::Of<&Listener::Other>(&a));
    e.Raise(nullptr, {});
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "a.other"}));

    calls.clear();
    e.Detach(H::Of<&Listener::Heard>(&a));  // only a's Heard goes
    e.Raise(nullptr, {});
    EXPECT_EQ(calls, (std::vector<std::string>{"b", "a.other"}));
    // Detaching a handler that is already gone leaves the other two in place, hence the count of
    // 2.
    e.Detach(H::Of<&Listener::Heard>(&a));
    EXPECT_EQ(e.Count(), 2u);

    calls.clear();
    // The list becomes b, a.other, b. The order expected below, b then a.other, means Detach drops
    // the latest match; dropping the first would leave a.other, b.
    e.Attach(H::Of<&Listener::Heard>(&b));  // attached twice: called twice, detached one at a time
    e.Detach(H::Of<&Listener::Heard>(&b));
    e.Raise(nullptr, {});
    EXPECT_EQ(calls, (std::vector<std::string>{"b", "a.other"}));
}

// Rows with ok false still fill in the remaining fields, but Parse returns before reading them.
struct SettingsCase {
    const char* text;
    bool ok;
    AdFill primary, second;
    const char* primaryMessage;
    const char* secondMessage;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SettingsCase. Without it, failures would print the struct as raw bytes.
void PrintTo(const SettingsCase& c, std::ostream* os) { *os << "\"" << c.text << "\""; }


class AdSettingsTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(AdSettingsTest, Parse) {
    const SettingsCase c = GetParam();
    platform::AdSimulationSettings s;
    // The marker serves both outcomes. After a bad text it must survive; after a good one it must
    // be gone, even where the text doesn't name the primary: "second=nofill" expects the primary
    // back at Fill with an empty message.
    s.primary = {AdFill::Fail, "untouched"};
    std::string error;
    ASSERT_EQ(platform::ParseAdSimulationSettings(c.text, s, error), c.ok) << error;
    if (!c.ok) {
        EXPECT_FALSE(error.empty());
        // "primary=fill,primary=nofill" starts with a valid entry, so the parser may not store
        // anything in s until the whole text is accepted.
        EXPECT_EQ(s.primary.message, "untouched") << "a bad text changes nothing";
        return;
    }
    EXPECT_EQ(s.primary.fill, c.primary);
    EXPECT_EQ(s.second.fill, c.second);
    EXPECT_EQ(s.primary.message, c.primaryMessage);
    EXPECT_EQ(s.second.message, c.secondMessage);
}

// The good rows show that entries come in either order, that a network left out fills, and that a
// message runs from the colon to the next comma and may itself contain an equals sign. The bad
// rows cover empty text, a missing or unknown value, an unknown or repeated network and a trailing
// comma.
INSTANTIATE_TEST_SUITE_P(
    Texts, AdSettingsTest,
    ::testing::Values(SettingsCase{"primary=fill,second=fill", true, AdFill::Fill, AdFill::Fill, "", ""},
                      SettingsCase{"second=nofill", true, AdFill::Fill, AdFill::NoFill, "", ""},
                      SettingsCase{"second=fail:No network,primary=nofill", true, AdFill::NoFill, AdFill::Fail, "",
                                   "No network"},
                      SettingsCase{"primary=fail", true, AdFill::Fail, AdFill::Fill, "", ""},
                      SettingsCase{"primary=fail:a=b", true, AdFill::Fail, AdFill::Fill, "a=b", ""},
                      SettingsCase{"", false, AdFill::Fill, AdFill::Fill, "", ""}, SettingsCase{"primary", false, AdFill::Fill, AdFill::Fill, "", ""}, SettingsCase{"primary=full", false, AdFill::Fill, AdFill::Fill, "", ""},
                      SettingsCase{"third=fill", false, AdFill::Fill, AdFill::Fill, "", ""}, SettingsCase{"primary=fill,primary=nofill", false, AdFill::Fill, AdFill::Fill, "", ""},
                      SettingsCase{"primary=fill,", false, AdFill::Fill, AdFill::Fill, "", ""}),
                         test_names::Printed());

TEST(AdOptionTest, TheCommandLineChoosesWhatEachNetworkDoes) {
    const char* argv[] = {"battle", "--ads", "primary=nofill,second=fail:Busy"};
    RunOptions o;
    std::string error;
    ASSERT_TRUE(ParseOptions(3, const_cast<char**>(argv), o, error)) << error;
    EXPECT_EQ(o.ads.primary.fill, AdFill::NoFill);
    EXPECT_EQ(o.ads.second.fill, AdFill::Fail);
    EXPECT_EQ(o.ads.second.message, "Busy");

    RunOptions defaults;
    EXPECT_EQ(defaults.ads.primary.fill, AdFill::Fill);
    EXPECT_EQ(defaults.ads.second.fill, AdFill::Fill);

    for (const char* bad : {"primary=maybe", "--headless"}) {
        SCOPED_TRACE(bad);
        const char* badArgv[] = {"battle", "--ads", bad};
        RunOptions b;
        // Cleared so that a message left by the previous round can't satisfy the search for
        // "--ads".
        error.clear();
        EXPECT_FALSE(ParseOptions(3, const_cast<char**>(badArgv), b, error));
        EXPECT_NE(error.find("--ads"), std::string::npos) << error;
    }
}

struct Dumps {
    int status;
    std::vector<nlohmann::json> dumps;
    std::string err;
};

Dumps RunWithAds(const platform::AdSimulationSettings& ads, const std::string& script) {
    RunOptions options;
    options.ads = ads;
    GameSession game(options);
    std::istringstream in(script);
    std::ostringstream out, err;
    // Braces evaluate their initializers from left to right, so RunScript has finished writing
    // before err.str() is read. A parenthesized call would not promise that order.
    Dumps d{game.RunScript(in, out, err), {}, err.str()};
    std::istringstream lines(out.str());
    // Each output line must be one complete JSON document; parse throws on anything else, a blank
    // line included.
    for (std::string line; std::getline(lines, line);) d.dumps.push_back(nlohmann::json::parse(line));
    return d;
}

// Matches the whole text of an entry, not a part of it. The dump is const, so "log" must exist:
// the const operator[] doesn't add missing keys.
bool Logged(const nlohmann::json& dump, const std::string& text) {
    for (const auto& l : dump["log"])
        if (l["text"] == text) return true;
    return false;
}

// A battle of three Spears a side (the whole first budget), set up and started through the player's actions.
const char* const kStartBattle =
    "click btStart\n"
    "frames 2\n"
    "tap-cell 0 0\n"
    "tap-cell 1 0\n"
    "tap-cell 2 0\n"
    "click btStartBattle\n";

TEST(HeadlessAdsTest, TheDumpShowsTheVideoOnScreenAndTheLogSinceTheLastDump) {
    // The first two dumps have no frames between them, so the second has no new log lines. The
    // third comes one frame after the video starts and the fourth one frame after it is closed by
    // hand.
    const Dumps d = RunWithAds({}, std::string("seconds 1.5\ndump\ndump\n") + kStartBattle +
                                "click btVideoPanel\nclick btVideo\nframes 1\ndump\nclick adVideoClose\nframes 1\ndump\n");
    ASSERT_EQ(d.status, 0) << d.err;
    // Must stay fatal, because the indexing below would otherwise run past the end.
    ASSERT_EQ(d.dumps.size(), 4u);
    EXPECT_EQ(d.dumps[0]["ads"]["showing"], nullptr);
    EXPECT_EQ(d.dumps[0]["ads"]["primaryLoaded"], true);
    EXPECT_TRUE(Logged(d.dumps[0], "HandleRewardBasedVideoLoaded event received"));
    EXPECT_FALSE(Logged(d.dumps[1], "HandleRewardBasedVideoLoaded event received")) << "only lines since the last dump";

    const auto& playing = d.dumps[2];
    EXPECT_EQ(playing["ads"]["showing"], "primary");
    EXPECT_GT(playing["ads"]["secondsLeft"].get<double>(), 4.0);
    // Showing the video uses up the loaded one, which was still reported in the first dump.
    EXPECT_EQ(playing["ads"]["primaryLoaded"], false);
    EXPECT_EQ(playing["buttons"]["adVideoClose"]["shown"], true);
    EXPECT_TRUE(Logged(playing, "HandleRewardBasedVideoOpened event received"));
    EXPECT_EQ(playing["timeScale"], 1.0);

    const auto& closed = d.dumps[3];
    EXPECT_EQ(closed["ads"]["showing"], nullptr);
    EXPECT_EQ(closed["ads"]["secondsLeft"], 0.0);
    EXPECT_TRUE(Logged(closed, "HandleRewardBasedVideoClosed event received"));
}

TEST(HeadlessAdsTest, TheSecondNetworksVideoIsShownWhenThePrimaryHasNone) {
    platform::AdSimulationSettings ads;
    ads.primary = {AdFill::Fail, "Offline"};
    // Nothing clicks adVideoClose here: the video has to end by itself within the 5.3 seconds
    // before the last dump.
    const Dumps d = RunWithAds(ads, std::string("seconds 1.5\ndump\n") + kStartBattle +
                                 "click btVideoPanel\nclick btVideo\nframes 2\ndump\nseconds 5.3\ndump\n");
    ASSERT_EQ(d.status, 0) << d.err;
    ASSERT_EQ(d.dumps.size(), 3u);
    EXPECT_TRUE(Logged(d.dumps[0], "HandleRewardBasedVideoFailedToLoad event received with message: Offline"));
    EXPECT_EQ(d.dumps[1]["ads"]["showing"], "second");
    EXPECT_EQ(d.dumps[2]["ads"]["showing"], nullptr);
    // Matching the dump's own race as well as the type keeps Spears of another race out of the
    // count. The three tap-cell lines of the start script give three, and the video watched to its
    // end adds the fourth.
    int spears = 0;
    for (const auto& s : d.dumps[2]["roster"])
        if (s["race"] == d.dumps[2]["race"] && s["type"] == "Spear") ++spears;
    EXPECT_EQ(spears, 4) << "three bought and the free one";
}

}  // namespace
