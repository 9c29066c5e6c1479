// Soldier templates built from simple shapes. A soldier's origin is at its feet; it faces +z.
#include "content/soldiers.h"

#include "battle/canvas_ui.h"
#include "combat/arrow_s.h"
#include "combat/combat_unit.h"
#include "content/sounds.h"
#include "content/unit_table.h"
#include "platform/runtime/animation.h"
#include "platform/runtime/audio.h"
#include "platform/runtime/physics.h"
#include "platform/runtime/shape.h"

using platform::Color;
using platform::GameObject;
using platform::Primitive;
using platform::Shape;
using platform::Vec3;

namespace {

constexpr Color kWood{0.45f, 0.30f, 0.15f, 1};

struct RaceLook {
    Color skin, cloth, metal, trim;
};

RaceLook LookOf(ERace race) {
    switch (race) {
        case ERace::WoodElf: return {{0.93f, 0.80f, 0.66f, 1}, {0.20f, 0.55f, 0.25f, 1}, {0.75f, 0.78f, 0.70f, 1}, {0.55f, 0.35f, 0.15f, 1}};
        case ERace::Barbarian: return {{0.80f, 0.58f, 0.42f, 1}, {0.55f, 0.30f, 0.15f, 1}, {0.45f, 0.45f, 0.48f, 1}, {0.70f, 0.15f, 0.10f, 1}};
        default: return {{0.95f, 0.78f, 0.62f, 1}, {0.20f, 0.35f, 0.75f, 1}, {0.80f, 0.82f, 0.88f, 1}, {0.90f, 0.75f, 0.20f, 1}};
    }
}

GameObject* Part(platform::Scene& scene, GameObject* parent, const char* name, Primitive p, Vec3 size, Color c,
                 Vec3 at, platform::Quat rot = platform::Quat::Identity()) {
    GameObject* g = scene.CreateGameObject(name, parent);
    g->transform().SetLocalPosition(at);
    g->transform().SetLocalRotation(rot);
    g->AddComponent<Shape>(p, size, c);
    return g;
}

void AddClips(platform::Animation& a, ECombatUnitType type, const UnitStats& s) {
    using platform::Motion;
    using platform::WrapMode;
    a.AddClip({"combatIdle", 2.0f, WrapMode::Loop, Motion::Idle});
    a.AddClip({"combatWalk", 0.8f, WrapMode::Loop, Motion::Walk});
    a.AddClip({"attackA", s.attackLength, WrapMode::Once, type == ECombatUnitType::Archer ? Motion::Shoot : Motion::Strike});
    a.AddClip({"deathA", 1.0f, WrapMode::ClampForever, Motion::DeathA});
    a.AddClip({"deathB", 1.2f, WrapMode::ClampForever, Motion::DeathB});
    if (type == ECombatUnitType::Wizard) a.AddClip({"load", s.loadLength, WrapMode::Once, Motion::Heal});
    if (type == ECombatUnitType::Archer) a.AddClip({"dragg", s.draggLength, WrapMode::Once, Motion::Strike});
}

}  // namespace

