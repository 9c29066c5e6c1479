// CanvasUI: the one scene controller. It owns the roster of soldiers of both armies and the
// state of the current battle; soldiers and arrows ask it for targets. This header grows with
// the game: the battle side lives in battle/, the roster operations in combat/roster.cpp.
#pragma once

#include <map>
#include <optional>
#include <vector>

#include "battle/grid.h"
#include "combat/combat_unit.h"
#include "combat/energy_bar.h"
#include "combat/game_types.h"
#include "combat/select_warrior.h"
#include "leaderboard/pnl_cup.h"
#include "menus/bt_update.h"
#include "platform/camera.h"
#include "platform/component.h"
#include "platform/ui.h"

class CanvasUI final : public platform::Cloneable<CanvasUI>, public platform::ui::PointerHandler {
public:
    template <class T>
    using Ref = platform::Ref<T>;
    using GameObject = platform::GameObject;
    using Button = platform::ui::Button;
    using Text = platform::ui::Text;
    using Image = platform::ui::Image;

    // ---- Scene-set references (the scene assigns them; the code never does) --------------
    Ref<CubeS> cube1, cube2;
    Ref<CombatUnit> humanSpearman, humanArcher, humanSword, humanCalavary, humanMage;
    Ref<CombatUnit> woodElfSpearman, woodElfArcher, woodElfSword, woodElfCalavary, woodElfMage;
    Ref<CombatUnit> barbarianSpearman, barbarianArcher, barbarianSword, barbarianCalavary, barbarianMage;
    Ref<SelectWarrior> humanSpearSW, humanArcherSW, humanSwordSW, humanCalavarySW;
    Ref<SelectWarrior> woodElfSpearSW, woodElfArcherSW, woodElfSwordSW, woodElfCalavarySW;
    Ref<SelectWarrior> barbarianSpearSW, barbarianArcherSW, barbarianSwordSW, barbarianCalavarySW;
    Ref<GameObject> effectHuman, effectWoodElf, effectBarbarian;
    Ref<GameObject> pnlMain, pnlGame, pnlCup, pnlCups, pnlMessage, pnlVideo, pnlLoading, pnlResult, pnlLevel, pnlGold,
        pnlRateUs, selectUnit, redCube;
    Ref<platform::Camera> mainCamera, selectCamera, slowCamera;
    Ref<Button> btStartBattle, btNext, btPrevious, btStart, btMagic, btMoreGames, btMessageNo, btMessageYes, btBackHome,
        btClearCombatUnit, btShare, btVideoPanel, btVideo, btVideoOK, btVideoClose, btNextType, btPreviousType,
        btPlusPower, btPlusDefense, btCup, btCup2, btSave, btLaterRate, btRateUs, btRateUsPanel;
    std::vector<Ref<ButtonS>> listButtonS;
    Ref<BTUpdate> btPower, btDefense;
    Ref<Text> lblMagic, lblEnergy, lblMessage, lblResult, lblLevel, lblGold, lblDiamond, lblDiamondDefense,
        lblDiamondPower, lblEarnDiamond;
    Ref<Image> imgRedDiamond, imgStore;
    std::string spriteGoogle = "storeGoogle", spriteAmazon = "storeAmazon";
    Ref<platform::ui::InputField> inputField;
    Ref<EnergyBar> energyBar, energyBarRed;

    // Soldiers and arrows step every frame while this is false (it always is); were it true
    // they would step on the fixed physics clock instead.
    static inline bool isFixed = false;

    // ---- Battle state read by the soldiers ----------------------------------------------
    ERace Race() const { return race; }
    bool IsBattleStarted() const { return isBattleStarted; }

    // ---- Roster --------------------------------------------------------------------------
    // The nearest living soldier not of `currentRace` to `currentObject`; ties go to the one
    // listed first.
    std::optional<TargetCombatUnit> FindTargetEnemy(const platform::GameObject* currentObject, ERace currentRace) const;
    // The nearest living, wounded soldier of `currentRace` (the asker included).
    std::optional<TargetCombatUnit> FindTarget(const platform::GameObject* currentObject, ERace currentRace) const;
    // Takes a fallen soldier off the roster and books its value toward magic gold.
    void RemoveWarrior(CombatUnit* combatUnit);
    // Appends a placed soldier to the roster (placement and the video reward use this).
    void AddToRoster(CombatUnit* combatUnit) { listCombatUnit.emplace_back(combatUnit); }
    const std::vector<platform::Ref<CombatUnit>>& Roster() const { return listCombatUnit; }
    float WinGoldVal() const { return winGoldVal; }

    // ---- Battle --------------------------------------------------------------------------
    // The soldier template of a race and unit type; null for races that are not played.
    CombatUnit* GetSelectedWarrior(ERace race, ECombatUnitType combatUnitType) const;
    // Copies a template onto the field at `position`, turned by `angle` degrees, and enters it
    // in the roster (the placement part of buying a soldier).
    CombatUnit* PlaceSoldier(ERace race, ECombatUnitType type, platform::Vec3 position, float angle);
    // Sets who fights whom in the coming battle (the set-up does this before buying).
    void BeginSetUp(ERace playerRace, ERace opponentRace);
    // Starts the fight: every listed soldier gets its small random shift and is activated.
    void StartFight();
    ERace OtherRace() const { return otherRace; }
    const std::map<ECombatUnitType, int>& Prices() const { return dicCombatUnitPrize; }

    void Start() override;
    void VisitRefs(platform::RefVisitor& v) override;

private:
    void FillTables();

    ERace race = ERace::Human;
    ERace otherRace = ERace::Human;
    EGamePlayType gamePlayType = EGamePlayType::Single;
    bool isBattleStarted = false;
    EGameState gameState = EGameState::Default;
    float winGoldVal = 0;
    std::vector<platform::Ref<CombatUnit>> listCombatUnit;
    std::map<ERace, platform::Ref<platform::GameObject>> dicEffect;
    std::map<ECombatUnitType, int> dicCombatUnitPrize;
};
