// What an effect does to a unit: attaching, ticking, applying, removing, and the change of each
// modifier; a unit's walks over its effects; direct damage.
#include <algorithm>
#include <array>
#include <memory>

#include "world/core/saturate.h"
#include "world/objects/building.h"
#include "world/objects/effect.h"
#include "world/objects/effecttext.h"
#include "world/objects/spell.h"
#include "world/objects/unit.h"
#include "world/services/console.h"
#include "world/services/notifier.h"
#include "world/staticdata/staticdata.h"
#include "world/world.h"

namespace {

// Ids outside 0..31 have no bit, so setting or clearing their mark changes nothing and the shift
// stays defined. Spell 5 gives 0x20; spell 0, the id of item effects, has bit 0.
DWORD SpellBit(int spell) {
    return spell >= 0 && spell < 32 ? DWORD{1} << spell : 0;
}

// The statistics in modifier order (body, mind, reaction, spirit): their place in the
// modifier record (body, reaction, mind, spirit) and the update flags.
struct StatisticChange {
    int index;
    DWORD flags;
};
// Modify indexes this by modifier - kModBody, so the rows must stay in the order of the modifier
// numbers.
constexpr std::array<StatisticChange, 4> kStatistics{{
    {kStatBody, 0x20001301},
    {kStatMind, 0x20002000},
    {kStatReaction, 0x20002700},
    {kStatSpirit, 0x201F1002},
}};

// Update flags of the resistances 0..5 and of the skills 1..5 (skill 0 has none).
constexpr std::array<DWORD, kSkillCount> kResistanceFlags{0x1F0000, 0x10000, 0x20000,
                                                          0x40000,  0x80000, 0x100000};
constexpr DWORD SkillFlags(int index, bool fighter) {
    if (index == 0)
        return 0;
    // Skill 3 gives 0x1000000 << 2 = 0x4000000, and 0x4000300 for a fighter, whose skills also
    // raise the attack and damage flags that Modify uses.
    const DWORD skill = DWORD{0x1000000} << (index - 1);
    return fighter ? skill | 0x300 : skill;
}

// field + delta, at least 0.
template <class T>
void AddAtLeastZero(T& field, std::int64_t delta) {
    // The sum is made in 64 bits and floored before narrowing, so an unsigned field can't wrap: 5
    // with a delta of -8 becomes 0.
    field = Saturate<T>(std::max<std::int64_t>(static_cast<std::int64_t>(field) + delta, 0));
}

} // namespace

// Works on the target and leaves this effect with its caller: what stays on the unit is a copy.
// Apply and Remove gather their update flags in target.pendingUpdates, which is sent once at the
// end of each path.
void Effect::Attach(Token& token) {
    if (!token.IsUnit())
        return;
    auto& target = static_cast<Unit&>(token);
    CWorldNotifier& notifier = target.GetWorld().Notifier();
    // Cleared first, so that the update sent below carries the flags of this attachment and no
    // earlier ones.
    target.pendingUpdates = 0;
    const int k = durationKind & ~kEffectExpired;
    if (IsTimed()) {
        const int spell = MadeBySpell();
        // 0 means no rival and skips the search; otherwise spell 0 would match item effects.
        const int rival = spell == kSpellBless   ? kSpellCurse
                          : spell == kSpellCurse ? kSpellBless
                                                 : 0;
        if (Effect* other = rival ? target.FindEffectBySpell(rival) : nullptr) {
            // Bless and curse end each other; this one does not stay.
            target.activeEffectKinds &= ~SpellBit(rival);
            // The old effect must give back its change and be announced before it is deleted,
            // since both calls still use it.
            other->Remove(target);
            notifier.SendObjectName2(*other, target);
            target.effects.RemoveAndDelete(other);
            notifier.SendUnitUpdate(target, nullptr, target.pendingUpdates);
            return;
        }
        target.activeEffectKinds |= SpellBit(spell);
        if (spell != 0)
            notifier.SendObjectName(*this, target, 0);
        // An effect of the same spell and modifier is renewed. (Matching the spell alone
        // would let one potion's effect take over another's: item effects all have spell 0.)
        Effect* same = target.effects.FindIf([&](const Effect& e) {
            // Single-use and permanent effects in the list are passed over, as are timed ones with
            // another modifier, which run side by side with this one.
            return e.MadeBySpell() == spell && e.modifier == modifier && e.IsTimed();
        });
        if (same && (same->durationKind & ~kEffectExpired) == kEffectContinuous) {
            // Renewing a continuous effect replaces just its duration: the amount and caster stay
            // the old ones, and nothing is applied until a later tick.
            same->SetDuration(Duration());
        } else if (same) {
            // The old change has to come off while effectValue still holds it. Renewing +5 with +8
            // does -5, then +8, so the unit ends with +8 and not +13. The renewed effect keeps its
            // old caster.
            same->Remove(target);
            same->effectValue = effectValue;
            same->Apply(target);
        } else {
            auto copy = std::make_unique<Effect>(*this);
            // A continuous effect also applies here, at once, besides its ticks: with duration 16
            // it applies now and on the ticks that find 16 and 8, three times in all.
            copy->Apply(target);
            target.effects.Add(std::move(copy));
        }
    } else if (k == kEffectPermanent || k == kEffectSingleUse) {
        // No copy joins target.effects, so neither TickEffects nor EndTimedEffects will undo this
        // change.
        Apply(target);
    }
    notifier.SendUnitUpdate(target, nullptr, target.pendingUpdates);
}

