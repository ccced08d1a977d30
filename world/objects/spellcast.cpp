// Casting: the launch pays and shows the projectile; the cast acts with its skill, by the
// spell's own rule, and hands the effect it makes to the world's spell delivery.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "world/core/saturate.h"
#include "world/lists/tokenmap.h"
#include "world/lists/unitgroup.h"
#include "world/map/worldmap.h"
#include "world/objects/effect.h"
#include "world/objects/item.h"
#include "world/objects/player.h"
#include "world/objects/spell.h"
#include "world/objects/spelldelivery.h"
#include "world/objects/spelleffect.h"
#include "world/objects/unit.h"
#include "world/services/ai.h"
#include "world/services/console.h"
#include "world/services/host.h"
#include "world/services/notifier.h"
#include "world/staticdata/staticdata.h"
#include "world/world.h"

namespace {

// Values compared with the Delivery and Shape columns of the spell's row.
constexpr int kDeliverAtOnce = 1;
constexpr int kDeliverMissile = 2;
constexpr int kShapePoint = 1;
constexpr int kShapeWave = 5;
// Sub-steps lightning and prismatic spray take to reach their target.
constexpr int kBoltFlight = 5;
constexpr int kBoltCarrierLifetime = 10;
// Reached at skill 100, as 100 / 20 + 2 = 7.
constexpr int kMaxRays = 7;
// The skill a cast acts with is a byte (the range SetSkill takes): the power of an item above
// it casts as this.
constexpr int kMaxCastSkill = 255;

constexpr DWORD kUpdateHitPoints = 0x1;
constexpr DWORD kUpdatePosition = 0x20;
constexpr DWORD kUpdateDecay = 0x9;
constexpr DWORD kUpdateNewUnit = 0xBF7FFF7F;
// A corpse a ghost rises from, and the end it comes to.
constexpr BYTE kGhostCorpseStage = 2;
constexpr BYTE kCorpseGone = 5;
constexpr short kCorpseTakenHitPoints = -10001;
// Hit points at or below which a heal does nothing.
constexpr int kBeyondHealing = -10;
// Drain life takes at most the target's hit points and this.
constexpr int kDrainBelowZero = 10;

// These two spells take a fixed flight in Launch and a fixed carrier lifetime in Cast, instead of
// times that follow from distance and speed.
bool IsBolt(int spellId) {
    return spellId == kSpellLightning || spellId == kSpellPrismaticSpray;
}

// Where a spell aims: the target unit's location (its footprint's centre when it is larger
// than a cell), or the cell.
CLocation TargetLocation(Unit& caster, const Unit* target, int x, int y) {
    // A bare cell is taken to lie on the caster's own map.
    if (!target)
        return CLocation(x, y, caster.location.Map());
    // A copy, so that moving the aim to the centre of a large unit does not move the unit.
    CLocation at = target->location;
    if (target->size > 1)
        at.SetFine(target->CentreFineX(), target->CentreFineY());
    return at;
}

// Casting at another unit ends the caster's invisibility: its invisibility effects run out
// at their next tick.
void EndInvisibility(Unit& caster) {
    if (!caster.HasEffectKind(kSpellInvisibility))
        return;
    OwnerList<Effect>::Iter it;
    // Shortening the duration rather than removing the effect leaves the list unchanged while it
    // is being walked.
    for (Effect* e = it.First(caster.effects); e; e = it.Next())
        if (e->MadeBySpell() == kSpellInvisibility)
            e->SetDuration(1);
}

void SetTimed(Effect& e, int amount, int duration) {
    e.durationKind = kEffectTimed;
    e.SetAmount(amount);
    // Clamped before narrowing: 70000 would otherwise wrap round to 4464 in the 16-bit word.
    e.SetDuration(static_cast<WORD>(std::clamp(duration, 0, 0xFFFF)));
}

} // namespace

int Spell::CastSkill(const Unit& caster) const {
    // An item in use decides the skill alone. One without a cast-spell effect gives 0 and does not
    // fall back to the caster's own skill. The caster's path stops at 100, while an item may reach
    // 255.
    if (const Item* item = caster.itemInUse.Get()) {
        const Effect* cast = item->FindCastSpellEffect();
        return cast ? std::min<int>(cast->Power(), kMaxCastSkill) : 0;
    }
    const int school = School();
    const int skill = school >= 0 && school < kSkillCount ? caster.damage.skills[school] : 0;
    return std::clamp(skill + caster.mind - 30, 0, 100);
}

