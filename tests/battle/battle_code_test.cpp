// Battle codes: what a fight records at its start, how a damaged code is refused, and a fight
// played through the game's own buttons against its replay, frame for frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include "app/runner.h"
#include "battle/battle_code.h"
#include "battle/canvas_ui.h"
#include "content/unit_table.h"

namespace {

// Tests battle codes at three levels: as text through EncodeBattleCode and DecodeBattleCode,
// through the program's --replay option, and as a whole fight inside the test. SmallCode supplies
// the hand-made code for the first two. For the third, Follow records a fight played by clicks and
// its replay in the same way, so the two traces can be compared. Both must be followed from the
// state after the fight's first step, or every frame would be off by one.
BattleCode SmallCode() {
    BattleCode c;
    c.contentVersion = ContentVersion();
    c.playerRace = ERace::WoodElf;
    c.otherRace = ERace::Barbarian;
    // The full 64-bit values would lose digits if the text form passed them through a double or a
    // signed number.
    c.random = {1, 0xFFFFFFFFFFFFFFFFull, 0x0123456789ABCDEFull, 42};
    c.soldiers = {{ERace::WoodElf, ECombatUnitType::Wizard, 2, 1, {6.75f, 0, -2.2012345f}},
                  {ERace::Barbarian, ECombatUnitType::Cavalry, 0, 2, {-6.75f, 0.25f, 2.0f}}};
    return c;
}

TEST(BattleCodeText, KeepsEveryFieldExactly) {
    const BattleCode in = SmallCode();
    BattleCode out;
    std::string why;
    ASSERT_TRUE(DecodeBattleCode(EncodeBattleCode(in), out, why)) << why;
    EXPECT_EQ(out.contentVersion, in.contentVersion);
    EXPECT_EQ(out.playerRace, in.playerRace);
    EXPECT_EQ(out.otherRace, in.otherRace);
    EXPECT_EQ(out.random, in.random);
    ASSERT_EQ(out.soldiers.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(out.soldiers[i].race, in.soldiers[i].race);
        EXPECT_EQ(out.soldiers[i].type, in.soldiers[i].type);
        EXPECT_EQ(out.soldiers[i].powerLevel, in.soldiers[i].powerLevel);
        EXPECT_EQ(out.soldiers[i].defenseLevel, in.soldiers[i].defenseLevel);
        EXPECT_EQ(out.soldiers[i].position.x, in.soldiers[i].position.x);  // bit for bit, not nearly
        EXPECT_EQ(out.soldiers[i].position.y, in.soldiers[i].position.y);
        EXPECT_EQ(out.soldiers[i].position.z, in.soldiers[i].position.z);
    }
}

TEST(BattleCodeText, RefusesDamagedCodes) {
    const std::string good = EncodeBattleCode(SmallCode());
    std::string flipped = good;
    // Picks a letter that is sure to differ from the one there, so that exactly one character
    // changes and the length stays the same.
    flipped[good.size() / 2] = flipped[good.size() / 2] == 'A' ? 'B' : 'A';
    // The texts are made from the good code: substr(3) takes off the three characters of "B1-" to
    // put another prefix there, and the short one loses its last three characters.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"one character changed", flipped},
        {"cut short", good.substr(0, good.size() - 3)},
        {"a character no code has", good.substr(0, 10) + "*" + good.substr(11)},
        {"another prefix", "C1-" + good.substr(3)},
        {"empty", ""},
        {"only the prefix", "B1-"},
    };
    for (const auto& c : cases) {
        BattleCode out;
        std::string why;
        EXPECT_FALSE(DecodeBattleCode(c.text, out, why)) << c.what;
        // A refusal must also give its reason, whatever the damage.
        EXPECT_FALSE(why.empty()) << c.what;
    }
}

