// Battle codes in the battle flow: recording the starting state of every fight, and starting a
// fight again from a recorded state.
#include "battle/battle_code.h"
#include "battle/canvas_ui.h"
#include "combat/upgrade_levels.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/log.h"

namespace {

// The highest upgrade level whose bonus the soldier has.
int LevelOf(float bonus, float upgrades::Level::*which) {
    for (int level = upgrades::kTopLevel; level > 0; --level)
        if (bonus >= upgrades::kLevels[level].*which) return level;
    return 0;
}
int PowerLevelOf(float ekPower) { return LevelOf(ekPower, &upgrades::Level::power); }
int DefenseLevelOf(float ekDefense) { return LevelOf(ekDefense, &upgrades::Level::defense); }

}  // namespace

void CanvasUI::RecordBattleCode() {
    BattleCode code;
    code.contentVersion = contentVersion;
    code.playerRace = race;
    code.otherRace = otherRace;
    code.random = engine().random().State();
    for (auto& ref : listCombatUnit) {
        const CombatUnit* u = ref.get();
        if (!u) continue;
        code.soldiers.push_back({u->Race(), u->CombatUnitType(), PowerLevelOf(u->EkPower()),
                                 DefenseLevelOf(u->EkDefense()), u->transform().position()});
    }
    battleCodeText = EncodeBattleCode(code);
    platform::Log::Info("Battle code " + battleCodeText);
}

void CanvasUI::StartReplay(const BattleCode& code) {
    InitilazieBattle(code.playerRace);  // the battle screen, cameras and purchase bar of a set-up
    otherRace = code.otherRace;
    for (const BattleCodeSoldier& s : code.soldiers) {
        const bool player = s.race == code.playerRace;
        CombatUnit* u = CopyTemplate(s.race, s.type, s.position, player ? -90.0f : 90.0f);
        if (!u) continue;
        u->gameObject()->SetActive(true);
        AddToRoster(u);
        CombatUnitData levels;
        levels.powerLevel = s.powerLevel;
        levels.defenseLevel = s.defenseLevel;
        u->SetLevel(levels);
    }
    // What starting the fight does, without a new shift: the positions already carry it.
    if (btStartBattle) btStartBattle->gameObject()->SetActive(false);
    for (auto& b : listButtonS) {
        if (!b || !b->bt) continue;
        b->bt->colors.normalColor = platform::Color::Grey();
        b->bt->interactable = false;
    }
    if (btClearCombatUnit) btClearCombatUnit->interactable = false;
    if (pnlGold) pnlGold->SetActive(false);
    for (auto& ref : listCombatUnit)
        if (ref) ref->ActivetedController();
    ClearCubes();
    if (redCube) redCube->SetActive(false);
    isBattleStarted = true;
    if (btVideoPanel) btVideoPanel->interactable = true;
    if (btMagic) btMagic->gameObject()->SetActive(true);
    engine().random().SetState(code.random);
    RecordBattleCode();
}
