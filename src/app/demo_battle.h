// A small scripted battle between two races: used by the play command until the window
// exists, by the headless script's `demo` command, by tests and by the benchmark.
#pragma once

#include <string>

#include "combat/game_types.h"
#include "content/game_scene.h"

struct DemoOutcome {
    bool decided = false;
    ERace winner = ERace::Human;
    int playerLeft = 0, opponentLeft = 0;
    double seconds = 0;  // wall-clock seconds from the start of the fight
    long frames = 0;
    float winGoldVal = 0;
};

// Places `perSide` soldiers of each race on their halves of the grid, row by row, and starts the
// fight: melee soldiers only (Spear, Sword and Cavalry in turn), or with `mixed` all five unit
// types in turn, archers and wizards included.
void SetUpDemoBattle(GameScene& scene, ERace player, ERace opponent, int perSide, bool mixed = false);
// The same armies placed on the battle screen, the fight not yet started (CanvasUI::StartFight
// starts it): SetUpDemoBattle is this and the start.
void PlaceDemoArmies(GameScene& scene, ERace player, ERace opponent, int perSide, bool mixed = false);

// Places two armies given as letters in placement order (S Spear, W Sword, A Archer, C Cavalry,
// M Wizard) and starts the fight. Soldier i of each army stands in rank i % 8 and file i / 8 of
// its side, the player's files running toward +x from the middle line and the opponent's toward
// -x; past 40 soldiers a side the armies reach beyond the placement grid. The two armies are
// placed in turn, soldier by soldier, as the opponent answers the player. Unknown letters are
// skipped.
void SetUpArmies(GameScene& scene, ERace player, const std::string& playerArmy, ERace opponent,
                 const std::string& opponentArmy);

// `perSide` soldiers a side, all five unit types in turn with `mixed` (melee types otherwise),
// laid out as SetUpArmies does: any size, not bounded by the grid.
void SetUpFieldBattle(GameScene& scene, ERace player, ERace opponent, int perSide, bool mixed = true);

// Counts the listed soldiers of each side; a side with none has lost.
void CountSides(const GameScene& scene, int& player, int& opponent);

bool ParseRace(const std::string& text, ERace& out);
