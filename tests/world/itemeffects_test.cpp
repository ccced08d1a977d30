// What an item's magic does to the unit that wears or holds it, and that taking the item off
// gives all of it back.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/world/tablesfixture.h"
#include "tests/world/unitstate.h"
#include "world/lists/itemlist.h"
#include "world/objects/effect.h"
#include "world/objects/effecttext.h"
#include "world/objects/equipment.h"
#include "world/objects/humanoid.h"
#include "world/objects/unit.h"

using world_test::SampleWorld;
using world_test::StateOf;
using world_test::UnitState;
using world_test::WearingUnit;

namespace {

// The text of one effect of each modifier.
std::string EffectTextOf(int modifier) {
    // The modifier decides the form of the value: a cast takes a spell and a power, a taught spell
    // only a name, a damage range two numbers, the rest a single number. The sweep over all
    // modifiers builds its item texts from this, so a modifier with another form needs its own
    // branch here.
    const std::string name = ModifierName(modifier);
    if (modifier == kModCastSpell)
        return name + "=fire_arrow:10";
    if (modifier == kModTeachSpell)
        return name + "=heal";
    // "3-7" is read as a minimum of 3 and a span of 4, not as a minimum and a maximum.
    if (IsDamageRangeModifier(modifier))
        return name + "=3-7";
    return name + "=3";
}

// Shared ground for the tests: a sample world, and units whose values leave an effect space to
// act. gtest builds a new fixture for each test, so console lines and notifier calls do not carry
// over from one test to the next, though they do between the cases looped over inside one.
class ItemEffects : public testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs on tables that did
    // not load.
    void SetUp() override { ASSERT_TRUE(f.loaded) << "the build writes World/Data/Data.bin"; }

    // A unit with room in every value: hit points and mana below their maximums, statistics
    // far from 100.
    template <class U>
    std::unique_ptr<U> MakeUnit(bool manaCaster) {
        auto u = std::make_unique<U>(f.world);
        // The gaps set the limits that the expected changes rely on: health can rise by 40 at most
        // (20 to 60), mana by 30 (10 to 40), and defence can fall by 10 before it reaches 0.
        u->maxHitPoints = 60;
        u->hitPoints = 20;
        u->defence.defence = 10;
        u->defence.absorption = 2;
        // Only casters get mana and a spellbook. Tests that look into the spellbook must ask for a
        // caster.
        if (manaCaster) {
            u->maxMana = 40;
            u->mana = 10;
            u->AddSpellbook();
        }
        // Runs after the fields are set and before a test takes its first StateOf, so whatever it
        // changes belongs to the starting state and is not counted as an item's doing.
        u->Recalc();
        return u;
    }

    SampleWorld f;
};

} // namespace

