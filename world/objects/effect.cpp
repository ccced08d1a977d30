/*
 * Builds effects from parsed text, reads and writes their packed 32-bit value, and converts
 * between power, worth, price and budget for item magic. Constructors and SetPower fill modifier,
 * duration kind and value; the pricing methods read these back through Amount, Power or the range
 * bytes, so the modifier must be set before a power is drawn or priced. Rates and limits come from
 * the world's magic and spells tables, and a modifier without a row there is worth 0 and can't be
 * bought.
 */
#include "world/objects/effect.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "world/core/saturate.h"
#include "world/objects/effecttext.h"
#include "world/staticdata/staticdata.h"
#include "world/world.h"

const CRuntimeClass Effect::Class = RuntimeClassOf<Effect, Token>("Effect");
const CRuntimeClass Effect_DirectDamage::Class =
    RuntimeClassOf<Effect_DirectDamage, Effect>("Effect_DirectDamage");

Effect::Effect(World& world, const EffectSpec& spec)
    : Token(world), modifier(spec.modifier), durationKind(spec.durationKind),
      effectValue(spec.value) {
    value = spec.worth;
}

// Text that does not parse leaves the member defaults, a permanent effect of modifier 0, and
// raises no error; a caller that must know has to look at the modifier.
Effect::Effect(World& world, std::string_view text) : Token(world) {
    if (const std::optional<EffectSpec> spec = ParseEffectText(text)) {
        modifier = spec->modifier;
        durationKind = spec->durationKind;
        effectValue = spec->value;
        value = spec->worth;
    }
}

Effect::Effect(const Effect& other)
    : Token(other), modifier(other.modifier), durationKind(other.durationKind),
      effectValue(other.effectValue), caster(other.caster) {}

// Duration kinds are compared with the expired flag included, so an expired effect does not equal
// a running one. The caster and the making spell do not count.
bool Effect::Equals(const Effect& other) const {
    return modifier == other.modifier && effectValue == other.effectValue &&
           durationKind == other.durationKind;
}

int Effect::Amount() const {
    const int k = durationKind & ~kEffectExpired;
    // The low word is sign-extended: 0x0005FFFE on a timed effect is amount -2 with duration 5,
    // while a permanent effect reads the same bits as one number.
    if (k == kEffectTimed || k == kEffectContinuous || k == kEffectCharges)
        return static_cast<short>(effectValue & 0xFFFF);
    return effectValue;
}

void Effect::SetAmount(int amount) {
    const int k = durationKind & ~kEffectExpired;
    if (k == kEffectTimed || k == kEffectContinuous || k == kEffectCharges)
        effectValue = PackWords(static_cast<WORD>(Saturate<short>(amount)), Duration());
    else
        effectValue = amount;
}

std::int64_t Effect::MagicWorth() const {
    if (modifier == kModNone)
        return 0;
    const MagicLine* row = GetWorld().Tables().magic.At(modifier);
    // A 64-bit rate makes the products below 64-bit too, so they can't overflow before Saturate
    // narrows them.
    const std::int64_t perPoint = row ? row->Value(MagicColumn::Worth) : 0;
    // Held to 32 bits, so that the worth of many effects adds up without overflowing.
    if (modifier == kModCastSpell)
        return Saturate<int>(Power() * perPoint);
    if (IsDamageRangeModifier(modifier))
        return Saturate<int>((RangeMin() + RangeSpan()) * perPoint);
    return Saturate<int>(Amount() * perPoint);
}

int Effect::UpdatePrice() {
    if (modifier != kModCastSpell)
        return 0;
    const SpellLine* row = GetWorld().Tables().spells.At(SpellId());
    const double scrollPrice = row ? row->Value(SpellColumn::ScrollPrice) : 0;
    // The logarithm counts steps of 1.2, and each step doubles the price: power 0 gives scroll
    // price x 10, and power 6 (6 / 30 + 1 = 1.2) gives twice that.
    const double growth = std::log(Power() / 30.0 + 1) / std::log(1.2);
    value = WholeOf<int>(std::pow(2.0, growth) * scrollPrice * 10);
    return value;
}

