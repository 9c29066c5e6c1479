// Fights as played: whatever the player does during a fight (strikes, the video offer, the free
// soldier) and whatever length its frames have, its code plays it again frame for frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/wait.h>

#include "app/runner.h"
#include "battle/battle_code.h"
#include "battle/canvas_ui.h"
#include "code_bytes.h"
#include "content/unit_table.h"
#include "lab/lab.h"

namespace {

// A button the player presses `frame` frames after the fight began.
struct Press {
    long frame;
    const char* button;
};

struct PlayedCase {
    const char* name;
    uint64_t seed;
    int nextRace;  // presses of the menu's next-race button: 0 Human, 1 WoodElf, 2 Barbarian
    double frameLength;
    std::vector<Press> presses;
    std::vector<BattleEventKind> expected;  // what the code must hold, in order
};

std::ostream& operator<<(std::ostream& os, const PlayedCase& c) { return os << c.name; }

// Every soldier's energy, in roster order, before each frame of the fight until its result.
struct FightTrace {
    std::vector<std::vector<float>> energies;
    EGameState result = EGameState::Default;
    std::vector<std::pair<ERace, ECombatUnitType>> survivors;
};

std::vector<float> Energies(CanvasUI& c) {
    std::vector<float> e;
    for (auto& r : c.Roster()) e.push_back(r ? r->Energy() : -1.0f);
    return e;
}

void Finish(CanvasUI& c, FightTrace& t) {
    t.result = c.GameState();
    for (auto& r : c.Roster())
        if (r) t.survivors.emplace_back(r->Race(), r->CombatUnitType());
}

// Plays the case through the game's own buttons; returns the code the fight left.
std::string Play(const PlayedCase& p, FightTrace& t) {
    RunOptions options;
    options.seed = p.seed;
    options.frameLength = p.frameLength;
    GameSession game(options);
    game.backend().Frame();
    for (int i = 0; i < p.nextRace; ++i) EXPECT_EQ(game.Click("btNext"), "");
    EXPECT_EQ(game.Click("btStart"), "");
    // Three Spear soldiers use up the level-0 budget; the opponent answers each and spends the rest.
    EXPECT_EQ(game.TapCell(0, 4), "");
    EXPECT_EQ(game.TapCell(2, 4), "");
    EXPECT_EQ(game.TapCell(1, 3), "");
    EXPECT_EQ(game.Click("btStartBattle"), "");
    CanvasUI& c = *game.scene().canvasUI;
    EXPECT_EQ(c.BattleCodeText().rfind("B1-", 0), 0u) << "the start-state code while the fight runs";
    size_t next = 0;
    for (long frame = 1; frame < 60L * 600 && c.GameState() == EGameState::Default && c.IsBattleStarted(); ++frame) {
        t.energies.push_back(Energies(c));
        if (next < p.presses.size() && p.presses[next].frame == frame)
            EXPECT_EQ(game.Click(p.presses[next++].button), "") << "frame " << frame;  // the press runs the frame
        else
            game.backend().Frame();
    }
    EXPECT_EQ(next, p.presses.size()) << "the fight ended before every press";
    Finish(c, t);
    return c.BattleCodeText();
}

// Replays `code` in a fresh game of another seed at the default frame length.
std::string Replay(const std::string& code, FightTrace& t, std::vector<BattleEvent>* applied = nullptr) {
    BattleCode decoded;
    std::string why;
    EXPECT_TRUE(DecodeBattleCode(code, decoded, why)) << why;
    RunOptions options;
    options.seed = 999;
    GameSession game(options);
    game.backend().Frame();
    CanvasUI& c = *game.scene().canvasUI;
    c.StartReplay(decoded);
    c.StepReplay(options.frameLength);  // the fight's first frame, the one its start was clicked in
    for (long frame = 1; frame < 60L * 600 && c.GameState() == EGameState::Default && c.IsBattleStarted(); ++frame) {
        t.energies.push_back(Energies(c));
        if (!c.StepReplay(options.frameLength)) break;
    }
    Finish(c, t);
    if (applied) *applied = c.ReplayedEvents();
    return c.BattleCodeText();
}

class PlayedFight : public ::testing::TestWithParam<PlayedCase> {};
using K = BattleEventKind;

TEST_P(PlayedFight, ReplaysFrameForFrame) {
    const PlayedCase& p = GetParam();
    FightTrace played;
    const std::string code = Play(p, played);
    ASSERT_EQ(code.rfind("B2-", 0), 0u) << code;
    BattleCode decoded;
    std::string why;
    ASSERT_TRUE(DecodeBattleCode(code, decoded, why)) << why;
    std::vector<BattleEventKind> kinds;
    for (const BattleEvent& e : decoded.events) kinds.push_back(e.kind);
    EXPECT_EQ(kinds, p.expected);
    EXPECT_EQ(decoded.FrameCount(), played.energies.size() + 1) << "every frame of the fight, the start's included";

    FightTrace again;
    std::vector<BattleEvent> applied;
    const std::string replayed = Replay(code, again, &applied);
    const bool left = !p.expected.empty() && p.expected.back() == K::Left;
    if (left)
        EXPECT_TRUE(played.survivors.empty()) << "leaving clears the field";
    else
        ASSERT_NE(played.result, EGameState::Default);
    EXPECT_EQ(again.result, played.result);
    EXPECT_EQ(again.survivors, played.survivors);
    EXPECT_EQ(applied.size(), decoded.events.size());
    ASSERT_EQ(again.energies.size(), played.energies.size());
    for (size_t f = 0; f < played.energies.size(); ++f)
        ASSERT_EQ(again.energies[f], played.energies[f]) << "frame " << f + 1 << " of the fight";
    EXPECT_EQ(replayed, code) << "the replay is the same fight as played, so it leaves the same code";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayedFight,
    ::testing::Values(
        PlayedCase{"human_rock", 21, 0, 1.0 / 60, {{150, "btMagic"}}, {K::MagicStrike}},
        PlayedCase{"woodelf_frost_twice", 5, 1, 1.0 / 60, {{120, "btMagic"}, {480, "btMagic"}}, {K::MagicStrike, K::MagicStrike}},
        PlayedCase{"barbarian_fire", 8, 2, 1.0 / 60, {{140, "btMagic"}}, {K::MagicStrike}},
        PlayedCase{"offer_opened_and_closed", 21, 0, 1.0 / 60, {{60, "btVideoPanel"}, {200, "btVideoClose"}},
                   {K::OfferOpened, K::OfferClosed}},
        PlayedCase{"strike_between_slow_motions", 5, 1, 1.0 / 60,
                   {{60, "btVideoPanel"}, {200, "btVideoClose"}, {230, "btMagic"}, {300, "btVideoPanel"}, {420, "btVideoClose"}},
                   {K::OfferOpened, K::OfferClosed, K::MagicStrike, K::OfferOpened, K::OfferClosed}},
        PlayedCase{"rewarded_soldier", 5, 1, 1.0 / 60, {{60, "btVideoPanel"}, {90, "btVideo"}},
                   {K::OfferOpened, K::VideoAsked, K::NormalSpeed, K::NormalSpeed, K::RewardSoldier, K::NormalSpeed}},
        PlayedCase{"frames_of_a_45th", 21, 0, 1.0 / 45, {{100, "btMagic"}}, {K::MagicStrike}},
        PlayedCase{"frames_of_a_30th_no_input", 8, 2, 1.0 / 30, {}, {}},
        PlayedCase{"left_for_the_menu", 21, 0, 1.0 / 60, {{100, "btMagic"}, {200, "btBackHome"}, {230, "btMessageYes"}},
                   {K::MagicStrike, K::Left}}),
    [](const auto& info) { return std::string(info.param.name); });

// The events are what makes the replay: the start-state code alone plays another fight.
TEST(PlayedFight, TheStartStateAloneMissesTheStrike) {
    const PlayedCase p{"human_rock", 21, 0, 1.0 / 60, {{150, "btMagic"}}, {K::MagicStrike}};
    FightTrace played;
    const std::string code = Play(p, played);
    BattleCode decoded;
    std::string why;
    ASSERT_TRUE(DecodeBattleCode(code, decoded, why)) << why;
    decoded.played = false;
    FightTrace without;
    Replay(EncodeBattleCode(decoded), without);
    EXPECT_NE(without.energies, played.energies);
}

TEST(PlayedFightCode, ASteadyMinuteOfTwelveASideFitsInALink) {
    BattleCode c;
    c.contentVersion = ContentVersion();
    c.playerRace = ERace::Human;
    c.otherRace = ERace::Barbarian;
    // Twelve a side, each on a cell of its own with a shift of its own.
    for (int i = 0; i < 24; ++i)
        c.soldiers.push_back({i < 12 ? ERace::Human : ERace::Barbarian, ECombatUnitType::Archer, 2, 2,
                              {-1.5f * static_cast<float>(i % 10), 0, 0.123456f * static_cast<float>(i)}});
    c.played = true;
    c.clockStart = 12.3456789;
    c.frames = {{3600, 1.0 / 60}};
    for (uint32_t f = 300; f < 3600; f += 300) c.events.push_back({f, BattleEventKind::MagicStrike});
    const std::string text = EncodeBattleCode(c);
    EXPECT_LT(text.size(), 600u) << text;
    BattleCode back;
    std::string why;
    ASSERT_TRUE(DecodeBattleCode(text, back, why)) << why;
    EXPECT_EQ(back.FrameCount(), 3600u);
    EXPECT_EQ(back.frames[0].seconds, 1.0 / 60);  // the very bits
    EXPECT_EQ(back.clockStart, c.clockStart);
    EXPECT_EQ(back.events.size(), c.events.size());
}

// ---- Crafted codes ---------------------------------------------------------------------------

using code_bytes::Bytes;
using code_bytes::Text;

BattleCode OneAgainstOne(bool played) {
    BattleCode c;
    c.contentVersion = ContentVersion();
    c.playerRace = ERace::WoodElf;
    c.otherRace = ERace::Barbarian;
    c.random = {1, 2, 3, 4};
    c.soldiers = {{ERace::WoodElf, ECombatUnitType::Wizard, 0, 0, {6.75f, 0, -2.2f}},
                  {ERace::Barbarian, ECombatUnitType::Cavalry, 0, 0, {-6.75f, 0, 2.0f}}};
    c.played = played;
    if (played) {
        c.frames = {{100, 1.0 / 60}, {3, 0.0171}};
        c.events = {{10, BattleEventKind::OfferOpened}, {102, BattleEventKind::OfferClosed}};
    }
    return c;
}

TEST(BattleCodeText, RefusesCodesNoFightCanHold) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        std::function<void(BattleCode&)> change;
        const char* reason;
    } cases[] = {
        {"a position not a number", [&](BattleCode& c) { c.soldiers[0].position.x = nan; }, "off the field"},
        {"an endless position", [&](BattleCode& c) { c.soldiers[1].position.z = -inf; }, "off the field"},
        {"a far-off position", [](BattleCode& c) { c.soldiers[0].position.x = 1e6f; }, "off the field"},
        {"an empty army", [](BattleCode& c) { c.soldiers.pop_back(); }, "without soldiers"},
        {"21 soldiers in an army",
         [](BattleCode& c) { c.soldiers.insert(c.soldiers.end(), kMostSoldiersPerArmy, c.soldiers[1]); }, "grid"},
        {"an event after the last frame", [](BattleCode& c) { c.events.push_back({103, BattleEventKind::Left}); },
         "last frame"},
        {"a frame of no length", [](BattleCode& c) { c.frames[1].seconds = 0; }, "frame length"},
        {"a frame of negative length", [](BattleCode& c) { c.frames[0].seconds = -1.0 / 60; }, "frame length"},
        {"a frame length not a number", [](BattleCode& c) { c.frames[0].seconds = std::nan(""); }, "frame length"},
        {"a frame of a day", [](BattleCode& c) { c.frames[1].seconds = 86400; }, "frame length"},
        {"a clock not a number", [](BattleCode& c) { c.clockStart = std::nan(""); }, "clock"},
        {"no frames", [](BattleCode& c) {
             c.frames.clear();
             c.events.clear();
         }, "without frames"},
    };
    for (const auto& k : cases) {
        BattleCode c = OneAgainstOne(true);
        k.change(c);
        BattleCode out;
        std::string why;
        EXPECT_FALSE(DecodeBattleCode(EncodeBattleCode(c), out, why)) << k.what;
        EXPECT_NE(why.find(k.reason), std::string::npos) << k.what << ": " << why;
    }
    // The start-state checks hold for old codes too.
    BattleCode old = OneAgainstOne(false);
    old.soldiers[0].position.y = nan;
    BattleCode out;
    std::string why;
    EXPECT_FALSE(DecodeBattleCode(EncodeBattleCode(old), out, why));
}

