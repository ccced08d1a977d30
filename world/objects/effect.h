// Effect: one modifier attached to a token: a unit's running spell effects and item bonuses,
// an item's magic. It changes one value of a unit (a statistic, hit points, a resistance, a
// skill, speed ...), or names a spell that an item casts or teaches, or a damage range.
//
// Here: its data, the effect text, item pricing, the power random magic can buy; attaching,
// applying, removing and ticking on a unit (effectrules.cpp). Effect_DirectDamage deals its
// damage once, when it is attached.
#pragma once

#include <cstdint>
#include <string_view>

#include "world/objects/token.h"
#include "world/objects/unitrecords.h"

class Unit;
struct EffectSpec;

// Duration kinds.
enum EffectDuration : BYTE {
    kEffectPermanent = 0,
    kEffectTimed = 1,
    kEffectContinuous = 2,
    kEffectCharges = 4,
    kEffectSingleUse = 8,
    kEffectExpired = 0x80,
};

// The highest power of a cast that random magic gives.
inline constexpr int kMaxCastPower = 100;
// A continuous effect applies again whenever its duration is a multiple of this.
inline constexpr int kReapplyPeriod = 8;
// A timed or continuous effect of this duration or more never runs out.
inline constexpr int kEndlessDuration = 9601;

// Two 16-bit words as one 32-bit value, the low one first.
constexpr int PackWords(WORD low, WORD high) {
    return static_cast<int>(static_cast<std::uint32_t>(low) | static_cast<std::uint32_t>(high)
                                                                  << 16);
}

class Effect : public Token {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }
    void Serialize(CArchive& ar) override;

    Effect() = default;
    explicit Effect(World& world) : Token(world) {}
    // An effect of the parsed item; its worth goes into the token's value.
    Effect(World& world, const EffectSpec& spec);
    // The first item of the text; all 0 when it does not parse.
    Effect(World& world, std::string_view text);
    // Modifier, duration kind, value, caster and spell id; the token part as tokens copy.
    Effect(const Effect& other);
    ~Effect() override { DropReferences(); }

    bool IsExpired() const { return (durationKind & kEffectExpired) != 0; }
    bool IsTimed() const {
        const int k = durationKind & ~kEffectExpired;
        return k == kEffectTimed || k == kEffectContinuous;
    }
    // Same modifier, same 32-bit value and same duration kind.
    bool Equals(const Effect& other) const;

    // The parts of the value.
    // The signed amount: the whole value of a permanent or single-use effect, else its low
    // 16 bits.
    int Amount() const;
    // The duration in sub-steps (timed, continuous) or the charges, above the amount.
    WORD Duration() const {
        return static_cast<WORD>(static_cast<std::uint32_t>(effectValue) >> 16);
    }
    void SetDuration(WORD d) { effectValue = PackWords(static_cast<WORD>(effectValue), d); }
    // Sets the amount: the whole value of a permanent or single-use effect, else the low 16 bits
    // (held to their range).
    void SetAmount(int amount);
    // Cast and teach: the spell id, and the power above it.
    int SpellId() const { return static_cast<short>(effectValue & 0xFFFF); }
    WORD Power() const { return Duration(); }
    // Damage ranges: a minimum byte and a span byte.
    BYTE RangeMin() const { return static_cast<BYTE>(effectValue); }
    BYTE RangeSpan() const { return static_cast<BYTE>(effectValue >> 8); }
    // The id of the spell that made the effect (0 for an item's).
    BYTE MadeBySpell() const { return kind; }

    // Pricing of item magic.
    // What the effect is worth to item generation and prices: the amount (the power of a
    // cast, minimum + span of a damage range) x the worth per point of its modifier, held to
    // 32 bits.
    std::int64_t MagicWorth() const;
    // The price of a cast: 2^(ln(power / 30 + 1) / ln 1.2) x the spell's scroll price x 10,
    // kept as the token's value; other modifiers 0.
    int UpdatePrice();

    // Random magic (item generation).
    // The power a budget buys on an item of the given magic capacity, or -1 when it buys none:
    // a cast: (1.2^(ln(budget / (scroll price x 10)) / ln 2) - 1) x 30, at most 100; any other
    // modifier: the smaller of capacity / worth and ln(budget / (capacity x 50) - 1) / ln 1.5
    // x 70 / worth, -1 below the modifier's minimum power and at most its maximum.
    int PowerForBudget(std::int64_t budget, int capacity) const;
    // The chance a budget gives the effect when an item is enchanted, or -1 for none: 1 for a
    // timed or continuous effect; a cast: budget x 10 / the spell's book price, at most 100
    // (-1 unless above 0); any other modifier: ln(budget / (worth x 500)) / ln 20 x its
    // maximum power + 0.5, truncated, at most that maximum (-1 below its minimum power).
    int ChanceFor(std::int64_t budget) const;
    // Draws the effect's power up to n: a cast's power 1..n (at most 100); a damage range's
    // minimum 1..n and span 1..n / 2 (n held to 255); any other value 1..n, at least the
    // modifier's minimum power.
    void SetPower(int n);

    // On a unit.
    // Starts the effect on a unit (other tokens are not affected): a timed or continuous one
    // stays (a copy joins the unit's effects, or renews the unit's effect of the same spell and
    // modifier; bless and curse end each other instead), a permanent or single-use one is
    // applied once, one with charges does nothing. The unit's pending changes are sent.
    virtual void Attach(Token& target);
    // Once per sub-step, timed and continuous effects only: a continuous effect applies again
    // whenever its duration is a multiple of kReapplyPeriod; then the duration counts down
    // (from kEndlessDuration up it never does) and the effect ends at 0: a timed one is removed
    // (a continuous one keeps what it did), its spell's mark leaves the unit, a spell's effect
    // announces its end, and it is marked expired for its owner to delete. A duration of 0 has
    // run out already: it ends at its next tick.
    void Tick(Unit& target);
    // The token's round tick, which an effect does not use.
    using Token::Tick;
    // The change, once; poison, light and darkness have their own.
    void Apply(Unit& target);
    // Takes back what Apply did.
    void Remove(Unit& target);
    // The modifier's change with the amount x sign, then the unit's Recalc.
    void Modify(Unit& target, int sign);

    BYTE modifier = 0;
    BYTE durationKind = kEffectPermanent;
    // A 32-bit value, or a 16-bit value with a 16-bit duration above it, by modifier.
    int effectValue = 0;
    Ref<Unit> caster;
};

