// The placement grid, the budgets, buying soldiers by tapping cells, and the opponent's army.
#include <string>

#include "battle/canvas_ui.h"
#include "platform/core/log.h"
#include "platform/scene/engine.h"
#include "platform/physics/physics.h"

using platform::Vec3;

namespace {
// Runs the buying phase before a fight. SetGold fills both budgets and CreateCubes lays out the
// cells; each tap that buys a soldier through AddWarrior is answered by one opponent purchase,
// after which ControlForBattle decides whether buying is over. The player's and the opponent's
// purchases share AddWarrior, which tells them apart by race, so race and otherRace must differ.
// cubesForOther holds the opponent's cells still open to it and shrinks with its purchases, so it
// has to be rebuilt before another set-up.
constexpr int kCheapest = 100;  // the fixed minimum every budget check compares with
}

// Both budgets grow with the level of the player's race, and the opponent's is larger by the level
// squared: level 4 gives the player 500 and the opponent 516.
void CanvasUI::SetGold() {
    const int level = GetLevel(race);
    gold = 50 * level + 300;
    otherGold = level * level + 50 * level + 300;
    if (lblGold) lblGold->text = std::to_string(gold);
}

void CanvasUI::CreateCubes() {
    ClearCubes();
    cubesForOther.clear();
    if (!cube1 || !cube2) return;
    const Vec3 origin = cube1->transform().position();
    for (int x = 0; x < grid::kRows; ++x) {
        for (int y = 0; y < grid::kColumns; ++y) {
            const CubeS& tmpl = (x + y) % 2 == 0 ? *cube1 : *cube2;
            CubeS* cell = scene().Instantiate(tmpl);
            cell->transform().SetPosition(grid::CellCentre(origin, x, y));
            cell->X = x;
            cell->Y = y;
            cell->gameObject()->SetActive(true);
            cubes.emplace_back(cell);
            if (y >= grid::kPlayerColumns) cubesForOther.emplace_back(cell);
        }
    }
}

// Destroys the cells but leaves cubesForOther alone, which is why CreateCubes empties that list
// itself.
void CanvasUI::ClearCubes() {
    for (auto& c : cubes)
        if (c) scene().Destroy(c->gameObject());
    cubes.clear();
}

// Reuses the existing cells for a new set-up: it unlinks their soldiers without destroying them
// and gives the opponent its whole half back. The soldiers themselves go through
// ClearAllCombatUnit.
void CanvasUI::ClearCubeWaarrior() {
    cubesForOther.clear();
    for (auto& c : cubes) {
        if (!c) continue;
        c->CombatUnitInfo = nullptr;
        if (c->Y > 4) cubesForOther.push_back(c);
    }
}

void CanvasUI::ButtonS_OnClick(ButtonS* buttonS) {
    for (auto& b : listButtonS)
        if (b && b->imgSelect) b->imgSelect->gameObject()->SetActive(false);
    if (!buttonS) return;
    if (buttonS->imgSelect) buttonS->imgSelect->gameObject()->SetActive(true);
    combatUnitType = buttonS->combatUnitType;
}

void CanvasUI::OnPointerDown(platform::Vec2) {}
void CanvasUI::OnDrag(platform::Vec2) {}

void CanvasUI::OnPointerUp(platform::Vec2 position) {
    platform::Camera* cam = platform::Camera::Main(scene());
    if (!cam) return;
    auto hit = platform::physics::Raycast(scene(), cam->ScreenPointToRay(position));
    if (!hit) return;
    // The first behaviour of the object hit must be a cell.
    CubeS* cell = nullptr;
    // The search stops at the first behaviour whatever its type, so a cell placed after another
    // behaviour on the object is not found.
    for (auto& c : hit->gameObject->components()) {
        if (auto* b = dynamic_cast<platform::Behaviour*>(c.get())) {
            cell = dynamic_cast<CubeS*>(b);
            break;
        }
    }
    if (!cell) return;
    if (pnlMessage && pnlMessage->activeSelf()) return;
    // A refused purchase ends here, so the opponent gets no turn for it.
    if (!AddWarrior(cell, race, combatUnitType, false)) return;
    if (gamePlayType == EGamePlayType::Single) {
        AddEnemyCombatUnit();
        ControlForBattle();
    }
}

bool CanvasUI::AddWarrior(CubeS* cube, ERace r, ECombatUnitType type, bool isForce, const CombatUnitData* levels) {
    if (!cube) return false;
    if (r == race && !isForce && gold < kCheapest) return false;

    // Each army faces the other from its own half; a cell of the wrong half has no angle.
    const bool playerHalf = cube->Y >= 0 && cube->Y < grid::kPlayerColumns;
    const bool otherHalf = cube->Y >= grid::kPlayerColumns && cube->Y < grid::kColumns;
    float angle = 0;
    if (r == race)
        angle = playerHalf ? -90.0f : 0.0f;
    else
        angle = otherHalf ? 90.0f : 0.0f;
    if (angle == 0) return false;
    if (cube->CombatUnitInfo && !isForce) return false;

    CombatUnit* unit = CopyTemplate(r, type, cube->transform().position(), angle);
    if (!unit) return false;

    if (isForce) {
        unit->gameObject()->SetActive(true);
        unit->ActivetedController();
        AddToRoster(unit);
    } else {
        cube->CombatUnitInfo = unit;
        unit->gameObject()->SetActive(true);
        AddToRoster(unit);
        auto price = dicCombatUnitPrize.find(type);
        int cost = price != dicCombatUnitPrize.end() ? price->second : 0;
        if (r == otherRace)
            otherGold -= cost;
        else
            gold -= cost;
        if (lblGold) lblGold->text = std::to_string(gold);
        if (r != otherRace) engine().Vibrate(20);  // a purchase felt under the finger
    }

    // Opponents always fight at the base levels.
    if (levels)
        unit->SetLevel(*levels);
    else if (r == race)
        unit->SetLevel(*GetCombatData(CombatUnitKey(r, type)));
    else
        unit->SetLevel(CombatUnitData{});
    return true;
}