TEST(BattleCodeText, EachPrefixTakesOnlyItsFormatByte) {
    for (bool played : {false, true}) {
        const std::string good = EncodeBattleCode(OneAgainstOne(played));
        const std::string prefix = good.substr(0, 3);
        BattleCode out;
        std::string why;
        ASSERT_TRUE(DecodeBattleCode(Text(prefix, Bytes(good)), out, why)) << why;
        for (int format = 0; format < 256; ++format) {
            if (format == (played ? 2 : 1)) continue;
            std::vector<uint8_t> b = Bytes(good);
            b[0] = static_cast<uint8_t>(format);
            EXPECT_FALSE(DecodeBattleCode(Text(prefix, b), out, why)) << prefix << " with format byte " << format;
        }
    }
}

TEST(BattleCodeText, PlayedFieldsSurviveExactly) {
    BattleCode in = OneAgainstOne(true);
    in.clockStart = 1234.000001234;
    in.frames = {{1, 0.016667}, {2, 1.0 / 60}, {1, 0.3333}, {5, 1e-6}};
    in.events = {{0, BattleEventKind::MagicStrike},
                 {3, BattleEventKind::RewardSoldier, ECombatUnitType::Wizard, 2, 1, 3, 9},
                 {3, BattleEventKind::NormalSpeed},
                 {8, BattleEventKind::Left}};
    BattleCode out;
    std::string why;
    ASSERT_TRUE(DecodeBattleCode(EncodeBattleCode(in), out, why)) << why;
    EXPECT_EQ(out.clockStart, in.clockStart);
    ASSERT_EQ(out.frames.size(), in.frames.size());
    for (size_t i = 0; i < in.frames.size(); ++i) {
        EXPECT_EQ(out.frames[i].count, in.frames[i].count);
        EXPECT_EQ(out.frames[i].seconds, in.frames[i].seconds) << "run " << i;
    }
    ASSERT_EQ(out.events.size(), in.events.size());
    for (size_t i = 0; i < in.events.size(); ++i) {
        EXPECT_EQ(out.events[i].frame, in.events[i].frame);
        EXPECT_EQ(out.events[i].kind, in.events[i].kind);
    }
    EXPECT_EQ(out.events[1].type, ECombatUnitType::Wizard);
    EXPECT_EQ(out.events[1].powerLevel, 2);
    EXPECT_EQ(out.events[1].defenseLevel, 1);
    EXPECT_EQ(out.events[1].cellX, 3);
    EXPECT_EQ(out.events[1].cellY, 9);
}

