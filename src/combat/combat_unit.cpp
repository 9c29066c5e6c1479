// The soldier's set-up, step, melee, walking and damage.
#include "combat/combat_unit.h"

#include "battle/canvas_ui.h"
#include "combat/arrow_s.h"
#include "platform/engine.h"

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
    // The reduction is used as computed: a defence above 1 would heal, a negative one hurt more.
    switch (damageType) {
        case EDamageType::Sword: damage += (1 - defenseRateForSword - ekDefense) * d; break;
        case EDamageType::Arrow: damage += (1 - defenseRateForArrow - ekDefense) * d; break;
        case EDamageType::Spear: damage += (1 - defenseRateForSpear - ekDefense) * d; break;
        case EDamageType::Dragger: damage += (1 - defenseRateForDragger - ekDefense) * d; break;
        case EDamageType::Rock:
        case EDamageType::Fire: damage += d; break;
    }
}

void CombatUnit::GiveEnergy(float plus) { plusEnergy += plus; }

int CombatUnit::GetDefense() const {
    float mean = (defenseRateForArrow + defenseRateForDragger + defenseRateForSpear + defenseRateForSword) * 0.25f;
    return static_cast<int>(mean * 100.0f);
}

void CombatUnit::Destroy() {
    scene().Destroy(gameObject());
}

void CombatUnit::Start() {
    maxEnergy = energy;
    audioSource = GetComponent<platform::AudioSource>();
    characterController = GetComponent<platform::CharacterController>();
    if (isForce && characterController) characterController->enabled = true;
    anim = GetComponent<platform::Animation>();
}

void CombatUnit::Update() {
    if (!CanvasUI::isFixed) MainUpdate(engine().time().deltaTime());
}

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
        if (anim) anim->Play(animCombatIdle);
    } else {
        if (energy <= 0) return;

        if (damage > 0) {
            energy -= damage;
            damage = 0;
            ShowEnergyBar();
            if (energy <= 0) {
                Die();
                return;
            }
        } else if (dtDamage && SecondsSince(dtDamage) >= 3.0) {
            dtDamage.reset();
        }

        if (plusEnergy > 0) {
            energy += plusEnergy;
            ShowEnergyBar();
            plusEnergy = 0;
        }

        if (!dtFrozen) {
            switch (combatUnitType) {
                case ECombatUnitType::Spear: UpdateWarrior(EDamageType::Spear, dt); break;
                case ECombatUnitType::Sword:
                case ECombatUnitType::Cavalry: UpdateWarrior(EDamageType::Sword, dt); break;
                case ECombatUnitType::Archer:
                case ECombatUnitType::Wizard: break;
            }
        }
    }

    // Soldiers hold their height after every step: whatever the moves did to it is undone.
    Vec3 p = transform().position();
    transform().SetPosition({p.x, h0, p.z});
}

void CombatUnit::Die() {
    energy = 0;
    if (clipDead && audioSource) {
        audioSource->clip = clipDead;
        audioSource->Play();
    }
    if (anim) anim->Play(engine().random().Range(0, 2) == 0 ? animDeathA : animDeathB);
    if (characterController) characterController->enabled = false;
    dtDead = engine().Now();
}

void CombatUnit::UpdateWarrior(EDamageType damageType, float dt) {
    targetEnemy = canvasUI->FindTargetEnemy(gameObject(), Race());
    UpdateBar();
    CombatUnit* enemy = targetEnemy ? targetEnemy->combatUnit.get() : nullptr;
    if (!enemy) {
        if (anim) anim->Play(animCombatIdle);
        return;
    }
    if (targetEnemy->distance < 1.2f) {
        if (anim) anim->Play(animAttackA);
        Face(enemy->transform().position());
        float t = anim ? anim->NormalizedTime(animAttackA) : 0;
        if (t > 0.5f && !isFired) {
            isFired = true;
            enemy->Damage(power + ekPower, damageType);
            if (audioSource) {
                audioSource->clip = clipAttack;
                audioSource->Play();
            }
        } else if (t <= 0.5f && t < 0.3f && isFired) {
            isFired = false;
        }
    } else {
        WalkToward(enemy->transform().position(), dt);
    }
}

void CombatUnit::WalkToward(Vec3 point, float dt) {
    const Vec3 fall = engine().gravity * 3.0f * dt;
    platform::CharacterController* cc = characterController.get();
    if (cc && !cc->isGrounded()) cc->Move(fall);
    Face(point);
    if (cc) cc->Move(transform().forward() * 1.5f * dt);
    if (anim) anim->Play(animCombatWalk);
    if (cc && !cc->isGrounded()) cc->Move(fall);
}

void CombatUnit::Face(Vec3 point) {
    Vec3 own = transform().position();
    transform().LookAt({point.x, own.y, point.z});
}

void CombatUnit::ShowEnergyBar() { dtDamage = engine().Now(); }

void CombatUnit::UpdateBar() {}

void CombatUnit::VisitRefs(platform::RefVisitor& v) {
    v(canvasUI);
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
