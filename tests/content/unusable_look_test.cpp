// Buttons whose action the game would refuse now look unusable, while they still take the
// press: the purchase bar below the cheapest price, a plus button with too few diamonds for its
// step, the strike with no charge left or still cooling down.
#include "content/unusable_look.h"

#include <gtest/gtest.h>

#include <string>

#include "../battle/battle_fixture.h"
#include "ads/ads_script.h"
#include "menus/bt_update.h"
#include "platform/ui/ui.h"

namespace {

using platform::ui::Button;

class UnusableLookTest : public BattleFixture {
protected:
    static std::string Face(const Button* b) { return b->gameObject()->GetComponent<platform::ui::Image>()->sprite; }
};

TEST_F(UnusableLookTest, APlusButtonIsGreyWhileTheDiamondsFallShortOfItsStep) {
    Button* plus = canvas().btPlusPower.get();
    ASSERT_NE(plus, nullptr);
    const struct {
        int diamonds;
        const char* price;  // as the row shows it
        bool refused;
    } cases[] = {{150, "30", false}, {30, "30", false}, {29, "30", true}, {69, "70", true}, {70, "70", false}, {0, "---", false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.diamonds << " diamonds for " << k.price);
        data().diamondCount = k.diamonds;
        canvas().lblDiamondPower->text = k.price;
        Frames(1);
        EXPECT_EQ(Face(plus), k.refused ? "buttonOff" : "button");
        EXPECT_TRUE(plus->interactable) << "the press still reaches the game (the red diamond flashes)";
    }
}

TEST_F(UnusableLookTest, ThePurchaseBarIsGreyBelowTheCheapestPriceAndTheStrikeWithoutACharge) {
    canvas().OnClickStart();
    Frames(2);
    ASSERT_FALSE(canvas().listButtonS.empty());
    for (auto [gold, refused] : {std::pair{300, false}, std::pair{100, false}, std::pair{99, true}, std::pair{-150, true}}) {
        SCOPED_TRACE(gold);
        CanvasUITestAccess::SetGold(canvas(), gold, 300);
        Frames(1);
        for (auto& b : canvas().listButtonS) {
            EXPECT_EQ(Face(b->bt.get()), refused ? "buttonOff" : "button") << b->gameObject()->name;
            EXPECT_TRUE(b->bt->interactable) << "a press still picks the type";
        }
    }

    Button* magic = canvas().btMagic.get();
    magic->gameObject()->SetActive(true);
    data().magicCount = 3;
    Frames(1);
    EXPECT_EQ(Face(magic), "button");
    data().magicCount = 2;  // a strike spent a charge: the cool-down runs for five seconds
    Frames(1);
    EXPECT_EQ(Face(magic), "buttonOff");
    platform::GameObject* wipe = magic->gameObject()->FindChild("imgCoolDown");
    ASSERT_NE(wipe, nullptr);
    const float fresh = wipe->GetComponent<platform::ui::Image>()->fillAmount;
    EXPECT_TRUE(wipe->activeSelf()) << "a shade over the icon shows the wait";
    Seconds(4.5);
    EXPECT_EQ(Face(magic), "buttonOff");
    const float late = wipe->GetComponent<platform::ui::Image>()->fillAmount;
    EXPECT_GT(fresh, 0.95f);
    EXPECT_NEAR(late, 0.1f, 0.03f) << "it wipes away as the wait runs out";
    Seconds(1);
    EXPECT_EQ(Face(magic), "button");
    EXPECT_FALSE(wipe->activeSelf());
    data().magicCount = 0;
    Frames(1);
    EXPECT_EQ(Face(magic), "buttonOff");
}

TEST_F(UnusableLookTest, TheOffersWatchButtonIsGreyWhenNoNetworkCanBeAskedForAVideo) {
    Button* watch = canvas().btVideo.get();
    canvas().pnlVideo->SetActive(true);
    Frames(1);
    AdsScript& ads = *canvas().adsScript;
    EXPECT_EQ(Face(watch), ads.CanShowVideo() ? "button" : "buttonOff");
    const std::string placement = ads.placementId;
    ads.placementId.clear();  // the second network not asked; the first has a video or not
    Frames(1);
    EXPECT_EQ(Face(watch), ads.CanShowVideo() ? "button" : "buttonOff");
    if (ads.CanShowVideo()) GTEST_SKIP() << "the first network's video is loaded";
    ads.placementId = placement;
    Frames(1);
    EXPECT_EQ(Face(watch), "button");
}

}  // namespace
