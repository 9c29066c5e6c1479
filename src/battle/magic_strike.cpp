// The magic strike: one charge buys a strike of the player's race on the whole enemy army:
// wood elves freeze every living enemy, humans drop a rock and barbarians set a fire on the
// centre of the living enemies. Five seconds of cool-down between strikes.
#include "battle/canvas_ui.h"
#include "platform/scene/engine.h"

void CanvasUI::OnClickMagic() {
    if (dtClickMagic) {
        if (SecondsSince(dtClickMagic) <= 5.0) return;  // exactly 5 s is still too early
        dtClickMagic.reset();
    }
    if (gameData.magicCount <= 0) return;
    if (!MagicStrike()) return;  // nothing to strike: no charge spent, no cool-down
    NoteFightEvent(BattleEventKind::MagicStrike);

    gameData.magicCount -= 1;
    if (lblMagic) lblMagic->text = std::to_string(gameData.magicCount);
    Save(gameData);
    dtClickMagic = engine().Now();
}

bool CanvasUI::MagicStrike() {
    auto isLivingEnemy = [this](const CombatUnit* u) { return u && u->Energy() > 0 && u->Race() != race; };
    platform::GameObject* effect = nullptr;
    if (auto it = dicEffect.find(race); it != dicEffect.end()) effect = it->second.get();

    int count = 0;
    platform::Vec3 sum{};
    for (auto& ref : listCombatUnit) {
        CombatUnit* u = ref.get();
        if (!isLivingEnemy(u)) continue;
        ++count;
        sum += u->transform().position();
        if (race == ERace::WoodElf) {
            if (effect) {
                platform::GameObject* frost = scene().Instantiate(*effect);
                frost->transform().SetPosition(u->transform().position());
                frost->SetActive(true);
                frost->SetParent(u->gameObject(), true);  // travels with the frozen soldier
                scene().Destroy(frost, 10);
            }
            u->Frozen();
        }
    }
    if (count == 0) return false;

    if (race != ERace::WoodElf && effect) {
        platform::GameObject* strike = scene().Instantiate(*effect);
        strike->transform().SetPosition(sum / static_cast<float>(count));
        strike->SetActive(true);
        const platform::Vec3 at = strike->transform().position();
        for (auto& ref : listCombatUnit) {
            CombatUnit* u = ref.get();
            if (!isLivingEnemy(u)) continue;
            if (race == ERace::Human)
                u->Rock(at);
            else if (race == ERace::Barbarian)
                u->Fire(at);
        }
        scene().Destroy(strike, 10);
        engine().Vibrate(60);  // the strike lands
    }
    return true;
}
