// The damage a unit takes from a damage record: rolls, hits, reductions, bless and curse, and
// who is remembered as the attacker.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/world/worldfakes.h"
#include "world/objects/effect.h"
#include "world/objects/player.h"
#include "world/objects/spell.h"
#include "world/objects/unit.h"
#include "world/staticdata/tableline.h"

using world_test::DrawScript;
using world_test::FakeAi;
using world_test::WorldFixture;

namespace {

// Checks what Unit::TakeDamage returns and what it leaves behind on the target, with the random
// draws scripted in advance. Record packs plain numbers into a DamageRecord, and Fight supplies
// the world, two owned units and the script. A case first changes the units, then queues its
// picks, and only then hands the script to the world's generator, because TakeDamage must meet the
// picks in its own order of drawing. The first test checks amounts and leftover draws, the second
// the remembered attacker and the calls the AI receives.
struct Range {
    int min, span;
};

// Values are narrowed to BYTE, so ranges must stay within 0 to 255. A range left at {} is 0 with a
// span of 0: that part deals nothing and uses up no draw.
DamageRecord Record(int attack, Range physical, BYTE kind = 0, Range second = {}, Range magic = {},
                    BYTE element = kElementFire) {
    DamageRecord r;
    r.attack = static_cast<short>(attack);
    r.physicalMin = static_cast<BYTE>(physical.min);
    r.physicalSpan = static_cast<BYTE>(physical.span);
    r.physicalKind = kind;
    r.secondMin = static_cast<BYTE>(second.min);
    r.secondSpan = static_cast<BYTE>(second.span);
    r.magicMin = static_cast<BYTE>(magic.min);
    r.magicSpan = static_cast<BYTE>(magic.span);
    r.magicElement = element;
    return r;
}

// Two owned units: an attacker with a kind, and its target with defence 10 and armour 2.
struct Fight : WorldFixture {
    Fight() {
        world.SetAi(&ai);
        us.id = 1;
        them.id = 2;
        attacker.id = 1;
        attacker.owner = &us;
        // The row is empty; that the pointer is set is what gives the attacker a kind. The second
        // test clears it to get an attacker of no kind.
        attacker.staticRow = &row;
        target.id = 2;
        target.owner = &them;
        target.defence.defence = 10;
        target.defence.absorption = 2;
    }
    // The world belongs to the base class and outlives the members, so its generator must let go
    // of draws before draws is destroyed.
    ~Fight() { world.Rng().SetSource(nullptr); }

    // Puts a timed effect of the spell with the amount on the attacker.
    void Mark(int spell, int amount) {
        // The amount works as a chance out of 100, tested as draw < amount: with 60, a draw of 59
        // takes effect and a draw of 60 does not.
        Effect e(world);
        e.kind = static_cast<BYTE>(spell);
        e.durationKind = kEffectTimed;
        e.SetAmount(amount);
        e.SetDuration(160);
        e.Attach(attacker);
    }

    // Members are destroyed in reverse order, so the AI, the players and the row outlast the units
    // that refer to them.
    FakeAi ai;
    Player us{world}, them{world};
    TableLine row;
    Unit attacker{world}, target{world};
    DrawScript draws;
};

} // namespace

