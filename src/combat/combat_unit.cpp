// The soldier's set-up, step, melee, walking and damage.
#include "combat/combat_unit.h"

#include <cmath>
#include <cstring>

#include "battle/canvas_ui.h"
#include "combat/arrow_s.h"
#include "combat/battle_observer.h"
#include "combat/equipment.h"
#include "save/game_data.h"
#include "platform/media/camera.h"
#include "platform/scene/engine.h"

using platform::Vec3;

void CombatUnit::SetCombatUnitType(ERace r, ECombatUnitType t) {
    race = r;
    combatUnitType = t;
}

void CombatUnit::ActivetedController() {
    if (characterController)
        characterController->enabled = true;
    else
        isForce = true;
}

void CombatUnit::Damage(float d, EDamageType damageType) {
    dtHit = engine().Now();  // shown as a flash; the cold of the frozen state books without it
    // The reduction is used as computed: a defence above 1 would heal, a negative one hurt more.
    switch (damageType) {
        case EDamageType::Sword: damage += (1 - defenseRateForSword - ekDefense) * d; break;
        case EDamageType::Arrow: damage += (1 - defenseRateForArrow - ekDefense) * d; break;
        case EDamageType::Spear: damage += (1 - defenseRateForSpear - ekDefense) * d; break;
        case EDamageType::Dragger: damage += (1 - defenseRateForDragger - ekDefense) * d; break;
        case EDamageType::Rock:
        case EDamageType::Fire:
        case EDamageType::Frost: damage += d; break;
    }
}

void CombatUnit::GiveEnergy(float plus) { plusEnergy += plus; }

void CombatUnit::SetEnergy(float value) {
    energy = value;
    if (canvasUI) canvasUI->NoteEnergyChange(this);
}

platform::FigureLook CombatUnit::Look() const {
    platform::FigureLook look;
    look.burning = dtFire.has_value() && !IsDead();
    look.frozen = dtFrozen.has_value() && !IsDead();
    const float scale = engine().time().timeScale();
    if (dtHit) look.secondsSinceHit = static_cast<float>(SecondsSince(dtHit)) * scale;
    if (dtRock) {
        look.secondsSinceRock = static_cast<float>(SecondsSince(dtRock)) * scale;
        look.rockAt = damagePoint;
    }
    if (canvasUI && !IsDead()) {
        const EGameState state = canvasUI->GameState();
        look.cheering = (state == EGameState::Win && Race() == canvasUI->Race()) ||
                        (state == EGameState::Lost && Race() == canvasUI->OtherRace());
    }
    return look;
}

int CombatUnit::GetDefense() const {
    float mean = (defenseRateForArrow + defenseRateForDragger + defenseRateForSpear + defenseRateForSword) * 0.25f;
    return static_cast<int>(mean * 100.0f);
}

void CombatUnit::Destroy() {
    DropBar();
    scene().Destroy(gameObject());
}

void CombatUnit::SetLevel(const CombatUnitData& data) {
    ShowEquipment({{&levelDefense0, &levelDefense1, &levelDefense2}, &wepon, &backWepon, scaleX, scaleY, scaleZ},
                  data.powerLevel, data.defenseLevel);
    DefenseBonus(data.defenseLevel, ekDefense);
    PowerBonus(data.powerLevel, ekPower);
}

void CombatUnit::Start() {
    maxEnergy = energy;
    audioSource = GetComponent<platform::AudioSource>();
    characterController = GetComponent<platform::CharacterController>();
    if (isForce && characterController) characterController->enabled = true;
    anim = GetComponent<platform::Animation>();
    SetBaar();
    KeepShots();
}

void CombatUnit::KeepShots() {
    if (combatUnitType != ECombatUnitType::Archer || !arrowS || !canvasUI) return;
    // A shot lives at most 10 s, and an archer looses one a pass of its shooting clip: the
    // army's archers never have more in the air than this many each.
    float pass = 1;
    if (anim)
        for (const platform::AnimationClip& c : anim->clips)
            if (c.name == animAttackA) pass = c.length;
    const size_t each = pass > 0.05f ? static_cast<size_t>(std::ceil(10.0f / pass)) + 2 : 200;
    size_t archers = 0;
    for (const auto& ref : canvasUI->Roster())
        if (ref && ref->CombatUnitType() == ECombatUnitType::Archer) ++archers;
    scene().KeepRecycled(*arrowS->gameObject(), each * archers);
}