bool Spell::Launch(Unit& caster, Unit* target, int x, int y) {
    if (caster.IsManaCaster() && !caster.itemInUse) {
        // Mana equal to the cost is enough. This is the one refusal and it comes before any change
        // to the caster; every later return is true, even where nothing is shown.
        if (caster.mana < manaCost)
            return false;
        AddSaturated(caster.mana, -manaCost);
    }
    const CLocation at = TargetLocation(caster, target, x, y);
    // A cast at a cell has a null target, which also differs from the caster, so it ends
    // invisibility too. A cast at oneself keeps it.
    if (target != &caster)
        EndInvisibility(caster);

    // A spell cast from the wielded weapon by a unit that is no mana caster stops here: no
    // projectile is sent, and prismatic spray casts no rays.
    const bool weaponSpell = caster.itemInUse && caster.itemInUse.Get() == caster.weapon.get();
    if (weaponSpell && !caster.IsManaCaster())
        return true;
    const bool missile = Column(SpellColumn::Delivery) == kDeliverMissile;
    int flight = 0;
    if (missile) {
        // A speed of 0 or less gives a flight of 0, which also avoids dividing by zero.
        const int speed = Column(SpellColumn::MissileSpeed);
        flight = speed > 0 ? static_cast<int>(caster.location.EuclidFine(at) / speed) : 0;
    }
    // Comes after the distance rule so that it replaces its result.
    if (IsBolt(spellId))
        flight = kBoltFlight;
    if (!missile && !caster.staticRow)
        return true;
    // The rays are cast during the launch, which is why CastOnHit skips this spell; a cast there
    // would strike again.
    if (spellId == kSpellPrismaticSpray) {
        SetSkillFromCaster(caster);
        if (target)
            CastPrismaticRays(caster, *target);
    } else if (IsTargetKind1() && target) {
        GetWorld().Notifier().SendProjectile(&caster, *this, target, flight);
    } else {
        GetWorld().Notifier().SendProjectileAtPoint(&caster, *this, at, flight);
    }
    return true;
}

void Spell::CastOnHit(Unit& caster, Unit* target, int x, int y) {
    if (spellId != kSpellPrismaticSpray)
        Cast(caster, target, x, y);
}

int Spell::PrismaticRayCount(int s) const {
    return spellId == kSpellPrismaticSpray ? std::min(s / 20 + 2, kMaxRays) : 0;
}

void Spell::CastPrismaticRays(Unit& caster, Unit& target) {
    int skill = 0;
    if (caster.itemInUse) {
        skill = CastSkill(caster);
    } else {
        const int school = School();
        const int own = school >= 0 && school < kSkillCount ? caster.damage.skills[school] : 0;
        // No upper bound is needed here as in CastSkill, because this value serves the ray count
        // alone, and that is capped below. Each ray's Cast works out its own skill.
        skill = std::max(own + caster.mind - 30, 0);
    }
    World& world = GetWorld();
    TokenMap hits;
    // Without an AI the hit list stays empty: the clients are still notified, but no unit is
    // struck.
    if (world.Ai())
        world.Ai()->PrismaticTargets(&caster, target, hits, std::min(skill / 20 + 2, kMaxRays));
    world.Notifier().SendProjectileHits(&caster, *this, hits);
    // The hits are copied into references before the first cast, and each is tested again before
    // its own, so the loop does not depend on the hit list while earlier casts change the world.
    std::vector<Ref<Unit>> struck;
    TokenListIter it;
    for (Unit* u = it.First(hits); u; u = it.Next())
        struck.emplace_back(u);
    for (const Ref<Unit>& u : struck)
        if (u)
            Cast(caster, u.Get(), 0, 0);
}