// Does not delete the effect, only marks it; TickEffects and EndTimedEffects check the mark right
// after the call and delete it.
void Effect::Tick(Unit& target) {
    if (!IsTimed() || IsExpired())
        return;
    CWorldNotifier& notifier = target.GetWorld().Notifier();
    const bool continuous = (durationKind & ~kEffectExpired) == kEffectContinuous;
    // Tested before the countdown, so the duration found at the start of the tick counts. At 0 the
    // test also holds, and the effect applies once more before it ends.
    if (continuous && Duration() % kReapplyPeriod == 0) {
        target.pendingUpdates = 0;
        Apply(target);
        notifier.SendUnitUpdate(target, nullptr, target.pendingUpdates);
    }
    // An endless duration stands still, so the test above gives the same answer on each tick: a
    // continuous effect of 9608 applies every time, one of 9601 not at all.
    if (Duration() >= kEndlessDuration)
        return;
    // Without this check a duration of 0 would wrap to 65535, which counts as endless.
    if (Duration() > 0) {
        SetDuration(static_cast<WORD>(Duration() - 1));
        if (Duration() > 0)
            return;
    }
    // A continuous effect's repeated changes, such as poison damage, are meant to last; a timed
    // one was applied once and gives that back.
    if (!continuous) {
        target.pendingUpdates = 0;
        Remove(target);
        notifier.SendUnitUpdate(target, nullptr, target.pendingUpdates);
    }
    const int spell = MadeBySpell();
    target.activeEffectKinds &= ~SpellBit(spell);
    if (spell != 0)
        notifier.SendObjectName2(*this, target);
    // The flag is added beside the kind, which is why the kind is read with the flag masked off
    // throughout.
    durationKind |= kEffectExpired;
}

void Unit::TickEffects() {
    OwnerList<Effect>::Iter it;
    // The loop deletes the element it stands on, so it relies on the iterator to reach the next
    // one without touching the deleted effect.
    for (Effect* e = it.First(effects); e; e = it.Next()) {
        e->Tick(*this);
        if (e->IsExpired())
            effects.RemoveAndDelete(e);
    }
}

void Unit::EndTimedEffects() {
    OwnerList<Effect>::Iter it;
    for (Effect* e = it.First(effects); e; e = it.Next()) {
        if (!e->IsTimed())
            continue;
        // Lets Tick end the effect in its usual way, with removal, mark and announcement. From 1
        // it counts down to 0 in one tick, 1 is no multiple of kReapplyPeriod so a continuous
        // effect does not strike a last time, and endless durations end as well.
        e->SetDuration(1);
        e->caster.Reset();
        e->Tick(*this);
        if (e->IsExpired())
            effects.RemoveAndDelete(e);
    }
}

