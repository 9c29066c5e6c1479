// Soldier templates built from modelled parts and simple shapes. A soldier's origin is at its
// feet; it faces +z.
#include "content/soldiers.h"

#include "battle/canvas_ui.h"
#include "combat/arrow_s.h"
#include "combat/combat_unit.h"
#include "content/sounds.h"
#include "content/unit_table.h"
#include "platform/scene/animation.h"
#include "platform/media/audio.h"
#include "platform/physics/physics.h"
#include "platform/media/shape.h"

using platform::Color;
using platform::GameObject;
using platform::Primitive;
using platform::Shape;
using platform::Vec3;

namespace {

using platform::PartMesh;
using platform::Quat;

// Builds a soldier's figure from simple shape parts and wraps it into an inactive template for the
// fight. BuildSoldierModel makes just the geometry and hands back pointers to the pieces its
// callers must reach; the preview stage calls it too, so a change to a figure shows in both the
// menu and the battle. BuildSoldierTemplate calls it, then puts the controller, clips, audio and
// CombatUnit on the same root, feeds the UnitStats through AddClips and ApplyFightingNumbers, and
// passes the model's pointers on to the unit. Order matters there: the controller comes before the
// numbers, and the unit before the arrow that points back to it.
constexpr Color kWood{0.45f, 0.30f, 0.15f, 1};

// A race's palette and build. Colour does the work of texture: each race has its own cloth
// (the team colour, worn where it is seen from above: shoulders, sleeves, hats, shields),
// metal, leather, wood and skin, and its own bulk, so that a figure a few dozen pixels tall
// still tells whose it is. Barbarians go bare-armed.
struct RaceLook {
    Color skin, cloth, metal, trim, leather, hair, horse, legs, sleeves, wood;
    float bulk;   // breadth of torso and limbs against a human's
    float reach;  // how far out the arms hang
};

RaceLook LookOf(ERace race) {
    switch (race) {
        case ERace::WoodElf:
            return {{0.95f, 0.84f, 0.70f, 1}, {0.20f, 0.56f, 0.24f, 1}, {0.80f, 0.72f, 0.42f, 1},
                    {0.62f, 0.82f, 0.36f, 1}, {0.56f, 0.38f, 0.18f, 1}, {0.92f, 0.82f, 0.50f, 1},
                    {0.80f, 0.56f, 0.28f, 1}, {0.36f, 0.44f, 0.18f, 1}, {0.30f, 0.66f, 0.30f, 1},
                    {0.74f, 0.62f, 0.30f, 1}, 0.84f, 0.95f};
        case ERace::Barbarian:
            return {{0.84f, 0.58f, 0.42f, 1}, {0.74f, 0.18f, 0.12f, 1}, {0.44f, 0.44f, 0.48f, 1},
                    {0.66f, 0.54f, 0.40f, 1}, {0.40f, 0.24f, 0.13f, 1}, {0.55f, 0.25f, 0.10f, 1},
                    {0.24f, 0.17f, 0.13f, 1}, {0.48f, 0.32f, 0.18f, 1}, {0.84f, 0.58f, 0.42f, 1},
                    {0.34f, 0.22f, 0.12f, 1}, 1.25f, 1.15f};
        default:
            return {{0.96f, 0.80f, 0.66f, 1}, {0.16f, 0.34f, 0.82f, 1}, {0.80f, 0.82f, 0.88f, 1},
                    {0.92f, 0.74f, 0.22f, 1}, {0.46f, 0.30f, 0.18f, 1}, {0.42f, 0.26f, 0.14f, 1},
                    {0.86f, 0.85f, 0.82f, 1}, {0.24f, 0.28f, 0.50f, 1}, {0.22f, 0.42f, 0.86f, 1},
                    {0.45f, 0.30f, 0.15f, 1}, 1.0f, 1.0f};
    }
}

// A shape of the figure: `Kind` is a plain primitive or one of the modelled parts' meshes.
template <class Kind>
GameObject* Part(platform::Scene& scene, GameObject* parent, const char* name, Kind kind, Vec3 size, Color c,
                 Vec3 at, Quat rot = Quat::Identity()) {
    GameObject* g = scene.CreateGameObject(name, parent);
    g->transform().SetLocalPosition(at);
    g->transform().SetLocalRotation(rot);
    g->AddComponent<Shape>(kind, size, c);
    return g;
}

// One more shape on an object that has its own: parts that never move or hide apart from it
// share its object, so that a soldier is as few objects as its moving and switched parts.
template <class Kind>
void AddShape(GameObject* g, Kind kind, Vec3 size, Color c, Vec3 offset) {
    g->AddComponent<Shape>(kind, size, c, offset);
}

// Clip lengths for the attack, the wizard's load and the archer's dragg come from the stats, so
// animation timing follows the unit table. The idle, walk and death lengths are the same for all
// types.
void AddClips(platform::Animation& a, ECombatUnitType type, const UnitStats& s) {
    using platform::Motion;
    using platform::WrapMode;
    a.AddClip({"combatIdle", 2.0f, WrapMode::Loop, Motion::Idle});
    a.AddClip({"combatWalk", 0.8f, WrapMode::Loop, Motion::Walk});
    // An archer's attackA is the bow shot; its close-range blow is the separate dragg clip below,
    // which uses the Strike motion the other types have here.
    a.AddClip({"attackA", s.attackLength, WrapMode::Once, type == ECombatUnitType::Archer ? Motion::Shoot : Motion::Strike});
    // The deaths clamp instead of ending like the Once clips, so the fallen pose holds.
    a.AddClip({"deathA", 1.0f, WrapMode::ClampForever, Motion::DeathA});
    a.AddClip({"deathB", 1.2f, WrapMode::ClampForever, Motion::DeathB});
    if (type == ECombatUnitType::Wizard) a.AddClip({"load", s.loadLength, WrapMode::Once, Motion::Heal});
    if (type == ECombatUnitType::Archer) a.AddClip({"dragg", s.draggLength, WrapMode::Once, Motion::Strike});
}

}  // namespace