void CombatUnit::Update() {
    if (!CanvasUI::isFixed) MainUpdate(engine().time().deltaTime());
}

// Soldiers step on the fixed clock only while the game says so.
CombatUnit::CombatUnit() { FixedUpdateOnlyWhile(&CanvasUI::isFixed); }

void CombatUnit::FixedUpdate() {
    if (CanvasUI::isFixed) MainUpdate(engine().time().fixedDeltaTime());
}

double CombatUnit::SecondsSince(const platform::TimeStamp& stamp) const {
    return engine().Now().SecondsSince(*stamp);
}

void CombatUnit::MainUpdate(float dt) {
    const float h0 = transform().position().y;

    if (dtDead) {
        if (SecondsSince(dtDead) >= 5.0) {
            if (canvasUI) canvasUI->RemoveWarrior(this);
            scene().Destroy(gameObject());
            return;
        }
        // Sink by the frame's own delta, also when steps run on the fixed clock.
        Vec3 p = transform().position();
        p.y -= 0.05f * engine().time().frameDeltaTime();
        transform().SetPosition(p);
        return;
    }

    if (!canvasUI || !canvasUI->IsBattleStarted()) {
        PlayClip(kIdleClip);
    } else {
        if (energy <= 0) return;

        if (damage > 0) {
            energy -= damage;
            damage = 0;
            canvasUI->NoteEnergyChange(this);  // may be wounded now
            ShowEnergyBar();
            if (energy <= 0) {
                Die();
                return;
            }
        } else if (dtDamage && SecondsSince(dtDamage) >= 3.0) {
            if (simpleBarEnergy) simpleBarEnergy->gameObject()->SetActive(false);
            dtDamage.reset();
        }

        if (plusEnergy > 0) {
            energy += plusEnergy;
            ShowEnergyBar();
            plusEnergy = 0;
        }

        if (dtFrozen) {
            FrozenRule(dt);
        } else {
            switch (combatUnitType) {
                case ECombatUnitType::Spear: UpdateWarrior(EDamageType::Spear, dt); break;
                case ECombatUnitType::Sword:
                case ECombatUnitType::Cavalry: UpdateWarrior(EDamageType::Sword, dt); break;
                case ECombatUnitType::Archer: UpdateArcher(dt); break;
                case ECombatUnitType::Wizard: UpdateWizard(dt); break;
            }
        }
        if (dtRock) RockRule();
        if (dtFire) FireRule();
    }

    // Soldiers hold their height after every step: whatever the moves did to it is undone. A
    // soldier on its own (not carried) already at that height has nothing to undo: setting its
    // position to what it is would change nothing.
    platform::Transform& t = transform();
    const Vec3 p = t.position();
    if (!gameObject()->parent() && std::memcmp(&p.y, &h0, sizeof h0) == 0) return;
    t.SetPosition({p.x, h0, p.z});
}

void CombatUnit::Die() {
    energy = 0;
    DropBar();
    if (clipDead && audioSource) {
        audioSource->clip = clipDead;
        audioSource->Play();
    }
    PlayClip(engine().random().Range(0, 2) == 0 ? kDeathAClip : kDeathBClip);
    if (characterController) characterController->enabled = false;
    dtDead = engine().Now();
    if (canvasUI && canvasUI->observer) canvasUI->observer->OnDeath(*this);
}

void CombatUnit::UpdateWarrior(EDamageType damageType, float dt) {
    CombatUnit* enemy = SearchEnemy();
    if (!enemy) return;
    if (targetEnemy->distance < 1.2f) {
        PlayClip(kAttackAClip);
        Face(enemy->transform().position());
        if (StrikeLanded(kAttackAClip, 0.5f, 0.3f)) {
            const float before = enemy->PendingDamage();
            enemy->Damage(power + ekPower, damageType);
            Report(enemy, damageType, before);
            PlayAttackSound(clipAttack);
        }
    } else {
        WalkToward(enemy->transform().position(), dt);
    }
}

