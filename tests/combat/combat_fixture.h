// A real game scene in a headless engine, with helpers to place soldiers exactly where a
// case needs them and to reach into a soldier's private bonuses.
#pragma once

#include <gtest/gtest.h>

#include "battle/canvas_ui.h"
#include "combat/combat_unit.h"
#include "content/game_scene.h"
#include "platform/scene/engine.h"
#include "backends/headless/headless.h"

class CombatUnitTestAccess {
public:
    static void SetBonuses(CombatUnit& u, float ekPower, float ekDefense) {
        u.ekPower = ekPower;
        u.ekDefense = ekDefense;
    }
    static platform::CharacterController* Controller(CombatUnit& u) { return u.characterController.get(); }
    static platform::Animation* Anim(CombatUnit& u) { return u.anim.get(); }
    static void FireArrowManuel(CombatUnit& archer, CombatUnit& target) {
        archer.FireArrowManuel(TargetCombatUnit{platform::Ref<CombatUnit>(&target), 0});
    }
    static void FireArrow(CombatUnit& archer) { archer.FireArrow(); }
    static bool RockPending(const CombatUnit& u) { return u.dtRock.has_value(); }
    static bool FirePending(const CombatUnit& u) { return u.dtFire.has_value(); }
};

class CombatFixture : public ::testing::Test {
protected:
    CombatFixture() : backend(engine), gs(BuildGameScene(engine)) { engine.random().Seed(1234); }

    CanvasUI& canvas() { return *gs.canvasUI; }

    // A soldier standing at `pos` facing `angle` degrees about the vertical axis; its numbers
    // are the template's until the case changes them (before the first frame, so that its
    // start-up takes `energy` as its maximum).
    CombatUnit* Place(ERace race, ECombatUnitType type, platform::Vec3 pos, float angle = 0) {
        return canvas().PlaceSoldier(race, type, pos, angle);
    }

    // Starts the fight without the random start-up shift, so soldiers stand where they were put.
    void StartFight(ERace player = ERace::Human, ERace other = ERace::Barbarian) {
        std::vector<std::pair<CombatUnit*, platform::Vec3>> at;
        for (auto& r : canvas().Roster()) at.emplace_back(r.get(), r->transform().position());
        canvas().BeginSetUp(player, other);
        canvas().StartFight();
        for (auto& [u, p] : at) u->transform().SetPosition(p);
    }

    void Frames(long n) { backend.Frames(n); }

    platform::Engine engine;
    platform::HeadlessBackend backend;
    GameScene gs;
};
