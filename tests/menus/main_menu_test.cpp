// The main menu: browsing races and unit types, the numbers shown, and buying upgrades.
#include <gtest/gtest.h>

#include "../battle/battle_fixture.h"
#include "platform/core/system_services.h"
#include "test_names.h"

namespace {

// Works the menu by calling the canvas's click handlers and reads the result from its labels, its
// preview models and the saved data. A selection is a race (0 Human, 1 WoodElf, 2 Barbarian) and a
// type (0 Spear, 1 Sword, 2 Archer, 3 Cavalry), and upgrade levels are kept under the key
// "race_type", so "1_0" is the WoodElf Spear. Some tests put levels in directly to check the
// display, while the purchase test pays for them. Calling Launch again within a test shows what
// outlives a restart of the menu.
class MainMenuTest : public BattleFixture {
protected:
    // Looks through all twelve models instead of stopping at the first active one, so a model left
    // on after a switch is caught. The check is an EXPECT because gtest's ASSERT cannot be used in
    // a function that returns a value. With none active the result is null.
    SelectWarrior* ShownPreview() {
        SelectWarrior* shown = nullptr;
        int count = 0;
        for (auto* m : {&canvas().humanSpearSW, &canvas().humanSwordSW, &canvas().humanArcherSW, &canvas().humanCalavarySW,
                        &canvas().woodElfSpearSW, &canvas().woodElfSwordSW, &canvas().woodElfArcherSW,
                        &canvas().woodElfCalavarySW, &canvas().barbarianSpearSW, &canvas().barbarianSwordSW,
                        &canvas().barbarianArcherSW, &canvas().barbarianCalavarySW})
            if ((*m)->gameObject()->activeSelf()) {
                shown = m->get();
                ++count;
            }
        EXPECT_EQ(count, 1) << "exactly one preview model is shown";
        return shown;
    }
    int ShownType() { return canvas().GetSelectedCombatUnitIndex(); }
    // The caption under the preview, which names the race and type shown.
    std::string Stage() {
        // The caption is looked up by name on each call. If it or its text is missing, the
        // placeholder comes back, which equals no stage name, so the comparison fails readably
        // instead of following a null pointer.
        platform::GameObject* caption = canvas().pnlMain->FindChild("lblStage");
        auto* text = caption ? caption->GetComponent<platform::ui::Text>() : nullptr;
        return text ? text->text : "(no caption)";
    }
};

TEST_F(MainMenuTest, RacesAndUnitTypesWrapAroundAndAllRacesShowTheSameType) {
    EXPECT_EQ(ShownPreview(), canvas().humanSpearSW.get());
    canvas().OnClickPreviousRace();
    EXPECT_EQ(canvas().SelectedIndex(), 2);
    EXPECT_EQ(ShownPreview(), canvas().barbarianSpearSW.get());
    canvas().OnClickNextRace();
    EXPECT_EQ(canvas().SelectedIndex(), 0);

    canvas().OnClickPreviousType();  // from Spear back to Cavalry; the Wizard has no preview
    EXPECT_EQ(ShownType(), 3);
    EXPECT_EQ(ShownPreview(), canvas().humanCalavarySW.get());
    canvas().OnClickNextType();
    EXPECT_EQ(ShownType(), 0);

    // Changing race must keep the type: two steps take the type from 0 to 2, and the next race
    // then shows its own Archer, not its Spear.
    canvas().OnClickNextRace();  // WoodElf
    canvas().OnClickNextType();
    canvas().OnClickNextType();  // Archer
    canvas().OnClickNextRace();  // Barbarian shows the Archer too
    EXPECT_EQ(ShownPreview(), canvas().barbarianArcherSW.get());

    // The menu opens where it was left.
    Launch();
    EXPECT_EQ(canvas().SelectedIndex(), 2);
    EXPECT_EQ(ShownPreview(), canvas().barbarianArcherSW.get());
}

// The soldiers' numbers as documented (docs/units.md): energy, power, and the mean of the four
// defence rates in whole percent, cut toward zero.
TEST_F(MainMenuTest, EachRaceAndTypeShowsItsDocumentedNumbers) {
    struct Shown {
        const char* stage;
        const char* energy;
        const char* power;
        const char* defense;
    };
    // Indexed by race, then type, in the order in which the Next buttons step, so the loops below
    // can walk the table and the menu together.
    const Shown shown[3][4] = {
        {{"HUMAN SPEAR", "Energy 110", "11", "%25"},
         {"HUMAN SWORD", "Energy 130", "12", "%27"},
         {"HUMAN ARCHER", "Energy 80", "7", "%13"},
         {"HUMAN CAVALRY", "Energy 190", "15", "%21"}},
        {{"WOOD ELF SPEAR", "Energy 95", "12", "%23"},
         {"WOOD ELF SWORD", "Energy 110", "13", "%26"},
         {"WOOD ELF ARCHER", "Energy 75", "8", "%13"},
         {"WOOD ELF CAVALRY", "Energy 165", "16", "%21"}},
        {{"BARBARIAN SPEAR", "Energy 125", "13", "%13"},
         {"BARBARIAN SWORD", "Energy 145", "15", "%13"},
         {"BARBARIAN ARCHER", "Energy 100", "9", "%6"},
         {"BARBARIAN CAVALRY", "Energy 220", "17", "%11"}},
    };
    for (int race = 0; race < 3; ++race) {
        for (int type = 0; type < 4; ++type) {
            const Shown& s = shown[race][type];
            SCOPED_TRACE(s.stage);
            EXPECT_EQ(Stage(), s.stage);
            EXPECT_EQ(canvas().lblEnergy->text, s.energy);
            EXPECT_EQ(canvas().btPower->lblVal1->text, s.power);
            EXPECT_EQ(canvas().btDefense->lblVal1->text, s.defense);
            // Four steps wrap the type back to the Spear, so each race starts at column 0 without
            // a reset. The frame that follows lets the menu update before the labels are read
            // again.
            canvas().OnClickNextType();
            Frames(1);
        }
        canvas().OnClickNextRace();
        Frames(1);
    }
}

// What one upgrade level shows. The price is that of the next step and applies to power and
// defence alike; "---" stands where no step is left and the button is off.
struct LevelView {
    int level;
    const char* power;
    const char* defense;
    const char* price;
    bool usable;
    float fill;
};
// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of LevelView.
// Without it a value would be printed as raw bytes.
void PrintTo(const LevelView& v, std::ostream* os) { *os << "level " << v.level; }

// MainMenuTest is already a gtest Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class LevelViewTest : public MainMenuTest, public ::testing::WithParamInterface<LevelView> {};

TEST_P(LevelViewTest, EachLevelShowsItsTextsPriceAndGauge) {
    const LevelView v = GetParam();
    auto levels = std::make_shared<CombatUnitData>();
    levels->powerLevel = v.level;
    levels->defenseLevel = v.level;
    // The levels are set without a purchase, so the purse plays no part. "0_0" is the Human Spear,
    // the selection a first start opens with.
    canvas().SetCombatData("0_0", levels);
    canvas().SetSelectedWarrior();
    EXPECT_EQ(canvas().btPower->lblVal2->text, v.power);
    EXPECT_EQ(canvas().btDefense->lblVal2->text, v.defense);
    EXPECT_EQ(canvas().lblDiamondPower->text, v.price);
    EXPECT_EQ(canvas().lblDiamondDefense->text, v.price);
    EXPECT_EQ(canvas().btPlusPower->interactable, v.usable);
    EXPECT_EQ(canvas().btPlusDefense->interactable, v.usable);
    EXPECT_FLOAT_EQ(canvas().btPower->imgLevel->fillAmount, v.fill);
    EXPECT_FLOAT_EQ(canvas().btDefense->imgLevel->fillAmount, v.fill);
}

// The gauge is the level over the two steps there are: level 1 fills 0.5. The power bonus is not
// linear, +1 and then +3 in total, while defence gains 10 a step.
INSTANTIATE_TEST_SUITE_P(Levels, LevelViewTest,
                         ::testing::Values(LevelView{0, "+ 0", "+ 0", "30", true, 0}, LevelView{1, "+ 1", "+ 10", "70", true, 0.5f},
                                           LevelView{2, "+ 3", "+ 20", "---", false, 1}),
                         test_names::Printed());

TEST_F(MainMenuTest, UpgradesCostThirtyThenSeventyAndAreKeptPerRaceAndType) {
    // One diamond short of the first price, to test the boundary: neither the level nor the purse
    // may change.
    data().diamondCount = 29;
    canvas().OnClickPlusPower();
    EXPECT_EQ(canvas().GetCombatData("0_0")->powerLevel, 0);
    EXPECT_EQ(data().diamondCount, 29);
    EXPECT_EQ(canvas().imgRedDiamond->color, platform::Color::Red()) << "the diamond flashes";
    Seconds(1);
    EXPECT_LT(canvas().imgRedDiamond->color.a, 1.0f);
    Seconds(2.1);
    // The flash starts opaque, is fading after 1 second, and must have reached exactly 0 after 3.1
    // seconds in all.
    EXPECT_EQ(canvas().imgRedDiamond->color.a, 0.0f);

    // Exactly the price of both steps: 100 - 30 leaves 70, and 70 - 70 leaves 0, so a purchase
    // that empties the purse is allowed.
    data().diamondCount = 100;
    canvas().OnClickPlusPower();
    EXPECT_EQ(data().diamondCount, 70);
    canvas().OnClickPlusPower();
    EXPECT_EQ(data().diamondCount, 0);
    EXPECT_EQ(canvas().btPower->lblVal2->text, "+ 3");
    EXPECT_FALSE(canvas().btPlusPower->interactable);
    EXPECT_EQ(canvas().btDefense->lblVal2->text, "+ 0") << "defence is bought separately";
    EXPECT_EQ(canvas().lblDiamond->text, "0");

    canvas().OnClickNextRace();  // the WoodElf Spear has its own levels
    EXPECT_EQ(canvas().btPower->lblVal2->text, "+ 0");
    Launch();
    // Read after the relaunch: the two bought steps are still there as level 2, and the WoodElf
    // Spear is still at 0.
    EXPECT_EQ(canvas().GetCombatData("0_0")->powerLevel, 2);
    EXPECT_EQ(canvas().GetCombatData("1_0")->powerLevel, 0);
}

TEST_F(MainMenuTest, ThePreviewShowsTheLevelsAndSpins) {
    auto levels = std::make_shared<CombatUnitData>();
    // The two levels differ on purpose, so a preview that mixed up defence and power would show
    // the wrong pieces or weapon size.
    levels->defenseLevel = 2;
    levels->powerLevel = 1;
    canvas().SetCombatData("0_0", levels);
    canvas().SetSelectedWarrior();
    SelectWarrior* p = ShownPreview();
    for (auto& piece : p->levelDefense2) EXPECT_TRUE(piece->activeSelf());
    ASSERT_TRUE(p->wepon);
    // The weapon's size is relative to the model's own scaleX; power level 1 gives a factor of
    // 0.9.
    EXPECT_NEAR(p->wepon->transform().localScale().x, 0.9f * p->scaleX, 1e-6f);
    platform::Quat before = p->transform().rotation();
    Seconds(1);
    EXPECT_NEAR(platform::Angle(before, p->transform().rotation()), 30.0f, 1.0f) << "30 degrees a second";
}

}  // namespace
