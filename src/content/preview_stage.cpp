// The preview stage: every preview model is the battle soldier's own figure on a pedestal,
// so what the menu shows for an upgrade level is what the soldier wears in the fight.
#include "content/preview_stage.h"

#include <string>

#include "battle/canvas_ui.h"
#include "combat/game_types.h"
#include "combat/select_warrior.h"
#include "content/soldiers.h"
#include "content/stage_caption.h"
#include "platform/scene/animation.h"
#include "platform/media/camera.h"
#include "platform/media/shape.h"
#include "platform/ui/ui.h"

using platform::Color;
using platform::GameObject;
using platform::Primitive;
using platform::Vec3;

namespace {

constexpr float kPedestalTop = 0.2f;

SelectWarrior* BuildPreview(platform::Scene& scene, GameObject* stage, const char* name, ERace race,
                            ECombatUnitType type) {
    GameObject* root = scene.CreateGameObject(name, stage);
    root->transform().SetLocalPosition({0, kPedestalTop, 0});
    // Faces the camera, which looks along +z at the stage.
    root->transform().SetLocalRotation(platform::Quat::AngleAxis(180, Vec3::Up()));
    const SoldierModel m = BuildSoldierModel(scene, root, race, type);

    auto* anim = root->AddComponent<platform::Animation>();
    anim->AddClip({"combatIdle", 2.0f, platform::WrapMode::Loop, platform::Motion::Idle});

    auto* sw = root->AddComponent<SelectWarrior>();
    sw->anim1 = "combatIdle";
    for (int level = 0; level < 3; ++level) {
        auto& list = level == 0 ? sw->levelDefense0 : level == 1 ? sw->levelDefense1 : sw->levelDefense2;
        for (GameObject* g : m.levelDefense[level]) list.emplace_back(g);
    }
    sw->wepon = m.wepon;
    sw->backWepon = m.backWepon;
    // The figures' weapons are modelled at full size: level 2 shows them as built.
    sw->scaleX = sw->scaleY = sw->scaleZ = 1;
    // The menu refresh shows the one model it needs at start-up.
    root->SetActive(false);
    return sw;
}

}  // namespace

void BuildPreviewStage(platform::Scene& scene, CanvasUI& c) {
    GameObject* stage = scene.CreateGameObject("selectUnit");
    stage->transform().SetPosition(kPreviewStagePosition);
    c.selectUnit = stage;

    // The stage stands on the field's own grass in a clearing of the scenery (banners either
    // side, a tent and trees behind), the camps and the hills beyond: the world the fight is
    // in is the menu's backdrop. A stone pedestal on a wider step.
    GameObject* step = scene.CreateGameObject("stageStep", stage);
    step->transform().SetLocalPosition({0, 0.04f, 0});
    step->AddComponent<platform::Shape>(Primitive::Cylinder, Vec3{3.4f, 0.08f, 3.4f}, Color{0.5f, 0.46f, 0.4f, 1})
        ->castShadow = false;
    GameObject* pedestal = scene.CreateGameObject("pedestal", stage);
    pedestal->transform().SetLocalPosition({0, kPedestalTop * 0.5f, 0});
    pedestal->AddComponent<platform::Shape>(Primitive::Cylinder, Vec3{2.6f, kPedestalTop, 2.6f},
                                            Color{0.66f, 0.62f, 0.55f, 1})
        ->castShadow = false;

    struct Entry {
        platform::Ref<SelectWarrior>* slot;
        const char* name;
        ERace race;
        ECombatUnitType type;
    };
    const Entry entries[] = {
        {&c.humanSpearSW, "humanSpearSW", ERace::Human, ECombatUnitType::Spear},
        {&c.humanArcherSW, "humanArcherSW", ERace::Human, ECombatUnitType::Archer},
        {&c.humanSwordSW, "humanSwordSW", ERace::Human, ECombatUnitType::Sword},
        {&c.humanCalavarySW, "humanCalavarySW", ERace::Human, ECombatUnitType::Cavalry},
        {&c.woodElfSpearSW, "woodElfSpearSW", ERace::WoodElf, ECombatUnitType::Spear},
        {&c.woodElfArcherSW, "woodElfArcherSW", ERace::WoodElf, ECombatUnitType::Archer},
        {&c.woodElfSwordSW, "woodElfSwordSW", ERace::WoodElf, ECombatUnitType::Sword},
        {&c.woodElfCalavarySW, "woodElfCalavarySW", ERace::WoodElf, ECombatUnitType::Cavalry},
        {&c.barbarianSpearSW, "barbarianSpearSW", ERace::Barbarian, ECombatUnitType::Spear},
        {&c.barbarianArcherSW, "barbarianArcherSW", ERace::Barbarian, ECombatUnitType::Archer},
        {&c.barbarianSwordSW, "barbarianSwordSW", ERace::Barbarian, ECombatUnitType::Sword},
        {&c.barbarianCalavarySW, "barbarianCalavarySW", ERace::Barbarian, ECombatUnitType::Cavalry},
    };
    for (const Entry& e : entries) *e.slot = BuildPreview(scene, stage, e.name, e.race, e.type);
    // The caption under the stage names the model shown.
    if (GameObject* caption = c.pnlMain ? c.pnlMain->FindChild("lblStage") : nullptr) {
        auto* names = caption->AddComponent<StageCaption>();
        names->label = caption->GetComponent<platform::ui::Text>();
        for (const Entry& e : entries) {
            names->models.emplace_back((*e.slot)->gameObject());
            names->captions.push_back(StageCaptionText(RaceName(e.race), UnitTypeName(e.type)));
        }
    }
    // The first model stands on the pedestal as the scene is opened.
    c.humanSpearSW->gameObject()->SetActive(true);

    // The select camera looks slightly down at a standing figure from close by, so that it
    // fills the stage between the top row and the caption.
    GameObject* cam = scene.CreateGameObject("selectCamera");
    cam->transform().SetPosition(kPreviewStagePosition + Vec3{0, 1.65f, -4.45f});
    cam->transform().LookAt(kPreviewStagePosition + Vec3{0, 1.1f, 0});
    auto* camera = cam->AddComponent<platform::Camera>();
    camera->backgroundColor = {0.12f, 0.14f, 0.2f, 1};
    c.selectCamera = camera;
}
