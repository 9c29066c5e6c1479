// The game's side of rewarded videos: the offer's buttons, the request to the ad controller,
// its two events and the reward of one free Spear soldier.
#include "battle/canvas_ui.h"
#include "effects/panel_fade.h"
#include "platform/scene/engine.h"

namespace {

// The time scale while the offer is open: the battle goes on at a tenth of its speed.
constexpr float kSlowMotion = 0.1f;

}  // namespace

void CanvasUI::OnClickVideoPanel() {
    if (pnlVideo) {
        if (auto* fade = pnlVideo->GetComponent<GiftPanelCode>()) fade->SetAlpha(0);
        pnlVideo->SetActive(true);
    }
    if (slowCamera) slowCamera->enabled = true;
    if (mainCamera) mainCamera->enabled = false;
    if (slowCamera && mainCamera) slowCamera->transform().SetPosition(mainCamera->transform().position());
    if (!listCombatUnit.empty()) {
        const int index = engine().random().Range(0, static_cast<int>(listCombatUnit.size()));
        if (CombatUnit* u = listCombatUnit[static_cast<size_t>(index)].get()) targetVector3 = u->transform().position();
    }
    engine().time().SetTimeScale(kSlowMotion);
    NoteFightEvent(BattleEventKind::OfferOpened);
}

void CanvasUI::OnClickVideoClose() {
    if (pnlVideo) pnlVideo->SetActive(false);
    engine().time().SetTimeScale(1);
    if (mainCamera) mainCamera->enabled = true;
    if (slowCamera) slowCamera->enabled = false;
    NoteFightEvent(BattleEventKind::OfferClosed);
}

void CanvasUI::ShowVideo() {
    if (pnlVideo) pnlVideo->SetActive(false);
    if (btVideoPanel) btVideoPanel->interactable = false;  // the battle's one video is spent
    NoteFightEvent(BattleEventKind::VideoAsked);
    // Speed and cameras come back with the ad controller's events. When no network can even
    // be asked, no event will come: they come back now rather than at the battle's result.
    const bool asked = adsScript && adsScript->CanShowVideo();
    if (adsScript) adsScript->ShowVideo();
    if (!asked) AdsScript_OnRewardedVideoOther(adsScript.get());
}

void CanvasUI::AdsScript_OnRewardedVideo(platform::Object*) { Reward(); }

// Whatever the screen: also in the main menu the battle camera is the one switched on.
void CanvasUI::AdsScript_OnRewardedVideoOther(platform::Object*) {
    engine().time().SetTimeScale(1);
    if (mainCamera) mainCamera->enabled = true;
    if (slowCamera) slowCamera->enabled = false;
    NoteFightEvent(BattleEventKind::NormalSpeed);
}

void CanvasUI::Reward() {
    engine().time().SetTimeScale(1);
    if (mainCamera) mainCamera->enabled = true;
    if (slowCamera) slowCamera->enabled = false;
    // Forced: no gold is charged, the cell may be taken, and the soldier joins the fight at once.
    if (gameState != EGameState::Default || !cube1) return;
    const CombatUnitData levels = *GetCombatData(CombatUnitKey(race, ECombatUnitType::Spear));
    if (!AddWarrior(cube1.get(), race, ECombatUnitType::Spear, true, &levels)) return;
    BattleEvent e{0, BattleEventKind::RewardSoldier, ECombatUnitType::Spear, levels.powerLevel, levels.defenseLevel,
                  cube1->X, cube1->Y};
    NoteFightEvent(e);
}