// Effect_DirectDamage: the damage of a spell (a magic range of the spell's element) or a
// physical range, dealt once to the unit or building it is attached to.
class Effect_DirectDamage : public Effect {
public:
    static const CRuntimeClass Class;
    const CRuntimeClass& GetRuntimeClass() const override { return Class; }
    void Serialize(CArchive& ar) override;

    Effect_DirectDamage() = default;
    explicit Effect_DirectDamage(World& world) : Effect(world) {}
    // A physical range.
    Effect_DirectDamage(World& world, BYTE minimum, BYTE span);
    // The effect's copy with the damage record.
    Effect_DirectDamage(const Effect_DirectDamage& other) = default;
    ~Effect_DirectDamage() override { DropReferences(); }

    // The magic range and its element (1 fire .. 5 astral).
    void SetDamage(BYTE minimum, BYTE span, int element);

    // A unit takes the damage (Unit::TakeDamage) and loses it from its hit points; at 1 or more
    // the caster of a spell's damage is awarded for it and the damage is announced. A building
    // takes its own damage, down to 0 hit points, announced at 1 or more. Other tokens are not
    // affected. Nothing of the effect stays on the target.
    void Attach(Token& target) override;

    DamageRecord damage;
};

// Appends an effect of the world for every item of the comma-separated text that parses.
void ParseEffectList(std::string_view text, World& world, OwnerList<Effect>& list);

// A price for magic worth w: w x (1.5^(w / 70) + 1) x 50, truncated and held to 32 bits.
std::int64_t PriceOfWorth(std::int64_t worth);
