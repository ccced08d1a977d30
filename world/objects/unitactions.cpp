// What a unit does each sub-step: lying fallen, reporting its moves, picking up sacks, the
// attack and cast sequence, using buildings; and the blows that land.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "world/core/saturate.h"
#include "world/lists/buildinglist.h"
#include "world/lists/sacklist.h"
#include "world/objects/building.h"
#include "world/objects/effect.h"
#include "world/objects/equipment.h"
#include "world/objects/item.h"
#include "world/objects/player.h"
#include "world/objects/sack.h"
#include "world/objects/spell.h"
#include "world/objects/unit.h"
#include "world/services/ai.h"
#include "world/services/console.h"
#include "world/services/host.h"
#include "world/services/notifier.h"
#include "world/world.h"

namespace {

// Unit commands of the move report.
constexpr int kCommandWalk = 107;
constexpr int kCommandTurn = 109;
// The signal that opens the shop on the player's screen.
constexpr int kSignalOpenShop = 131;
// Building type codes a unit uses.
constexpr int kBuildingHealingWell = 15;
constexpr int kBuildingManaWell = 16;
constexpr int kBuildingDoor = 28;
constexpr int kBuildingGate = 29;
constexpr int kBuildingMissionExit = 66;
// Update flags of the fall: hit points, decay stage, defence.
constexpr DWORD kFallUpdate = 0x409;
// A held weapon's share of the recovery stops here.
constexpr int kMaxWeaponRecovery = 12;

bool IsCast(int action) {
    return action == kActionCastAtUnit || action == kActionCastAtCell;
}

Weapon* HeldWeapon(const Unit& unit) {
    return dynamic_cast<Weapon*>(unit.weapon.get());
}

// A mana caster holding a weapon that carries a spell casts it instead of striking.
void TurnWeaponSpellIntoCast(Unit& unit) {
    Weapon* weapon = HeldWeapon(unit);
    if (!weapon || !weapon->spell || !unit.IsManaCaster())
        return;
    unit.spellInUse = weapon->spell.get();
    unit.itemInUse = weapon;
    unit.actionCode = kActionCastAtUnit;
}

// The recovery after a blow or a cast: the unit's own, a humanoid's weapon share and 0..3.
int RecoveryAfter(Unit& unit, bool cast) {
    int weaponShare = 0;
    if (unit.weapon && unit.IsHumanoid()) {
        weaponShare = (unit.weapon->weight + (30 - unit.reaction) * 5) / 12;
        weaponShare = std::clamp(weaponShare, 0, kMaxWeaponRecovery);
    }
    int recovery = unit.recoveryTime + weaponShare + unit.GetWorld().Rng().Random(3);
    if (cast) {
        if (const Spell* spell = unit.spellInUse.Get())
            recovery += spell->RecoveryTime();
    }
    return recovery;
}

// A cast at a unit keeps the cell the unit stands on (its footprint's centre) as the target
// cell while it can see it, so that it lands there should the unit be gone.
void FollowCastTarget(Unit& unit) {
    if (unit.actionCode != kActionCastAtUnit)
        return;
    if (const Unit* target = unit.TargetUnit()) {
        unit.targetX = static_cast<BYTE>(target->CentreFineX() >> 8);
        unit.targetY = static_cast<BYTE>(target->CentreFineY() >> 8);
    }
}

// Counts the phase down; true once it has run out. A phase that began at 0 (no preparation,
// no flight) runs out at once instead of counting on below 0.
bool CountDown(Unit& unit) {
    if (unit.countdown > 0)
        --unit.countdown;
    return unit.countdown <= 0;
}

} // namespace

int CombatRange(const Token& a, const Token& b) {
    const int dx = std::abs(a.CentreFineX() - b.CentreFineX());
    const int dy = std::abs(a.CentreFineY() - b.CentreFineY());
    const int d = std::max(dx, dy) - ((a.GetSize() + b.GetSize()) * 128 - 256);
    return d <= 384 ? 1 : (d + 64) / 256;
}

