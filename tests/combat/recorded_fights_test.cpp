// Recorded fights: whole battles from chosen seeds and armies, played headless to their result
// and compared bit for bit with the dumps kept in tests/combat/recorded_fights/. The dumps hold
// every listed soldier's energy, position and facing as exact hexadecimal floats, the flying
// arrows, the booked value of the fallen and the outcome, in the middle of the fight and at its
// end. Any change to the soldiers' step, the searches (with their roster-order tie rule),
// movement or collisions that alters a single float shows up here.
// BATTLE_RECORD_FIGHTS=1 rewrites the files instead: only after a deliberate change of the rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/demo_battle.h"
#include "app/runner.h"
#include "battle/canvas_ui.h"
#include "combat/arrow_s.h"

namespace {

std::string Hex(float f) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%a", static_cast<double>(f));
    return buf;
}

std::string Hex(platform::Vec3 v) { return Hex(v.x) + " " + Hex(v.y) + " " + Hex(v.z); }

std::string Snapshot(GameSession& game) {
    const CanvasUI& c = *game.scene().canvasUI;
    std::ostringstream out;
    const EGameState state = c.GameState();
    out << "frame " << game.engine().time().frameCount() << " state "
        << (state == EGameState::Win ? "Win" : state == EGameState::Lost ? "Lost" : "Default") << " winGoldVal "
        << Hex(c.WinGoldVal()) << " magicCount " << const_cast<CanvasUI&>(c).gameDataRecord().magicCount << "\n";
    int i = 0;
    for (const auto& ref : c.Roster()) {
        const CombatUnit* u = ref.get();
        if (!u) {
            out << "unit " << i++ << " gone\n";
            continue;
        }
        const platform::Quat q = u->transform().rotation();
        out << "unit " << i++ << " " << RaceName(u->Race()) << " " << UnitTypeName(u->CombatUnitType()) << " energy "
            << Hex(u->Energy()) << " max " << Hex(u->MaxEnergy()) << " pos " << Hex(u->transform().position())
            << " rot " << Hex(q.x) << " " << Hex(q.y) << " " << Hex(q.z) << " " << Hex(q.w)
            << (u->IsDead() ? " dead" : "") << (u->IsFrozen() ? " frozen" : "") << (u->IsDragger() ? " dagger" : "")
            << "\n";
    }
    std::vector<ArrowS*> flying;
    game.engine().scene().FindObjectsOfType(flying);
    for (ArrowS* a : flying) out << "arrow " << Hex(a->transform().position()) << "\n";
    return out.str();
}

struct FightEvent {
    long frame;
    enum Kind { Magic, Reward } kind;
};

struct RecordedFight {
    const char* name;
    uint64_t seed;
    ERace player, opponent;
    // Army letters as SetUpArmies takes them; a number instead sets up the demo layout of that
    // many a side (melee, or mixed with a leading 'x'), or a field battle with a leading 'f'.
    std::string playerArmy, opponentArmy;
    std::vector<FightEvent> events;
    long maxFrames = 60L * 600;
};

void SetUp(GameSession& game, const RecordedFight& f) {
    auto number = [](const std::string& s, size_t from) { return std::atoi(s.c_str() + from); };
    const std::string& a = f.playerArmy;
    if (!a.empty() && a[0] == 'x')
        SetUpDemoBattle(game.scene(), f.player, f.opponent, number(a, 1), true);
    else if (!a.empty() && a[0] == '#')
        SetUpDemoBattle(game.scene(), f.player, f.opponent, number(a, 1), false);
    else if (!a.empty() && a[0] == 'f')
        SetUpFieldBattle(game.scene(), f.player, f.opponent, number(a, 1), a.size() > 1 && a.back() == 'm');
    else
        SetUpArmies(game.scene(), f.player, a, f.opponent, f.opponentArmy);
}

