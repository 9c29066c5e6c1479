// CombatUnit: the behaviour on every soldier. Once the fight has started, each soldier takes
// the damage and healing booked on it since its last step, dies when its energy is gone, and
// otherwise walks to its nearest enemy and strikes. Soldiers never change each other
// directly: a blow adds to the target's pending damage, applied in the target's own step.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "combat/energy_bar.h"
#include "combat/game_types.h"
#include "platform/scene/animation.h"
#include "platform/media/audio.h"
#include "platform/core/clock.h"
#include "platform/scene/component.h"
#include "platform/physics/physics.h"
#include "platform/media/shape.h"

class ArrowS;
class CanvasUI;
namespace platform::ui {
class RectTransform;
}
struct CombatUnitData;

class CombatUnit final : public platform::Cloneable<CombatUnit>, public platform::FigureLookSource {
public:
    CombatUnit();
    // ---- Members, in the order the game's design declares them -------------------------
    // Clip names set on the template. Only animCombatIdle, animCombatWalk, animAttackA,
    // animDeathA/B, animLoad and animDragg are ever played.
    std::string animIdle, animWalk, animRun, animCharge;
    std::string animCombatIdle = "combatIdle";
    std::string animCombatWalk = "combatWalk";
    std::string animAttackA = "attackA";
    std::string animAttackB, animTakeDamage;
    std::string animDeathA = "deathA";
    std::string animDeathB = "deathB";
    std::string animCastA, animCastB;
    std::string animLoad = "load";
    std::string animDragg = "dragg";

    platform::Ref<CanvasUI> canvasUI;
    platform::Ref<platform::GameObject> dragger, backDragger, bowEnd, bow;

    float defenseRateForSword = 0;
    float defenseRateForArrow = 0;
    float defenseRateForSpear = 0;
    float defenseRateForDragger = 0;
    float power = 10;
    // `energy` (100 on a new soldier) is set through SetEnergy and read through Energy(): its
    // roster learns of every change that may leave the soldier wounded.

    platform::AudioClipRef clipDead;  // optional
    platform::AudioClipRef clipAttack;
    platform::AudioClipRef clipArrowFire;
    platform::Ref<ArrowS> arrowS;
    platform::Ref<platform::GameObject> circle;
    float giveEnergy = 10;

    std::vector<platform::Ref<platform::GameObject>> levelDefense0, levelDefense1, levelDefense2;
    platform::Ref<platform::GameObject> wepon, backWepon;  // optional
    float scaleX = 1, scaleY = 1, scaleZ = 1;

    // ---- Operations other parts of the game call --------------------------------------
    void SetCombatUnitType(ERace race, ECombatUnitType combatUnitType);
    // Lets the soldier move: enables its character controller now, or at its start-up if it
    // has not started yet.
    void ActivetedController();
    // Books a blow of `damage` of kind `damageType`, reduced by this soldier's defence.
    void Damage(float damage, EDamageType damageType);
    // Books healing, applied (without an upper bound) in the soldier's next step.
    void GiveEnergy(float plusEnergy);
    // The mean absorbed share of the four blow kinds as a whole percentage (level bonus excluded).
    int GetDefense() const;
    // Removes the soldier (and its bar) at the end of the frame, without leaving the roster.
    void Destroy();
    // Freezes the soldier from its next step for 6 seconds of game time (again: restarts them).
    void Frozen();
    // A falling rock centred on `damagePoint`: impacts 0.5 and 2.5 game seconds from now hurt
    // this soldier if it then stands within 4 of the point. A new call replaces a pending one.
    void Rock(platform::Vec3 damagePoint);
    // Fire centred on `damagePoint`: bursts 2.2 s (radius 3) and 5.5 s (radius 4) of game time
    // from now. A new call replaces a pending one.
    void Fire(platform::Vec3 damagePoint);

    // Applies upgrade levels: the fighting bonuses and the armour and weapon size shown.
    void SetLevel(const CombatUnitData& combatUnitData);

    ERace Race() const { return race; }
    ECombatUnitType CombatUnitType() const { return combatUnitType; }
    float MaxEnergy() const { return maxEnergy; }

    // ---- Read-outs for tests, the dump and the renderer --------------------------------
    float Energy() const { return energy; }
    // Sets the soldier's energy from outside its own step (creation, tables, tests).
    void SetEnergy(float value);
    float PendingDamage() const { return damage; }
    float PendingHealing() const { return plusEnergy; }
    bool IsDead() const { return dtDead.has_value(); }
    bool IsFrozen() const { return dtFrozen.has_value(); }
    bool IsDragger() const { return isDragger; }
    EnergyBar* Bar() const { return simpleBarEnergy.get(); }
    float EkPower() const { return ekPower; }
    float EkDefense() const { return ekDefense; }
    const std::optional<TargetCombatUnit>& TargetEnemy() const { return targetEnemy; }
    // Burning, frozen, the last blow booked and a rock under way, for the renderer.
    platform::FigureLook Look() const override;

