// Every button of the menu, the set-up and the panels, pressed where the player presses it (the
// middle of the button, through the event system, as `click` of a headless script does), and
// what the press changes in the dump. The numbers expected are the soldiers' documented ones
// (docs/units.md) and the game's own texts, never read back from the scene.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/runner.h"

namespace {

using nlohmann::json;

struct Press {
    const char* name;  // the case's name in the test list
    const char* before;  // script lines that bring the game to where the button is pressed
    const char* button;
    std::vector<std::pair<const char*, json>> after;  // dump entries the press sets
};

// What the dump must keep unless the case says otherwise: the menu's view, the purse, the
// screens and panels, the outward calls.
const char* const kWatched[] = {
    "/labels/lblStage",
    "/labels/lblEnergy",         "/labels/btPower~1lblVal1",
    "/labels/btPower~1lblVal2",  "/labels/btDefense~1lblVal1",
    "/labels/btDefense~1lblVal2", "/labels/lblDiamondPower",
    "/labels/lblDiamondDefense", "/labels/lblDiamond",
    "/diamondCount",             "/buttons/btPlusPower/usable",
    "/buttons/btPlusDefense/usable", "/panels/pnlMain",
    "/panels/pnlGame",           "/panels/pnlMessage",
    "/panels/pnlRateUs",         "/panels/pnlCup",
    "/panels/pnlVideo",          "/labels/lblMessage",
    "/gold",                     "/otherGold",
    "/labels/lblGold",           "/battleStarted",
    "/magicCount",               "/labels/lblMagic",
    "/rosterSize",               "/timeScale",
    "/cameras",                  "/lastOpened",
    "/lastShared",               "/quitRequested",
};

constexpr const char* kMenu = "frames 30\n";
constexpr const char* kSetUp = "frames 30\nclick btStart\nframes 10\n";
// Three Spears spend the 300 gold of a first set-up; the start button then shows.
constexpr const char* kArmy = "frames 30\nclick btStart\nframes 10\ntap-cell 0 0\ntap-cell 0 1\ntap-cell 0 2\nframes 5\n";
constexpr const char* kFight =
    "frames 30\nclick btStart\nframes 10\ntap-cell 0 0\ntap-cell 0 1\ntap-cell 0 2\nframes 5\nclick btStartBattle\nframes 30\n";

std::string Join(const char* a, const char* b) { return std::string(a) + b; }

const std::vector<Press>& Presses() {
    static const std::string barbarian = Join(kMenu, "click btPrevious\nframes 2\n");
    static const std::string cavalry = Join(kMenu, "click btPreviousType\nframes 2\n");
    static const std::string onePower = Join(kMenu, "click btPlusPower\nframes 2\n");
    static const std::string oneDefence = Join(kMenu, "click btPlusDefense\nframes 2\n");
    // 30 + 70 for power and 30 for defence leave 20 of the 150 diamonds: too few for 70.
    static const std::string broke =
        Join(kMenu, "click btPlusPower\nframes 2\nclick btPlusPower\nframes 2\nclick btPlusDefense\nframes 2\n");
    static const std::string placed = Join(kSetUp, "tap-cell 0 0\nframes 2\n");
    static const std::string leaving = Join(kSetUp, "tap-cell 0 0\nframes 2\nclick btBackHome\nframes 30\n");
    static const std::string clearing = Join(kSetUp, "tap-cell 0 0\nframes 2\nclick btClearCombatUnit\nframes 30\n");
    static const std::string rating = Join(kMenu, "click btRateUsPanel\nframes 30\n");
    static const std::string board = Join(kMenu, "click btCup\nframes 30\n");
    static const std::string offer = Join(kFight, "click btVideoPanel\nframes 30\n");
    static const std::vector<Press> presses = {
        // The six browse and upgrade buttons of the main menu, from a first start (Human Spear,
        // 150 diamonds).
        {"NextRaceShowsTheWoodElf", kMenu, "btNext",
         {{"/labels/lblStage", "WOOD ELF SPEAR"}, {"/labels/lblEnergy", "Energy 95"},
          {"/labels/btPower~1lblVal1", "12"}, {"/labels/btDefense~1lblVal1", "%23"}}},
        {"PreviousRaceShowsTheBarbarian", kMenu, "btPrevious",
         {{"/labels/lblStage", "BARBARIAN SPEAR"}, {"/labels/lblEnergy", "Energy 125"},
          {"/labels/btPower~1lblVal1", "13"}, {"/labels/btDefense~1lblVal1", "%13"}}},
        {"NextTypeShowsTheSword", kMenu, "btNextType",
         {{"/labels/lblStage", "HUMAN SWORD"}, {"/labels/lblEnergy", "Energy 130"},
          {"/labels/btPower~1lblVal1", "12"}, {"/labels/btDefense~1lblVal1", "%27"}}},
        {"PreviousTypeWrapsToTheCavalry", kMenu, "btPreviousType",
         {{"/labels/lblStage", "HUMAN CAVALRY"}, {"/labels/lblEnergy", "Energy 190"},
          {"/labels/btPower~1lblVal1", "15"}, {"/labels/btDefense~1lblVal1", "%21"}}},
        {"PlusPowerBuysTheFirstPowerStepFor30", kMenu, "btPlusPower",
         {{"/labels/btPower~1lblVal2", "+ 1"}, {"/labels/lblDiamondPower", "70"}, {"/diamondCount", 120},
          {"/labels/lblDiamond", "120"}}},
        {"PlusDefenseBuysTheFirstDefenceStepFor30", kMenu, "btPlusDefense",
         {{"/labels/btDefense~1lblVal2", "+ 10"}, {"/labels/lblDiamondDefense", "70"}, {"/diamondCount", 120},
          {"/labels/lblDiamond", "120"}}},
        // The same buttons past the first press: wrapping back, the second step, the empty purse.
        {"NextRaceFromTheBarbarianWrapsToTheHuman", barbarian.c_str(), "btNext",
         {{"/labels/lblStage", "HUMAN SPEAR"}, {"/labels/lblEnergy", "Energy 110"},
          {"/labels/btPower~1lblVal1", "11"}, {"/labels/btDefense~1lblVal1", "%25"}}},
        {"NextTypeFromTheCavalryWrapsToTheSpear", cavalry.c_str(), "btNextType",
         {{"/labels/lblStage", "HUMAN SPEAR"}, {"/labels/lblEnergy", "Energy 110"},
          {"/labels/btPower~1lblVal1", "11"}, {"/labels/btDefense~1lblVal1", "%25"}}},
        {"PlusPowerBuysTheLastPowerStepFor70", onePower.c_str(), "btPlusPower",
         {{"/labels/btPower~1lblVal2", "+ 3"}, {"/labels/lblDiamondPower", "---"}, {"/diamondCount", 50},
          {"/labels/lblDiamond", "50"}, {"/buttons/btPlusPower/usable", false}}},
        {"PlusDefenseBuysTheLastDefenceStepFor70", oneDefence.c_str(), "btPlusDefense",
         {{"/labels/btDefense~1lblVal2", "+ 20"}, {"/labels/lblDiamondDefense", "---"}, {"/diamondCount", 50},
          {"/labels/lblDiamond", "50"}, {"/buttons/btPlusDefense/usable", false}}},
        {"PlusDefenseWithTooFewDiamondsBuysNothing", broke.c_str(), "btPlusDefense", {}},
        // Into the set-up and the fight.
        {"StartOpensTheSetUpWithThreeHundredGold", kMenu, "btStart",
         {{"/panels/pnlMain", false}, {"/panels/pnlGame", true}, {"/gold", 300}, {"/otherGold", 300},
          {"/labels/lblGold", "300"}, {"/cameras", json::array({"mainCamera"})}}},
        {"StartBattleStartsTheFight", kArmy, "btStartBattle", {{"/battleStarted", true}}},
        {"MagicSpendsOneCharge", kFight, "btMagic", {{"/magicCount", 19}, {"/labels/lblMagic", "19"}}},
        // The message panel's three ways in and its two answers.
        {"BackHomeAsksToLeave", placed.c_str(), "btBackHome",
         {{"/panels/pnlMessage", true}, {"/labels/lblMessage", "Do you want to get out of the battle?"}}},
        {"NoToLeavingKeepsTheSetUp", leaving.c_str(), "btMessageNo", {{"/panels/pnlMessage", false}}},
        {"YesToLeavingGoesHome", leaving.c_str(), "btMessageYes",
         {{"/panels/pnlMessage", false}, {"/panels/pnlMain", true}, {"/panels/pnlGame", false}, {"/rosterSize", 0},
          {"/cameras", json::array({"selectCamera"})}}},
        {"ClearAsksToDeleteTheArmy", placed.c_str(), "btClearCombatUnit",
         {{"/panels/pnlMessage", true}, {"/labels/lblMessage", "Delete all military units?"}}},
        {"YesToClearingGivesTheGoldBack", clearing.c_str(), "btMessageYes",
         {{"/panels/pnlMessage", false}, {"/rosterSize", 0}, {"/gold", 300}, {"/otherGold", 300},
          {"/labels/lblGold", "300"}}},
        {"NoToClearingKeepsTheArmy", clearing.c_str(), "btMessageNo", {{"/panels/pnlMessage", false}}},
        // Rating, the store and sharing.
        {"RateUsOpensTheRatingPanel", kMenu, "btRateUsPanel", {{"/panels/pnlRateUs", true}}},
        {"RateUsGoesToThisGamesStorePage", rating.c_str(), "btRateUs",
         {{"/panels/pnlRateUs", false},
          {"/lastOpened", "https://play.google.com/store/apps/details?id=com.ironfieldgames.battle"}}},
        {"LaterClosesTheRatingPanel", rating.c_str(), "btLaterRate", {{"/panels/pnlRateUs", false}}},
        {"MoreGamesOpensTheMakersPage", kMenu, "btMoreGames",
         {{"/lastOpened", "https://play.google.com/store/apps/developer?id=Ironfield+Games"}}},
        {"ShareHandsTheEightLinesToTheShareSheet", kMenu, "btShare",
         {{"/lastShared",
           "Blog\nhttps://ironfieldgames.example.com/games\n"
           "Android\nhttps://play.google.com/store/apps/details?id=com.ironfieldgames.battle\n"
           "IOS\nhttps://apps.apple.com/app/id1600000001\n"
           "Amazon\nhttps://www.amazon.com/dp/B0BATTLE01"}}},
        // The leaderboard panel.
        {"CupOpensTheLeaderboard", kMenu, "btCup", {{"/panels/pnlCup", true}}},
        {"BackClosesTheLeaderboard", board.c_str(), "btBack", {{"/panels/pnlCup", false}}},
        // The rewarded video's offer during the fight: slow motion through the slow camera.
        {"VideoPanelOffersAVideoInSlowMotion", kFight, "btVideoPanel",
         {{"/panels/pnlVideo", true}, {"/timeScale", 0.1f}, {"/cameras", json::array({"slowCamera"})}}},
        {"VideoCloseTurnsTheOfferDown", offer.c_str(), "btVideoClose",
         {{"/panels/pnlVideo", false}, {"/timeScale", 1.0}, {"/cameras", json::array({"mainCamera"})}}},
    };
    return presses;
}

// The dumps a script prints, each with the roster's length added.
std::vector<json> Dumps(const std::string& script) {
    RunOptions options;
    GameSession game(options);
    std::istringstream in(script);
    std::ostringstream out, err;
    EXPECT_EQ(game.RunScript(in, out, err), 0) << err.str();
    std::vector<json> dumps;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] == '{') {
            json d = json::parse(line);
            d["rosterSize"] = d["roster"].size();
            dumps.push_back(std::move(d));
        }
    return dumps;
}