// The making spell decides first, and the modifier counts only in the default case. The three
// spells handled here return without Modify and so without a Recalc.
void Effect::Apply(Unit& target) {
    switch (MadeBySpell()) {
    case kSpellPoisonCloud: {
        // Water resistance r takes its share off the poison.
        int damage = -Amount();
        const int r = target.defence.resistances[kElementWater];
        // Poison carries a negative amount. At -10 against resistance 25 the damage is 10 x 75 /
        // 100 + 0.5 = 8, truncated; at resistance 100 it is 0 and nothing happens, not even an
        // announcement.
        if (r != 0)
            damage = WholeOf<int>(-static_cast<double>(Amount()) * (100 - r) / 100 + 0.5);
        if (damage == 0)
            return;
        AddSaturated(target.hitPoints, -static_cast<std::int64_t>(damage));
        // A dead caster is let go first, so the award below goes to a living one or to nobody, on
        // this and later ticks.
        if (Unit* by = caster.Get(); by && by->IsDead())
            caster.Reset();
        if (Unit* by = caster.Get())
            by->AwardDamage(&target, damage, kSpellPoisonCloud);
        // The loss is announced as damage, so this branch adds nothing to pendingUpdates.
        target.GetWorld().Notifier().SendDamage(target);
        return;
    }
    case kSpellLight:
        if (!target.IsHumanoid()) {
            // Vision is kept in 256ths of the amount's unit: an amount of 3 takes 768 off here,
            // and Remove adds 768 back.
            AddSaturated(target.vision, -static_cast<std::int64_t>(Amount()) * 256);
            target.pendingUpdates |= 0x2000;
        }
        return;
    case kSpellDarkness:
        if (target.IsHumanoid()) {
            AddSaturated(target.modifiers.vision, static_cast<std::int64_t>(Amount()) * 256);
            // The unit's own vision changes along with its modifier record because no Recalc runs
            // on this path to carry the record over.
            AddSaturated(target.vision, static_cast<std::int64_t>(Amount()) * 256);
            target.pendingUpdates |= 0x2000;
        }
        return;
    default:
        Modify(target, 1);
    }
}

// Mirrors Apply for light and darkness with the signs turned round. It must see the same amount
// that Apply saw, so change effectValue only after removing.
void Effect::Remove(Unit& target) {
    switch (MadeBySpell()) {
    case kSpellLight:
        if (!target.IsHumanoid()) {
            AddSaturated(target.vision, static_cast<std::int64_t>(Amount()) * 256);
            target.pendingUpdates |= 0x2000;
        }
        return;
    case kSpellDarkness:
        if (target.IsHumanoid()) {
            AddSaturated(target.modifiers.vision, -static_cast<std::int64_t>(Amount()) * 256);
            AddSaturated(target.vision, -static_cast<std::int64_t>(Amount()) * 256);
            target.pendingUpdates |= 0x2000;
        }
        return;
    default:
        Modify(target, -1);
    }
}

