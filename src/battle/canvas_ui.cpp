// CanvasUI start-up tables, template lookup, placement and the start of the fight.
#include "battle/canvas_ui.h"

#include "platform/engine.h"

using platform::Vec3;

void CanvasUI::Start() { FillTables(); }

void CanvasUI::FillTables() {
    dicEffect.clear();
    dicEffect[ERace::Human] = effectHuman.get();
    dicEffect[ERace::WoodElf] = effectWoodElf.get();
    dicEffect[ERace::Barbarian] = effectBarbarian.get();
    dicCombatUnitPrize.clear();
    dicCombatUnitPrize[ECombatUnitType::Spear] = 100;
    dicCombatUnitPrize[ECombatUnitType::Archer] = 120;
    dicCombatUnitPrize[ECombatUnitType::Sword] = 150;
    dicCombatUnitPrize[ECombatUnitType::Cavalry] = 200;
    dicCombatUnitPrize[ECombatUnitType::Wizard] = 300;
}

CombatUnit* CanvasUI::GetSelectedWarrior(ERace r, ECombatUnitType type) const {
    const platform::Ref<CombatUnit>* table[3][5] = {
        {&humanSpearman, &humanSword, &humanArcher, &humanCalavary, &humanMage},
        {&woodElfSpearman, &woodElfSword, &woodElfArcher, &woodElfCalavary, &woodElfMage},
        {&barbarianSpearman, &barbarianSword, &barbarianArcher, &barbarianCalavary, &barbarianMage},
    };
    int ri = static_cast<int>(r), ti = static_cast<int>(type);
    if (ri < 0 || ri > 2 || ti < 0 || ti > 4) return nullptr;
    return table[ri][ti]->get();
}

CombatUnit* CanvasUI::PlaceSoldier(ERace r, ECombatUnitType type, Vec3 position, float angle) {
    CombatUnit* tmpl = GetSelectedWarrior(r, type);
    if (!tmpl) return nullptr;
    CombatUnit* unit = scene().Instantiate(*tmpl);
    unit->transform().SetLocalScale({0.8f, 0.8f, 0.8f});
    unit->SetCombatUnitType(r, type);
    unit->transform().Rotate(Vec3::Up(), angle, platform::Space::Self);
    unit->transform().SetPosition(position);
    unit->gameObject()->SetActive(true);
    AddToRoster(unit);
    return unit;
}

void CanvasUI::BeginSetUp(ERace playerRace, ERace opponentRace) {
    race = playerRace;
    otherRace = opponentRace;
    isBattleStarted = false;
    gameState = EGameState::Default;
    winGoldVal = 0;
}

void CanvasUI::StartFight() {
    for (auto& ref : listCombatUnit) {
        CombatUnit* u = ref.get();
        if (!u) continue;
        float r = engine().random().Range(-0.5f, 0.5f);
        // The facing vector is applied in the soldier's own axes: for a soldier turned only
        // about the vertical axis this shifts it sideways, along the grid's rows.
        u->transform().Translate(u->transform().forward() * r, platform::Space::Self);
        u->ActivetedController();
    }
    isBattleStarted = true;
}

void CanvasUI::VisitRefs(platform::RefVisitor& v) {
    for (auto* r : {&humanSpearman, &humanArcher, &humanSword, &humanCalavary, &humanMage, &woodElfSpearman,
                    &woodElfArcher, &woodElfSword, &woodElfCalavary, &woodElfMage, &barbarianSpearman,
                    &barbarianArcher, &barbarianSword, &barbarianCalavary, &barbarianMage})
        v(*r);
    v(effectHuman);
    v(effectWoodElf);
    v(effectBarbarian);
    v(mainCamera);
    v(selectCamera);
    v(slowCamera);
    v(listCombatUnit);
}
