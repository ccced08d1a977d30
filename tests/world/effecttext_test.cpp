// The effect text and what item magic is worth.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "tests/world/tablesfixture.h"
#include "world/objects/effect.h"
#include "world/objects/effecttext.h"

using world_test::SampleWorld;

// Found by gtest beside EffectSpec.
static void PrintTo(const EffectSpec& s, std::ostream* os) {
    *os << "{modifier " << int{s.modifier} << ", kind " << int{s.durationKind} << ", value 0x"
        << std::hex << s.value << std::dec << ", worth " << s.worth << "}";
}

namespace {

// Worth defaults to 0, which is what the cases expect of spells, damage ranges and every text with
// a duration or other word after the colon. Plain modifiers pass it, such as speed=3 with 150.
EffectSpec Spec(int modifier, int kind, int value, int worth = 0) {
    return {static_cast<BYTE>(modifier), static_cast<BYTE>(kind), value, worth};
}

} // namespace

// The low word of a packed value is the amount or spell id, the high word the power or duration: 5
// becomes 5 x 16 = 80, while 5000 x 16 = 80000 is held at 0xFFFF. A damage range keeps its minimum
// in the low byte and the span above it, so 5-9 is 5 | 4 << 8 = 1029, and a reversed 9-5 has span
// 0. A comma ends the item, so body=4 after speed=3 is not read.
TEST(EffectText, OneItemParses) {
    struct Case {
        const char* text;
        std::optional<EffectSpec> spec;
    } cases[] = {
        // Spells by name, the power after the colon.
        {"castSpell=Fire_Arrow:20", Spec(kModCastSpell, kEffectPermanent, PackWords(1, 20))},
        {"castspell=fire_arrow", Spec(kModCastSpell, kEffectPermanent, 1)},
        {"castspell=fire_arrow:+7x", Spec(kModCastSpell, kEffectPermanent, PackWords(1, 7))},
        {"castspell=fire_arrow:-5", Spec(kModCastSpell, kEffectPermanent, 1)},
        {"teachSpell=HEAL", Spec(kModTeachSpell, kEffectPermanent, 6)},
        {"castspell=fireball", std::nullopt},
        // Durations: N after the keyword, in sixteenths.
        {"protectionfire=10:duration 5", Spec(21, kEffectTimed, PackWords(10, 80))},
        {"healthregeneration=100:continuous 2", Spec(8, kEffectContinuous, PackWords(100, 32))},
        {"mana=5:charges 3", Spec(kModMana, kEffectCharges, PackWords(5, 48))},
        {"speed=-2:duration 1", Spec(kModSpeed, kEffectTimed, PackWords(0xFFFE, 16))},
        {"protectionfire=10:duration 5000", Spec(21, kEffectTimed, PackWords(10, 0xFFFF))},
        {"body=3:singleuse", Spec(kModBody, kEffectSingleUse, 3)},
        {"body=3:permanent", Spec(kModBody, kEffectPermanent, 3)},
        {"speed=4:whatever", Spec(kModSpeed, kEffectPermanent, 4)},
        // Without a duration the worth is value x 50.
        {"speed=-2", Spec(kModSpeed, kEffectPermanent, -2, -100)},
        {"ToHit = +5x", Spec(kModToHit, kEffectPermanent, 5, 250)},
        {"tohit=abc", Spec(kModToHit, kEffectPermanent, 0, 0)},
        {"damagemin=99999999999", Spec(kModDamageMin, kEffectPermanent, INT_MAX, INT_MAX)},
        {"speed=3,body=4", Spec(kModSpeed, kEffectPermanent, 3, 150)},
        // Damage ranges: minimum and span.
        {"damagefire=5-9", Spec(kModDamageFire, kEffectPermanent, 5 | 4 << 8)},
        {"DAMAGEFIRE = 5-9", Spec(kModDamageFire, kEffectPermanent, 5 | 4 << 8)},
        {"damageastral=9-5", Spec(kModDamageAstral, kEffectPermanent, 9)},
        {"damage=7", Spec(kModDamage, kEffectPermanent, 0)},
        // Nothing.
        {"", std::nullopt},
        {"body", std::nullopt},
        {"bogus=3", std::nullopt},
        {"unused_value_0=1", std::nullopt},
        {"=3", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // An empty optional equals only another empty one, so this one comparison covers refused
        // texts as well as parsed values.
        EXPECT_EQ(ParseEffectText(c.text), c.spec);
    }
}

// Blank entries, unknown names and a trailing comma are dropped without ending the list, and what
// remains keeps its order.
TEST(EffectText, AListKeepsWhatParses) {
    const std::vector<EffectSpec> specs =
        ParseEffectSpecs("  Speed=4, bogus=1,castSpell=heal:12 , ,damagewater=1-3,");
    EXPECT_EQ(specs,
              (std::vector<EffectSpec>{Spec(kModSpeed, kEffectPermanent, 4, 200),
                                       Spec(kModCastSpell, kEffectPermanent, PackWords(6, 12)),
                                       Spec(45, kEffectPermanent, 1 | 2 << 8)}));
    EXPECT_TRUE(ParseEffectSpecs("").empty());
    EXPECT_TRUE(ParseEffectSpecs(" , ,").empty());
}

TEST(EffectText, EffectsOfATextAndTheirParts) {
    world_test::WorldFixture f;
    OwnerList<Effect> list;
    // The last entry has no value and makes no effect, so two are left.
    ParseEffectList("castSpell=Fire_Arrow:20, protectionFire=10:duration 5, nothing", f.world,
                    list);
    // Stops here on a wrong count, because Head() and At(1) are dereferenced below.
    ASSERT_EQ(list.Count(), 2);
    const Effect& cast = *list.Head();
    EXPECT_EQ(cast.modifier, kModCastSpell);
    EXPECT_EQ(cast.SpellId(), 1);
    EXPECT_EQ(cast.Power(), 20);
    // Naming a spell to cast does not make the effect one that a spell made.
    EXPECT_EQ(cast.MadeBySpell(), 0);
    const Effect& timed = *list.At(1);
    EXPECT_TRUE(timed.IsTimed());
    EXPECT_EQ(timed.Amount(), 10);
    EXPECT_EQ(timed.Duration(), 80);

    const Effect speed(f.world, "speed=-2");
    EXPECT_EQ(speed.Amount(), -2);
    EXPECT_EQ(speed.value, -100) << "its worth";
    // A text that does not parse still builds an effect, one with no modifier and a zero value.
    const Effect none(f.world, "bogus=1");
    EXPECT_EQ(none.modifier, kModNone);
    EXPECT_EQ(none.effectValue, 0);

    // Equal: modifier, whole value and duration kind.
    EXPECT_TRUE(Effect(f.world, "speed=4").Equals(Effect(f.world, "SPEED = 4")));
    EXPECT_FALSE(Effect(f.world, "speed=4").Equals(Effect(f.world, "speed=5")));
    // Both hold the value 4, so the duration kind alone tells them apart.
    EXPECT_FALSE(Effect(f.world, "speed=4").Equals(Effect(f.world, "speed=4:singleuse")));
    EXPECT_FALSE(Effect(f.world, "speed=4").Equals(Effect(f.world, "body=4")));
    const Effect copy(timed);
    EXPECT_TRUE(copy.Equals(timed));
    // A copy has id 0 although it equals its source.
    EXPECT_EQ(copy.Id(), 0);
}

// The worth here comes from the modifier's own rate, not the flat 50 used in parsing: speed=-2
// parses to -100 but its magic is worth -80. A damage range counts minimum plus span, 2 + 3 for
// 2-5, and a duration changes nothing. Only the spells get a price from UpdatePrice; power 0 makes
// the exponent 0 and leaves 300.
TEST(EffectText, MagicIsWorthItsPowerTimesItsModifiersWorth) {
    SampleWorld f;
    ASSERT_TRUE(f.loaded);
    struct Case {
        const char* text;
        std::int64_t worth;
        int price; // UpdatePrice
    } cases[] = {
        // Fire arrow's scroll price is 30: 2^(ln(20/30 + 1) / ln 1.2) x 300.
        {"castspell=fire_arrow:20", 20 * 10, 2091},
        {"castspell=fire_arrow:0", 0, 300},
        {"damagefire=2-5", (2 + 3) * 6, 0},
        {"body=3", 3 * 60, 0},
        {"speed=-2", -2 * 40, 0},
        {"speed=4:duration 30", 4 * 40, 0},
        {"bogus=1", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Effect e(f.world, c.text);
        EXPECT_EQ(e.MagicWorth(), c.worth);
        EXPECT_EQ(e.UpdatePrice(), c.price);
    }
}

// The small rows agree with worth x (1.5^(worth / 70) + 1) x 50, the fraction cut toward zero: 30
// gives 30 x 2.1898 x 50 = 3284.67, so 3284. At a billion the power overflows a double, hence the
// limit; at minus a billion it vanishes, but -50 billion is still below INT_MIN.
TEST(EffectText, PricesOfWorth) {
    struct Case {
        std::int64_t worth, price;
    } cases[] = {
        {0, 0},
        {30, 3284},
        {70, 8750}, // 70 x (1.5 + 1) x 50
        {-80, -6516},
        {1'000'000'000, INT_MAX}, // held to 32 bits, never infinite
        {-1'000'000'000, INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.worth);
        EXPECT_EQ(PriceOfWorth(c.worth), c.price);
    }
}