void Unit::Act() {
    if (actionCode == kActionDead)
        return;
    TickEffects();
    World& world = GetWorld();
    CWorldNotifier& notifier = world.Notifier();

    if (hitPoints < 1) {
        orderCode = 0;
        actionCode = kActionIdle;
        if (decayStage == 0) {
            decayStage = 1;
            CheckCastItem();
            defence.defence = static_cast<short>(defence.defence / 2);
            countdown = Saturate<signed char>(GetDeathDelay() - 1);
            notifier.SendUnitUpdate(*this, nullptr, kFallUpdate);
        } else if (countdown > 0) {
            --countdown;
        } else {
            if (moveKind > 1)
                hitPoints = -1000;
            if (hitPoints < -9) {
                actionCode = kActionDead;
                HandleDeath();
            }
        }
        return;
    }

    const WORD fineX = location.FineX();
    const WORD fineY = location.FineY();
    const bool wasCentred = location.IsCentred();
    const BYTE targetFacing = moveState.targetFacing;
    if (staticRow) {
        if (CWorldAi* ai = world.Ai())
            ai->StepUnit(*this);
    }

    switch (actionCode) {
    case kActionMove: {
        const bool stood = location.FineX() == fineX && location.FineY() == fineY;
        if (stood && moveState.targetFacing != targetFacing) {
            const int direction = Direction16(moveState.targetFacing);
            notifier.SendUnitCommand(*this, direction, moveState.turnSteps, kCommandTurn);
        } else if (wasCentred || (moveState.stepsPerCell != 0 && moveState.stepCount == 1)) {
            // A step that ends in this act may lead straight into the next one, which has
            // taken its first sub-step: told as well, or the clients would not see it.
            notifier.SendUnitCommand(*this, moveState.stepDirection * 2, moveState.stepsPerCell,
                                     kCommandWalk);
        }
        actionPhase = kPhaseIdle;
        break;
    }
    case kActionPickUp:
        if (Sack* sack = world.Sacks().SackAt(location))
            PickUpSack(world.Sacks().PickUp(sack));
        break;
    case kActionAttack:
    case kActionCastAtUnit:
    case kActionCastAtCell:
        RunAttackSequence();
        break;
    case kActionUseBuilding:
        UseBuilding();
        break;
    default:
        break;
    }
}

void Unit::RunAttackSequence() {
    switch (actionPhase) {
    case kPhaseIdle: {
        if (actionCode == kActionAttack)
            TurnWeaponSpellIntoCast(*this);
        if (IsCast(actionCode)) {
            Spell* spell = spellInUse.Get();
            if (!spell) {
                CancelCast();
                return;
            }
            FollowCastTarget(*this);
            Unit* aim = actionCode == kActionCastAtUnit ? TargetUnit() : nullptr;
            if (!spell->Launch(*this, aim, targetX, targetY))
                return;
            countdown = Saturate<signed char>(preparationTime);
        } else {
            const int flight = StartAttack(target.Get());
            countdown = Saturate<signed char>(preparationTime + flight);
        }
        ready = 0;
        actionPhase = kPhasePreparing;
        return;
    }
    case kPhasePreparing: {
        FollowCastTarget(*this);
        if (!CountDown(*this))
            return;
        if (actionCode == kActionAttack)
            TurnWeaponSpellIntoCast(*this);
        const bool cast = IsCast(actionCode);
        if (cast) {
            Spell* spell = spellInUse.Get();
            if (!spell) {
                CancelCast();
                return;
            }
            // A unit gone since the launch leaves the cast to land where it last stood.
            if (actionCode == kActionCastAtUnit)
                spell->CastOnHit(*this, TargetUnit(), targetX, targetY);
            else
                spell->Cast(*this, nullptr, targetX, targetY);
            if (itemInUse)
                EndItemUse();
        } else {
            Attack(target.Get());
        }
        actionPhase = kPhaseRecovering;
        countdown = Saturate<signed char>(RecoveryAfter(*this, cast));
        return;
    }
    case kPhaseRecovering:
        if (CountDown(*this)) {
            actionPhase = kPhaseIdle;
            ready = 1;
        }
        return;
    default:
        return;
    }
}