void CanvasUI::ControlForBattle() {
    const size_t f = cubesForOther.size();
    int empty = 0;
    for (auto& c : cubes)
        if (c && c->Y < grid::kPlayerColumns && !c->CombatUnitInfo) ++empty;
    const bool full = empty == 0;

    bool over = false;
    if (f == 0 && full) {
        over = true;
    } else if (otherGold < kCheapest && gold < kCheapest) {
        over = true;
    } else if (empty <= 24 && gold >= kCheapest) {
        return;  // the player goes on buying
    } else {
        // The player can buy no more: the opponent spends the rest of its budget.
        while (otherGold >= kCheapest && !cubesForOther.empty()) {
            const size_t before = cubesForOther.size();
            AddEnemyCombatUnit();
            if (cubesForOther.size() == before) break;  // nothing it can still afford
        }
        over = true;
    }
    if (over) {
        if (btStartBattle) btStartBattle->gameObject()->SetActive(true);
        if (pnlGold) pnlGold->SetActive(false);
    }
}

void CanvasUI::ClearAllCombatUnit() {
    for (auto& u : listCombatUnit)
        if (u) u->Destroy();
    listCombatUnit.clear();
}

ERace CanvasUI::GetRandomRace() {
    std::vector<ERace> candidates{ERace::Human, ERace::WoodElf, ERace::Barbarian};
    candidates.erase(std::remove(candidates.begin(), candidates.end(), race), candidates.end());
    // Barbarians are met only from the fifth win of a race on.
    if (race != ERace::Barbarian && GetLevel(race) <= 4)
        candidates.erase(std::remove(candidates.begin(), candidates.end(), ERace::Barbarian), candidates.end());
    // The upper bound is exclusive, and the list is never empty here: a human player at level 4 or
    // below still has wood elves left.
    return candidates[static_cast<size_t>(engine().random().Range(0, static_cast<int>(candidates.size())))];
}

// The opponent is remembered per selectedIndex, so the same one returns until its entry changes. A
// new draw is written only to the record in memory; nothing is saved here.
void CanvasUI::FindOtherRace() {
    if (!gameData.dicOtherRace) gameData.dicOtherRace = IntDictionary{};
    const int32_t* stored = gameData.dicOtherRace->Find(selectedIndex);
    // A stored race that cannot be fought (not one of the three played races, or the player's
    // own) counts as none: a new one is drawn and replaces it.
    if (stored && (*stored < 0 || *stored > 2 || *stored == static_cast<int32_t>(race))) {
        platform::Log::Warning("The saved opponent race " + std::to_string(*stored) + " for race " +
                               std::to_string(selectedIndex) + " cannot be fought; drew a new one");
        stored = nullptr;
    }
    if (stored) {
        otherRace = static_cast<ERace>(*stored);
    } else {
        otherRace = GetRandomRace();
        gameData.dicOtherRace->Set(selectedIndex, static_cast<int32_t>(otherRace));
    }
}

void CanvasUI::AddEnemyCombatUnit() {
    if (cubesForOther.empty()) return;
    const int index = engine().random().Range(0, static_cast<int>(cubesForOther.size()));

    std::vector<ECombatUnitType> candidates{ECombatUnitType::Archer, ECombatUnitType::Cavalry, ECombatUnitType::Spear,
                                            ECombatUnitType::Sword, ECombatUnitType::Wizard};
    auto drop = [&](ECombatUnitType t) {
        candidates.erase(std::remove(candidates.begin(), candidates.end(), t), candidates.end());
    };
    // What the purse cannot pay for is left out (the Wizard below 300, ..., the Archer below 120).
    for (int t = 0; t < 5; ++t)
        if (otherGold < unitPrices[t]) drop(static_cast<ECombatUnitType>(t));
    int opponents = 0;
    for (auto& u : listCombatUnit)
        if (u && u->Race() == otherRace) ++opponents;
    if (opponents <= 3) drop(ECombatUnitType::Wizard);  // wizards only behind a front of four
    if (otherGold < kCheapest || candidates.empty()) return;

    ECombatUnitType type = candidates[static_cast<size_t>(engine().random().Range(0, static_cast<int>(candidates.size())))];
    Ref<CubeS> cell = cubesForOther[static_cast<size_t>(index)];
    AddWarrior(cell.get(), otherRace, type, false);
    cubesForOther.erase(cubesForOther.begin() + index);
}