// Writes some changes to the modifier record and others straight to the unit. For defence,
// absorption, speed and vision a humanoid uses the record and other units their own fields; both
// ways must match between sign 1 and -1, or a removal would undo the wrong value.
void Effect::Modify(Unit& target, int sign) {
    ModifierRecord& record = target.modifiers;
    const bool humanoid = target.IsHumanoid();
    const bool manaCaster = target.IsManaCaster();
    // One number serves the cases below, read as the modifier demands: minimum byte, spell id or
    // amount. It is 64-bit, so neither the sign change nor the x 256 for vision can overflow.
    const std::int64_t v =
        static_cast<std::int64_t>(sign) * (IsDamageRangeModifier(modifier) ? RangeMin()
                                           : IsSpellModifier(modifier)     ? SpellId()
                                                                           : Amount());
    DWORD flags = 0;
    switch (modifier) {
    case kModNone:
        // A spell's plain effect (bless, curse, invisibility ...) marks the unit and changes
        // nothing.
        break;
    case kModPrice:
        AddSaturated(target.value, v);
        break;
    case kModBody:
    case kModMind:
    case kModReaction:
    case kModSpirit: {
        const StatisticChange& s = kStatistics[static_cast<size_t>(modifier - kModBody)];
        // The expired flag is masked off so that it can't hide a single-use kind.
        target.ChangeStatistic(s.index, Saturate<int>(v),
                               (durationKind & ~kEffectExpired) != kEffectSingleUse);
        flags = s.flags;
        break;
    }
    case kModHealth:
        // The maximum caps the sum but there is no floor at 0: 90 + 20 with a maximum of 100 gives
        // 100, while a loss can take hit points below 0.
        target.hitPoints = Saturate<short>(std::min<std::int64_t>(
            static_cast<std::int64_t>(target.hitPoints) + v, target.maxHitPoints));
        flags = 0x1;
        break;
    case kModHealthMax:
        // Current hit points move with the maximum, so a unit at full health stays full when the
        // effect comes and goes.
        AddSaturated(target.hitPoints, v);
        AddSaturated(record.maxHitPoints, v);
        flags = 0x1001;
        break;
    case kModHealthRegeneration:
        AddSaturated(record.hitPointRegeneration, v);
        break;
    case kModMana:
        // Mana never falls below 0.
        target.mana = Saturate<short>(std::max<std::int64_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(target.mana) + v, target.maxMana), 0));
        flags = 0x2;
        break;
    case kModManaMax:
        // For units that are not mana casters nothing changes and no flag is set, on applying and
        // on removing alike.
        if (manaCaster) {
            AddAtLeastZero(target.mana, v);
            AddSaturated(record.maxMana, v);
            flags = 0x1002;
        }
        break;
    case kModManaRegeneration:
        if (manaCaster)
            AddSaturated(record.manaRegeneration, v);
        break;
    case kModToHit:
        AddSaturated(record.damage.attack, v);
        flags = 0x100;
        break;
    case kModDamageMin:
    case kModDamage:
    case kModDamageBonus:
        AddSaturated(record.damage.physicalMin, v);
        flags = 0x200;
        break;
    case kModDamageMax:
        // The range is stored as minimum and span, so this widens it at the top, while the three
        // modifiers above shift both ends.
        AddSaturated(record.damage.physicalSpan, v);
        flags = 0x200;
        break;
    case kModDefence:
        if (humanoid)
            AddSaturated(record.defence.defence, v);
        else
            AddAtLeastZero(target.defence.defence, v);
        flags = 0x400;
        break;
    case kModAbsorption:
        // A humanoid's Recalc holds what the record adds to at least 0.
        if (humanoid)
            AddSaturated(record.defence.absorption, v);
        else
            AddSaturated(target.defence.absorption, v);
        flags = 0x800;
        break;
    case kModSpeed:
        AddSaturated(humanoid ? record.speed : target.speed, v);
        flags = 0x200000;
        break;
    case kModRotationSpeed:
        // Goes straight to the movement state for humanoids too, and sets no update flag.
        AddSaturated(target.moveState.turnRate, v);
        break;
    case kModScanRange:
        AddSaturated(humanoid ? record.vision : target.vision, v * 256);
        flags = 0x2000;
        break;
    default:
        // This and the range tests below rely on each group's modifiers being numbered without
        // gaps, since the distance from the first is used as an array index.
        if (modifier >= kModProtection0 && modifier <= kModProtectionAstral) {
            const int i = modifier - kModProtection0;
            short& resistance = record.defence.resistances[static_cast<size_t>(i)];
            // Resistances stay in the record for both sorts of unit; what differs is the floor of
            // 0, which applies to non-humanoids.
            if (humanoid)
                AddSaturated(resistance, v);
            else
                AddAtLeastZero(resistance, v);
            flags = kResistanceFlags[static_cast<size_t>(i)];
        } else if (modifier >= kModFighterSkill0 && modifier <= kModSkillShooting) {
            // Fighter and mage skills share one array, so the manaCaster tests keep a modifier of
            // one sort from changing the other sort's skills.
            if (!manaCaster) {
                const int i = modifier - kModFighterSkill0;
                AddSaturated(record.damage.skills[static_cast<size_t>(i)], v);
                flags = SkillFlags(i, true);
            }
        } else if (modifier >= kModMageSkill0 && modifier <= kModSkillAstral) {
            if (manaCaster) {
                const int i = modifier - kModMageSkill0;
                AddSaturated(record.damage.skills[static_cast<size_t>(i)], v);
                flags = SkillFlags(i, false);
            }
        } else if (modifier >= kModItemLore && modifier <= kModCreatureLore) {
            target.GetWorld().Console().Post("Effect affects not implemented yet parameter");
        } else if (modifier == kModCastSpell) {
            // The item casts it.
        } else if (modifier == kModTeachSpell) {
            // A spell once learnt stays.
            World& world = target.GetWorld();
            // On removal v is negative, so the id fails the test below and the spell is kept. Id
            // 0, ids past the table, units without a spellbook and spells already known are
            // refused as well.
            const int spellId = static_cast<int>(v);
            if (target.spellbook && spellId > 0 && spellId < world.Tables().spells.Count() &&
                !target.spellbook->At(spellId)) {
                target.spellbook->SetSpell(spellId, std::make_unique<Spell>(world, spellId));
                flags = 0x400000;
            }
        } else if (modifier >= kModDamageFire && modifier <= kModDamageAstral) {
            // Magic damage ranges add up, so that taking one off leaves the others; the
            // element is the last one given, and none once the range is empty.
            DamageRecord& d = record.damage;
            // A fire range of 3 + 2 followed by a later element's 4 + 1 makes minimum 7 and span 3
            // of the later element; taking the fire off leaves 4 + 1.
            AddSaturated(d.magicMin, v);
            AddSaturated(d.magicSpan, static_cast<std::int64_t>(sign) * RangeSpan());
            if (sign > 0)
                d.magicElement = static_cast<BYTE>(modifier - kModDamageFire + kElementFire);
            else if (d.magicMin == 0 && d.magicSpan == 0)
                d.magicElement = kElementNone;
            flags = 0x200;
        } else {
            target.GetWorld().Console().Post("Oops - unknown Effect case");
        }
    }
    // Flags are added, not assigned, because a renewal calls Modify twice before one update is
    // sent. Recalc must come after the changes to the record to take them in, and it runs even
    // when no flag was set.
    target.pendingUpdates |= flags;
    target.Recalc();
}