// The middle snapshot at frame 400 (arrows in the air, soldiers at grips), the last one on the
// frame the battle's result is decided.
std::string Play(const RecordedFight& f) {
    RunOptions options;
    options.seed = f.seed;
    GameSession game(options);
    game.backend().Frame();
    SetUp(game, f);
    CanvasUI& c = *game.scene().canvasUI;
    std::string record = "# " + std::string(f.name) + "\n";
    size_t next = 0;
    for (long n = 0; n < f.maxFrames && c.GameState() == EGameState::Default; ++n) {
        while (next < f.events.size() && f.events[next].frame == n) {
            if (f.events[next].kind == FightEvent::Magic)
                c.OnClickMagic();
            else
                c.Reward();
            ++next;
        }
        game.backend().Frame();
        if (n == 400) record += Snapshot(game);
    }
    return record + Snapshot(game);
}

const RecordedFight kFights[] = {
    {"demo_mixed_20v20", 11, ERace::Human, ERace::Barbarian, "x20", "", {}},
    {"demo_melee_20v20", 11, ERace::Human, ERace::Barbarian, "#20", "", {}},
    {"demo_melee_5v5", 3, ERace::WoodElf, ERace::Human, "#5", "", {}},
    {"woodelf_freeze_12v16", 5, ERace::WoodElf, ERace::Human, "SWACMSWACMSW", "CCWWSSAAMMSWCAMS",
     {{200, FightEvent::Magic}, {400, FightEvent::Magic}, {700, FightEvent::Magic}}},
    {"human_rock_archers_9v9", 3, ERace::Human, ERace::WoodElf, "AAAAMMSWC", "AAAMMMWWC",
     {{240, FightEvent::Magic}, {900, FightEvent::Magic}}},
    {"barbarian_fire_reward_15v10", 9, ERace::Barbarian, ERace::Human, "CCCCCWWWWWSSSMM", "AAAAAMMMMS",
     {{150, FightEvent::Magic}, {600, FightEvent::Reward}, {620, FightEvent::Reward}}},
    {"wizards_and_one_spear", 2, ERace::Human, ERace::Barbarian, "MMMS", "MMAM", {}, 2400},
    {"field_mixed_60v60", 17, ERace::Human, ERace::WoodElf, "f60m", "", {{300, FightEvent::Magic}}},
    {"field_melee_90v90", 21, ERace::Barbarian, ERace::Human, "f90", "", {{500, FightEvent::Magic}}},
    // Crowds far beyond the grid, pressed together in wide fronts: the first half minute.
    {"field_mixed_160v160", 23, ERace::WoodElf, ERace::Barbarian, "f160m", "", {{900, FightEvent::Magic}}, 1800},
};

std::string FixturePath(const RecordedFight& f) {
    return std::string(BATTLE_RECORDED_FIGHTS_DIR) + "/" + f.name + ".txt";
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

class RecordedFights : public ::testing::TestWithParam<RecordedFight> {};

TEST_P(RecordedFights, PlayBitForBitAsRecorded) {
    const RecordedFight& f = GetParam();
    const std::string played = Play(f);
    if (const char* rec = std::getenv("BATTLE_RECORD_FIGHTS"); rec && std::string(rec) == "1") {
        std::ofstream(FixturePath(f)) << played;
        GTEST_SKIP() << "recorded " << FixturePath(f);
    }
    std::ifstream in(FixturePath(f));
    ASSERT_TRUE(in) << "no recording at " << FixturePath(f);
    std::stringstream want;
    want << in.rdbuf();
    const auto got = Lines(played), expected = Lines(want.str());
    ASSERT_GT(expected.size(), 2u) << "the recording has both snapshots";
    int reported = 0;
    for (size_t i = 0; i < std::min(got.size(), expected.size()) && reported < 8; ++i)
        if (got[i] != expected[i]) {
            ADD_FAILURE() << "line " << i + 1 << "\n  played:   " << got[i] << "\n  recorded: " << expected[i];
            ++reported;
        }
    EXPECT_EQ(got.size(), expected.size());
}

INSTANTIATE_TEST_SUITE_P(Battles, RecordedFights, ::testing::ValuesIn(kFights),
                         [](const auto& info) { return std::string(info.param.name); });

// The recordings are only worth their bits if a battle replays itself exactly in one process.
TEST(RecordedFightsReplay, TheSameFightTwiceInOneProcessGivesTheSameRecord) {
    EXPECT_EQ(Play(kFights[3]), Play(kFights[3]));
}

}  // namespace
