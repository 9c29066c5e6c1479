// Watching a replay in the window: the recorded frames at the pace of the real time, paused,
// at half and double speed, and played again from the start, on keys and on the bar's buttons.
#include <gtest/gtest.h>

#include <sstream>

#include "app/runner.h"
#include "battle/battle_code.h"
#include "battle/canvas_ui.h"

namespace {

// A fight played through the buttons, with a strike and the video offer: its code.
std::string PlayedCode() {
    RunOptions options;
    options.seed = 21;
    GameSession game(options);
    std::istringstream script(
        "frames 1\nclick btStart\ntap-cell 0 4\ntap-cell 2 4\ntap-cell 1 3\nclick btStartBattle\n"
        "frames 100\nclick btMagic\nframes 50\nclick btVideoPanel\nframes 100\nclick btVideoClose\n"
        "until-result 600\n");
    std::ostringstream out, err;
    EXPECT_EQ(game.RunScript(script, out, err), 0) << err.str();
    return game.scene().canvasUI->BattleCodeText();
}

std::vector<float> Energies(CanvasUI& c) {
    std::vector<float> e;
    for (auto& r : c.Roster()) e.push_back(r ? r->Energy() : -1.0f);
    return e;
}

platform::Vec2 Middle(GameSession& game, const char* button) {
    platform::GameObject* g = game.FindByName(button);
    EXPECT_NE(g, nullptr) << button;
    return g ? g->GetComponent<platform::ui::RectTransform>()->ScreenRect().center() : platform::Vec2{};
}

TEST(ReplayWatch, RunsTheRecordedFramesAtTheChosenPaceAndPlaysTheSameFightAgain) {
    const std::string text = PlayedCode();
    ASSERT_EQ(text.rfind("B2-", 0), 0u) << text;
    BattleCode code;
    std::string why;
    ASSERT_TRUE(DecodeBattleCode(text, code, why)) << why;

    RunOptions options;
    options.seed = 3;
    GameSession game(options);
    game.backend().Frame();
    ReplayWatch watch(game, code);
    CanvasUI& c = *game.scene().canvasUI;
    const double frame = 1.0 / 60;  // the drawn frames of a 60 Hz screen; the fight's were as long
    auto watchFor = [&](int drawn) {
        for (int i = 0; i < drawn; ++i) watch.Step(frame);
    };
    const struct {
        const char* what;
        char key;              // 0: no key
        const char* button;    // pressed in place of the key when set
        int drawn;
        long frames;           // recorded frames run meanwhile
    } steps[] = {
        {"normal speed", 0, nullptr, 60, 60},
        {"half speed by key", 'h', nullptr, 60, 30},
        {"double speed by button", 0, "btReplayDouble", 30, 60},
        {"paused by key", ' ', nullptr, 45, 0},
        {"going on by button", 0, "btReplayPause", 10, 20},
        {"normal speed by button", 0, "btReplayNormal", 6, 6},
        {"a stall is not made up at once", 0, nullptr, 0, 0},
    };
    for (const auto& s : steps) {
        if (s.key) watch.Key(s.key);
        if (s.button) watch.Press(Middle(game, s.button));
        const long before = watch.framesRun();
        watchFor(s.drawn);
        EXPECT_EQ(watch.framesRun() - before, s.frames) << s.what;
    }
    const long before = watch.framesRun();
    watch.Step(5.0);  // the window stood still for five seconds
    EXPECT_LE(watch.framesRun() - before, 15) << "at most a quarter second, and a dozen frames a drawing";
    EXPECT_FALSE(watch.over());

    // Restarted midway, at double speed to the end: the fight a fresh replay plays.
    watch.Press(Middle(game, "btReplayRestart"));
    EXPECT_EQ(watch.framesRun(), 0);
    watch.Key('d');
    for (int i = 0; i < 60 * 600 && !watch.over(); ++i) watch.Step(frame);
    ASSERT_TRUE(watch.over());
    EXPECT_EQ(static_cast<uint64_t>(watch.framesRun()), code.FrameCount());
    EXPECT_EQ(c.BattleCodeText(), text) << "the restarted replay is the recorded fight";

    GameSession fresh(options);
    fresh.backend().Frame();
    CanvasUI& f = *fresh.scene().canvasUI;
    f.StartReplay(code);
    while (f.StepReplay(frame)) {
    }
    EXPECT_EQ(Energies(c), Energies(f));
    EXPECT_EQ(c.GameState(), f.GameState());

    const long done = watch.framesRun();
    watchFor(60);
    EXPECT_EQ(watch.framesRun(), done) << "nothing runs after the end";
}

}  // namespace
