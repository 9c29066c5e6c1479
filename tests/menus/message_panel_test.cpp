// The confirmation panel and its three questions, the Back key, rating, sharing, store links.
#include <gtest/gtest.h>

#include "../battle/battle_fixture.h"
#include "ads/store_variant.h"
#include "platform/core/system_services.h"

namespace {

// Drives the canvas through its button handlers and through queued key presses, then reads back
// which panels show, what the question says and what the recording services were asked to do. A
// question is raised first and answered by OnClickMessageYes or OnClickMessageNo, and MessageType
// tells which action a yes would carry out. Quitting, sharing and opening a page leave only a
// record in the services, so the tests can compare them as plain values. Tests that touch the
// store branch on kIsAmazon, because the expected page and the button for more games depend on it.
class MessagePanelTest : public BattleFixture {
protected:
    // The reference form of dynamic_cast throws std::bad_cast if the engine was built with other
    // services, so a wrong setup fails the test instead of reading foreign memory.
    platform::RecordingServices& services() { return dynamic_cast<platform::RecordingServices&>(engine().services()); }
    void PressEscape() {
        engine().input().QueueKeyDown(platform::KeyCode::Escape);
        // A queued key is seen by the frame after it, so without this frame the press would still
        // be waiting when the test looks at the panel.
        Frames(1);
    }
};

TEST_F(MessagePanelTest, TheBackKeyAsksToQuitInTheMenuAndYesQuits) {
    PressEscape();
    EXPECT_TRUE(canvas().pnlMessage->activeSelf());
    EXPECT_EQ(canvas().lblMessage->text, "Are you sure you want to quit?");
    canvas().OnClickMessageYes();
    EXPECT_FALSE(canvas().pnlMessage->activeSelf());
    EXPECT_TRUE(services().quitRequested);
}

TEST_F(MessagePanelTest, OnTheBattleScreenTheBackKeyAsksToLeaveAndNoChangesNothing) {
    canvas().OnClickStart();
    // One warrior on the field gives the later checks something to lose: a no must keep the roster
    // at 1, a yes must empty it.
    ASSERT_TRUE(canvas().AddWarrior(Cell(0, 0), ERace::Human, ECombatUnitType::Spear, false));
    PressEscape();
    EXPECT_EQ(canvas().lblMessage->text, "Do you want to get out of the battle?");
    EXPECT_EQ(canvas().MessageType(), EMessageType::BackHome);
    canvas().OnClickMessageNo();
    EXPECT_FALSE(canvas().pnlMessage->activeSelf());
    EXPECT_TRUE(canvas().pnlGame->activeSelf());
    EXPECT_EQ(canvas().Roster().size(), 1u);
    EXPECT_FALSE(services().quitRequested);

    // The same question is raised here by the button instead of the key, and this time answered
    // with yes.
    canvas().OnClickBackHome();
    canvas().OnClickMessageYes();
    EXPECT_TRUE(canvas().pnlMain->activeSelf());
    EXPECT_TRUE(canvas().Roster().empty());
    EXPECT_TRUE(canvas().Cubes().empty());
}

// Once the fight has started, and while its result is shown, the battle screen is still up:
// the Back key offers to leave the battle, never to quit, and yes leads to the main menu.
TEST_F(MessagePanelTest, DuringTheFightAndAfterItsResultTheBackKeyAsksToLeaveTheBattle) {
    canvas().InitilazieBattle(ERace::Human);
    ASSERT_TRUE(canvas().AddWarrior(Cell(0, 0), ERace::Human, ECombatUnitType::Spear, false));
    // The second warrior is of the other race, so the fight has two sides and is not decided
    // before the key is pressed.
    ASSERT_TRUE(canvas().AddWarrior(Cell(3, 9), canvas().OtherRace(), ECombatUnitType::Wizard, false));
    canvas().OnClickStartBattle();
    Frames(1);
    ASSERT_TRUE(canvas().IsBattleStarted());
    // Default means that no result has been reached, which makes the next key press one in
    // mid-fight.
    ASSERT_EQ(canvas().GameState(), EGameState::Default);
    PressEscape();
    EXPECT_TRUE(canvas().pnlMessage->activeSelf());
    EXPECT_EQ(canvas().lblMessage->text, "Do you want to get out of the battle?");
    EXPECT_EQ(canvas().MessageType(), EMessageType::BackHome);
    canvas().OnClickMessageNo();
    EXPECT_TRUE(canvas().IsBattleStarted()) << "no leaves the fight running";

    // Felling everyone who is not Human forces a win without waiting for the fight itself. The
    // wait below allows 600 frames, ten seconds at 60 frames a second, which leaves room for the 5
    // seconds the fallen stay in the roster.
    for (auto& u : canvas().Roster())
        if (u->Race() != ERace::Human) u->Damage(1e6f, EDamageType::Rock);
    // The fallen leave the roster 5 seconds after their death; then the result is shown.
    ASSERT_TRUE(session->backend.RunUntil([&] { return canvas().GameState() == EGameState::Win; }, 10 * 60));
    ASSERT_TRUE(canvas().pnlResult->activeSelf());
    PressEscape();
    EXPECT_EQ(canvas().lblMessage->text, "Do you want to get out of the battle?");
    EXPECT_EQ(canvas().MessageType(), EMessageType::BackHome);
    canvas().OnClickMessageYes();
    EXPECT_TRUE(canvas().pnlMain->activeSelf());
    EXPECT_FALSE(canvas().pnlGame->activeSelf());
    EXPECT_FALSE(services().quitRequested);
}

TEST_F(MessagePanelTest, ClearingTheArmyEmptiesTheGridAndRestoresTheGold) {
    canvas().OnClickStart();
    for (int y = 0; y < 3; ++y) {
        ASSERT_TRUE(canvas().AddWarrior(Cell(0, y), ERace::Human, ECombatUnitType::Spear, false));
        canvas().AddEnemyCombatUnit();
        canvas().ControlForBattle();
    }
    // The start button must be showing before the clearing, or finding it hidden afterwards would
    // prove nothing.
    ASSERT_TRUE(canvas().btStartBattle->gameObject()->activeSelf());
    canvas().OnClickClearCombatUnit();
    EXPECT_EQ(canvas().lblMessage->text, "Delete all military units?");
    canvas().OnClickMessageYes();
    Frames(1);
    EXPECT_TRUE(canvas().Roster().empty());
    EXPECT_EQ(canvas().CubesForOther().size(), 20u);
    for (auto& c : canvas().Cubes()) EXPECT_FALSE(c->CombatUnitInfo);
    EXPECT_FALSE(canvas().btStartBattle->gameObject()->activeSelf());
    EXPECT_TRUE(canvas().pnlGold->activeSelf());
    EXPECT_EQ(canvas().Gold(), 300);
    // The label is a text of its own, so it is checked beside the number it shows.
    EXPECT_EQ(canvas().lblGold->text, "300");
}

// The share sheet gets eight lines, a name above each address. The store page it names is the
// one the rating button opens, and the same text goes out in both store variants.
TEST_F(MessagePanelTest, ShareTextHasEightLines) {
    CanvasUI::OnClickShare(services());
    const std::string text = services().lastShared;
    // Seven breaks separate eight lines, with none after the last.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7);
    // Calling back() on an empty string is undefined, so the test must stop here if nothing was
    // shared.
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n');
    std::vector<std::string> lines;
    // Splits at each break. "a\nb" gives "a" with at = 1, then goes on from 2, finds no break and
    // takes the rest, since substr cuts an overlong count to the end of the string. The exit comes
    // after the push, so the last line is kept.
    for (size_t from = 0;;) {
        const size_t at = text.find('\n', from);
        lines.push_back(text.substr(from, at - from));
        if (at == std::string::npos) break;
        from = at + 1;
    }
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "Blog");
    EXPECT_EQ(lines[2], "Android");
    EXPECT_EQ(lines[4], "IOS");
    EXPECT_EQ(lines[6], "Amazon");
    for (size_t i = 1; i < 8; i += 2) EXPECT_TRUE(platform::IsWebAddress(lines[i])) << lines[i];
    const std::string details = "/store/apps/details?id=com.ironfieldgames.battle";
    // The sizes are unsigned, so a line shorter than the tail would wrap the subtraction below and
    // make substr throw.
    ASSERT_GE(lines[3].size(), details.size());
    EXPECT_EQ(lines[3].substr(lines[3].size() - details.size()), details) << "the store page of this very game";
    canvas().OnClickRateUsPanel();
    canvas().OnClickRateUsOK();
    // Addresses stand at the odd indexes, each below its name: 7 is the one under Amazon, 3 the
    // one under Android.
    EXPECT_EQ(services().lastOpened, lines[kIsAmazon ? 7 : 3]) << "rating opens the page the share text names";
}

