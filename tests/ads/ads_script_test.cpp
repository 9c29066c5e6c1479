// The ad controller against the simulated networks: the events of a primary video watched or
// skipped, handlers attached once however many requests, failed loads, the fallback to the
// second network and its finish rules, and a build without the second network.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ads_fixture.h"
#include "test_names.h"

namespace {

using platform::AdFill;
using platform::AdSimulationSettings;
using Names = std::vector<std::string>;

// Drives the scene's ad controller against simulated networks and checks what it raises, logs and
// requests. A test uses the launch made by the fixture's constructor, or launches again through
// LaunchWithAds, often with fills made by With. Order matters after that: WaitForLoad lets the
// primary network's 0.5 s load answer, ShowVideo starts a video, and WatchToTheEnd or a press on
// the close button ends it. Log lines are matched by their whole text, so these constants must
// equal the logged messages exactly.
const char* const kLoaded = "HandleRewardBasedVideoLoaded event received";
const char* const kOpened = "HandleRewardBasedVideoOpened event received";
const char* const kStarted = "HandleRewardBasedVideoStarted event received";
const char* const kClosed = "HandleRewardBasedVideoClosed event received";
const char* const kLeft = "HandleRewardBasedVideoLeftApplication event received";
const char* const kNotFinished = "The ad did not finish due to an error.";

// The message goes only to a network set to Fail. With(NoFill, Fail, "x") gives "x" to the second
// network and an empty message to the primary one.
AdSimulationSettings With(AdFill primary, AdFill second, std::string message = {}) {
    AdSimulationSettings s;
    s.primary = {primary, primary == AdFill::Fail ? message : std::string()};
    s.second = {second, second == AdFill::Fail ? message : std::string()};
    return s;
}

using AdsScriptTest = AdsFixture;

TEST_F(AdsScriptTest, StartUpInitialisesBothNetworksAndLoadsUnderTheStoreVariantsAdUnit) {
    EXPECT_TRUE(second().Initialized());
    // The identifiers of the default build settings, written out.
    EXPECT_EQ(second().GameId(), "3186021");
    EXPECT_FALSE(second().TestMode());
    EXPECT_EQ(second().ListenerCount(), 1u);
    EXPECT_EQ(primary().LoadsRequested(), 1);
    EXPECT_EQ(AdsScript::isAmazon, kIsAmazon);
    EXPECT_EQ(primary().LastAdUnitId(),
              kIsAmazon ? "ironfield-battle/rewarded/amazon" : "ironfield-battle/rewarded/general");
    // The check above sees only the variant this build was made for; these two cover both
    // identifiers in any build.
    EXPECT_STREQ(AdsScript::RewardedAdUnitId(true), "ironfield-battle/rewarded/amazon");
    EXPECT_STREQ(AdsScript::RewardedAdUnitId(false), "ironfield-battle/rewarded/general");

    // Only the launch's single frame has run, so the 0.5 s load is still pending.
    EXPECT_FALSE(ads().RewardBasedVideo()->IsLoaded()) << "a load answers later";
    WaitForLoad();
    EXPECT_TRUE(primary().Initialized());
    EXPECT_TRUE(ads().RewardBasedVideo()->IsLoaded());
    EXPECT_EQ(Lines(kLoaded), 1);
    EXPECT_TRUE(events.empty()) << "a load raises nothing";
}

TEST_F(AdsScriptTest, APrimaryVideoWatchedToTheEndReportsOpeningStartedRewardAndClose) {
    WaitForLoad();
    ads().ShowVideo();
    EXPECT_TRUE(events.empty()) << "nothing is reported from inside the call";
    EXPECT_FALSE(ads().RewardBasedVideo()->IsLoaded()) << "a video is shown once";
    platform::GameObject* countdown = FindNamed("adVideoCountdown");
    ASSERT_TRUE(countdown);
    EXPECT_EQ(countdown->GetComponent<platform::ui::Text>()->text, "Reward in 2 s");
    // 1.1 s of a 2 s video leaves 0.9 s, which the countdown must show as 1 and not as 0.
    Seconds(1.1);
    EXPECT_EQ(countdown->GetComponent<platform::ui::Text>()->text, "Reward in 1 s");
    EXPECT_NEAR(primary().SecondsLeft(), 0.9, 0.05);
    // The total of 2.1 s passes the video's end by 0.1 s, less than the 0.5 s of the next load.
    // Waiting longer would add a second loaded line and break the comparison of log lines below.
    Seconds(1.0);  // the rest of the video, not yet the next load
    // In order: opening, started, reward, close. All but the reward arrive through the same
    // "other" event.
    EXPECT_EQ(Events(), (Names{"other", "other", "reward", "other"}));
    for (const auto& e : events) EXPECT_EQ(e.sender, &ads()) << "the controller is the sender";
    // Stops the test here when events are missing, since the next lines index up to 3.
    ASSERT_EQ(events.size(), 4u);
    // The count was recorded as each event was raised. Reading it from the network now would give
    // 2 for both and prove nothing about the order.
    EXPECT_EQ(events[2].loadsRequested, 1);
    EXPECT_EQ(events[3].loadsRequested, 2) << "the next video is requested before the close is raised";
    EXPECT_EQ(second().ShowsRequested(), 0) << "a loaded primary video is preferred";

    std::vector<std::string> texts;  // the controller's lines, in order
    for (const auto& l : log.Lines())
        if (l.text.rfind("HandleRewardBasedVideo", 0) == 0) texts.push_back(l.text);
    EXPECT_EQ(texts, (Names{kLoaded, kOpened, kStarted, kClosed}));
    WaitForLoad();
    EXPECT_EQ(Lines(kLoaded), 2);
    EXPECT_TRUE(ads().RewardBasedVideo()->IsLoaded());
}

TEST_F(AdsScriptTest, APrimaryVideoSkippedRaisesThreeOtherEventsAndNoReward) {
    WaitForLoad();
    ads().ShowVideo();
    Frames(2);
    // Adds its own log line but no event, so the three events expected below are opening, started
    // and close.
    Press("adVideoVisit");  // leaving for the advertiser only logs
    Press("adVideoClose");
    // Runs beyond the point where the video would have ended, so that a reward still arriving from
    // the closed video would be caught.
    Seconds(kVideoSeconds);
    EXPECT_EQ(Events(), (Names{"other", "other", "other"}));
    EXPECT_EQ(Lines(kLeft), 1);
    EXPECT_EQ(Lines(kClosed), 1);
    EXPECT_FALSE(FindNamed("adVideo")) << "the overlay is gone";
}

TEST_F(AdsScriptTest, HandlersStayAttachedOnceAfterSeveralRequests) {
    for (int video = 0; video < 2; ++video) {  // start-up and two closes: three requests
        WaitForLoad();
        ads().ShowVideo();
        Frames(1);
        Press("adVideoClose");
    }
    WaitForLoad();
    EXPECT_EQ(primary().LoadsRequested(), 3);
    EXPECT_EQ(Lines(kLoaded), 3) << "one line per loaded event";
    platform::RewardedVideoAd& v = *ads().RewardBasedVideo();
    EXPECT_EQ(&v, &primary().RewardedVideo()) << "the network's one shared object";
    // Had each of the three requests attached the handlers again, these counts would be 3 and
    // every event would be handled three times over.
    for (size_t n : {v.loaded.Count(), v.failedToLoad.Count(), v.opening.Count(), v.started.Count(),
                     v.rewarded.Count(), v.closed.Count(), v.leftApplication.Count()})
        EXPECT_EQ(n, 1u);

    // The third video is the only one watched to its end, hence one reward but three opened lines:
    // two from the loop and this one.
    ads().ShowVideo();
    WatchToTheEnd();
    const Names raised = Events();
    EXPECT_EQ(std::count(raised.begin(), raised.end(), "reward"), 1);
    EXPECT_EQ(Lines(kOpened), 3);
}

// The message is what the simulated network is told to give, logged what the controller's line
// must end with. They differ for NoFill, which is given no message yet is logged as "No fill".
struct FailedLoadCase {
    AdFill fill;
    std::string message;
    std::string logged;
};
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the same namespace
// as its type.
void PrintTo(const FailedLoadCase& c, std::ostream* os) {
    *os << (c.fill == AdFill::NoFill ? "no fill" : "failed") << (c.message.empty() ? " without a message" : ": " + c.message);
}


class FailedLoadTest : public AdsFixture, public ::testing::WithParamInterface<FailedLoadCase> {};

TEST_P(FailedLoadTest, IsLoggedWithTheNetworksMessageReportedOnceAndNotRetried) {
    const FailedLoadCase c = GetParam();
    // The constructor has already launched once with default settings. This launch replaces that
    // session and clears the events but not the log, which is harmless to the count below because
    // the first launch ran for one frame only.
    LaunchWithAds(With(c.fill, AdFill::Fill, c.message));
    // Three load times leave room for a repeated request and its answer, which would raise the
    // counts below.
    Seconds(3 * kLoadSeconds);
    EXPECT_EQ(Lines("HandleRewardBasedVideoFailedToLoad event received with message: " + c.logged), 1);
    EXPECT_EQ(Events(), Names{"other"});
    EXPECT_EQ(primary().LoadsRequested(), 1);
    EXPECT_FALSE(ads().RewardBasedVideo()->IsLoaded());
}

INSTANTIATE_TEST_SUITE_P(Outcomes, FailedLoadTest,
                         ::testing::Values(FailedLoadCase{AdFill::NoFill, "", "No fill"},
                                           FailedLoadCase{AdFill::Fail, "Network timeout", "Network timeout"},
                                           FailedLoadCase{AdFill::Fail, "", ""}),
                         test_names::Printed());

TEST_F(AdsScriptTest, AFailedLoadIsReportedWhateverTheGameIsDoing) {
    LaunchWithAds(With(AdFill::NoFill, AdFill::Fill));
    StartBattle();
    canvas().OnClickVideoPanel();
    // StartBattle has already used a frame of the load's time, so another 0.5 s takes the load
    // past its answer while the battle is running.
    Seconds(kLoadSeconds);
    EXPECT_EQ(Events(), Names{"other"});
    EXPECT_EQ(engine().time().timeScale(), 1.0f) << "the game hears of it and leaves slow motion";
}

// The second network serves when the primary one has no video; only a finished "rewardedVideo"
// pays, a failure is logged, and nothing else is raised.
struct SecondNetworkCase {
    const char* name;
    AdFill second;
    std::string placement;  // shown through the network itself; empty: through ShowVideo
    bool skip;
    Names raised;
    // How many times the kNotFinished line must appear in the log.
    int warnings;
};
void PrintTo(const SecondNetworkCase& c, std::ostream* os) { *os << "\"" << c.name << "\""; }


class SecondNetworkTest : public AdsFixture, public ::testing::WithParamInterface<SecondNetworkCase> {};

TEST_P(SecondNetworkTest, FinishRules) {
    const SecondNetworkCase c = GetParam();
    LaunchWithAds(With(AdFill::NoFill, c.second, "Service unavailable"));
    WaitForLoad();
    events.clear();  // the primary network's failed load
    if (c.placement.empty())
        ads().ShowVideo();
    else
        second().Show(c.placement);
    Frames(2);
    if (c.skip) Press("adVideoClose");
    // Also waits when the video was skipped or never opened, so that a late reward would show up
    // in the events.
    WatchToTheEnd();
    EXPECT_EQ(Events(), c.raised);
    EXPECT_EQ(Lines(kNotFinished), c.warnings);
    // Holds for every row: a show request counts even when the network has no fill or fails.
    EXPECT_EQ(second().ShowsRequested(), 1);
    EXPECT_FALSE(second().Showing());
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores. OtherPlacement is the row that proves a video watched to its end is not enough
// to earn the reward.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, SecondNetworkTest,
    ::testing::Values(SecondNetworkCase{"Watched", AdFill::Fill, "", false, Names{"reward"}, 0},
                      SecondNetworkCase{"Skipped", AdFill::Fill, "", true, Names{}, 0},
                      SecondNetworkCase{"OtherPlacement", AdFill::Fill, "interstitial", false, Names{}, 0},
                      SecondNetworkCase{"NoFill", AdFill::NoFill, "", false, Names{}, 1},
                      SecondNetworkCase{"Failed", AdFill::Fail, "", false, Names{}, 1}),
    [](const ::testing::TestParamInfo<SecondNetworkCase>& i) { return std::string(i.param.name); });

TEST_F(AdsScriptTest, WithoutAGameIdentifierTheSecondNetworkIsNeverUsed) {
    // The second network is set to fill, so a lack of videos on its side cannot explain why it
    // stays unused.
    LaunchWithAds(With(AdFill::NoFill, AdFill::Fill), "");
    EXPECT_FALSE(second().Initialized());
    EXPECT_EQ(second().ListenerCount(), 0u);
    WaitForLoad();
    events.clear();
    EXPECT_FALSE(ads().CanShowVideo());
    // Called although CanShowVideo has just said no: the call itself must request no show, raise
    // no event and open no overlay.
    ads().ShowVideo();
    WatchToTheEnd();
    EXPECT_EQ(second().ShowsRequested(), 0);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(FindNamed("adVideo"));
}

TEST_F(AdsScriptTest, WithoutAGameIdentifierALoadedPrimaryVideoStillPlays) {
    LaunchWithAds({}, "");
    WaitForLoad();
    EXPECT_TRUE(ads().CanShowVideo());
    ads().ShowVideo();
    WatchToTheEnd();
    // The same four events as when the second network is in use.
    EXPECT_EQ(Events(), (Names{"other", "other", "reward", "other"}));
}

}  // namespace
