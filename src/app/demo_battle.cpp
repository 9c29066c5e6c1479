// Demo battle set-up.
#include "app/demo_battle.h"

#include "battle/canvas_ui.h"

void SetUpDemoBattle(GameScene& scene, ERace player, ERace opponent, int perSide, bool mixed) {
    CanvasUI& c = *scene.canvasUI;
    c.BeginSetUp(player, opponent);
    const ECombatUnitType melee[] = {ECombatUnitType::Spear, ECombatUnitType::Sword, ECombatUnitType::Cavalry};
    const ECombatUnitType all[] = {ECombatUnitType::Spear, ECombatUnitType::Archer, ECombatUnitType::Sword,
                                   ECombatUnitType::Wizard, ECombatUnitType::Cavalry};
    for (int i = 0; i < perSide && i < 20; ++i) {
        int row = i % 4, col = i / 4;
        ECombatUnitType kind = mixed ? all[i % 5] : melee[i % 3];
        // The player's half faces the opponent (-x), the opponent's half faces back (+x).
        c.PlaceSoldier(player, kind, CellPosition(scene, row, 4 - col), -90.0f);
        c.PlaceSoldier(opponent, kind, CellPosition(scene, row, 5 + col), 90.0f);
    }
    c.StartFight();
}

void CountSides(const GameScene& scene, int& player, int& opponent) {
    player = opponent = 0;
    const CanvasUI& c = *scene.canvasUI;
    for (const auto& ref : c.Roster()) {
        const CombatUnit* u = ref.get();
        if (!u) continue;
        if (u->Race() == c.OtherRace())
            ++opponent;
        else
            ++player;
    }
}

bool ParseRace(const std::string& text, ERace& out) {
    for (ERace r : {ERace::Human, ERace::WoodElf, ERace::Barbarian}) {
        if (text == RaceName(r) || text == std::to_string(static_cast<int>(r))) {
            out = r;
            return true;
        }
    }
    return false;
}