SoldierModel BuildSoldierModel(platform::Scene& scene, GameObject* root, ERace race, ECombatUnitType type) {
    const RaceLook look = LookOf(race);
    const bool mounted = type == ECombatUnitType::Cavalry;
    const bool robed = type == ECombatUnitType::Wizard;
    const float seat = mounted ? 0.9f : 0.0f;  // riders sit on the horse's back
    const float bulk = look.bulk;
    SoldierModel m;
    m.root = root;

    // Body: hips at 0.6, shoulders at 1.4, the top of the head at about 1.84.
    GameObject* body = scene.CreateGameObject("Body", root);
    body->transform().SetLocalPosition({0, seat, 0});
    // A little over life size: a walking soldier's hip drops as its legs spread (its feet stay
    // on the ground), and even then it should stand as tall on screen as the field promises.
    body->transform().SetLocalScale({1.05f, 1.05f, 1.05f});
    const float chest = 0.54f * bulk, depth = 0.34f * (0.5f + 0.5f * bulk);
    Part(scene, body, "Torso", PartMesh::Torso, {chest, 0.82f, depth}, look.cloth, {0, 1.0f, 0});
    const float headSize = 0.4f;
    const Vec3 headAt{0, 1.63f, 0.01f};
    GameObject* head = Part(scene, body, "Head", race == ERace::WoodElf ? PartMesh::ElfHead : PartMesh::Head,
                            {headSize, headSize, headSize}, look.skin, headAt);
    // Eyes a little larger than life, dark but not black, on the face's front.
    AddShape(head, PartMesh::Eyes, {0.2f, 0.06f, 0.04f}, Color{0.16f, 0.11f, 0.09f, 1},
             {0, 0.015f, 0.5f * headSize * 0.82f});
    const float limb = 0.13f * (0.6f + 0.4f * bulk);
    if (mounted) {
        // Astride: the legs reach down the horse's flanks, still (only a walking soldier's swing).
        Part(scene, body, "SeatLegL", PartMesh::Leg, {limb * 1.3f, 0.62f, limb * 1.5f}, look.leather, {-0.26f * bulk, 0.5f, 0.05f},
             Quat::AngleAxis(-28, Vec3::Forward()) * Quat::AngleAxis(-20, Vec3::Right()));
        Part(scene, body, "SeatLegR", PartMesh::Leg, {limb * 1.3f, 0.62f, limb * 1.5f}, look.leather, {0.26f * bulk, 0.5f, 0.05f},
             Quat::AngleAxis(28, Vec3::Forward()) * Quat::AngleAxis(-20, Vec3::Right()));
    } else if (robed) {
        Part(scene, body, "Robe", PartMesh::Robe, {0.62f * bulk, 0.9f, 0.52f * (0.6f + 0.4f * bulk)}, look.cloth,
             {0, 0.45f, 0});
    } else {
        const Vec3 leg{limb * 1.3f, 0.62f, limb * 1.5f};
        Part(scene, body, "LegL", PartMesh::Leg, leg, look.legs, {-0.12f * bulk, 0.31f, 0});
        Part(scene, body, "LegR", PartMesh::Leg, leg, look.legs, {0.12f * bulk, 0.31f, 0});
    }
    const Vec3 arm{limb * 1.1f, 0.53f, limb * 1.1f};
    const float shoulder = (chest * 0.5f + arm.x * 0.35f) * look.reach;
    GameObject* armR = Part(scene, body, "ArmR", PartMesh::Arm, arm, look.sleeves, {shoulder, 1.1f, 0});
    GameObject* armL = Part(scene, body, "ArmL", PartMesh::Arm, arm, look.sleeves, {-shoulder, 1.1f, 0});
    if (mounted) {
        // The horse, coloured by race: a grey for the humans, a chestnut for the elves, a dark
        // brown for the barbarians.
        GameObject* horse = Part(scene, root, "Horse", PartMesh::HorseBody, {0.62f, 1.2f, 1.9f}, look.horse, {});
        horse->GetComponent<Shape>()->offset = {0, 1.1f, 0.05f};
        for (int i = 0; i < 4; ++i)
            // As long from the hip as a soldier's legs: the walk's hip drop keeps hooves and
            // feet alike on the ground (the leg's top is hidden in the barrel).
            Part(scene, horse, "HorseLeg", PartMesh::HorseLeg, {0.15f, 0.62f, 0.17f}, look.horse,
                 {i % 2 ? 0.19f : -0.19f, 0.31f, i < 2 ? 0.52f : -0.55f});
    }

    // What the race wears on its head whatever the armour: hair, a hood, a horned band; a
    // wizard's pointed hat in place of it (the elves' ears and the barbarians' horns still show).
    const Vec3 headTop{0, 1.63f + 0.5f * headSize, 0};
    auto onHead = [&](Vec3 at) { return at - headAt; };
    if (robed) {
        AddShape(head, PartMesh::WizardHat, {0.62f, 0.62f, 0.62f}, look.cloth, onHead({0, headTop.y + 0.2f, -0.02f}));
        if (race == ERace::Barbarian)
            AddShape(head, PartMesh::Horns, {0.62f, 0.5f, 0.5f}, look.trim, onHead({0, headTop.y + 0.02f, 0}));
    } else if (race == ERace::WoodElf) {
        AddShape(head, PartMesh::Hood, {0.46f, 0.46f, 0.46f}, Color{0.15f, 0.42f, 0.18f, 1}, onHead({0, 1.66f, -0.04f}));
    } else if (race == ERace::Barbarian) {
        AddShape(head, PartMesh::Horns, {0.7f, 0.55f, 0.5f}, Color{0.92f, 0.86f, 0.72f, 1},
                 onHead({0, headTop.y + 0.02f, 0}));
    } else {
        AddShape(head, PartMesh::Cap, {0.43f, 0.2f, 0.43f}, look.hair, onHead({0, 1.77f, -0.02f}));
    }

    // Armour per defence level: cloth (a tabard, a leather jerkin, a fur mantle), then a helmet,
    // then plate with pauldrons. Each level's pieces differ in outline from above.
    GameObject* tunic;
    if (race == ERace::Barbarian && !robed)
        tunic = Part(scene, body, "Tunic", PartMesh::FurMantle, {0.78f * bulk * 0.9f, 0.3f, 0.5f * bulk}, look.trim,
                     {0, 1.36f, 0});
    else
        tunic = Part(scene, body, "Tunic", PartMesh::Skirt,
                     {(mounted ? 0.85f : 0.6f) * bulk, 0.42f, (mounted ? 0.62f : 0.42f) * bulk},
                     race == ERace::WoodElf ? look.leather : look.trim, {0, 0.78f, 0});
    GameObject* helmet;
    if (robed)
        helmet = Part(scene, body, "Helmet", Primitive::Cylinder, {0.4f, 0.07f, 0.4f}, look.metal,
                      {0, headTop.y - 0.04f, -0.02f});
    else if (race == ERace::Human)
        helmet = Part(scene, body, "Helmet", PartMesh::KettleHelmet, {0.66f, 0.34f, 0.66f}, look.metal,
                      {0, 1.79f, -0.01f});
    else
        helmet = Part(scene, body, "Helmet", PartMesh::Cap, {0.45f, 0.26f, 0.45f}, look.metal,
                      {0, 1.78f, -0.02f});
    GameObject* plate = Part(scene, body, "Breastplate", PartMesh::Torso, {chest * 1.1f, 0.6f, depth * 1.16f},
                             look.metal, {0, 1.08f, 0.0f});
    GameObject* pauldrons = Part(scene, body, "Pauldrons", PartMesh::Pauldrons,
                                 {(chest + 0.34f) * look.reach, 0.22f, 0.34f * bulk}, look.metal, {0, 1.4f, 0});

    // Weapons in the right hand, pointing forward; exaggerated for small screens, where a
    // fresh soldier carries them at 0.8 of this (the power levels' scale).
    // They hang from the right arm at the hand; the parts of one weapon share its object
    // (which the power levels scale), each shape placed in that object's own axes.
    const Vec3 hand{0, -0.25f, 0.05f};
    const Quat forwardTilt = Quat::AngleAxis(90, Vec3::Right());
    GameObject*& wepon = m.wepon;
    GameObject*& backWepon = m.backWepon;
    GameObject*& bow = m.bow;
    GameObject*& bowEnd = m.bowEnd;
    GameObject*& dragger = m.dragger;
    GameObject*& backDragger = m.backDragger;
    GameObject*& circle = m.circle;
    const Color wood = look.wood;
    auto weapon = [&](const char* name, Quat turn) {
        GameObject* g = scene.CreateGameObject(name, armR);
        g->transform().SetLocalPosition(hand);
        g->transform().SetLocalRotation(turn);
        return g;
    };
    switch (type) {
        case ECombatUnitType::Spear: {
            // Held high, its head rising ahead and leaning out: a long diagonal from the side,
            // from above and from behind.
            const Quat raised = Quat::AngleAxis(72, Vec3::Right());
            wepon = weapon("Spear", Quat::AngleAxis(-22, Vec3::Forward()) * raised);
            const Vec3 grip = raised.Inverse() * Vec3{0, 0.12f, 0.3f};
            AddShape(wepon, Primitive::Cylinder, {0.08f, 2.7f, 0.08f}, wood, grip);
            AddShape(wepon, PartMesh::SpearHead, {0.28f, 0.7f, 0.09f}, look.metal, grip + Vec3{0, 1.68f, 0});
            // A pennant in the team's colour under the head.
            AddShape(wepon, Primitive::Box, {0.025f, 0.38f, 0.42f}, look.cloth, grip + Vec3{0, 1.15f, -0.24f});
            break;
        }
        case ECombatUnitType::Sword: {
            // Raised ahead, so that it shows over the shoulder from behind as well.
            wepon = weapon("Sword", Quat::AngleAxis(40, Vec3::Right()));
            const float blade = 1.3f * (0.6f + 0.4f * bulk);
            AddShape(wepon, PartMesh::Blade, {0.19f, blade, 0.055f}, look.metal, {0, 0.04f + 0.5f * blade, 0});
            AddShape(wepon, Primitive::Box, {0.42f, 0.08f, 0.09f}, look.trim, {0, 0.04f, 0});
            // The shield on the left arm, the team's colour on it, its face turned out, up and
            // forward so that it shows from above, from the side and from behind.
            const Quat outward = Quat::AngleAxis(20, Vec3::Up()) * Quat::AngleAxis(42, Vec3::Forward());
            if (race == ERace::Human)
                backWepon = Part(scene, armL, "Shield", PartMesh::HeaterShield, {0.86f, 0.08f, 1.08f}, look.cloth,
                                 {-0.1f, -0.05f, 0.14f},
                                 Quat::AngleAxis(25, Vec3::Forward()) * Quat::AngleAxis(120, Vec3::Up()) *
                                     Quat::AngleAxis(-90, Vec3::Right()));  // its point down
            else
                backWepon = Part(scene, armL, "Shield", PartMesh::RoundShield, {1.02f, 0.14f, 1.02f},
                                 race == ERace::WoodElf ? look.leather : look.cloth, {-0.11f, -0.05f, 0.14f}, outward);
            break;
        }
        case ECombatUnitType::Cavalry: {
            const Quat lowered = Quat::AngleAxis(80, Vec3::Right());
            wepon = weapon("Lance", lowered);
            const Vec3 grip = lowered.Inverse() * Vec3{0, 0.1f, 0.6f};
            AddShape(wepon, Primitive::Cylinder, {0.1f, 3.0f, 0.1f}, wood, grip);
            AddShape(wepon, PartMesh::SpearHead, {0.28f, 0.65f, 0.1f}, look.metal, grip + Vec3{0, 1.8f, 0});
            break;
        }
        case ECombatUnitType::Archer: {
            // The bow leans out from the body, so that its arc shows from above and from behind.
            bow = Part(scene, armR, "Bow", PartMesh::Bow, {0.08f, 1.5f, 0.36f}, wood, {0.1f, -0.2f, 0.2f},
                       Quat::AngleAxis(-40, Vec3::Forward()));
            bowEnd = Part(scene, bow, "BowString", Primitive::Box, {0.014f, 1.38f, 0.014f}, {0.9f, 0.9f, 0.85f, 1},
                          {0, 0, -0.16f});
            dragger = Part(scene, armR, "Dagger", PartMesh::Blade, {0.07f, 0.4f, 0.025f}, look.metal,
                           hand + Vec3{0, 0, 0.22f}, forwardTilt);
            dragger->SetActive(false);
            backDragger = Part(scene, body, "BackDagger", PartMesh::Blade, {0.07f, 0.4f, 0.025f}, look.metal,
                               {0.16f * bulk, 1.05f, -0.24f * bulk});
            backWepon = Part(scene, body, "Quiver", PartMesh::Quiver, {0.34f, 1.05f, 0.34f}, look.leather,
                             {-0.14f * bulk, 1.25f, -0.26f * bulk}, Quat::AngleAxis(-18, Vec3::Forward()));
            break;
        }
        case ECombatUnitType::Wizard:
            wepon = weapon("Staff", Quat::Identity());
            AddShape(wepon, Primitive::Cylinder, {0.09f, 2.0f, 0.09f}, wood, {0, 0.4f, 0});
            AddShape(wepon, Primitive::Sphere, {0.34f, 0.34f, 0.34f}, {0.5f, 0.9f, 1.0f, 1}, {0, 1.5f, 0});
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