// The result banner's button shares the fight's code as a link the browser build plays, and the
// command takes the link as it takes the code.
TEST(PlayedFight, TheResultBannerSharesALinkThatReplaysTheFight) {
    RunOptions options;
    options.seed = 21;
    GameSession game(options);
    std::istringstream script("frames 1\nclick btStart\ntap-cell 0 4\ntap-cell 2 4\ntap-cell 1 3\nclick btStartBattle\n"
                              "until-result 600\nclick btShareReplay\n");
    std::ostringstream out, err;
    ASSERT_EQ(game.RunScript(script, out, err), 0) << err.str();
    const std::string code = game.scene().canvasUI->BattleCodeText();
    ASSERT_EQ(code.rfind("B2-", 0), 0u);
    auto* services = dynamic_cast<platform::RecordingServices*>(&game.engine().services());
    ASSERT_NE(services, nullptr);
    EXPECT_EQ(services->lastShared, "index.html#replay=" + code);
    RunOptions replay;
    replay.replay = "https://battle.example/" + services->lastShared;
    BattleCode read;
    std::string why;
    ASSERT_TRUE(ReadReplayCode(replay, read, why)) << why;
    EXPECT_EQ(EncodeBattleCode(read), code);
}

// ---- The command -----------------------------------------------------------------------------