// The expected sums fix the order of the steps. An amount is min plus its draw, and the hit roll
// is the Random(200) pick less 100, so 190 is a roll of 90. With protection 50, 4 + 3 = 7 loses
// the armour first, 7 - 2 = 5, and half of that leaves 3; halving first would leave less. The
// second range skips armour: 3 + 1 = 4, and water 50 leaves 2. A weak blow stops at zero: 1 - 2
// takes nothing from the magic's 6 + 2 = 8, which fire 25 cuts to 6.
TEST(UnitDamage, RollsHitsAndReductions) {
    using Setup = std::function<void(Fight&)>;
    struct Case {
        const char* what;
        DamageRecord record;
        Setup setUp;
        // A bless or curse draw comes first, then the physical amount, the hit roll, and last the
        // second or magic amount. A span of 0 has no pick, nor has magic that goes with a missed
        // blow.
        std::vector<std::pair<int, int>> picks; // Random(n) gives k, in order
        int damage;
        std::vector<std::string> console = {};
        bool noAttacker = false;
    } cases[] = {
        {"a hit: the roll, less armour", Record(20, {4, 6}), nullptr, {{3, 6}, {100, 200}}, 5},
        {"a protection of its kind",
         Record(20, {4, 6}, 1),
         [](Fight& t) { t.target.defence.protections[1] = 50; },
         {{3, 6}, {100, 200}},
         3},
        {"a miss", Record(0, {4, 6}), nullptr, {{3, 6}, {100, 200}}, 0},
        {"a roll of 90 always hits",
         Record(0, {4, 6}),
         [](Fight& t) { t.target.defence.defence = 500; },
         {{3, 6}, {190, 200}},
         5},
        {"a roll of 95 hits any defence",
         Record(0, {4, 6}),
         [](Fight& t) { t.target.defence.defence = 30000; },
         {{3, 6}, {195, 200}},
         5},
        {"a defence below attack + r is hit at a roll of -95",
         Record(100, {4, 6}),
         [](Fight& t) { t.target.defence.defence = 4; },
         {{3, 6}, {5, 200}},
         5},
        {"a roll of 89 does not",
         Record(0, {4, 6}),
         [](Fight& t) { t.target.defence.defence = 500; },
         {{3, 6}, {189, 200}},
         0},
        {"an attacker that ignores armour",
         Record(0, {4, 6}),
         [](Fight& t) {
             // Attack 0 with a roll of 0 cannot reach a defence of 500, so the 7 shows that the
             // flag passes over the hit test as well as the armour. The hit draw is still used up.
             t.target.defence.defence = 500;
             t.attacker.flags |= kUnitIgnoresArmour;
         },
         {{3, 6}, {100, 200}},
         7},
        {"the second range, less water",
         Record(20, {0, 0}, 0, {3, 2}),
         [](Fight& t) { t.target.defence.resistances[kElementWater] = 50; },
         {{100, 200}, {1, 2}},
         2},
        {"magic with a hit, less its element",
         Record(20, {1, 0}, 0, {}, {6, 4}),
         [](Fight& t) { t.target.defence.resistances[kElementFire] = 25; },
         {{100, 200}, {2, 4}},
         6},
        {"a resistance of 100 percent takes it all",
         Record(20, {0, 0}, 0, {}, {6, 4}),
         [](Fight& t) { t.target.defence.resistances[kElementFire] = 100; },
         {{100, 200}, {2, 4}},
         0},
        {"magic alone lands on a miss",
         Record(0, {0, 0}, 0, {}, {6, 4}),
         nullptr,
         {{100, 200}, {2, 4}},
         8},
        {"magic goes with a missing blow",
         Record(0, {1, 0}, 0, {}, {6, 4}),
         nullptr,
         {{100, 200}},
         0},
        {"an unknown element",
         Record(20, {0, 0}, 0, {}, {6, 0}, 7),
         [](Fight& t) { t.target.defence.resistances[kElementFire] = 50; },
         {{100, 200}},
         6,
         {"Unknown magic damage type"}},
        {"blessed: the maximum",
         Record(20, {4, 6}),
         [](Fight& t) { t.Mark(kSpellBless, 60); },
         {{59, 100}, {100, 200}},
         8},
        {"blessed, the draw failing: a roll",
         Record(20, {4, 6}),
         [](Fight& t) { t.Mark(kSpellBless, 60); },
         {{60, 100}, {3, 6}, {100, 200}},
         5},
        {"cursed: the minimum",
         Record(20, {4, 6}),
         [](Fight& t) { t.Mark(kSpellCurse, 60); },
         {{0, 100}, {100, 200}},
         2},
        {"a mark without its effect",
         Record(20, {4, 6}),
         [](Fight& t) { t.attacker.activeEffectKinds |= 1u << kSpellBless; },
         {{3, 6}, {100, 200}},
         5},
        {"an attacker without an owner is not blessed",
         Record(20, {4, 6}),
         [](Fight& t) {
             // An amount of 100 would make the blessing certain, yet no Random(100) pick is
             // listed: without an owner the mark is not even drawn for.
             t.Mark(kSpellBless, 100);
             t.attacker.owner.Reset();
         },
         {{3, 6}, {100, 200}},
         5},
        {"no attacker takes no armour off",
         Record(20, {4, 6}),
         nullptr,
         {{3, 6}, {100, 200}},
         7,
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fight t;
        if (c.setUp)
            c.setUp(t);
        for (const auto& [k, n] : c.picks)
            t.draws.Pick(k, n);
        t.world.Rng().SetSource(&t.draws);
        EXPECT_EQ(t.target.TakeDamage(&c.record, c.noAttacker ? nullptr : &t.attacker), c.damage);
        // A leftover pick means that TakeDamage skipped a draw the case counts on, even if the
        // damage happens to agree.
        EXPECT_EQ(t.draws.Unused(), 0u);
        EXPECT_EQ(t.console.lines, c.console);
        // For the mark without its effect this needs the stale bit to be gone after the call,
        // since no effect is found there.
        EXPECT_EQ(t.attacker.HasEffectKind(kSpellBless),
                  t.attacker.FindEffectBySpell(kSpellBless) != nullptr)
            << "a mark goes with its effect";
        EXPECT_EQ(t.target.hitPoints, 30) << "the caller takes the damage off";
    }
    Fight t;
    // A null record deals nothing, even with an attacker present.
    EXPECT_EQ(t.target.TakeDamage(nullptr, &t.attacker), 0);
}

// The target remembers an owned attacker with a kind (and the element of a mana caster's
// magic) and the AI hears of a blow between owned units; an attacker without an owner is
// forgotten; one without a kind changes nothing.
TEST(UnitDamage, TheAttackerIsRemembered) {
    // kNobody expects the pointer cleared to null, kEarlier expects the previous attacker left in
    // place.
    enum Remembered { kAttacker, kNobody, kEarlier };
    struct Case {
        const char* what;
        bool owned, kind, manaCaster, targetOwned;
        Remembered remembered;
        int hitSpell;
        bool followed;
    } cases[] = {
        {"a fighter", true, true, false, true, kAttacker, 0, true},
        {"a mage", true, true, true, true, kAttacker, kElementAir, true},
        {"an unowned target", true, true, false, false, kAttacker, 0, false},
        {"an attacker without an owner", false, true, false, true, kNobody, 9, false},
        {"an attacker of no kind", true, false, true, true, kEarlier, 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fight t;
        Unit earlier(t.world);
        t.target.lastAttacker = &earlier;
        // 9 marks an untouched field: a fighter must overwrite it with 0, while an attacker
        // without an owner or a kind must leave it.
        t.target.lastHitSpell = 9;
        if (!c.owned)
            t.attacker.owner.Reset();
        if (!c.kind)
            t.attacker.staticRow = nullptr;
        if (c.manaCaster)
            t.attacker.flags |= kUnitManaCaster;
        if (!c.targetOwned)
            t.target.owner.Reset();
        // The record leads to two draws, the hit roll and the magic amount; its other ranges have
        // a span of 0.
        t.draws.Repeat(0, 2);
        t.world.Rng().SetSource(&t.draws);
        const DamageRecord record = Record(0, {0, 0}, 0, {}, {1, 1}, kElementAir);
        t.target.TakeDamage(&record, &t.attacker);
        const Unit* expected = c.remembered == kAttacker  ? &t.attacker
                               : c.remembered == kEarlier ? &earlier
                                                          : nullptr;
        EXPECT_EQ(t.target.lastAttacker.Get(), expected);
        EXPECT_EQ(t.target.lastHitSpell, c.hitSpell);
        // The whole list is compared, so a second call to the AI would fail as well as a missing
        // one.
        EXPECT_EQ(t.ai.calls, c.followed ? std::vector<std::string>{"FollowUnit 1 2"}
                                         : std::vector<std::string>{});
    }
}