// Put on, then taken off: the unit is as it was, for every modifier an item can carry and every
// way of carrying it. Each modifier that acts changes some unit while the item is on.
TEST_F(ItemEffects, TakingAnItemOffRestoresTheUnitForEveryModifier) {
    enum Wearer { kCreature, kWearing, kHumanoid };
    struct Carrier {
        const char* what;
        const char* item; // the effect text goes in braces after it
        Wearer wearer;
        // Both kinds of unit are needed: skillaxe does nothing for a caster, while manamax and
        // skillearth do nothing for anyone else.
        bool manaCaster;
    } carriers[] = {
        {"a fighter's ring", "Iron Ring", kWearing, false},
        {"a mage's amulet", "Silver Amulet", kWearing, true},
        {"a fighter's axe", "Iron Axe", kWearing, false},
        {"a mage's staff", "Wood Staff", kWearing, true},
        {"a creature's shield", "Iron Round Shield", kCreature, false},
        {"a creature's sword", "Iron Short Sword", kCreature, false},
        {"a humanoid fighter's ring", "Iron Ring", kHumanoid, false},
        {"a humanoid fighter's axe", "Iron Axe", kHumanoid, false},
        {"a humanoid mage's staff", "Wood Staff", kHumanoid, true},
    };
    for (int modifier = 1; modifier < kModifierCount; ++modifier) {
        const std::string effect = EffectTextOf(modifier);
        SCOPED_TRACE(effect);
        // Gathered over all carriers, since a modifier may rightly leave some of them unchanged.
        bool changedAny = false;
        for (const Carrier& c : carriers) {
            SCOPED_TRACE(c.what);
            // MakeUnit returns a pointer to the exact class asked for; the conditional turns each
            // into a pointer to Unit, so the steps below are the same for all three.
            std::unique_ptr<Unit> unit = c.wearer == kHumanoid ? MakeUnit<Humanoid>(c.manaCaster)
                                         : c.wearer == kWearing
                                             ? MakeUnit<WearingUnit>(c.manaCaster)
                                             : MakeUnit<Unit>(c.manaCaster);
            const std::string text = std::string(c.item) + " {" + effect + "}";
            std::unique_ptr<Item> item;
            // The class of the item is picked by words in its name. A new carrier without
            // "Shield", "Ring" or "Amulet" in its name is built as a Weapon.
            if (std::string(c.item).find("Shield") != std::string::npos)
                item = std::make_unique<Shield>(f.world, text);
            else if (std::string(c.item).find("Ring") != std::string::npos ||
                     std::string(c.item).find("Amulet") != std::string::npos)
                item = std::make_unique<Armor>(f.world, text);
            else
                item = std::make_unique<Weapon>(f.world, text);
            // Shows that the text was understood; otherwise the checks on the magic below would
            // have no single effect to work on.
            ASSERT_EQ(item->effects.Count(), 1);
            // The unit takes the item over in PutOn, so this pointer is the way to reach it while
            // it is worn. It is not used after TakeOff.
            Item* raw = item.get();

            const UnitState before = StateOf(*unit);
            ASSERT_EQ(unit->PutOn(std::move(item)), nullptr);
            const UnitState worn = StateOf(*unit);
            // Only the piece's own values, without its magic.
            Effect* magic = raw->effects.Head();
            // Taking off the effect alone, with the item still on, singles out the magic.
            // Comparing with the state before PutOn would also count the piece's own values and
            // hide a modifier that does nothing.
            magic->Remove(*unit);
            changedAny |= StateOf(*unit) != worn;
            // The magic has to be back before TakeOff, which removes it along with the item;
            // otherwise it would be taken away twice.
            magic->Apply(*unit);
            ASSERT_EQ(StateOf(*unit), worn) << "applying again gives the same";

            ASSERT_NE(unit->TakeOff(raw), nullptr);
            if (modifier == kModTeachSpell && c.manaCaster) {
                // A spell once learnt stays.
                ASSERT_NE(unit->spellbook->At(6), nullptr);
                // Spell 6 is heal, the one EffectTextOf teaches. Forgetting it by hand lets the
                // comparison below still cover the rest of the state.
                unit->spellbook->RemoveSpell(6);
            }
            EXPECT_EQ(StateOf(*unit), before);
        }
        // The lores are not built, a cast is the weapon's, a taught spell stays taught.
        const bool acts = modifier < kModItemLore || modifier > kModTeachSpell;
        // Fails both ways: when an acting modifier stops acting, and when one from kModItemLore to
        // kModTeachSpell begins to. Teaching counts as no change because Remove leaves the spell
        // in the book.
        EXPECT_EQ(changedAny, acts);
    }
}

