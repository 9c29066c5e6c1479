// The road of one battle: set-up, the start of the fight, the result, the payout 3 seconds
// later and the next set-up; and leaving for the main menu.
#include <string>

#include "battle/canvas_ui.h"
#include "platform/scene/engine.h"

namespace {

// These helpers skip empty references, so callers can switch parts of the screen without testing
// each one first.
void Show(const platform::Ref<platform::GameObject>& go, bool shown) {
    if (go) go->SetActive(shown);
}
template <class C>
void Show(const platform::Ref<C>& c, bool shown) {
    if (c) c->gameObject()->SetActive(shown);
}
void Usable(const platform::Ref<platform::ui::Button>& b, bool usable) {
    if (b) b->interactable = usable;
}
void Enable(const platform::Ref<platform::Camera>& c, bool on) {
    if (c) c->enabled = on;
}

}  // namespace

// The chosen index doubles as the race's number. It is stored and saved only after the set-up has
// been rebuilt.
void CanvasUI::OnClickStart() {
    InitilazieBattle(static_cast<ERace>(selectedIndex));
    gameData.selectedIndex = selectedIndex;
    Save(gameData);
}

// Returns the game to a fresh set-up, both from the start button and after a payout, so it has to
// undo whatever a fight changed: time scale, cameras, greyed buttons, soldiers, result and the
// gold won. Anything new that a fight alters needs its reset here as well.
void CanvasUI::InitilazieBattle(ERace r) {
    engine().time().SetTimeScale(1);
    dtClickMagic.reset();
    winGoldVal = 0;
    Usable(btVideoPanel, false);
    Show(pnlVideo, false);
    combatUnitType = ECombatUnitType::Spear;
    race = r;
    ClearCubes();
    ClearAllCombatUnit();
    dtResult.reset();
    gameState = EGameState::Default;
    Show(pnlResult, false);
    Show(selectUnit, false);
    Enable(mainCamera, true);
    Enable(selectCamera, false);
    Enable(slowCamera, false);
    isBattleStarted = false;
    for (auto& b : listButtonS) {
        if (!b) continue;
        Show(b->imgSelect, false);
        if (b->bt) {
            b->bt->colors.normalColor = platform::Color::White();
            b->bt->interactable = true;
        }
    }
    Usable(btClearCombatUnit, true);
    Show(pnlGold, true);
    // Has to follow the loop, which hides the mark on every button.
    if (!listButtonS.empty() && listButtonS[0]) Show(listButtonS[0]->imgSelect, true);
    FindOtherRace();
    Show(pnlMain, false);
    Show(pnlGame, true);
    CreateCubes();
    Show(redCube, true);
    SetLevelText(race);
    SetGold();
    Show(btStartBattle, false);
    Show(btMagic, false);
}

void CanvasUI::SetLevelText(ERace r) {
    Show(pnlLevel, true);
    // Levels count from 0 inside and from 1 on screen: GetLevel 0 shows "Level 1".
    if (lblLevel) lblLevel->text = "Level " + std::to_string(GetLevel(r) + 1);
    dtLevel = engine().Now();
}

// Locks the set-up controls before the soldiers are set going, and raises isBattleStarted only
// after they are shifted, activated and recorded.
void CanvasUI::OnClickStartBattle() {
    Show(btStartBattle, false);
    for (auto& b : listButtonS) {
        if (!b || !b->bt) continue;
        b->bt->colors.normalColor = platform::Color::Grey();
        b->bt->interactable = false;
    }
    Usable(btClearCombatUnit, false);
    Show(pnlGold, false);
    ShiftAndActivate();
    ClearCubes();
    Show(redCube, false);
    isBattleStarted = true;
    Usable(btVideoPanel, true);
    Show(btMagic, true);
}