std::string RunBattle(const std::string& args, int& status, const char* streams = "2>&1") {
    const char* exe = std::getenv("BATTLE_EXE");
    std::string cmd = std::string(exe) + " " + args + " " + streams;
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    const int raw = pclose(p);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

TEST(BattleReplayCommand, RefusesAnImpossibleCodeWithExitTwo) {
    if (!std::getenv("BATTLE_EXE")) GTEST_SKIP() << "BATTLE_EXE is set by ctest";
    BattleCode c = OneAgainstOne(true);
    c.soldiers[0].position.x = std::numeric_limits<float>::infinity();
    int status = 0;
    const std::string out = RunBattle("--headless --replay " + EncodeBattleCode(c), status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(out.find("no fight can"), std::string::npos) << out;
    EXPECT_EQ(out.find("{"), std::string::npos) << "nothing was played: " << out;
}

// The command's count of a fight's frames and seconds is the lab's: both stop when one side's
// last soldier has left the field, not at the result the game shows a frame later.
TEST(BattleReplayCommand, CountsTheFightAsTheLabDoes) {
    if (!std::getenv("BATTLE_EXE")) GTEST_SKIP() << "BATTLE_EXE is set by ctest";
    FightTrace played;
    const std::string code = Play({"offer", 21, 0, 1.0 / 60, {{60, "btVideoPanel"}, {200, "btVideoClose"}}, {}}, played);
    BattleCode start;
    std::string why;
    ASSERT_TRUE(DecodeBattleCode(code, start, why)) << why;
    start.played = false;
    start.frames.clear();
    start.events.clear();
    BattleCode noInput = OneAgainstOne(false);
    for (const BattleCode& c : {noInput, start}) {
        lab::FightResult fought;
        ASSERT_TRUE(lab::ReplayFight(c, 600, fought, why, nullptr)) << why;
        int status = 0;
        const std::string out = RunBattle("--headless --replay " + EncodeBattleCode(c), status, "2>/dev/null");
        ASSERT_EQ(status, 0) << out;
        const auto j = nlohmann::json::parse(out);
        EXPECT_EQ(j["frames"].get<long>(), fought.frames) << out;
        EXPECT_EQ(j["seconds"].get<double>(), fought.seconds) << out;
        EXPECT_TRUE(j["eventsApplied"].empty());
    }
    // A played code's JSON says what it did again.
    int status = 0;
    const std::string out = RunBattle("--headless --replay " + code, status, "2>/dev/null");
    ASSERT_EQ(status, 0) << out;
    const auto j = nlohmann::json::parse(out);
    ASSERT_EQ(j["eventsApplied"].size(), 2u) << out;
    EXPECT_EQ(j["eventsApplied"][0]["event"], "offerOpened");
    EXPECT_EQ(j["eventsApplied"][0]["frame"], 60);
    EXPECT_EQ(j["eventsApplied"][1]["event"], "offerClosed");
    EXPECT_EQ(j["frames"].get<size_t>() + 1, j["framesRecorded"].get<size_t>()) << "the result's frame is not the fight's";
}

}  // namespace