// What each modifier changes, and the unit update flags it sets.
TEST_F(ItemEffects, EachModifierChangesItsValue) {
    using Field = std::function<long(const Unit&)>;
    struct Case {
        const char* text;
        // Here humanoid means a WearingUnit, not a Humanoid. It matters for defence, absorption,
        // speed and vision: a WearingUnit collects these in its modifiers, a plain Unit has the
        // value itself changed.
        bool humanoid, manaCaster;
        Field field;
        // The difference really made, which may be less than the text asks for: health=50 gives 40
        // because hit points stop at 60. scanrange=2 gives 512, as vision counts 256 to a step.
        long change;
        // Compared as a whole, so one flag too many fails as surely as one missing.
        DWORD flags;
    } cases[] = {
        {"price=7", false, false, [](const Unit& u) { return u.value; }, 7, 0},
        {"body=3", true, false, [](const Unit& u) { return u.body; }, 3, 0x20001301},
        {"body=3", true, false, [](const Unit& u) { return u.modifiers.statistics[0]; }, 3,
         0x20001301},
        {"mind=3", true, false, [](const Unit& u) { return u.modifiers.statistics[2]; }, 3,
         0x20002000},
        {"reaction=3", true, false, [](const Unit& u) { return u.reaction; }, 3, 0x20002700},
        {"spirit=3", true, false, [](const Unit& u) { return u.modifiers.statistics[3]; }, 3,
         0x201F1002},
        {"body=90", false, false, [](const Unit& u) { return u.body; }, 70, 0x20001301},
        {"health=50", false, false, [](const Unit& u) { return u.hitPoints; }, 40, 0x1},
        {"healthmax=3", false, false, [](const Unit& u) { return u.modifiers.maxHitPoints; }, 3,
         0x1001},
        {"healthregeneration=5", false, false,
         [](const Unit& u) { return u.modifiers.hitPointRegeneration; }, 5, 0},
        {"mana=50", false, true, [](const Unit& u) { return u.mana; }, 30, 0x2},
        {"manamax=3", false, true, [](const Unit& u) { return u.modifiers.maxMana; }, 3, 0x1002},
        {"manamax=3", false, false, [](const Unit& u) { return u.modifiers.maxMana; }, 0, 0},
        {"manaregeneration=4", false, true,
         [](const Unit& u) { return u.modifiers.manaRegeneration; }, 4, 0},
        {"tohit=3", false, false, [](const Unit& u) { return u.modifiers.damage.attack; }, 3,
         0x100},
        {"damagemin=3", false, false, [](const Unit& u) { return u.modifiers.damage.physicalMin; },
         3, 0x200},
        {"damagebonus=3", false, false,
         [](const Unit& u) { return u.modifiers.damage.physicalMin; }, 3, 0x200},
        {"damagemax=3", false, false, [](const Unit& u) { return u.modifiers.damage.physicalSpan; },
         3, 0x200},
        {"defence=3", true, false, [](const Unit& u) { return u.modifiers.defence.defence; }, 3,
         0x400},
        {"defence=3", false, false, [](const Unit& u) { return u.defence.defence; }, 3, 0x400},
        {"defence=-30", false, false, [](const Unit& u) { return u.defence.defence; }, -10, 0x400},
        {"absorbtion=3", true, false, [](const Unit& u) { return u.modifiers.defence.absorption; },
         3, 0x800},
        {"absorbtion=3", false, false, [](const Unit& u) { return u.defence.absorption; }, 3,
         0x800},
        {"speed=3", true, false, [](const Unit& u) { return u.modifiers.speed; }, 3, 0x200000},
        {"speed=3", false, false, [](const Unit& u) { return u.speed; }, 3, 0x200000},
        {"rotationspeed=3", false, false, [](const Unit& u) { return u.moveState.turnRate; }, 3, 0},
        {"scanrange=2", true, false, [](const Unit& u) { return u.modifiers.vision; }, 512, 0x2000},
        {"scanrange=2", false, false, [](const Unit& u) { return u.vision; }, 512, 0x2000},
        {"protection0=3", false, false,
         [](const Unit& u) { return u.modifiers.defence.resistances[0]; }, 3, 0x1F0000},
        {"protectionwater=3", false, false,
         [](const Unit& u) { return u.modifiers.defence.resistances[2]; }, 3, 0x20000},
        {"protectionwater=-3", false, false,
         [](const Unit& u) { return u.modifiers.defence.resistances[2]; }, 0, 0x20000},
        {"skillaxe=3", false, false, [](const Unit& u) { return u.modifiers.damage.skills[2]; }, 3,
         0x2000300},
        {"skillaxe=3", false, true, [](const Unit& u) { return u.modifiers.damage.skills[2]; }, 0,
         0},
        {"fighterskill0=3", false, false,
         [](const Unit& u) { return u.modifiers.damage.skills[0]; }, 3, 0},
        {"skillearth=3", false, true, [](const Unit& u) { return u.modifiers.damage.skills[4]; }, 3,
         0x8000000},
        {"skillearth=3", false, false, [](const Unit& u) { return u.modifiers.damage.skills[4]; },
         0, 0},
        {"teachspell=heal", false, true, [](const Unit& u) { return u.spellbook->At(6) ? 1 : 0; },
         1, 0x400000},
        {"damagewater=3-7", false, false,
         [](const Unit& u) {
             // Packs three fields into one number: minimum 3, span 7 - 3 = 4 and element 2 give
             // 3000 + 40 + 2 = 3042.
             return u.modifiers.damage.magicMin * 1000 + u.modifiers.damage.magicSpan * 10 +
                    u.modifiers.damage.magicElement;
         },
         3042, 0x200},
        {"damage=3-7", false, false, [](const Unit& u) { return u.modifiers.damage.physicalMin; },
         3, 0x200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << (c.humanoid ? " humanoid" : " plain")
                                        << (c.manaCaster ? " caster" : ""));
        std::unique_ptr<Unit> unit =
            c.humanoid ? MakeUnit<WearingUnit>(c.manaCaster) : MakeUnit<Unit>(c.manaCaster);
        // Applied without an item, so the change and the flags come from the effect alone.
        Effect effect(f.world, c.text);
        const long before = c.field(*unit);
        // Drops whatever flags building the unit left behind.
        unit->pendingUpdates = 0;
        effect.Apply(*unit);
        EXPECT_EQ(c.field(*unit) - before, c.change);
        EXPECT_EQ(unit->pendingUpdates, c.flags);
    }
    // Also makes sure the console is empty before the exact comparison at the end of this test.
    EXPECT_TRUE(f.console.lines.empty());

    // A plain effect (a spell's mark) changes nothing and says nothing; the lores are not
    // built; a modifier beyond the table is nothing.
    Unit unit(f.world);
    const UnitState before = StateOf(unit);
    Effect plain(f.world);
    plain.Apply(unit);
    EXPECT_EQ(StateOf(unit), before);
    Effect lore(f.world, "magiclore=3");
    lore.Apply(unit);
    Effect odd(f.world);
    odd.modifier = 77;
    odd.Apply(unit);
    // The lines must come in the order of the calls, lore first and then the odd modifier. Exactly
    // two also means that the plain effect wrote none.
    EXPECT_EQ(f.console.lines,
              (std::vector<std::string>{"Effect affects not implemented yet parameter",
                                        "Oops - unknown Effect case"}));
}