SoldierModel BuildSoldierModel(platform::Scene& scene, GameObject* root, ERace race, ECombatUnitType type) {
    const RaceLook look = LookOf(race);
    const bool mounted = type == ECombatUnitType::Cavalry;
    const float seat = mounted ? 0.9f : 0.0f;  // riders sit on the horse's back
    SoldierModel m;
    m.root = root;

    // Body.
    GameObject* body = scene.CreateGameObject("Body", root);
    body->transform().SetLocalPosition({0, seat, 0});
    Part(scene, body, "Torso", Primitive::Capsule, {0.5f, 1.0f, 0.35f}, look.cloth, {0, 1.0f, 0});
    Part(scene, body, "Head", Primitive::Sphere, {0.32f, 0.32f, 0.32f}, look.skin, {0, 1.68f, 0});
    if (!mounted) {
        Part(scene, body, "LegL", Primitive::Box, {0.16f, 0.6f, 0.18f}, look.trim, {-0.12f, 0.3f, 0});
        Part(scene, body, "LegR", Primitive::Box, {0.16f, 0.6f, 0.18f}, look.trim, {0.12f, 0.3f, 0});
    }
    GameObject* armR = Part(scene, body, "ArmR", Primitive::Box, {0.12f, 0.55f, 0.12f}, look.skin, {0.33f, 1.15f, 0});
    Part(scene, body, "ArmL", Primitive::Box, {0.12f, 0.55f, 0.12f}, look.skin, {-0.33f, 1.15f, 0});
    if (mounted) {
        GameObject* horse = scene.CreateGameObject("Horse", root);
        Color hide{0.45f, 0.30f, 0.18f, 1};
        Part(scene, horse, "HorseBody", Primitive::Box, {0.55f, 0.55f, 1.4f}, hide, {0, 0.95f, 0});
        Part(scene, horse, "HorseNeck", Primitive::Box, {0.3f, 0.6f, 0.3f}, hide, {0, 1.35f, 0.7f});
        Part(scene, horse, "HorseHead", Primitive::Box, {0.25f, 0.25f, 0.5f}, hide, {0, 1.6f, 0.95f});
        for (int i = 0; i < 4; ++i)
            Part(scene, horse, "HorseLeg", Primitive::Box, {0.14f, 0.7f, 0.14f}, hide,
                 {i % 2 ? 0.2f : -0.2f, 0.35f, i < 2 ? 0.55f : -0.55f});
    }

    // Armour per defence level: cloth, then helmet, then plate with pauldrons.
    GameObject* tunic = Part(scene, body, "Tunic", Primitive::Box, {0.56f, 0.5f, 0.4f}, look.trim, {0, 0.85f, 0});
    GameObject* helmet = Part(scene, body, "Helmet", Primitive::Sphere, {0.36f, 0.2f, 0.36f}, look.metal, {0, 1.8f, 0});
    GameObject* plate = Part(scene, body, "Breastplate", Primitive::Box, {0.58f, 0.55f, 0.42f}, look.metal, {0, 1.1f, 0});
    GameObject* pauldrons = Part(scene, body, "Pauldrons", Primitive::Box, {0.85f, 0.14f, 0.3f}, look.metal, {0, 1.42f, 0});

    // Weapons in the right hand, pointing forward.
    GameObject* hand = scene.CreateGameObject("HandR", armR);
    hand->transform().SetLocalPosition({0, -0.25f, 0.05f});
    const platform::Quat forwardTilt = platform::Quat::AngleAxis(90, Vec3::Right());
    GameObject*& wepon = m.wepon;
    GameObject*& backWepon = m.backWepon;
    GameObject*& bow = m.bow;
    GameObject*& bowEnd = m.bowEnd;
    GameObject*& dragger = m.dragger;
    GameObject*& backDragger = m.backDragger;
    GameObject*& circle = m.circle;
    const Color wood = kWood;
    switch (type) {
        case ECombatUnitType::Spear:
            wepon = scene.CreateGameObject("Spear", hand);
            Part(scene, wepon, "Shaft", Primitive::Cylinder, {0.05f, 2.2f, 0.05f}, wood, {0, 0, 0}, forwardTilt);
            Part(scene, wepon, "Tip", Primitive::Cone, {0.1f, 0.25f, 0.1f}, look.metal, {0, 0, 1.2f}, forwardTilt);
            break;
        case ECombatUnitType::Sword:
            wepon = scene.CreateGameObject("Sword", hand);
            Part(scene, wepon, "Blade", Primitive::Box, {0.06f, 0.9f, 0.02f}, look.metal, {0, 0, 0.45f}, forwardTilt);
            Part(scene, wepon, "Guard", Primitive::Box, {0.25f, 0.04f, 0.05f}, look.trim, {0, 0, 0});
            backWepon = scene.CreateGameObject("Shield", body);
            backWepon->transform().SetLocalPosition({-0.4f, 1.0f, 0.1f});
            Part(scene, backWepon, "Board", Primitive::Cylinder, {0.6f, 0.06f, 0.6f}, look.trim, {0, 0, 0},
                 platform::Quat::AngleAxis(90, Vec3::Forward()));
            break;
        case ECombatUnitType::Cavalry:
            wepon = scene.CreateGameObject("Lance", hand);
            Part(scene, wepon, "Shaft", Primitive::Cylinder, {0.07f, 2.8f, 0.07f}, wood, {0, 0, 0.6f}, forwardTilt);
            Part(scene, wepon, "Tip", Primitive::Cone, {0.14f, 0.3f, 0.14f}, look.metal, {0, 0, 2.1f}, forwardTilt);
            break;
        case ECombatUnitType::Archer: {
            bow = scene.CreateGameObject("Bow", armR);
            bow->transform().SetLocalPosition({0, -0.2f, 0.2f});
            Part(scene, bow, "Limb", Primitive::Box, {0.05f, 1.1f, 0.05f}, wood, {0, 0, 0});
            bowEnd = Part(scene, bow, "BowString", Primitive::Box, {0.01f, 1.05f, 0.01f}, {0.9f, 0.9f, 0.85f, 1}, {0, 0, -0.08f});
            dragger = Part(scene, hand, "Dagger", Primitive::Box, {0.04f, 0.35f, 0.02f}, look.metal, {0, 0, 0.2f}, forwardTilt);
            dragger->SetActive(false);
            backDragger = Part(scene, body, "BackDagger", Primitive::Box, {0.04f, 0.35f, 0.02f}, look.metal, {0.15f, 1.1f, -0.22f});
            backWepon = Part(scene, body, "Quiver", Primitive::Cylinder, {0.16f, 0.55f, 0.16f}, wood, {-0.12f, 1.2f, -0.22f});
            break;
        }
        case ECombatUnitType::Wizard:
            wepon = scene.CreateGameObject("Staff", hand);
            Part(scene, wepon, "Rod", Primitive::Cylinder, {0.06f, 1.7f, 0.06f}, wood, {0, 0.3f, 0});
            Part(scene, wepon, "Orb", Primitive::Sphere, {0.18f, 0.18f, 0.18f}, {0.5f, 0.9f, 1.0f, 1}, {0, 1.2f, 0});
            circle = Part(scene, root, "HealRing", Primitive::Cylinder, {2.0f, 0.02f, 2.0f}, {0.4f, 1.0f, 0.5f, 0.6f}, {0, 0.02f, 0});
            circle->GetComponent<Shape>()->castShadow = false;
            circle->SetActive(false);
            break;
    }

    m.levelDefense[0] = {tunic};
    m.levelDefense[1] = {tunic, helmet};
    m.levelDefense[2] = {plate, helmet, pauldrons};
    plate->SetActive(false);
    pauldrons->SetActive(false);
    helmet->SetActive(false);
    return m;
}