TEST_F(MessagePanelTest, RatingOpensTheStorePageOfThePackageAndClosesThePanel) {
    canvas().OnClickRateUsPanel();
    EXPECT_TRUE(canvas().pnlRateUs->activeSelf());
    canvas().OnClickRateUsOK();
    EXPECT_FALSE(canvas().pnlRateUs->activeSelf());
    if (kIsAmazon) {
        EXPECT_EQ(services().lastOpened, "https://www.amazon.com/dp/B0BATTLE01");
        EXPECT_FALSE(canvas().btMoreGames->gameObject()->activeSelf());
    } else {
        const std::string& url = services().lastOpened;
        // Only the end of the address is compared, built from the canvas's own package name, so
        // the test does not fix the host.
        const std::string tail = "/store/apps/details?id=" + canvas().packageName;
        ASSERT_GE(url.size(), tail.size());
        EXPECT_EQ(url.substr(url.size() - tail.size()), tail);
        EXPECT_TRUE(canvas().btMoreGames->gameObject()->activeSelf());
        // This replaces lastOpened, and url is a reference to it, so the rating address has to be
        // compared before this call.
        canvas().MoreGames();
        EXPECT_NE(services().lastOpened.find("/store/apps/developer?id="), std::string::npos);
    }
}

TEST(Services, OnlyWebAddressesAreOpened) {
    for (const char* ok : {"https://example.com/a?b=c", "HTTP://example.com"}) EXPECT_TRUE(platform::IsWebAddress(ok)) << ok;
    // Each entry breaks a different rule: another scheme, nothing after the slashes, a character
    // before the scheme, a space or a line break inside, or no text. The accepted list above shows
    // that the scheme may be in capitals.
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "https://", "-https://x", "https://a b",
                            "https://a\nb", "market://details?id=x", ""})
        EXPECT_FALSE(platform::IsWebAddress(bad)) << bad;
    platform::RecordingServices s;
    // A refused address goes to lastRefused and leaves lastOpened as it was, here still empty.
    s.OpenURL("file:///etc/passwd");
    EXPECT_TRUE(s.lastOpened.empty());
    EXPECT_EQ(s.lastRefused, "file:///etc/passwd");
}

}  // namespace