// Runs in three stages: set the values for this cast's skill, let the spell's rule act or build an
// effect, then pack that effect into a SpellShot for the delivery. Rules that finish on the spot
// (heal, drain life, control spirit, teleport) return from the switch and never reach the shot.
void Spell::Cast(Unit& caster, Unit* target, int x, int y) {
    World& world = GetWorld();
    const int skill = CastSkill(caster);
    // Overwrites the damage and duration fields for this cast. It must come before the damage test
    // and the rules below, which read them.
    SetSkill(skill);
    // Called before the spell's rule runs, so a cast that later returns early without an effect
    // has already been reported.
    if (caster.spellbook && !caster.itemInUse)
        caster.AwardCast(target, spellId);
    const CLocation at = TargetLocation(caster, target, x, y);
    // A caster without a static row is left out of the effect and the shot, which then carry a
    // null caster.
    Unit* const blamed = caster.staticRow ? &caster : nullptr;
    // Durations are held to the effect's 16-bit word (SetTimed).
    const int lasting = WholeOf<int>(std::pow(1.025, skill) * Column(SpellColumn::Duration) * 16);
    // Builds the effect from the row's text. Most rules below then set their own amount; poison
    // cloud scales the one from the text and stone curse keeps it.
    const auto fromText = [&] {
        return std::make_unique<Effect>(world, staticRow ? std::string_view(staticRow->text)
                                                         : std::string_view());
    };
    // Stone curse, curse and slow at a unit: the caster is credited with 3% of its hit points.
    const auto awardCurse = [&] {
        // The product is truncated: 250 maximum hit points credit 7, and 30 credit 0.
        if (target)
            caster.AwardDamage(target, static_cast<int>(target->maxHitPoints * 0.03), spellId);
    };

    // The spell's damage, as the delivery hands it on.
    const auto damageEffect = [&](int element) {
        // The damage fields are read when this is called, not when it is defined, so fire
        // sacrifice can set them first. The type code is one above that of a plain effect: spell 2
        // gives 13 here and 12 there.
        auto e = std::make_unique<Effect_DirectDamage>(world);
        e->SetDamage(damageMin, damageSpan, element);
        e->kind = spellId;
        e->typeCode = spellId * 2 + 9;
        e->caster = blamed;
        return e;
    };

    // Spell 0, or an id the table has no row for.
    if (!staticRow) {
        world.Console().Post("Invalid spell #" + std::to_string(spellId) + " - can't cast.");
        return;
    }
    std::unique_ptr<Effect> effect;
    // Any other spell with damage takes this path whatever its id, so the switch serves rows
    // without damage. Heal and drain life are kept out because their damage range is the amount
    // they restore or take.
    if (damageMin + damageSpan != 0 && spellId != kSpellHeal && spellId != kSpellDrainLife) {
        effect = damageEffect(School());
    } else {
        switch (spellId) {
        case kSpellFireSacrifice: {
            // Life and mana are read before they are spent below. Life 100, mana 80 and skill 50
            // give a minimum of 180, a maximum of 230 and a span of 50. Both fields are bytes, so
            // a minimum of 255 with a maximum of 512 has its span of 257 cut to 255.
            const int life = std::max<int>(caster.hitPoints, 0);
            const int mana = std::max<int>(caster.mana, 0);
            const int minimum = std::min(life + mana, 255);
            const int maximum = std::min(mana + skill + life, 512);
            damageMin = static_cast<BYTE>(minimum);
            damageSpan = static_cast<BYTE>(std::clamp(maximum - minimum, 0, 255));
            // The caster survives with one hit point and no mana.
            caster.hitPoints = 1;
            caster.mana = 0;
            effect = damageEffect(kElementFire);
            break;
        }
        case kSpellProtectionFromFire:
        case kSpellProtectionFromWater:
        case kSpellProtectionFromAir:
        case kSpellProtectionFromEarth:
            effect = fromText();
            SetTimed(*effect, skill / 2, lasting);
            break;
        case kSpellHeal: {
            if (!target)
                return;
            const Player* from = caster.Owner();
            const Player* to = target->Owner();
            // When either unit has no owner there is no relation to look up, and the target does
            // not count as an enemy.
            const bool enemy =
                from && to && (RelationBetween(world.Ai(), from->id, to->id) & kRelationEnemy);
            if (enemy || target->hitPoints <= kBeyondHealing || target->hitPointPeriod == 0)
                return;
            int amount = damageMin + world.Rng().Random1(damageSpan);
            // Limited to what is missing: a target at 95 of 100 regains at most 5. The outer bound
            // keeps a target above its maximum from being given a negative amount.
            amount = std::max(std::min(amount, target->maxHitPoints - target->hitPoints), 0);
            // Cleared first, so the flags sent afterwards are those raised since this point.
            target->pendingUpdates = 0;
            target->Heal(amount);
            world.Notifier().SendUnitUpdate(*target, nullptr, target->pendingUpdates);
            return;
        }
        case kSpellFreezingCloud:
            effect = fromText();
            effect->durationKind = kEffectTimed;
            effect->SetAmount(-(skill / 15) - 1);
            break;
        case kSpellPoisonCloud:
            effect = fromText();
            // An amount of 10 in the text becomes 30 at skill 60.
            effect->SetAmount(WholeOf<int>(effect->Amount() * (skill / 30.0 + 1)));
            break;
        case kSpellDrainLife: {
            if (!target)
                return;
            int amount = damageMin + world.Rng().Random1(damageSpan);
            // A target at 5 hit points can lose at most 15, which leaves it at -10. At -10 or
            // below nothing is left to take, and the spell ends with no credit and no healing.
            amount = std::min(amount, target->hitPoints + kDrainBelowZero);
            if (amount <= 0)
                return;
            caster.AwardDamage(target, amount, spellId);
            AddSaturated(target->hitPoints, -amount);
            world.Notifier().SendUnitUpdate(*target, nullptr, kUpdateHitPoints);
            // The caster is given the same amount that the target was charged, after the limit
            // above.
            caster.Heal(amount);
            world.Notifier().SendUnitUpdate(caster, nullptr, kUpdateHitPoints);
            return;
        }
        case kSpellLight:
            effect = fromText();
            effect->SetAmount(skill / 30 + 1);
            break;
        case kSpellInvisibility:
            effect = std::make_unique<Effect>(world);
            // Follows the invisibility formula in SetSkill and does not use the row's duration.
            // The cap is applied to the double, so the conversion to int stays in range at high
            // skills.
            SetTimed(*effect, 0, static_cast<int>(std::min(std::pow(1.05, skill) * 48, 65000.0)));
            break;
        case kSpellDarkness:
            effect = fromText();
            effect->SetAmount(-1 - skill / 30);
            break;
        case kSpellShield:
            effect = fromText();
            SetTimed(*effect, skill / 10 + 3, lasting);
            break;
        case kSpellStoneCurse: {
            effect = fromText();
            // Held in 64 bits so that multiplying by the resistance factor cannot overflow. A
            // duration of 700 cast from an item over TCP/IP becomes 110, and an earth resistance
            // of 40 then makes it 66.
            std::int64_t duration = lasting;
            // Cast from an item in a game over TCP/IP, it lasts far shorter.
            if (caster.itemInUse && world.Host().OverTcpIp())
                duration = duration / 7 + 10;
            if (target) {
                const int earth = target->defence.resistances[kElementEarth];
                // Full resistance would give 0; the lower bound leaves a duration of 1.
                duration = std::max<std::int64_t>(duration * (100 - earth) / 100, 1);
                awardCurse();
            }
            SetTimed(*effect, effect->Amount(), Saturate<int>(duration));
            break;
        }
        case kSpellBless:
        case kSpellCurse:
            effect = std::make_unique<Effect>(world);
            // Bless and curse get the same positive amount, 60 at skill 50; the kind set after the
            // switch is what tells them apart.
            SetTimed(*effect, skill * 4 / 5 + 20, lasting);
            if (spellId == kSpellCurse)
                awardCurse();
            break;
        case kSpellHaste:
        case kSpellSlow:
            effect = fromText();
            SetTimed(*effect, spellId == kSpellSlow ? -(skill / 15) - 1 : skill / 15 + 1, lasting);
            if (spellId == kSpellSlow)
                awardCurse();
            break;
        case kSpellControlSpirit:
            RaiseGhost(caster, at);
            return;
        case kSpellTeleport:
            // The clients are sent the new position only when the map reports that the move was
            // made.
            if (world.Map() && world.Map()->TeleportUnit(caster, at.X(), at.Y()))
                world.Notifier().SendUnitUpdate(caster, nullptr, kUpdatePosition);
            return;
        default: // wall_of_earth and the rest: a plain effect
            effect = std::make_unique<Effect>(world);
            break;
        }
        // Fire sacrifice already has its kind and type code from damageEffect, and the plain code
        // would overwrite them.
        if (spellId != kSpellFireSacrifice) {
            effect->kind = spellId;
            effect->typeCode = spellId * 2 + 8;
        }
    }

    SpellShot shot;
    shot.caster = blamed;
    shot.spellId = spellId;
    // The shot takes the higher of the two type codes whichever effect it carries, so a bless has
    // 54 on its effect and 55 on its shot.
    shot.typeCode = spellId * 2 + 9;
    shot.location = at;
    const int shape = Column(SpellColumn::Shape);
    if (shape == kShapePoint) {
        // A point effect has to sit on a unit, so a cast at a bare cell ends here and the effect
        // is destroyed on return.
        if (!target) {
            world.Console().Post("Spell, oops - can't cast point effect of " + std::to_string(x) +
                                 "," + std::to_string(y));
            return;
        }
        shot.point = true;
        shot.target = target;
        shot.blame = friendly ? 0 : 1;
    } else {
        shot.radius = static_cast<BYTE>(Column(SpellColumn::Radius));
        // The factor is widened before multiplying, so a large table value cannot overflow. A
        // lifetime of 0 makes a single blow; otherwise skill extends it, as a lifetime of 10 at
        // skill 50 gives 160 + 80 = 240.
        const std::int64_t lifetime = std::int64_t{Column(SpellColumn::AreaLifetime)} * 16;
        shot.lifetime = Saturate<int>(lifetime);
        shot.mode = kAreaSingleBlow;
        if (lifetime != 0) {
            shot.lifetime = Saturate<int>(lifetime + skill * 16 / 10);
            shot.mode = kAreaLasting;
        }
        // Tested last because a wave overrides both the mode and the lifetime chosen above.
        if (shape == kShapeWave) {
            shot.mode = kAreaWave;
            shot.lifetime = 0;
        }
        // Dividing by 32 brings a value of 0..255 down to 0..7; 200 gives 6.
        shot.direction = static_cast<BYTE>(CWorldMap::DirectionToCell(caster, at.Packed()) / 32);
        effect->caster = blamed;
    }
    // The effect is moved only now because the area branch still writes to it; from here on the
    // local pointer is null.
    shot.effect = std::move(effect);
    switch (Column(SpellColumn::Delivery)) {
    case kDeliverAtOnce:
        break;
    case kDeliverMissile:
        shot.missile = true;
        shot.origin = caster.location;
        shot.speed = Column(SpellColumn::MissileSpeed);
        // With 0 the delivery leaves the carrier's own countdown alone.
        shot.carrierLifetime = IsBolt(spellId) ? kBoltCarrierLifetime : 0;
        break;
    default:
        // A row with another delivery value makes no shot, and the effect is destroyed with it.
        return;
    }
    // The delivery takes over the shot and its effect. In a world without one, both are destroyed
    // when this method returns.
    if (CSpellDelivery* delivery = world.SpellDelivery())
        delivery->Deliver(std::move(shot));
}