void ApplyFightingNumbers(CombatUnit& unit, const UnitStats& s) {
    unit.SetEnergy(s.energy);
    unit.power = s.power;
    unit.defenseRateForSword = s.defenseSword;
    unit.defenseRateForArrow = s.defenseArrow;
    unit.defenseRateForSpear = s.defenseSpear;
    unit.defenseRateForDragger = s.defenseDragger;
    unit.giveEnergy = s.giveEnergy;
    if (unit.arrowS) unit.arrowS->damage = s.arrowDamage;
    if (auto* cc = unit.GetComponent<platform::CharacterController>()) {
        cc->radius = s.radius;
        cc->height = s.height;
        cc->center = {0, s.height * 0.5f, 0};
    }
}

CombatUnit* BuildSoldierTemplate(platform::Scene& scene, GameObject* parent, CanvasUI* canvasUI, ERace race,
                                 ECombatUnitType type, const SoundBank& sounds) {
    const UnitStats& s = StatsFor(race, type);
    GameObject* root = scene.CreateGameObject(std::string(RaceName(race)) + UnitTypeName(type), parent);
    const SoldierModel m = BuildSoldierModel(scene, root, race, type);

    // Physics, animation and sound.
    root->AddComponent<platform::CharacterController>()->enabled = false;
    AddClips(*root->AddComponent<platform::Animation>(), type, s);
    root->AddComponent<platform::AudioSource>();

    auto* unit = root->AddComponent<CombatUnit>();
    unit->canvasUI = canvasUI;
    ApplyFightingNumbers(*unit, s);
    unit->animIdle = "idle";
    unit->animWalk = "walk";
    unit->animRun = "run";
    unit->animCharge = "charge";
    unit->animAttackB = "attackB";
    unit->animTakeDamage = "takeDamage";
    unit->animCastA = "castA";
    unit->animCastB = "castB";
    unit->clipAttack = type == ECombatUnitType::Spear ? sounds.spearHit
                       : type == ECombatUnitType::Archer ? sounds.daggerHit
                       : type == ECombatUnitType::Wizard ? sounds.daggerHit
                                                         : sounds.swordHit;
    unit->clipDead = race == ERace::Barbarian ? sounds.deathB : sounds.deathA;
    unit->clipArrowFire = sounds.arrowFire;
    for (GameObject* g : m.levelDefense[0]) unit->levelDefense0.emplace_back(g);
    for (GameObject* g : m.levelDefense[1]) unit->levelDefense1.emplace_back(g);
    for (GameObject* g : m.levelDefense[2]) unit->levelDefense2.emplace_back(g);
    unit->wepon = m.wepon;
    unit->backWepon = m.backWepon;
    unit->bow = m.bow;
    unit->bowEnd = m.bowEnd;
    unit->dragger = m.dragger;
    unit->backDragger = m.backDragger;
    unit->circle = m.circle;

    if (type == ECombatUnitType::Archer) {
        // The arrow template waits, inactive, in front of the archer; it flies toward its own
        // back, so it is turned to face the archer. It sits low: a flight comes down over its aim
        // point a little higher than it started, and it must pass within 1.3 of the feet of the
        // soldier standing there to hurt it.
        GameObject* arrowGo = scene.CreateGameObject("Arrow", root);
        arrowGo->transform().SetLocalPosition({0.33f, 0.75f, 0.45f});
        arrowGo->transform().SetLocalRotation(platform::Quat::AngleAxis(180, Vec3::Up()));
        GameObject* model = Part(scene, arrowGo, "ArrowModel", Primitive::Cylinder, {0.03f, 0.7f, 0.03f}, kWood, {0, 0, 0},
                                 platform::Quat::AngleAxis(90, Vec3::Right()));
        model->AddComponent<platform::Rigidbody>();
        auto* arrow = arrowGo->AddComponent<ArrowS>();
        arrow->canvasUI = canvasUI;
        arrow->combatUnit = unit;
        arrow->arrow = model;
        arrow->damage = s.arrowDamage;
        arrowGo->SetActive(false);
        unit->arrowS = arrow;
    }

    root->SetActive(false);
    return unit;
}