CombatUnit* CombatUnit::SearchEnemy() {
    // The same enemy found again keeps its reference; only the distance is new.
    float distance;
    CombatUnit* found = canvasUI->NearestEnemy(gameObject(), Race(), distance);
    if (!found)
        targetEnemy.reset();
    else if (targetEnemy && targetEnemy->combatUnit.get() == found)
        targetEnemy->distance = distance;
    else
        targetEnemy = TargetCombatUnit{platform::Ref<CombatUnit>(found), distance};
    UpdateBar();
    CombatUnit* enemy = targetEnemy ? targetEnemy->combatUnit.get() : nullptr;
    if (!enemy) PlayClip(kIdleClip);
    return enemy;
}

void CombatUnit::FindClips(const platform::Animation& a) {
    const std::string* names[kClips] = {&animCombatIdle, &animCombatWalk, &animAttackA, &animDeathA,
                                        &animDeathB,     &animLoad,       &animDragg};
    for (int c = 0; c < kClips; ++c) clipPlaces[c] = a.ClipIndex(*names[c]);
    clipsFoundIn = a.clips.data();
    clipsFoundCount = a.clips.size();
}

bool CombatUnit::StrikeLanded(Clip clip, float landAbove, float clearBelow) {
    const float t = anim ? anim->NormalizedTime(ClipOf(clip)) : 0;
    if (t > landAbove && !isFired) {
        isFired = true;
        return true;
    }
    if (t < clearBelow && isFired) isFired = false;
    return false;
}

void CombatUnit::PlayAttackSound(const platform::AudioClipRef& clip) {
    if (!audioSource) return;
    audioSource->clip = clip;
    audioSource->Play();
}

void CombatUnit::UpdateArcher(float dt) {
    CombatUnit* enemy = SearchEnemy();
    if (!enemy) return;
    const float d = targetEnemy->distance;
    if (d < 1.2f) {
        Face(enemy->transform().position());
        if (!isDragger) SwitchToDagger();
        PlayClip(kDraggClip);
        if (StrikeLanded(kDraggClip, 0.5f, 0.3f)) {
            const float before = enemy->PendingDamage();
            enemy->Damage(power + ekPower, EDamageType::Dragger);
            Report(enemy, EDamageType::Dragger, before);
            PlayAttackSound(clipAttack);
        }
    } else if (d >= 20.0f || isDragger) {
        // Out of bow range, or the bow is gone for good: close in on foot.
        WalkToward(enemy->transform().position(), dt);
    } else {
        Face(enemy->transform().position());
        PlayClip(kAttackAClip);
        if (StrikeLanded(kAttackAClip, 0.3f, 0.15f)) {
            FireArrowManuel(*targetEnemy);
            PlayAttackSound(clipArrowFire);
        }
    }
}

void CombatUnit::SwitchToDagger() {
    // NOTE: only a bow part that is hidden gets thrown away; a shown one simply vanishes with
    // the bow it hangs on.
    if (bowEnd && !bowEnd->activeSelf()) {
        bowEnd->SetActive(true);
        bowEnd->SetParent(nullptr, true);
        scene().Destroy(bowEnd.get());
    }
    if (dragger && !dragger->activeSelf()) dragger->SetActive(true);
    if (backDragger && backDragger->activeSelf()) backDragger->SetActive(false);
    if (bow && bow->activeSelf()) bow->SetActive(false);
    isDragger = true;
}

void CombatUnit::FireArrowManuel(const TargetCombatUnit& targetCombatUnit) {
    if (!arrowS || !targetCombatUnit.combatUnit) return;
    // The copy is a root of the scene: it flies on its own, whatever the archer does next. A
    // spent shot of this archer's is made into the new one.
    ArrowS* shot = scene().InstantiateRecycled(*arrowS);
    shot->transform().SetPosition(arrowS->transform().position());
    shot->transform().SetRotation(arrowS->transform().rotation());
    shot->SetTarget(targetCombatUnit.combatUnit->transform().position());
    shot->gameObject()->SetActive(true);
    scene().Destroy(shot->gameObject(), 10.0f);
}