void Spell::RaiseGhost(Unit& caster, const CLocation& at) {
    World& world = GetWorld();
    Player* owner = caster.Owner();
    Unit* corpse = nullptr;
    CorpseListIter it;
    for (Unit* u = it.First(world.Corpses()); u; u = it.Next()) {
        // Both the stage and the exact location must match, and the first such corpse in the list
        // is taken.
        if (u->decayStage == kGhostCorpseStage && u->location == at) {
            corpse = u;
            break;
        }
    }
    // A ghost serves the caster's side: a caster of no side raises none, nor one that could
    // not be given an id.
    if (!corpse || !owner || world.ObjectIds().FreeCount() == 0)
        return;
    // The corpse is spent before the ghost is placed. Its new stage no longer matches the search
    // above, so it cannot raise a second ghost, and it stays spent even if no place is found.
    corpse->hitPoints = kCorpseTakenHitPoints;
    corpse->decayStage = kCorpseGone;
    world.Notifier().SendUnitUpdate(*corpse, nullptr, kUpdateDecay);

    auto ghost = std::make_unique<Unit>(world, CLocation(at.X(), at.Y(), at.Map()), "Ghost");
    // On failure the unique_ptr deletes the ghost, which has not yet been entered in any of the
    // lists below.
    if (!ghost->PlaceNear(at.X(), at.Y(), 0))
        return;
    // A corpse with reaction 30 gives a ghost with 16, so halving never takes a positive value to
    // 0.
    ghost->reaction = static_cast<short>(corpse->reaction / 2 + 1);
    ghost->mind = corpse->mind;
    ghost->spirit = corpse->spirit;
    ghost->maxHitPoints = static_cast<short>(corpse->maxHitPoints / 2);
    // Taken from the halved maximum, so the ghost starts at full health.
    ghost->hitPoints = ghost->maxHitPoints;
    ghost->damage.attack = corpse->damage.attack;
    ghost->defence.defence = corpse->defence.defence;
    ghost->owner = owner;
    world.LiveUnits().AddWithNewId(*ghost);
    owner->units.Add(*ghost);
    auto group = std::make_unique<UnitGroup>();
    // Ownership of the ghost passes to the group, and the group goes to the player on the next
    // line. From here the raw pointers must be used, as both local unique_ptrs are empty.
    Unit* raised = group->AddUnit(std::move(ghost));
    UnitGroup* joined = owner->groups.Add(std::move(group));
    if (CWorldAi* ai = world.Ai()) {
        ai->SetIdleAtPosition(*raised);
        ai->RegisterGroup(*joined);
    }
    // Sent last, when the ghost has its id, owner and group.
    world.Notifier().SendUnitUpdate(*raised, nullptr, kUpdateNewUnit);
}

int Spell::RecoveryTime() const {
    return Column(SpellColumn::Recovery);
}