    // ---- Engine hooks ------------------------------------------------------------------
    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void VisitRefs(platform::RefVisitor& v) override;

private:
    friend class CombatUnitTestAccess;

    void MainUpdate(float time);
    void UpdateWarrior(EDamageType damageType, float time);
    // The enemy search every behaviour starts with (placing the bar after it); with no living
    // enemy left the soldier stands playing its idle clip and null comes back.
    CombatUnit* SearchEnemy();
    void UpdateArcher(float time);
    void UpdateWizard(float time);
    void FireArrowManuel(const TargetCombatUnit& targetCombatUnit);
    // Has the scene keep enough arrows ahead for every archer on the field to shoot from.
    void KeepShots();
    // Launches an unaimed arrow pushed toward its own down side; nothing in the game calls it.
    void FireArrow();
    void SwitchToDagger();
    // The strike latch: plays nothing, reads `clip`'s pass and returns true once per pass, in
    // the first step past `landAbove`; a step below `clearBelow` readies the next pass.
    enum Clip { kIdleClip, kWalkClip, kAttackAClip, kDeathAClip, kDeathBClip, kLoadClip, kDraggClip, kClips };
    bool StrikeLanded(Clip clip, float landAbove, float clearBelow);
    // The played clips by their places in the animation's list, found again whenever that list
    // has changed (clip names are settled before the fight).
    int ClipOf(Clip clip) {
        const platform::Animation* a = anim.get();
        if (!a) return -1;
        if (a->clips.data() != clipsFoundIn || a->clips.size() != clipsFoundCount) FindClips(*a);
        return clipPlaces[clip];
    }
    void FindClips(const platform::Animation& a);
    void PlayClip(Clip clip) {
        if (platform::Animation* a = anim.get()) a->Play(ClipOf(clip));
    }
    void PlayAttackSound(const platform::AudioClipRef& clip);
    // Tells the observer (if any) what the blow just booked on `target` came to.
    void Report(const CombatUnit* target, EDamageType kind, float pendingBefore) const;
    // A rock or fire impact on this soldier, unreduced, told to the observer.
    void Spell(float amount, EDamageType kind);
    void FrozenRule(float time);
    void RockRule();
    void FireRule();
    // Whether `gameSeconds` of game time have passed since `stamp`, measured on the wall clock
    // against the global time scale of this moment.
    bool GameSecondsPassed(const platform::TimeStamp& stamp, double gameSeconds) const;
    void WalkToward(platform::Vec3 point, float dt);
    // Turns about the vertical axis only, toward the point's horizontal place.
    void Face(platform::Vec3 point);
    void SetBaar();
    void ShowEnergyBar();
    // Places the bar over the soldier; a hidden bar is placed when it is shown again.
    void UpdateBar() {
        if (EnergyBar* bar = simpleBarEnergy.get(); bar && bar->gameObject()->activeSelf()) PlaceBar();
    }
    void PlaceBar();
    // Hides and destroys the soldier's bar (at death and when the soldier is cleared away).
    void DropBar();
    void Die();
    double SecondsSince(const platform::TimeStamp& stamp) const;

    ERace race = ERace::Human;
    ECombatUnitType combatUnitType = ECombatUnitType::Spear;
    platform::Ref<platform::Animation> anim;
    platform::Ref<platform::CharacterController> characterController;
    platform::Ref<platform::AudioSource> audioSource;
    platform::Ref<EnergyBar> simpleBarEnergy;  // the soldier's own bar; absent after death
    platform::Ref<platform::ui::RectTransform> barRect;  // its rectangle on the screen
    float energy = 100;
    float damage = 0;
    float maxEnergy = 0;
    platform::TimeStamp dtDamage;
    platform::TimeStamp dtHit;  // the last blow booked; only shown, never read back
    platform::TimeStamp dtDead;
    platform::TimeStamp dtFrozen;
    platform::TimeStamp dtRock;
    bool isFirstRock = false;
    platform::Vec3 damagePoint{};
    platform::TimeStamp dtFire;
    bool isFirstFire = false;
    platform::Vec3 damagePointFire{};
    bool isFired = false;
    bool isDragger = false;
    std::optional<TargetCombatUnit> targetEnemy;
    bool isForce = false;
    float plusEnergy = 0;
    float ekDefense = 0;
    float ekPower = 0;
    // The last turn of Face: its look direction and the rotation it gave (engine state of the
    // soldier, not part of the game's design).
    int clipPlaces[kClips] = {-1, -1, -1, -1, -1, -1, -1};
    const platform::AnimationClip* clipsFoundIn = nullptr;
    size_t clipsFoundCount = 0;
    platform::Vec3 lastFaceDirection{};
    platform::Quat lastFaceRotation{};
};