void CombatUnit::FireArrow() {
    if (!arrowS) return;
    ArrowS* shot = scene().Instantiate(*arrowS);
    platform::Transform& t = shot->transform();
    t.SetPosition(arrowS->transform().position());
    t.SetRotation(arrowS->transform().rotation());
    shot->gameObject()->SetActive(true);
    if (auto* body = shot->gameObject()->GetComponentInChildren<platform::Rigidbody>(true))
        body->velocity = t.up() * -10.0f;
    scene().Destroy(shot->gameObject(), 10.0f);
}

void CombatUnit::UpdateWizard(float dt) {
    CombatUnit* enemy = SearchEnemy();
    auto ring = [this](bool shown) {
        if (circle) circle->SetActive(shown);
    };
    if (!enemy) {
        ring(false);
        return;
    }
    if (targetEnemy->distance < 1.2f) {
        // Self-defence only: a wizard never walks toward an enemy.
        PlayClip(kAttackAClip);
        Face(enemy->transform().position());
        ring(false);
        if (StrikeLanded(kAttackAClip, 0.5f, 0.3f)) {
            const float before = enemy->PendingDamage();
            enemy->Damage(power + ekPower, EDamageType::Dragger);
            Report(enemy, EDamageType::Dragger, before);
            PlayAttackSound(clipAttack);
        }
        return;
    }
    // The nearest wounded ally; a wounded wizard is its own nearest patient.
    auto patient = canvasUI->FindTarget(gameObject(), Race());
    CombatUnit* ally = patient ? patient->combatUnit.get() : nullptr;
    if (!ally) {
        PlayClip(kIdleClip);
        ring(false);
        return;
    }
    if (patient->distance >= 2.5f) {
        WalkToward(ally->transform().position(), dt);
        ring(false);
        return;
    }
    Face(ally->transform().position());
    PlayClip(kLoadClip);
    ring(true);
    if (StrikeLanded(kLoadClip, 0.5f, 0.3f)) {
        ally->GiveEnergy(giveEnergy);
        if (canvasUI && canvasUI->observer) canvasUI->observer->OnHeal(*this, *ally, giveEnergy);
    }
}

void CombatUnit::Frozen() { dtFrozen = engine().Now(); }

void CombatUnit::Rock(Vec3 point) {
    isFirstRock = true;
    damagePoint = point;
    dtRock = engine().Now();
}

void CombatUnit::Fire(Vec3 point) {
    isFirstFire = true;
    damagePointFire = point;
    dtFire = engine().Now();
}

bool CombatUnit::GameSecondsPassed(const platform::TimeStamp& stamp, double gameSeconds) const {
    // At a time scale of 0 the threshold is infinite: spells wait while the game stands still.
    return SecondsSince(stamp) >= gameSeconds / engine().time().timeScale();
}

void CombatUnit::FrozenRule(float dt) {
    // The cold costs 3 energy a second of game time, through the defence.
    damage += 3.0f * dt;
    if (canvasUI && canvasUI->observer) canvasUI->observer->OnDamage(nullptr, *this, EDamageType::Frost, 3.0f * dt);
    if (GameSecondsPassed(dtFrozen, 6.0)) dtFrozen.reset();
}

void CombatUnit::RockRule() {
    if (!GameSecondsPassed(dtRock, isFirstRock ? 0.5 : 2.5)) return;
    // Whether this soldier is hurt is decided by where it stands at each impact.
    if (platform::Distance(damagePoint, transform().position()) < 4.0f)
        Spell(isFirstRock ? 50.0f : 25.0f, EDamageType::Rock);
    if (isFirstRock)
        isFirstRock = false;
    else
        dtRock.reset();
}

void CombatUnit::FireRule() {
    if (!GameSecondsPassed(dtFire, isFirstFire ? 2.2 : 5.5)) return;
    const float radius = isFirstFire ? 3.0f : 4.0f;
    if (platform::Distance(damagePointFire, transform().position()) < radius)
        Spell(isFirstFire ? 30.0f : 60.0f, EDamageType::Fire);
    if (isFirstFire)
        isFirstFire = false;
    else
        dtFire.reset();
}