int Effect::PowerForBudget(std::int64_t budget, int capacity) const {
    const CStaticData& tables = GetWorld().Tables();
    if (modifier == kModCastSpell) {
        const SpellLine* spell = tables.spells.At(SpellId());
        const double scrollPrice = spell ? spell->Value(SpellColumn::ScrollPrice) : 0;
        // A spell without a scroll price can't be bought.
        if (scrollPrice <= 0)
            return -1;
        // Inverts UpdatePrice: a budget of scroll price x 20 gives ln 2, hence one step of 1.2 and
        // a power of about 6 before truncation. The negated test below also turns away the NaN of
        // a negative budget.
        const double growth = std::log(static_cast<double>(budget) / (scrollPrice * 10));
        if (!(growth > 0))
            return -1;
        const double power = (std::pow(1.2, growth / std::log(2.0)) - 1) * 30;
        return std::min(WholeOf<int>(power), kMaxCastPower);
    }
    const MagicLine* row = tables.magic.At(modifier);
    const double worth = row ? row->Value(MagicColumn::Worth) : 0;
    if (!row || worth <= 0)
        return -1;
    // The smaller limit wins. With worth 2 and capacity 60 the capacity allows 30; a budget of
    // 7500 gives share 1.5 and allows 70 / 2 = 35, so the power is 30. At capacity 0 or less the
    // budget is not looked at.
    double power = capacity / worth;
    if (capacity > 0) {
        // Past the budget's reach (the logarithm of 0 or less) nothing can be bought.
        const double share = static_cast<double>(budget) / (capacity * 50.0) - 1;
        if (!(share > 0))
            return -1;
        power = std::min(power, std::log(share) / std::log(1.5) * 70 / worth);
    }
    const int whole = WholeOf<int>(power);
    if (whole < row->Value(MagicColumn::MinPower))
        return -1;
    return std::min(whole, row->Value(MagicColumn::MaxPower));
}

int Effect::ChanceFor(std::int64_t budget) const {
    // Tested before the budget, so a timed effect has its chance of 1 even on a budget of nothing.
    if (IsTimed())
        return 1;
    // A budget of nothing buys nothing (and has no logarithm).
    if (budget <= 0)
        return -1;
    const CStaticData& tables = GetWorld().Tables();
    if (modifier == kModCastSpell) {
        const SpellLine* spell = tables.spells.At(SpellId());
        const std::int64_t bookPrice = spell ? spell->Value(SpellColumn::BookPrice) : 0;
        // A spell that has no book price can't be had.
        if (bookPrice <= 0)
            return -1;
        constexpr std::int64_t kMostChance = 100;
        // Whole-number division: at book price 500 a budget of 1200 gives 24, one below 50 gives 0
        // and so -1, and one above 5000 is held to 100 without multiplying.
        const std::int64_t chance =
            budget > kMostChance * bookPrice / 10 ? kMostChance : budget * 10 / bookPrice;
        return chance > 0 ? static_cast<int>(chance) : -1;
    }
    const MagicLine* row = tables.magic.At(modifier);
    const double worth = row ? row->Value(MagicColumn::Worth) : 0;
    if (!row || worth <= 0)
        return -1;
    const int most = row->Value(MagicColumn::MaxPower);
    // The chance runs from 0 at worth x 500 to the maximum at 20 times that: with worth 2 and
    // maximum 40, a budget of 1000 gives 0 and 20000 gives 40.
    const double r = std::log(static_cast<double>(budget) / (worth * 500)) / std::log(20.0) * most;
    const int chance = std::min(WholeOf<int>(r + 0.5), most);
    return chance < row->Value(MagicColumn::MinPower) ? -1 : chance;
}

void Effect::SetPower(int n) {
    CWorldRandom& rng = GetWorld().Rng();
    // Drawn for damage ranges too, which do not use it; moving this draw into the branches would
    // shift the random numbers that follow.
    const int k = rng.Random1(n);
    if (modifier == kModCastSpell) {
        effectValue =
            PackWords(static_cast<WORD>(SpellId()), static_cast<WORD>(std::min(k, kMaxCastPower)));
    } else if (IsDamageRangeModifier(modifier)) {
        const int top = std::min(n, 255);
        const int minimum = rng.Random1(top);
        const int span = rng.Random1(top / 2);
        effectValue = Saturate<BYTE>(minimum) | Saturate<BYTE>(span) << 8;
    } else {
        const MagicLine* row = GetWorld().Tables().magic.At(modifier);
        // Overwrites all 32 bits, including a duration in the high word.
        effectValue = std::max(k, row ? row->Value(MagicColumn::MinPower) : 0);
    }
}

Effect_DirectDamage::Effect_DirectDamage(World& world, BYTE minimum, BYTE span) : Effect(world) {
    damage.physicalMin = minimum;
    damage.physicalSpan = span;
}

void Effect_DirectDamage::SetDamage(BYTE minimum, BYTE span, int element) {
    damage.magicMin = minimum;
    damage.magicSpan = span;
    damage.magicElement = static_cast<BYTE>(element);
}

std::int64_t PriceOfWorth(std::int64_t worth) {
    const double w = static_cast<double>(worth);
    // Worth 70 costs 70 x (1.5 + 1) x 50 = 8750. PowerForBudget solves the same curve for its
    // exponent, with the item's capacity as the outer factor.
    return WholeOf<int>(w * (std::pow(1.5, w / 70) + 1) * 50);
}

void ParseEffectList(std::string_view text, World& world, OwnerList<Effect>& list) {
    for (const EffectSpec& spec : ParseEffectSpecs(text))
        list.Add(std::make_unique<Effect>(world, spec));
}
