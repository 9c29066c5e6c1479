// The placement grid's cells and the purchase bar's buttons.
#pragma once

#include "combat/game_types.h"
#include "platform/scene/component.h"
#include "platform/core/math.h"
#include "platform/ui/ui.h"

class CombatUnit;

// The placement grid's shape: 4 rows of 10 columns, 1.5 apart; columns 0..4 are the player's
// half, 5..9 the opponent's. The cells, the soldiers' places, the taps of scripts and the
// finger-size check all take their places from here.
namespace grid {
inline constexpr int kRows = 4;
inline constexpr int kColumns = 10;
inline constexpr int kPlayerColumns = 5;
inline constexpr float kPitch = 1.5f;

// The middle of the cell at `row` and `column`, from the middle of the first cell (row 0,
// column 0): columns run toward -x, rows toward +z.
inline platform::Vec3 CellCentre(platform::Vec3 first, int row, int column) {
    return {first.x - kPitch * static_cast<float>(column), first.y, first.z + kPitch * static_cast<float>(row)};
}
}  // namespace grid

// One grid cell: row X (0..3) and column Y (0..9; 0..4 the player's half).
class CubeS final : public platform::Cloneable<CubeS> {
public:
    int X = 0;
    int Y = 0;
    platform::Ref<CombatUnit> CombatUnitInfo;  // the soldier bought onto this cell
    void VisitRefs(platform::RefVisitor& v) override { v(CombatUnitInfo); }
};

// One button of the purchase bar: selects the unit type to buy.
class ButtonS final : public platform::Cloneable<ButtonS> {
public:
    ButtonS() = default;
    ButtonS(const ButtonS& o)
        : Cloneable(o), bt(o.bt), lblPrize(o.lblPrize), imgSelect(o.imgSelect), imgIcon(o.imgIcon), prize(o.prize),
          combatUnitType(o.combatUnitType) {}

    platform::ui::Event<ButtonS*> OnClick;  // raised with this button when `bt` is clicked
    platform::Ref<platform::ui::Button> bt;
    platform::Ref<platform::ui::Text> lblPrize;
    platform::Ref<platform::ui::Image> imgSelect;
    platform::Ref<platform::ui::Image> imgIcon;
    int prize = 0;
    ECombatUnitType combatUnitType = ECombatUnitType::Spear;

    void Start() override;
    void VisitRefs(platform::RefVisitor& v) override {
        v(bt);
        v(lblPrize);
        v(imgSelect);
        v(imgIcon);
    }
};