// Two items with magic damage: each adds its range; taking one off leaves the other's.
TEST_F(ItemEffects, MagicDamageRangesAddUp) {
    auto unit = MakeUnit<WearingUnit>(false);
    unit->PutOn(std::make_unique<Armor>(f.world, "Iron Ring {damageFire=2-5}"));
    unit->PutOn(std::make_unique<Armor>(f.world, "Silver Amulet {damageWater=1-2}"));
    // A reference into the unit, so the checks below see each change as it happens.
    const DamageRecord& d = unit->modifiers.damage;
    // 2-5 is minimum 2 with span 3, and 1-2 is minimum 1 with span 1. Minimums and spans add up
    // separately to 3 and 4, a range of 3-7.
    EXPECT_EQ(d.magicMin, 3);
    EXPECT_EQ(d.magicSpan, 4);
    // Elements cannot be added: with fire put on first and water second, the record says water.
    EXPECT_EQ(d.magicElement, kElementWater);
    // Place 4 holds the amulet and place 3 the ring, so the fire range 2-5 is what remains.
    unit->TakeOff(unit->worn[4].get());
    EXPECT_EQ(d.magicMin, 2);
    EXPECT_EQ(d.magicSpan, 3);
    unit->TakeOff(unit->worn[3].get());
    // Compares the whole record, so the element has to be cleared as well.
    EXPECT_EQ(d, DamageRecord{});
}

// Effects made by the light and darkness spells change vision their own way, and end it.
TEST_F(ItemEffects, LightAndDarknessChangeVision) {
    struct Case {
        int spell;
        bool humanoid;
        // The two spells mirror each other: light leaves a plain unit at 1280 - 512 = 768 and a
        // WearingUnit at 1280, darkness the other way round.
        int vision;
    } cases[] = {
        {kSpellLight, false, 5 * 256 - 2 * 256},
        {kSpellLight, true, 5 * 256},
        {kSpellDarkness, true, 5 * 256 - 2 * 256},
        {kSpellDarkness, false, 5 * 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.spell << (c.humanoid ? " humanoid" : " plain"));
        std::unique_ptr<Unit> unit =
            c.humanoid ? MakeUnit<WearingUnit>(false) : MakeUnit<Unit>(false);
        Effect effect(f.world, c.spell == kSpellLight ? "scanrange=2" : "scanrange=-2");
        // Must be set before Apply. Without the spell's kind, the same text is an ordinary
        // scanrange effect, which adds 512 for either sort of unit.
        effect.kind = static_cast<BYTE>(c.spell);
        const UnitState before = StateOf(*unit);
        effect.Apply(*unit);
        EXPECT_EQ(unit->vision, c.vision);
        effect.Remove(*unit);
        EXPECT_EQ(StateOf(*unit), before);
    }
}

// Resistance is a percentage taken off the 10 points of damage: 50 leaves 5, 100 leaves none, and
// 25 leaves 7.5, which counts as 8.
TEST_F(ItemEffects, PoisonIsEasedByWaterResistance) {
    struct Case {
        int resistance, damage;
    } cases[] = {{0, 10}, {50, 5}, {25, 8}, {100, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resistance);
        // The notifier lives as long as the test, so without this the calls of earlier cases would
        // be counted again.
        f.notifier.calls.clear();
        auto unit = MakeUnit<Unit>(false);
        unit->defence.resistances[kElementWater] = static_cast<short>(c.resistance);
        Effect poison(f.world, "health=-10");
        // The kind makes this poison; the text alone is a plain loss of health.
        poison.kind = kSpellPoisonCloud;
        poison.Apply(*unit);
        EXPECT_EQ(unit->hitPoints, 20 - c.damage);
        // Poison that does harm is reported once; fully resisted, it is not reported at all.
        EXPECT_EQ(f.notifier.calls.size(), c.damage ? 1u : 0u);
    }
}