// Unlike the base method it does not look at the duration kind or leave a copy; the damage is
// announced directly and pendingUpdates is not touched.
void Effect_DirectDamage::Attach(Token& target) {
    CWorldNotifier& notifier = target.GetWorld().Notifier();
    if (target.IsUnit()) {
        auto& unit = static_cast<Unit&>(target);
        const int dealt = unit.TakeDamage(&damage, caster.Get());
        // TakeDamage returns the amount and the loss is made here. A unit may fall below 0 hit
        // points, where a building is held at 0.
        AddSaturated(unit.hitPoints, -static_cast<std::int64_t>(dealt));
        if (dealt < 1)
            return;
        // Damage that no spell made, such as a plain physical range, earns no award, nor does
        // damage without a caster.
        if (Unit* by = caster.Get(); by && MadeBySpell() != 0)
            by->AwardDamage(&unit, dealt, MadeBySpell());
        notifier.SendDamage(unit);
    } else if (target.IsBuilding()) {
        auto& building = static_cast<Building&>(target);
        // The caster is passed on to the building but gets no award for damaging it.
        const int dealt = building.TakeDamage(&damage, caster.Get());
        if (dealt < 1)
            return;
        building.hitPoints =
            Saturate<short>(std::max<std::int64_t>(std::int64_t{building.hitPoints} - dealt, 0));
        notifier.SendDamage(building);
    }
}