void CombatUnit::WalkToward(Vec3 point, float dt) {
    const Vec3 fall = engine().gravity * 3.0f * dt;
    platform::CharacterController* cc = characterController.get();
    if (cc && !cc->isGrounded()) cc->Move(fall);
    Face(point);
    if (cc) cc->Move(transform().forward() * 1.5f * dt);
    PlayClip(kWalkClip);
    if (cc && !cc->isGrounded()) cc->Move(fall);
}

void CombatUnit::Face(Vec3 point) {
    platform::Transform& t = transform();
    const Vec3 own = t.position();
    const Vec3 target{point.x, own.y, point.z};
    // A soldier striking or healing faces the same way step after step: when the look
    // direction and the rotation are bit for bit those of the last turn, turning again would
    // give the very same rotation, so it is skipped.
    const Vec3 dir = target - own;
    const platform::Quat now = t.rotation();
    if (!gameObject()->parent() && std::memcmp(&dir, &lastFaceDirection, sizeof dir) == 0 &&
        std::memcmp(&now, &lastFaceRotation, sizeof now) == 0)
        return;
    t.LookAt(target);
    lastFaceDirection = dir;
    lastFaceRotation = t.rotation();
}

void CombatUnit::SetBaar() {
    if (!canvasUI) return;
    EnergyBar* tmpl = (Race() == canvasUI->Race() ? canvasUI->energyBar : canvasUI->energyBarRed).get();
    if (!tmpl) return;
    EnergyBar* bar = scene().Instantiate(*tmpl);
    simpleBarEnergy = bar;
    barRect = nullptr;
    if (canvasUI->pnlGame) bar->gameObject()->SetParent(canvasUI->pnlGame.get(), true);
    bar->gameObject()->SetActive(false);
}

void CombatUnit::ShowEnergyBar() {
    dtDamage = engine().Now();
    if (!simpleBarEnergy) return;
    const bool hidden = !simpleBarEnergy->gameObject()->activeSelf();
    simpleBarEnergy->gameObject()->SetActive(true);
    if (hidden) UpdateBar();  // a hidden bar is not kept in place
    if (simpleBarEnergy->healthBar) simpleBarEnergy->healthBar->SetValue(energy, maxEnergy);
}

void CombatUnit::PlaceBar() {
    platform::Camera* cam = platform::Camera::Main(scene());
    if (!cam || !cam->enabled) return;
    Vec3 p = cam->WorldToScreenPoint(transform().position() + Vec3::Up() * 0.9f);
    // The bar's rectangle, found once (again only if it has gone).
    if (!barRect) barRect = simpleBarEnergy->GetComponent<platform::ui::RectTransform>();
    if (platform::ui::RectTransform* rt = barRect.get()) rt->SetScreenPosition({p.x, p.y});
}

void CombatUnit::DropBar() {
    if (!simpleBarEnergy) return;
    simpleBarEnergy->gameObject()->SetActive(false);
    scene().Destroy(simpleBarEnergy->gameObject());
    simpleBarEnergy = nullptr;
    barRect = nullptr;
}

void CombatUnit::VisitRefs(platform::RefVisitor& v) {
    v(canvasUI);
    v(simpleBarEnergy);
    v(barRect);
    v(dragger);
    v(backDragger);
    v(bowEnd);
    v(bow);
    v(arrowS);
    v(circle);
    v(levelDefense0);
    v(levelDefense1);
    v(levelDefense2);
    v(wepon);
    v(backWepon);
    v(anim);
    v(characterController);
    v(audioSource);
    if (targetEnemy) v(targetEnemy->combatUnit);
}

void CombatUnit::Report(const CombatUnit* target, EDamageType kind, float pendingBefore) const {
    if (canvasUI && canvasUI->observer) canvasUI->observer->OnDamage(this, *target, kind, target->PendingDamage() - pendingBefore);
}

void CombatUnit::Spell(float amount, EDamageType kind) {
    Damage(amount, kind);
    if (canvasUI && canvasUI->observer) canvasUI->observer->OnDamage(nullptr, *this, kind, amount);
}
