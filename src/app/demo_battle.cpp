// Demo battle set-up.
#include "app/demo_battle.h"

#include <algorithm>

#include "battle/canvas_ui.h"

// Fills the two sides of the battle screen with soldiers through CanvasUI and counts who is left.
// Each set-up path calls BeginSetUp with both races, then PlaceSoldier for each soldier, and
// StartFight last; PlaceDemoArmies stops before that last step. SetUpFieldBattle only writes a
// string of unit letters and hands it to SetUpArmies for both sides.
void SetUpDemoBattle(GameScene& scene, ERace player, ERace opponent, int perSide, bool mixed) {
    PlaceDemoArmies(scene, player, opponent, perSide, mixed);
    scene.canvasUI->StartFight();
}

void PlaceDemoArmies(GameScene& scene, ERace player, ERace opponent, int perSide, bool mixed) {
    CanvasUI& c = *scene.canvasUI;
    c.BeginSetUp(player, opponent);
    const ECombatUnitType melee[] = {ECombatUnitType::Spear, ECombatUnitType::Sword, ECombatUnitType::Cavalry};
    const ECombatUnitType all[] = {ECombatUnitType::Spear, ECombatUnitType::Archer, ECombatUnitType::Sword,
                                   ECombatUnitType::Wizard, ECombatUnitType::Cavalry};
    // The cap of 20 is the 4 rows by 5 columns of one side's half; a larger perSide is cut without
    // a word. For i = 7 the row is 3 and col is 1, so the player's soldier takes column 3 and the
    // opponent's column 6, mirrored about the middle.
    for (int i = 0; i < perSide && i < 20; ++i) {
        int row = i % 4, col = i / 4;
        ECombatUnitType kind = mixed ? all[i % 5] : melee[i % 3];
        // The player's half faces the opponent (-x), the opponent's half faces back (+x).
        c.PlaceSoldier(player, kind, CellPosition(scene, row, 4 - col), -90.0f);
        c.PlaceSoldier(opponent, kind, CellPosition(scene, row, 5 + col), 90.0f);
    }
}

namespace {

bool UnitTypeOfLetter(char letter, ECombatUnitType& out) {
    switch (letter) {
        case 'S': out = ECombatUnitType::Spear; return true;
        case 'W': out = ECombatUnitType::Sword; return true;
        case 'A': out = ECombatUnitType::Archer; return true;
        case 'C': out = ECombatUnitType::Cavalry; return true;
        case 'M': out = ECombatUnitType::Wizard; return true;
        default: return false;
    }
}

}  // namespace

void SetUpArmies(GameScene& scene, ERace player, const std::string& playerArmy, ERace opponent,
                 const std::string& opponentArmy) {
    CanvasUI& c = *scene.canvasUI;
    c.BeginSetUp(player, opponent);
    const size_t n = std::max(playerArmy.size(), opponentArmy.size());
    for (size_t i = 0; i < n; ++i) {
        // Ranks run from -2 to 5, so two lie on either side of the grid's rows 0 to 3. Letter 11
        // gives rank 1, file 1: column 3 for the player, column 6 for the opponent.
        const int rank = static_cast<int>(i % 8) - 2, file = static_cast<int>(i / 8);
        ECombatUnitType kind{};
        if (i < playerArmy.size() && UnitTypeOfLetter(playerArmy[i], kind))
            c.PlaceSoldier(player, kind, CellPosition(scene, rank, 4 - file), -90.0f);
        if (i < opponentArmy.size() && UnitTypeOfLetter(opponentArmy[i], kind))
            c.PlaceSoldier(opponent, kind, CellPosition(scene, rank, 5 + file), 90.0f);
    }
    c.StartFight();
}

void SetUpFieldBattle(GameScene& scene, ERace player, ERace opponent, int perSide, bool mixed) {
    const char* cycle = mixed ? "SAWMC" : "SWC";
    const size_t len = mixed ? 5 : 3;
    std::string army;
    for (int i = 0; i < perSide; ++i) army += cycle[static_cast<size_t>(i) % len];
    SetUpArmies(scene, player, army, opponent, army);
}

void CountSides(const GameScene& scene, int& player, int& opponent) {
    player = opponent = 0;
    const CanvasUI& c = *scene.canvasUI;
    for (const auto& ref : c.Roster()) {
        const CombatUnit* u = ref.get();
        if (!u) continue;
        // Whoever is not of the other race counts for the player, so the two races must differ.
        if (u->Race() == c.OtherRace())
            ++opponent;
        else
            ++player;
    }
}

// Takes the exact name or the enum's number as text; out is left alone on failure.
bool ParseRace(const std::string& text, ERace& out) {
    for (ERace r : {ERace::Human, ERace::WoodElf, ERace::Barbarian}) {
        if (text == RaceName(r) || text == std::to_string(static_cast<int>(r))) {
            out = r;
            return true;
        }
    }
    return false;
}