// Draws one random number for each soldier present, in list order, and none for an empty entry.
// Changing the list's order or adding a draw gives the soldiers different shifts from the same
// random state.
void CanvasUI::ShiftAndActivate() {
    for (auto& ref : listCombatUnit) {
        CombatUnit* u = ref.get();
        if (!u) continue;
        float r = engine().random().Range(-0.5f, 0.5f);
        // The facing vector is applied in the soldier's own axes: for a soldier turned only
        // about the vertical axis this shifts it sideways, along the grid's rows.
        u->transform().Translate(u->transform().forward() * r, platform::Space::Self);
        u->ActivetedController();
    }
    // Comes after the loop because a battle code holds the positions after the shift and the
    // random state of that moment.
    RecordBattleCode();
}

// The same start as OnClickStartBattle without touching buttons, panels or cubes.
void CanvasUI::StartFight() {
    ShiftAndActivate();
    isBattleStarted = true;
}

// Notes the moment from which the payout is timed. Speed and cameras are put back because the
// fight may end during slow motion.
void CanvasUI::ShowOutcome() {
    dtResult = engine().Now();
    Show(pnlResult, true);
    Show(pnlVideo, false);
    Usable(btVideoPanel, false);
    engine().time().SetTimeScale(1);
    Enable(mainCamera, true);
    Enable(slowCamera, false);
}

// Changes nothing while both sides have soldiers. It must take effect once per fight, since each
// call that finds a side gone adds to the player's totals.
void CanvasUI::ResultStep() {
    int opponents = 0, players = 0;
    for (auto& u : listCombatUnit) {
        if (!u) continue;
        if (u->Race() == otherRace)
            ++opponents;
        else
            ++players;
    }
    if (opponents == 0) {
        // Tested first: an empty field is a win.
        if (lblResult) {
            lblResult->text = "WIN";
            lblResult->color = platform::Color::Blue();
        }
        gameState = EGameState::Win;
        ShowOutcome();
        SetLevelData(gameData, race);
        const ERace next = GetRandomRace();
        if (!gameData.dicOtherRace) gameData.dicOtherRace = IntDictionary{};
        gameData.dicOtherRace->Set(selectedIndex, static_cast<int32_t>(next));
        // Read after SetLevelData, so a level changed there counts towards the reward. GetLevel 2
        // pays 3 diamonds.
        const int earned = GetLevel(race) + 1;
        if (lblEarnDiamond) lblEarnDiamond->text = "+ " + std::to_string(earned);
        gameData.diamondCount += earned;
        gameData.totalDiamondCount += earned;
        if (lblDiamond) lblDiamond->text = std::to_string(gameData.diamondCount);
        StartCoroutine(WriteUser(gameData.guid.value_or(""), gameData.username.value_or(""), gameData.totalDiamondCount, false));
        Save(gameData);
    } else if (players == 0) {
        if (lblResult) {
            lblResult->text = "LOST";
            lblResult->color = platform::Color::Red();
        }
        gameState = EGameState::Lost;
        ShowOutcome();
        if (lblEarnDiamond) lblEarnDiamond->text = "---";
        // A loss adds one to the running total only; diamondCount stays as it was.
        gameData.totalDiamondCount += 1;
        StartCoroutine(WriteUser(gameData.guid.value_or(""), gameData.username.value_or(""), gameData.totalDiamondCount, false));
    }
}

void CanvasUI::PayoutStep() {
    gameData.magicGold += static_cast<int>(winGoldVal);
    const int charges = gameData.magicGold / 100;
    gameData.magicGold -= 100 * charges;
    gameData.magicCount += charges;
    if (lblMagic) lblMagic->text = std::to_string(gameData.magicCount);
    Save(gameData);
    InitilazieBattle(race);
    dtResult.reset();
}

void CanvasUI::GoHome() {
    // Leaving ends the fight as played: its code is the fight up to here.
    NoteFightEvent(BattleEventKind::Left);
    // The leaving event has to be noted before the record is finished, and both come before the
    // soldiers are cleared.
    FinishFightRecord();
    Show(selectUnit, true);
    Enable(selectCamera, true);
    Enable(mainCamera, false);
    Show(pnlGame, false);
    Show(pnlMain, true);
    ClearAllCombatUnit();
    ClearCubes();
    // Drops the result's time, so it does not carry over into the menu.
    dtResult.reset();
    gameState = EGameState::Default;
    isBattleStarted = false;
    Show(pnlResult, false);
}
