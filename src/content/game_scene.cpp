// Scene assembly.
#include "content/game_scene.h"

#include "ads/ads_scene.h"
#include "battle/canvas_ui.h"
#include "battle/grid.h"
#include "content/battle_framing.h"
#include "content/interface.h"
#include "content/preview_stage.h"
#include "content/scenery.h"
#include "content/soldiers.h"
#include "content/unit_table.h"
#include "effects/lightning.h"
#include "effects/scroll_uv_clouds.h"
#include "platform/media/audio.h"
#include "platform/media/camera.h"
#include "platform/physics/physics.h"
#include "platform/media/shape.h"
#include "save/sound_setting.h"

using platform::GameObject;
using platform::Vec3;

namespace {


// The two cell looks of the placement grid, kept inactive: the set-up copies them into a
// checkerboard from cube1's position, and only the copies take taps. The marker over the
// opponent's half shows where the player cannot place.
void BuildGridTemplates(platform::Scene& scene, const GameScene& gs, CanvasUI& c) {
    auto cell = [&](const char* name, Vec3 at, int column, platform::Color color) {
        GameObject* g = scene.CreateGameObject(name);
        g->transform().SetPosition(at);
        auto* cube = g->AddComponent<CubeS>();  // the first behaviour: the tap handler looks for it
        cube->X = 0;
        cube->Y = column;
        auto* collider = g->AddComponent<platform::BoxCollider>();
        collider->size = {1.4f, 0.1f, 1.4f};  // top face at 0.05, just above the ground
        g->AddComponent<platform::Shape>(platform::Primitive::Box, Vec3{1.4f, 0.1f, 1.4f}, color)->castShadow = false;
        g->SetActive(false);
        return cube;
    };
    c.cube1 = cell("cube1", gs.gridOrigin, 0, {0.86f, 0.82f, 0.62f, 1});
    c.cube2 = cell("cube2", CellPosition(gs, 0, 1), 1, {0.62f, 0.56f, 0.4f, 1});

    // Columns 5..9, x from origin - 7.5 to origin - 13.5, plus half a cell either side.
    GameObject* red = scene.CreateGameObject("redCube");
    const Vec3 centre = (CellPosition(gs, 0, 5) + CellPosition(gs, 3, 9)) * 0.5f;
    red->transform().SetPosition({centre.x, 0.08f, centre.z});
    auto* shape = red->AddComponent<platform::Shape>(platform::Primitive::Box, Vec3{7.5f, 0.02f, 6.0f},
                                                     platform::Color{0.95f, 0.15f, 0.1f, 0.3f});
    shape->castShadow = false;
    red->SetActive(false);
    c.redCube = red;
}

// The sky over the field: a drifting cloud layer high above the cameras, and a storm whose
// bolt flashes far off behind the opponent's side, followed by thunder.
void BuildSky(platform::Scene& scene, const SoundBank& sounds) {
    GameObject* clouds = scene.CreateGameObject("clouds");
    clouds->transform().SetPosition({0, 40, 10});
    clouds->transform().SetRotation(platform::Quat::AngleAxis(90, Vec3::Right()));  // facing down
    auto* layer = clouds->AddComponent<platform::Shape>(platform::Primitive::Quad, Vec3{160, 120, 1},
                                                        platform::Color{1, 1, 1, 0.55f});
    layer->texture = "clouds";
    layer->castShadow = false;
    auto* drift = clouds->AddComponent<ScrollUV_Clouds>();
    drift->horizontalScrollSpeed = 0.01f;
    drift->verticalScrollSpeed = 0.004f;

    GameObject* storm = scene.CreateGameObject("storm");
    storm->transform().SetPosition({-30, 0, 35});
    auto* lightning = storm->AddComponent<Lightning>();
    GameObject* bolt = scene.CreateGameObject("LightningBolt", storm);
    bolt->transform().SetLocalPosition({0, 15, 0});
    auto* flash = bolt->AddComponent<platform::Shape>(platform::Primitive::Box, Vec3{0.4f, 30, 0.4f},
                                                      platform::Color{0.9f, 0.95f, 1, 1});
    flash->castShadow = false;
    bolt->SetActive(false);
    lightning->LightningBolt = bolt;
    platform::Ref<platform::AudioSource>* sources[4] = {&lightning->ThunderAudioA, &lightning->ThunderAudioB,
                                                        &lightning->ThunderAudioC, &lightning->ThunderAudioD};
    for (int i = 0; i < 4; ++i) {
        auto* src = scene.CreateGameObject("thunder", storm)->AddComponent<platform::AudioSource>();
        src->clip = sounds.thunder[i];
        *sources[i] = src;
    }
}

}  // namespace