// Runs build/battle; `streams` says where its output goes ("2>&1": stderr too).
std::string RunBattle(const std::string& args, int& status, const char* streams = "2>&1") {
    // The callers check BATTLE_EXE first, because building a string from a null pointer is
    // undefined.
    const char* exe = std::getenv("BATTLE_EXE");
    std::string cmd = std::string(exe) + " " + args + " " + streams;
    // popen hands the line to a shell, which is what makes the redirection in `streams` work.
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    // The output is read to its end before this call, which waits for the program and returns its
    // wait status.
    const int raw = pclose(p);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

TEST(BattleReplayCommand, RefusesDamagedCodesAndOtherContentWithExitTwo) {
    if (!std::getenv("BATTLE_EXE")) GTEST_SKIP() << "BATTLE_EXE is set by ctest";
    std::string good = EncodeBattleCode(SmallCode());
    std::string damaged = good;
    // Index 8 lies beyond the three-character prefix, so the damage is in the body of the code.
    damaged[8] = damaged[8] == 'x' ? 'y' : 'x';
    int status = 0;
    std::string out = RunBattle("--headless --replay " + damaged, status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(out.find("damaged"), std::string::npos) << out;

    BattleCode other = SmallCode();
    // Flipping the lowest bit gives a version that is sure to differ. The code is then encoded
    // afresh, so its text is intact and the content version is the one thing left to refuse.
    other.contentVersion ^= 1;
    out = RunBattle("--headless --replay " + EncodeBattleCode(other), status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(out.find("content version " + ContentVersionText(other.contentVersion)), std::string::npos) << out;

    // Error output is dropped here because the rest is parsed as JSON, and a stray message mixed
    // in would break it.
    out = RunBattle("--headless --replay " + good + " --timeline", status, "2>/dev/null");
    EXPECT_EQ(status, 0) << out;
    const auto j = nlohmann::json::parse(out);
    EXPECT_TRUE(j["result"] == "WIN" || j["result"] == "LOST") << out;
    EXPECT_FALSE(j["timeline"].empty()) << "a wizard and a cavalryman meet: someone strikes";
}

// Every soldier's energy, in roster order, after each frame of the fight until its result.
struct FightTrace {
    // The outer index is the frame, the inner one the place in the roster.
    std::vector<std::vector<float>> energies;
    EGameState result = EGameState::Default;
    std::vector<std::pair<ERace, ECombatUnitType>> survivors;
};

FightTrace Follow(GameSession& game) {
    FightTrace t;
    CanvasUI& c = *game.scene().canvasUI;
    // The limit is 60 * 600 = 36000 frames, so a fight that does not end cannot hang the test; the
    // result then stays Default.
    for (int frame = 0; frame < 60 * 600 && c.GameState() == EGameState::Default; ++frame) {
        std::vector<float> e;
        // An empty place is recorded as -1 instead of being skipped, so later soldiers keep the
        // same index in both traces.
        for (auto& r : c.Roster()) e.push_back(r ? r->Energy() : -1.0f);
        t.energies.push_back(std::move(e));
        game.backend().Frame();
    }
    t.result = c.GameState();
    for (auto& r : c.Roster())
        if (r) t.survivors.emplace_back(r->Race(), r->CombatUnitType());
    return t;
}

TEST(BattleReplay, AFightPlayedThroughTheButtonsReplaysFrameForFrame) {
    RunOptions options;
    options.seed = 21;
    GameSession original(options);
    original.backend().Frame();
    ASSERT_EQ(original.Click("btStart"), "");
    // Three Spear soldiers use up the level-0 budget; the opponent answers each and spends the rest.
    ASSERT_EQ(original.TapCell(0, 4), "");
    ASSERT_EQ(original.TapCell(2, 4), "");
    ASSERT_EQ(original.TapCell(1, 3), "");
    CanvasUI& c = *original.scene().canvasUI;
    ASSERT_TRUE(c.BattleCodeText().empty()) << "no code before the fight";
    ASSERT_EQ(original.Click("btStartBattle"), "");
    const std::string code = c.BattleCodeText();
    ASSERT_FALSE(code.empty());
    EXPECT_NE(original.Dump().find("\"battleCode\":\"" + code + "\""), std::string::npos);
    // The click's frame was the fight's first step: trace from the state it left.
    FightTrace played = Follow(original);

    BattleCode decoded;
    std::string why;
    ASSERT_TRUE(DecodeBattleCode(code, decoded, why)) << why;
    // The code must list both armies, the opponent's answers included, so its count equals the
    // roster's at the first recorded frame.
    EXPECT_EQ(decoded.soldiers.size(), played.energies.front().size());
    RunOptions other;
    other.seed = 999;  // the code, not the seed, decides the fight
    GameSession replay(other);
    // One frame runs before the replay starts, just as the original session ran one before its
    // first click.
    replay.backend().Frame();
    replay.scene().canvasUI->StartReplay(decoded);
    EXPECT_EQ(replay.scene().canvasUI->BattleCodeText(), code) << "the replay starts from the recorded state";
    replay.backend().Frame();  // the replay's first step
    FightTrace again = Follow(replay);

    // Without this, two fights that both ran into the frame limit would have equal results and
    // pass.
    ASSERT_NE(played.result, EGameState::Default);
    EXPECT_EQ(again.result, played.result);
    EXPECT_EQ(again.survivors, played.survivors);
    // Equal lengths are asserted first, because the loop below uses the same index in both traces.
    ASSERT_EQ(again.energies.size(), played.energies.size());
    for (size_t f = 0; f < played.energies.size(); ++f)
        ASSERT_EQ(again.energies[f], played.energies[f]) << "frame " << f << " of the fight";
}

}  // namespace
