// The game's side of rewarded videos: the offer in slow motion, asking for the battle's one
// video through the buttons, both events restoring speed and cameras, and the free Spear.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "ads_fixture.h"
#include "effects/panel_fade.h"
#include "test_names.h"

namespace {

using platform::AdFill;
using platform::Vec3;

// The helpers fetch the canvas anew on each call and so stay valid after LaunchWithAds has
// replaced the session. The soldiers they return belong to that session and must not be kept
// across a launch.
class RewardedVideoTest : public AdsFixture {
protected:
    // Both cameras are checked, so a state with both on or both off fails SlowMotion() and
    // BattleView() alike.
    bool SlowMotion() { return canvas().slowCamera->enabled && !canvas().mainCamera->enabled; }
    bool BattleView() { return canvas().mainCamera->enabled && !canvas().slowCamera->enabled; }
    bool OfferUsable() { return canvas().btVideoPanel->IsClickable(); }
    // The roster can hold empty entries, hence the test of `u` before its race is read. The result
    // is null when no opponent is left.
    CombatUnit* Opponent() {
        for (auto& u : canvas().Roster())
            if (u && u->Race() == canvas().OtherRace()) return u.get();
        return nullptr;
    }
    // The newest soldier of the player's race.
    CombatUnit* LastOfPlayer() {
        // Walks the whole roster and keeps the last match, so "newest" rests on soldiers being
        // added at the roster's end.
        CombatUnit* last = nullptr;
        for (auto& u : canvas().Roster())
            if (u && u->Race() == canvas().Race()) last = u.get();
        return last;
    }
    // Height is left out, as a soldier and the cell or marker below it need not have the same y.
    static void ExpectSameGroundPlace(Vec3 a, Vec3 b) {
        EXPECT_NEAR(a.x, b.x, 1e-4f);
        EXPECT_NEAR(a.z, b.z, 1e-4f);
    }
};

TEST_F(RewardedVideoTest, OpeningTheOfferSlowsTheBattleAndFliesToTheOnlySoldier) {
    canvas().InitilazieBattle(ERace::Human);
    ASSERT_TRUE(canvas().AddWarrior(Cell(2, 3), ERace::Human, ECombatUnitType::Archer, false));
    const Vec3 soldier = canvas().Roster().front()->transform().position();
    const Vec3 battleView = canvas().mainCamera->transform().position();
    // The camera is moved far off and the panel made opaque beforehand. Otherwise the checks after
    // opening could pass on values that were there already.
    canvas().slowCamera->transform().SetPosition({40, 40, 40});
    auto* fade = canvas().pnlVideo->GetComponent<GiftPanelCode>();
    fade->SetAlpha(1);

    canvas().OnClickVideoPanel();
    EXPECT_EQ(engine().time().timeScale(), 0.1f);
    EXPECT_TRUE(canvas().pnlVideo->activeSelf());
    EXPECT_EQ(fade->Alpha(), 0.0f) << "the offer fades in from transparent";
    EXPECT_TRUE(SlowMotion());
    // Compared before any frame runs, because the fly-by moves the camera away from the battle
    // view in the next one.
    ExpectSameGroundPlace(canvas().slowCamera->transform().position(), battleView);
    EXPECT_NEAR(canvas().slowCamera->transform().position().y, battleView.y, 1e-4f);

    Frames(1);
    const platform::Transform& cam = canvas().slowCamera->transform();
    // The dot product of two unit vectors is the cosine of the angle between them; 1 within 0.001
    // allows the camera to be about 2.5 degrees off the soldier.
    const Vec3 toSoldier = (soldier - cam.position()).Normalized();
    EXPECT_NEAR(platform::Dot(cam.forward(), toSoldier), 1.0f, 1e-3f) << "the fly-by heads for the soldier";
    EXPECT_GT(fade->Alpha(), 0.0f);

    canvas().OnClickVideoClose();
    EXPECT_EQ(engine().time().timeScale(), 1.0f);
    EXPECT_FALSE(canvas().pnlVideo->activeSelf());
    EXPECT_TRUE(BattleView());
}

// Both buttons of the offer ask for the video; it plays over the game, the game returns to
// normal speed when it opens, and the reward adds a Spear at the first cell's place.
class AskButtonTest : public RewardedVideoTest, public ::testing::WithParamInterface<const char*> {};

// The first wait matters: with the primary video loaded, ShowVideo() takes that network, whose
// opening event restores speed. The second network would leave the battle slow until it finished.
TEST_P(AskButtonTest, AskingForTheVideoSpendsTheOfferAndTheRewardAddsASpear) {
    WaitForLoad();
    StartBattle();
    ASSERT_TRUE(OfferUsable());
    // Taken before the offer is opened, as the reward must add exactly one soldier and leave the
    // gold alone.
    const int soldiers = Listed(ERace::Human), gold = canvas().Gold();
    Press("btVideoPanel");
    EXPECT_TRUE(SlowMotion());
    Press(GetParam());
    EXPECT_FALSE(canvas().pnlVideo->activeSelf());
    EXPECT_FALSE(OfferUsable());
    ASSERT_TRUE(FindNamed("adVideo")) << "the video plays over the game";
    Frames(1);
    EXPECT_EQ(engine().time().timeScale(), 1.0f) << "the video's opening restores speed";
    EXPECT_TRUE(BattleView());
    EXPECT_EQ(Listed(ERace::Human), soldiers) << "no soldier before the video has paid";

    std::optional<Vec3> placedAt;  // heard after the game's own handler has placed the soldier
    // The place has to be read inside the event: the soldier walks off at once and has left it by
    // the time WatchToTheEnd() returns. The handler holds a reference to a local, so the video
    // must end within this test.
    ads().OnRewardedVideo.Add([&](platform::Object*) { placedAt = LastOfPlayer()->transform().position(); });
    WatchToTheEnd();
    ASSERT_EQ(Listed(ERace::Human), soldiers + 1);
    CombatUnit* free = LastOfPlayer();
    EXPECT_EQ(free->CombatUnitType(), ECombatUnitType::Spear);
    ASSERT_TRUE(placedAt);
    ExpectSameGroundPlace(*placedAt, canvas().cube1->transform().position());
    EXPECT_EQ(canvas().Gold(), gold);
    Seconds(1);
    EXPECT_GT(platform::Distance(free->transform().position(), canvas().cube1->transform().position()), 0.1f)
        << "the free soldier joins the fight at once";
}

INSTANTIATE_TEST_SUITE_P(Buttons, AskButtonTest, ::testing::Values("btVideo", "btVideoOK"),
                         test_names::Printed());

TEST_F(RewardedVideoTest, TheOfferOpensAnyNumberOfTimesButAsksOncePerBattle) {
    WaitForLoad();
    StartBattle();
    // Opening and closing spend nothing; only asking for the video does. Three rounds would expose
    // an offer that is used up by being looked at.
    for (int i = 0; i < 3; ++i) {
        Press("btVideoPanel");
        Press("btVideoClose");
        EXPECT_EQ(engine().time().timeScale(), 1.0f);
        EXPECT_TRUE(BattleView());
        EXPECT_TRUE(OfferUsable());
    }
    Press("btVideoPanel");
    Press("btVideo");
    Press("adVideoClose");  // skipped: it does not pay, and the offer stays spent
    Seconds(1);
    EXPECT_FALSE(OfferUsable());
    // The one soldier is the Spear that StartBattle() placed. A paid video would have made it two.
    EXPECT_EQ(Listed(ERace::Human), 1);

    StartBattle();  // the next battle offers a video again
    EXPECT_TRUE(OfferUsable());
}

TEST_F(RewardedVideoTest, WhenNoVideoCanBeShownTheBattleReturnsToNormalAtOnce) {
    LaunchWithAds({{AdFill::NoFill, {}}, {AdFill::Fill, {}}}, "");
    WaitForLoad();
    StartBattle();
    Press("btVideoPanel");
    Press("btVideo");
    // No time passes between the press and this check beyond the frame Press() runs itself, so the
    // return to normal cannot come from a later network event.
    EXPECT_EQ(engine().time().timeScale(), 1.0f);
    EXPECT_TRUE(BattleView());
    // Asking spends the offer even when no video follows.
    EXPECT_FALSE(OfferUsable());
    EXPECT_FALSE(FindNamed("adVideo"));
}

// Unlike the primary network, this one gives no opening event, so the reward is the first thing
// that can end slow motion.
TEST_F(RewardedVideoTest, TheSecondNetworksVideoPaysWhileTheBattleStaysSlowBehindIt) {
    LaunchWithAds({{AdFill::NoFill, {}}, {AdFill::Fill, {}}});
    WaitForLoad();
    StartBattle();
    Press("btVideoPanel");
    Press("btVideo");
    Frames(2);
    ASSERT_TRUE(second().Showing());
    EXPECT_EQ(engine().time().timeScale(), 0.1f) << "the second network reports nothing until it finishes";
    WatchToTheEnd();
    EXPECT_EQ(engine().time().timeScale(), 1.0f);
    EXPECT_TRUE(BattleView());
    // The soldier from StartBattle() and the free Spear.
    EXPECT_EQ(Listed(ERace::Human), 2);
}

// Neither outcome raises one of the controller's events, so the return to normal speed has to come
// by another way than the two handlers.
TEST_F(RewardedVideoTest, ASkippedOrFailedSecondNetworkVideoReturnsTheBattleToNormalAtOnce) {
    struct Case {
        const char* what;
        AdFill second;
        bool skip;
    };
    const Case cases[] = {{"skipped", AdFill::Fill, true}, {"failed", AdFill::Fail, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own launch; an offer spent in the first would otherwise be followed
        // into the second.
        LaunchWithAds({{AdFill::NoFill, {}}, {c.second, "Service unavailable"}});
        WaitForLoad();
        StartBattle();
        Press("btVideoPanel");
        Press("btVideo");
        Frames(2);
        if (c.skip) Press("adVideoClose");
        Frames(2);
        ASSERT_FALSE(second().Showing());
        // Rules out that the end of the battle, not the end of the video, brought the speed back.
        ASSERT_EQ(canvas().GameState(), EGameState::Default) << "the battle is still undecided";
        EXPECT_EQ(engine().time().timeScale(), 1.0f);
        EXPECT_TRUE(BattleView());
        EXPECT_EQ(Listed(ERace::Human), 1) << "nothing was paid";
    }
}

TEST_F(RewardedVideoTest, ARewardAfterTheResultRestoresTheViewAndAddsNoSoldier) {
    WaitForLoad();
    StartBattle();
    Press("btVideoPanel");
    Press("btVideo");
    CombatUnit* enemy = Opponent();
    ASSERT_TRUE(enemy);
    // The soldier leaves the roster before it is destroyed, so the next frames do not meet a
    // destroyed one in the list.
    canvas().RemoveWarrior(enemy);  // the battle is won behind the video
    enemy->Destroy();
    Frames(2);
    ASSERT_EQ(canvas().GameState(), EGameState::Win);
    canvas().OnClickVideoPanel();  // slowed again, so that the reward's restoring shows
    // About 2.1 s, less than the three seconds a result stays up before the next set-up. A longer
    // video would end in a fresh battle and miss the case.
    WatchToTheEnd();
    ASSERT_EQ(canvas().GameState(), EGameState::Win) << "still before the next set-up";
    // Four events mean that the reward did arrive, so the unchanged soldier count below is the
    // game's decision and not a missing payment.
    ASSERT_EQ(Events().size(), 4u);
    EXPECT_EQ(Listed(ERace::Human), 1);
    EXPECT_EQ(engine().time().timeScale(), 1.0f);
    EXPECT_TRUE(BattleView());
}

// `gold` is put in after the battle has started, and `cellTaken` places a Sword on the first cell
// before it.
struct RewardCase {
    const char* name;
    int gold;
    bool cellTaken;
};
void PrintTo(const RewardCase& c, std::ostream* os) { *os << "\"" << c.name << "\""; }


class RewardTest : public RewardedVideoTest, public ::testing::WithParamInterface<RewardCase> {};

TEST_P(RewardTest, TheRewardIgnoresGoldAndTheFirstCellsOccupant) {
    const RewardCase c = GetParam();
    canvas().InitilazieBattle(ERace::Human);
    // Copied now, because the cell itself is gone once the battle starts.
    const Vec3 firstCell = Cell(0, 0)->transform().position();
    if (c.cellTaken) {
        ASSERT_TRUE(canvas().AddWarrior(Cell(0, 0), ERace::Human, ECombatUnitType::Sword, false));
    }
    ASSERT_TRUE(canvas().AddWarrior(Cell(3, 9), canvas().OtherRace(), ECombatUnitType::Spear, false));
    canvas().OnClickStartBattle();  // the grid's cells go; the first template cell stays
    CanvasUITestAccess::SetGold(canvas(), c.gold, canvas().OtherGold());
    // Read after the gold was set, so it is only compared with itself: the reward must not rewrite
    // the label.
    const std::string shown = canvas().lblGold->text;
    const int before = Listed(ERace::Human);

    // Calls the game's handler directly, without a video or a frame. In the free-cell case the
    // player has no soldier yet, and a frame here could decide the battle as lost first.
    canvas().AdsScript_OnRewardedVideo(&ads());
    ASSERT_EQ(Listed(ERace::Human), before + 1);
    // With the cell taken this also shows that the newcomer was added beside the Sword and did not
    // replace or reuse it.
    EXPECT_EQ(LastOfPlayer()->CombatUnitType(), ECombatUnitType::Spear);
    ExpectSameGroundPlace(LastOfPlayer()->transform().position(), firstCell);
    EXPECT_EQ(canvas().Gold(), c.gold);
    EXPECT_EQ(canvas().lblGold->text, shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, RewardTest,
                         ::testing::Values(RewardCase{"NoGoldFreeCell", 0, false}, RewardCase{"NoGoldTakenCell", 0, true},
                                           RewardCase{"RichTakenCell", 5000, true}),
                         [](const ::testing::TestParamInfo<RewardCase>& i) { return std::string(i.param.name); });

// The player starts with no soldier at all, so both the undecided state and the later win rest on
// the free Spear alone.
TEST_F(RewardedVideoTest, TheFreeSoldierCountsAsThePlayersInTheResult) {
    canvas().InitilazieBattle(ERace::Human);
    ASSERT_TRUE(canvas().AddWarrior(Cell(3, 9), canvas().OtherRace(), ECombatUnitType::Spear, false));
    canvas().OnClickStartBattle();
    canvas().AdsScript_OnRewardedVideo(&ads());  // before the first result step sees no player
    Frames(1);
    EXPECT_EQ(canvas().GameState(), EGameState::Default) << "the free Spear holds the field";
    CombatUnit* enemy = Opponent();
    canvas().RemoveWarrior(enemy);
    enemy->Destroy();
    Frames(1);
    EXPECT_EQ(canvas().GameState(), EGameState::Win);
}

TEST_F(RewardedVideoTest, AnOtherEventInTheMainMenuStillSwitchesToTheBattleCamera) {
    ASSERT_TRUE(canvas().pnlMain->activeSelf());
    // Slow motion is set by hand since no battle is running to open the offer from; without it the
    // checks below would not show a change.
    canvas().slowCamera->enabled = true;
    engine().time().SetTimeScale(0.1f);
    canvas().AdsScript_OnRewardedVideoOther(&ads());
    EXPECT_TRUE(BattleView());
    EXPECT_EQ(engine().time().timeScale(), 1.0f);
    EXPECT_TRUE(canvas().pnlMain->activeSelf()) << "the menu stays";
}

}  // namespace