class MenuButton : public ::testing::TestWithParam<size_t> {};

TEST_P(MenuButton, PressingItChangesTheDumpAsThePlayerExpects) {
    const Press& p = Presses()[GetParam()];
    const std::vector<json> dumps = Dumps(std::string(p.before) + "dump\nclick " + p.button + "\nframes 1\ndump\n");
    ASSERT_EQ(dumps.size(), 2u);
    const json& before = dumps[0];
    const json& after = dumps[1];
    for (const auto& [where, value] : p.after) {
        const json::json_pointer at(where);
        ASSERT_TRUE(after.contains(at)) << where;
        if (value.is_number_float())
            EXPECT_NEAR(after[at].get<double>(), value.get<double>(), 1e-6) << where;
        else
            EXPECT_EQ(after[at], value) << where;
    }
    for (const char* where : kWatched) {
        bool set = false;
        for (const auto& e : p.after) set = set || std::string(e.first) == where;
        const json::json_pointer at(where);
        if (set || !before.contains(at)) continue;
        EXPECT_EQ(after.value(at, json()), before[at]) << where << " should not change";
    }
}

INSTANTIATE_TEST_SUITE_P(Presses, MenuButton, ::testing::Range<size_t>(0, Presses().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) { return std::string(Presses()[info.param].name); });

}  // namespace
