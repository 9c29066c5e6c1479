// Scene assembly.
#include "content/game_scene.h"

#include "battle/canvas_ui.h"
#include "content/soldiers.h"
#include "platform/camera.h"
#include "platform/physics.h"
#include "platform/shape.h"

using platform::GameObject;
using platform::Vec3;

GameScene BuildGameScene(platform::Engine& engine) {
    platform::Scene& scene = engine.scene();
    GameScene gs;
    gs.sounds = SoundBank::Make();
    gs.gridOrigin = {6.75f, 0.0f, -2.25f};

    // The battlefield: a wide slab whose top is at height 0.
    gs.ground = scene.CreateGameObject("Ground");
    gs.ground->transform().SetPosition({0, -0.5f, 0});
    auto* box = gs.ground->AddComponent<platform::BoxCollider>();
    box->size = {80, 1, 60};
    gs.ground->AddComponent<platform::Shape>(platform::Primitive::Box, Vec3{80, 1, 60}, platform::Color{0.36f, 0.55f, 0.25f, 1});

    GameObject* controller = scene.CreateGameObject("CanvasUI");
    auto* canvas = controller->AddComponent<CanvasUI>();
    gs.canvasUI = canvas;

    // Cameras: the battle view (the main camera), the menu's preview stage and the fly-by.
    auto makeCamera = [&](const char* name, Vec3 at, Vec3 lookAt, bool main) {
        GameObject* g = scene.CreateGameObject(name);
        if (main) g->tag = "MainCamera";
        g->transform().SetPosition(at);
        g->transform().LookAt(lookAt);
        return g->AddComponent<platform::Camera>();
    };
    canvas->mainCamera = makeCamera("mainCamera", {0, 11, -13}, {0, 0, 0.5f}, true);
    canvas->selectCamera = makeCamera("selectCamera", {0, 1.6f, -34}, {0, 1.0f, -30}, false);
    canvas->slowCamera = makeCamera("slowCamera", {0, 11, -13}, {0, 0, 0}, true);
    canvas->slowCamera->enabled = false;
    canvas->selectCamera->enabled = false;

    // Strike effects of the three races, kept inactive as templates.
    auto effect = [&](const char* name, platform::Primitive p, platform::Color c) {
        GameObject* g = scene.CreateGameObject(name);
        g->AddComponent<platform::Shape>(p, Vec3{1.5f, 1.5f, 1.5f}, c);
        g->SetActive(false);
        return g;
    };
    canvas->effectHuman = effect("effectHuman", platform::Primitive::Sphere, {0.5f, 0.45f, 0.4f, 1});
    canvas->effectWoodElf = effect("effectWoodElf", platform::Primitive::Box, {0.6f, 0.85f, 1.0f, 0.7f});
    canvas->effectBarbarian = effect("effectBarbarian", platform::Primitive::Cone, {1.0f, 0.45f, 0.1f, 0.8f});

    // Soldier templates.
    GameObject* templates = scene.CreateGameObject("SoldierTemplates");
    platform::Ref<CombatUnit>* slots[3][5] = {
        {&canvas->humanSpearman, &canvas->humanSword, &canvas->humanArcher, &canvas->humanCalavary, &canvas->humanMage},
        {&canvas->woodElfSpearman, &canvas->woodElfSword, &canvas->woodElfArcher, &canvas->woodElfCalavary, &canvas->woodElfMage},
        {&canvas->barbarianSpearman, &canvas->barbarianSword, &canvas->barbarianArcher, &canvas->barbarianCalavary,
         &canvas->barbarianMage},
    };
    for (int r = 0; r < 3; ++r)
        for (int t = 0; t < 5; ++t)
            *slots[r][t] = BuildSoldierTemplate(scene, templates, canvas, static_cast<ERace>(r),
                                                static_cast<ECombatUnitType>(t), gs.sounds);
    return gs;
}

Vec3 CellPosition(const GameScene& gs, int row, int column) {
    return {gs.gridOrigin.x - 1.5f * static_cast<float>(column), gs.gridOrigin.y,
            gs.gridOrigin.z + 1.5f * static_cast<float>(row)};
}
