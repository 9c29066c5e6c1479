// The main menu: browsing the races and unit types with their preview models and numbers,
// and buying power and defence upgrades with diamonds.
#include <sstream>

#include "battle/canvas_ui.h"
#include "combat/upgrade_levels.h"
#include "platform/scene/engine.h"

namespace {

// A number as the menu shows it: no trailing zeros ("10", "12.5").
std::string General(float v) {
    std::ostringstream os;
    // Seven significant digits hide float noise, so 0.1f prints as "0.1". From 10000000 upwards
    // the stream switches to exponent form.
    os.precision(7);
    os << v;
    return os.str();
}

// Any index other than 1 or 2 counts as Human.
ERace ShownRace(int selectedIndex) {
    return selectedIndex == 1 ? ERace::WoodElf : selectedIndex == 2 ? ERace::Barbarian : ERace::Human;
}

}  // namespace

void CanvasUI::SetSelectedWarrior() {
    for (auto& [key, model] : dicSelectedWarrior)
        if (model) model->gameObject()->SetActive(false);

    const ERace shown = ShownRace(selectedIndex);
    const int type = GetSelectedCombatUnitIndex();
    const std::string key = std::to_string(static_cast<int>(shown)) + "_" + std::to_string(type);
    SelectWarrior* preview = nullptr;
    for (auto& [k, model] : dicSelectedWarrior)
        if (k == key) preview = model.get();
    if (preview) preview->gameObject()->SetActive(true);

    const std::shared_ptr<CombatUnitData> levels = GetCombatData(key);
    const CombatUnit* tmpl = GetSelectedWarrior(shown, static_cast<ECombatUnitType>(type));
    if (tmpl) {
        if (btPower && btPower->lblVal1) btPower->lblVal1->text = General(tmpl->power);
        // The four rates added in this order, as the menu always has.
        float mean = (tmpl->defenseRateForArrow + tmpl->defenseRateForDragger + tmpl->defenseRateForSpear +
                      tmpl->defenseRateForSword) * 0.25f * 100.0f;
        if (btDefense && btDefense->lblVal1) btDefense->lblVal1->text = "%" + std::to_string(static_cast<int>(mean));
        if (lblEnergy) lblEnergy->text = "Energy " + General(tmpl->Energy());
    }
    if (btPower && btPower->imgLevel) btPower->imgLevel->fillAmount = static_cast<float>(levels->powerLevel) * 0.5f;
    if (btDefense && btDefense->imgLevel) btDefense->imgLevel->fillAmount = static_cast<float>(levels->defenseLevel) * 0.5f;

    auto row = [](int level, const Ref<BTUpdate>& display, const Ref<Text>& price, const Ref<Button>& plus, bool defense) {
        if (!upgrades::IsLevel(level)) return;  // a level the game never stores leaves the row as it was
        const upgrades::Level& r = upgrades::kLevels[level];
        if (display && display->lblVal2) display->lblVal2->text = defense ? r.defenseText : r.powerText;
        if (price) price->text = r.priceText;
        if (plus) plus->interactable = level < upgrades::kTopLevel;
    };
    row(levels->powerLevel, btPower, lblDiamondPower, btPlusPower, false);
    row(levels->defenseLevel, btDefense, lblDiamondDefense, btPlusDefense, true);

    if (preview) preview->SetLevel(*levels);
    if (btStart) btStart->interactable = true;
}

void CanvasUI::Plus(bool isDefense) {
    const ERace shown = ShownRace(selectedIndex);
    const std::string key = std::to_string(static_cast<int>(shown)) + "_" + std::to_string(GetSelectedCombatUnitIndex());
    std::shared_ptr<CombatUnitData> data = GetCombatData(key);
    int32_t& level = isDefense ? data->defenseLevel : data->powerLevel;
    if (level < upgrades::kTopLevel) {
        const int price = upgrades::kLevels[level > 0 ? level : 0].nextPrice;  // a level below 0 pays as 0
        if (gameData.diamondCount < price) {
            if (imgRedDiamond) imgRedDiamond->color = platform::Color::Red();
            dtRedDiamond = engine().Now();
        } else {
            level += 1;
            gameData.diamondCount -= price;
            if (lblDiamond) lblDiamond->text = std::to_string(gameData.diamondCount);
            SetCombatData(key, data);
        }
    }
    SetSelectedWarrior();
}

void CanvasUI::OnClickNextRace() {
    // Wraps past the end: with maxSelectedIndex 3 the order is 0, 1, 2, 0.
    selectedIndex = selectedIndex + 1 < maxSelectedIndex ? selectedIndex + 1 : 0;
    SetSelectedWarrior();
    gameData.selectedIndex = selectedIndex;
    Save(gameData);
}

void CanvasUI::OnClickPreviousRace() {
    selectedIndex = selectedIndex - 1 < 0 ? maxSelectedIndex - 1 : selectedIndex - 1;
    SetSelectedWarrior();
    gameData.selectedIndex = selectedIndex;
    Save(gameData);
}

namespace {

bool HasPreview(const std::vector<std::pair<std::string, platform::Ref<SelectWarrior>>>& previews, int race, int type) {
    const std::string key = std::to_string(race) + "_" + std::to_string(type);
    for (auto& [k, m] : previews)
        if (k == key) return true;
    return false;
}

// Every race shows the same unit type in the browser.
void WriteTypeForAll(IntDictionary& d, int selectedIndex, int type) {
    // Sets the selected index separately because the loop covers only races 0 to 2.
    d.Set(selectedIndex, type);
    for (int r = 0; r < 3; ++r) d.Set(r, type);
}

}  // namespace

void CanvasUI::OnClickNextType() {
    GameDataSelectedDicControl();
    int type = GetSelectedCombatUnitIndex() + 1;
    // Types must be numbered without gaps from 0, since the first missing key ends the cycle: with
    // types 0 to 3, stepping on from 3 finds no 4 and returns to 0.
    if (!HasPreview(dicSelectedWarrior, selectedIndex, type)) type = 0;
    WriteTypeForAll(*gameData.dicSelectedUnitTypeIndex, selectedIndex, type);
    Save(gameData);
    SetSelectedWarrior();
}

void CanvasUI::OnClickPreviousType() {
    GameDataSelectedDicControl();
    int type = GetSelectedCombatUnitIndex() - 1;
    // Stepping back from type 0 gives -1, which has no preview, so the search below wraps to the
    // last type.
    if (!HasPreview(dicSelectedWarrior, selectedIndex, type)) {
        // The greatest unit type among the previews of this race.
        const std::string prefix = std::to_string(selectedIndex) + "_";
        int best = 0;
        for (auto& [k, m] : dicSelectedWarrior) {
            // The prefix includes the underscore, so race 1 does not match a key such as "10_2".
            if (k.rfind(prefix, 0) != 0) continue;
            const std::string rest = k.substr(prefix.size());
            // Only plain digits, nine at most, get through, which keeps std::stoi from throwing:
            // 999999999 still fits a 32-bit int.
            if (rest.empty() || rest.find_first_not_of("0123456789") != std::string::npos || rest.size() > 9) continue;
            best = std::max(best, std::stoi(rest));
        }
        type = best;
    }
    WriteTypeForAll(*gameData.dicSelectedUnitTypeIndex, selectedIndex, type);
    Save(gameData);
    SetSelectedWarrior();
}