GameScene BuildGameScene(platform::Engine& engine) {
    platform::Scene& scene = engine.scene();
    // The player's sound and vibration choices hold before anything plays or shows them.
    save::ApplySettings(engine);
    GameScene gs;
    gs.sounds = SoundBank::Make();
    gs.gridOrigin = {6.75f, 0.0f, -2.25f};

    // The screens first: the pointer router must update before the controller does.
    CanvasUI* canvas = BuildInterface(scene);
    gs.canvasUI = canvas;
    // The ad controller and the two ad networks it shows rewarded videos from.
    canvas->adsScript = BuildAds(scene);
    canvas->contentVersion = ContentVersion();
    for (int t = 0; t < 5; ++t) canvas->unitPrices[t] = UnitPrice(static_cast<ECombatUnitType>(t));

    // The battlefield: a wide slab whose top is at height 0.
    gs.ground = scene.CreateGameObject("Ground");
    gs.ground->transform().SetPosition({0, -0.5f, 0});
    auto* box = gs.ground->AddComponent<platform::BoxCollider>();
    box->size = {80, 1, 60};
    // Its grass reaches on to the horizon's haze (only the field itself takes taps).
    auto* grass = gs.ground->AddComponent<platform::Shape>(platform::Primitive::Box, Vec3{400, 1, 400},
                                                           platform::Color{0.35f, 0.52f, 0.23f, 1});
    grass->texture = "grass";
    grass->castShadow = false;

    BuildGridTemplates(scene, gs, *canvas);

    // The battle view looks down the length of the field from the player's near side, the
    // grid in the middle band of the screen, clear of the purchase bar and the top row. The
    // fly-by camera starts where the battle view is; the video offer moves it.
    // A narrow view from further away keeps the far rows nearly as big as the near ones.
    auto makeCamera = [&](const char* name, Vec3 at, Vec3 lookAt) {
        GameObject* g = scene.CreateGameObject(name);
        g->tag = "MainCamera";
        g->transform().SetPosition(at);
        g->transform().LookAt(lookAt);
        auto* cam = g->AddComponent<platform::Camera>();
        cam->fieldOfView = BattleFraming::kFieldOfView;
        return cam;
    };
    const CameraPose& setUp = BattleFraming::kSetUp;
    canvas->mainCamera = makeCamera("mainCamera", setUp.position, setUp.target);
    canvas->mainCamera->gameObject()->AddComponent<BattleFraming>()->canvasUI = canvas;
    canvas->slowCamera = makeCamera("slowCamera", setUp.position, setUp.target);
    canvas->slowCamera->enabled = false;

    // The menu's preview stage and its camera, which the scene opens on.
    BuildPreviewStage(scene, *canvas);

    BuildSky(scene, gs.sounds);
    BuildScenery(scene, *canvas);

    // Strike effects of the three races, kept inactive as templates: the ice block round each
    // frozen soldier, the dark mark where the rock will land (the renderer drops the rock onto
    // it), and the blaze at the fire's centre. The flames on the burning soldiers themselves
    // are drawn by the renderer.
    auto effect = [&](const char* name, platform::Primitive p, Vec3 size, platform::Color c) {
        GameObject* g = scene.CreateGameObject(name);
        g->AddComponent<platform::Shape>(p, size, c);
        g->SetActive(false);
        return g;
    };
    canvas->effectHuman = effect("effectHuman", platform::Primitive::Cylinder, {3.2f, 0.04f, 3.2f}, {0.22f, 0.18f, 0.15f, 1});
    canvas->effectWoodElf = effect("effectWoodElf", platform::Primitive::Box, {1.5f, 1.5f, 1.5f}, {0.6f, 0.85f, 1.0f, 0.55f});
    canvas->effectBarbarian = effect("effectBarbarian", platform::Primitive::Cone, {1.2f, 2.6f, 1.2f}, {1.0f, 0.5f, 0.08f, 1});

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

Vec3 CellPosition(const GameScene& gs, int row, int column) { return grid::CellCentre(gs.gridOrigin, row, column); }