void Unit::UseBuilding() {
    World& world = GetWorld();
    CWorldNotifier& notifier = world.Notifier();
    if (Building* building = world.Buildings().FindShopAt(location)) {
        if (building->IsKindOf(Shop::Class)) {
            if (Player* player = Owner())
                notifier.SendSignal(kSignalOpenShop, player);
            return;
        }
        if (building->typeCode == kBuildingMissionExit) {
            if (Player* player = Owner()) {
                if (world.Host().DropPlayerConnection(*player))
                    player->leaveStamp = Player::LeaveStampAt(world.roundCounter);
                else
                    notifier.SendHeroSaved(*player);
            }
            return;
        }
        if (building->typeCode == kBuildingDoor || building->typeCode == kBuildingGate) {
            building->hitPoints = building->hitPoints != 0 ? 0 : 1;
            notifier.SendTokenChange(building, nullptr, 0);
        }
    }
    Building* well = world.Buildings().FindNear(location);
    if (!well || (well->typeCode != kBuildingHealingWell && well->typeCode != kBuildingManaWell))
        return;
    if (well->hitPoints <= 0)
        return;
    --well->hitPoints;
    notifier.SendTokenChange(well, nullptr, 0);
    const char* potion =
        well->typeCode == kBuildingHealingWell ? "Potion Big Healing" : "Potion Big Mana";
    PutOnToBag(std::make_unique<Item>(world, potion));
}

int Unit::StartAttack(Token* target) {
    if (!target || !Owner() || hitPoints <= 0 || (target->IsUnit() && !target->Owner()))
        return 0;
    const int range = CombatRange(*this, *target);
    if (HasEffectKind(kSpellInvisibility)) {
        OwnerList<Effect>::Iter it;
        for (Effect* e = it.First(effects); e; e = it.Next()) {
            if (e->MadeBySpell() == kSpellInvisibility)
                e->SetDuration(1);
        }
    }
    GetWorld().Notifier().SendUnitAttack(*this, target);
    return MissileFlight(range);
}

void Unit::Attack(Token* target) {
    if (!target)
        return;
    if (target->IsUnit())
        HitUnit(static_cast<Unit*>(target));
    else if (target->IsBuilding())
        HitBuilding(static_cast<Building*>(target));
    else
        GetWorld().Console().Post(std::string("I don't know how to attack ") +
                                  target->GetRuntimeClass().className);
}

void Unit::HitUnit(Unit* target) {
    if (!target || !Owner() || !target->Owner() || hitPoints <= 0)
        return;
    if (reach < CombatRange(*this, *target))
        return;
    const int before = target->hitPoints;
    const int dealt = target->TakeDamage(&damage, this);
    AddSaturated(target->hitPoints, -dealt);

    Weapon* weapon = HeldWeapon(*this);
    if (weapon && weapon->spell && !IsManaCaster() &&
        ((dealt > 0 && target->hitPoints > 0) || weapon->spell->spellId == kSpellFireBall)) {
        spellInUse = weapon->spell.get();
        itemInUse = weapon;
        weapon->spell->CastOnHit(*this, target, target->location.X(), target->location.Y());
        spellInUse.Reset();
        itemInUse.Reset();
    }
    const bool seen = before > 0 || target->hitPoints >= -9;
    if (seen)
        GetWorld().Notifier().SendDamage(*target);
    if (dealt > 0 && before > 0 && target->hitPoints >= -9)
        AwardDamage(target, dealt, 0);
}

void Unit::HitBuilding(Building* building) {
    if (!building || hitPoints <= 0 || !Owner())
        return;
    if (reach < CombatRange(*this, *building))
        return;
    const int before = building->hitPoints;
    const int dealt = building->TakeDamage(&damage, this);
    AddSaturated(building->hitPoints, -dealt);
    if (before > 0 || building->hitPoints >= -9)
        GetWorld().Notifier().SendDamage(*building);
}
