// The demo run (`build/battle --demo`): the demo battle played headless to its end.
#include "app/runner.h"

#include <ostream>

#include "app/demo_battle.h"
#include "battle/canvas_ui.h"

// Plays a fixed battle of 8 melee soldiers a side frame by frame, until one side is empty or time
// runs out, and prints the outcome.
int RunDemo(const RunOptions& options, std::ostream& out) {
    GameSession game(options);
    const ERace player = ERace::Human, opponent = ERace::Barbarian;
    SetUpDemoBattle(game.scene(), player, opponent, 8);
    out << "Demo battle: 8 " << RaceName(player) << " soldiers against 8 " << RaceName(opponent) << "\n";
    platform::DateTime start = game.engine().Now();
    int p = 0, o = 0;
    long frames = 0;
    for (;; ++frames) {
        CountSides(game.scene(), p, o);
        // Tested before the frame runs, so frames counts only completed ones; past 600 s on the
        // engine's clock the battle is left undecided.
        if (p == 0 || o == 0 || game.engine().Now().SecondsSince(start) > 600) break;
        game.backend().Frame();
    }
    double secs = game.engine().Now().SecondsSince(start);
    if (p == 0 || o == 0) {
        out << (o == 0 ? "WIN" : "LOST") << ": " << RaceName(o == 0 ? player : opponent) << " hold the field with "
            << (o == 0 ? p : o) << " soldiers after " << secs << " s (" << frames << " frames); fallen gold "
            << game.scene().canvasUI->WinGoldVal() << "\n";
    } else {
        out << "Undecided after " << secs << " s\n";
    }
    // A lost or undecided battle also returns 0.
    return 0;
}
