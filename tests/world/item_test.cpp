// Items made from the sample game's tables: plain items, armour, shields and weapons, their
// prices, copies, and what putting them on does.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/world/tablesfixture.h"
#include "world/lists/itemlist.h"
#include "world/objects/effect.h"
#include "world/objects/effecttext.h"
#include "world/objects/equipment.h"
#include "world/objects/unit.h"

using world_test::SampleWorld;
using world_test::WearingUnit;

namespace {

// Builds items from the sample tables and follows them from text to use. A constructor turns a
// name, with its material and magic, into a table row, a packed type id and a price; if that
// fails, it leaves type id 0 and a line on the console. The later tests hand items to a unit,
// which takes them over, adds their values to its own records, and returns or bags what it refuses
// or displaces. Taking an item off has to restore those records. The console gathers lines through
// a whole test, so checks on it depend on what ran before.
class Items : public testing::Test {
protected:
    // A failed ASSERT in SetUp keeps gtest from running the test body, so the tests can rely on
    // loaded tables.
    void SetUp() override { ASSERT_TRUE(f.loaded) << "the build writes World/Data/Data.bin"; }

    SampleWorld f;
};

// The materials and shapes of the sample tables.
constexpr int kWood = 5;
constexpr int kIron = 8;
constexpr int kLinen = 0;

} // namespace

TEST_F(Items, PlainItemsTakeTheirRow) {
    struct Case {
        const char* name;
        int row;
        BYTE kind;
        int price;
        int effects;
    } cases[] = {
        {"Potion Small Healing", 1, kItemPotion, 20, 1},
        {"Potion Speed", 13, kItemPotion, 100, 1},
        {"Torch", 14, kItemOther, 5, 0},
        {"Quest Documents", 28, kItemOther, kNotForSale, 0}, // the document item
        {"Book Fire", 15, kItemBook, 0, 0},                  // a book without a spell
        {"Scroll Fire", 20, kItemScroll, 30, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Item item(f.world, c.name);
        EXPECT_EQ(item.Row(), c.row);
        EXPECT_EQ(item.staticRow, &f.tables.magicItems[c.row]);
        EXPECT_EQ(item.itemKind, c.kind);
        // The id packs the class above the low byte and the row into it, so Potion Speed in row 13
        // gets kItemClassNamed * 256 + 13.
        EXPECT_EQ(item.typeId, kItemClassNamed * 256 + c.row);
        EXPECT_EQ(item.Price(), c.price);
        EXPECT_EQ(item.effects.Count(), c.effects);
        EXPECT_EQ(item.count, 1);
    }
    EXPECT_TRUE(f.console.lines.empty());

    // Two ways to fail: a name found in no row and a row number beyond the table. Both still give
    // an object with price 0, but its staticRow is null, so code that follows staticRow has to
    // check it.
    const Item unknown(f.world, "Potion of Nothing");
    const Item beyond(f.world, kItemClassNamed, 200);
    for (const Item* bad : {&unknown, &beyond}) {
        EXPECT_EQ(bad->typeId, 0);
        EXPECT_EQ(bad->Price(), 0);
        EXPECT_EQ(bad->staticRow, nullptr);
    }
    EXPECT_EQ(f.console.lines,
              (std::vector<std::string>{"Invalind Item Potion of Nothing - no such ID",
                                        "Error - creating invalid Item"}));
}

TEST_F(Items, ScrollsAndBooksArePricedByTheirSpells) {
    // Power 30: 2^(ln 2 / ln 1.2) x the scroll price / 50 (fire arrow 30, lightning 70).
    Item scroll(f.world, "Scroll Fire");
    // ln 2 / ln 1.2 is about 3.80 and 2^3.80 about 13.95, so the arrow is worth 13.95 x 30 / 50 =
    // 8.37, cut to 8. The 30 of the scroll's own row no longer counts once a spell is there.
    scroll.AddEffectsFromText("castSpell=Fire_Arrow:30");
    EXPECT_EQ(scroll.Price(), 8);
    // A second call adds to the effects already present: lightning brings 13.95 x 70 / 50 = 19.53,
    // cut to 19, and speed=1 brings nothing.
    scroll.AddEffectsFromText("castSpell=lightning:30, speed=1");
    EXPECT_EQ(scroll.Price(), 8 + 19);

    Item book(f.world, "Book Fire");
    // The row prices this book at 0, so the 500 comes from the taught spell alone.
    book.AddEffectsFromText("teachSpell=fire_ball");
    EXPECT_EQ(book.Price(), 500);
}

TEST_F(Items, EquipmentFromItemTexts) {
    // Helmet: price 60, weight 10, part 6, defence 4, absorption 2; iron scales them by 1.2,
    // 1.2, 1.1, 1.1. Its magic: defence 2 at worth 5 is 10, priced 1029.
    const Armor helmet(f.world, "Iron Helmet {defence=2}");
    EXPECT_EQ(helmet.Row(), 7);
    EXPECT_EQ(helmet.bodyPart, 6);
    // The parts of the id are material, body part or item class, shape and row.
    EXPECT_EQ(helmet.typeId, MakeItemTypeId(kIron, 6, 0, 7));
    EXPECT_EQ(helmet.itemKind, kItemArmour);
    // Scaled values lose their fraction: 4 x 1.1 = 4.4 gives 4 and 2 x 1.1 = 2.2 gives 2.
    EXPECT_EQ(helmet.defence.defence, 4);
    EXPECT_EQ(helmet.defence.absorption, 2);
    EXPECT_EQ(helmet.weight, 12);
    EXPECT_EQ(helmet.magicCapacity, 100);
    EXPECT_EQ(helmet.Price(), 72 + 1029);
    ASSERT_EQ(helmet.effects.Count(), 1);
    EXPECT_EQ(helmet.effects.Head()->modifier, kModDefence);
    EXPECT_TRUE(helmet.IsValidCombination());
    // A linen helmet is no permitted pairing, yet the constructor builds it without a console
    // line; callers have to ask IsValidCombination.
    EXPECT_FALSE(Armor(f.world, 0, kLinen, 7).IsValidCombination());

    const Weapon staff(f.world, "Uncommon Wood Staff {castSpell=Fire_Arrow:20}");
    // Uncommon makes the third part of the id 1, where pieces without such a word have 0.
    EXPECT_EQ(staff.typeId, MakeItemTypeId(kWood, kItemClassWeapon, 1, 11));
    EXPECT_EQ(staff.WeaponClass(), 11);
    EXPECT_TRUE(staff.IsTwoHanded());
    EXPECT_NE(staff.FindCastSpellEffect(), nullptr);

    const Shield shield(f.world, "Wood Shield");
    EXPECT_EQ(shield.typeId, MakeItemTypeId(kWood, kItemClassShield, 0, 6));
    EXPECT_TRUE(f.console.lines.empty());

    const Armor paper(f.world, "Paper Hat");
    EXPECT_EQ(paper.typeId, 0);
    EXPECT_EQ(f.console.lines,
              std::vector<std::string>{"Invalid armor 'Paper Hat' created - discarded."});
}

// Armour, a casting weapon and a scroll get their worth from different effects, and each price has
// to stop at exactly kPriceCap.
TEST_F(Items, PricesStopAtTheCap) {
    EXPECT_EQ(Armor(f.world, "Iron Helmet {body=100000}").Price(), kPriceCap);
    EXPECT_EQ(Weapon(f.world, "Iron Axe {castSpell=meteor_storm:9000}").Price(), kPriceCap);
    Item scroll(f.world, "Scroll Fire");
    scroll.AddEffectsFromText("castSpell=meteor_storm:60000");
    EXPECT_EQ(scroll.Price(), kPriceCap);
}

TEST_F(Items, PotionsStackAndEqualMagicItemsNever) {
    ItemList list;
    // Add takes ownership and merges a stackable item into the entry already there, so two potions
    // make one entry with count 2.
    list.Add(std::make_unique<Item>(f.world, "Potion Small Healing"));
    list.Add(std::make_unique<Item>(f.world, "Potion Small Healing"));
    ASSERT_EQ(list.Count(), 1) << "potions stack even with effects";
    EXPECT_EQ(list.Head()->count, 2);

    // Two equal swords with magic are not stackable: they stay apart though they are the same.
    auto a = std::make_unique<Weapon>(f.world, "Bronze Short Sword {body=1}");
    auto b = std::make_unique<Weapon>(f.world, "Bronze Short Sword {body=1}");
    EXPECT_FALSE(a->IsStackable());
    // IsSameAs compares the magic too: body=2, or no magic at all, makes a different sword. It
    // doesn't decide stacking by itself, as a and b show.
    EXPECT_TRUE(a->IsSameAs(*b));
    EXPECT_FALSE(a->IsSameAs(Weapon(f.world, "Bronze Short Sword {body=2}")));
    EXPECT_FALSE(a->IsSameAs(Weapon(f.world, "Bronze Short Sword")));
    list.Add(std::move(a));
    list.Add(std::move(b));
    EXPECT_EQ(list.Count(), 3);

    // Plain pieces of one kind stack.
    list.Add(std::make_unique<Weapon>(f.world, "Bronze Short Sword"));
    list.Add(std::make_unique<Weapon>(f.world, "Bronze Short Sword"));
    EXPECT_EQ(list.Count(), 4);
    // The entries are the potions, the swords a and b, and the plain pair at index 3; the plain
    // swords don't join the magic ones.
    EXPECT_EQ(list.At(3)->count, 2);
}

TEST_F(Items, ACloneIsADeepCopy) {
    Weapon staff(f.world, "Wood Staff {castSpell=Fire_Arrow:20, damageFire=2-5}");
    staff.id = 77;
    staff.count = 3;
    // Set by hand because the staff isn't worn here; a worn weapon gets its spell from its cast
    // effect.
    staff.spell = std::make_unique<Spell>(f.world, 1);
    const std::unique_ptr<Item> copy = staff.Clone();
    // Clone returns a pointer to Item, so the cast shows that the copy is still a Weapon with the
    // fields of one.
    const auto* clone = dynamic_cast<const Weapon*>(copy.get());
    ASSERT_NE(clone, nullptr);
    // The id belongs to one object and isn't copied: 77 becomes 0, while the count of 3 is kept.
    EXPECT_EQ(clone->Id(), 0);
    EXPECT_EQ(clone->typeId, staff.typeId);
    EXPECT_EQ(clone->count, 3);
    EXPECT_EQ(clone->Price(), staff.Price());
    EXPECT_EQ(clone->damage, staff.damage);
    EXPECT_TRUE(clone->IsSameAs(staff));
    ASSERT_EQ(clone->effects.Count(), 2);
    // Equal contents at different addresses: both staffs own their effects and spell, so
    // destroying one leaves the other whole.
    EXPECT_NE(clone->effects.Head(), staff.effects.Head());
    ASSERT_NE(clone->spell, nullptr);
    EXPECT_NE(clone->spell.get(), staff.spell.get());
    EXPECT_EQ(clone->spell->spellId, 1);

    // SplitOne lowers the stack from 3 to 2 and hands out a separate piece with count 1, again of
    // the class Weapon.
    const std::unique_ptr<Item> one = staff.SplitOne();
    EXPECT_EQ(staff.count, 2);
    EXPECT_EQ(one->count, 1);
    EXPECT_STREQ(one->GetRuntimeClass().className, "Weapon");
}

TEST_F(Items, UsingAPotionActsAndUsesItUp) {
    Unit unit(f.world);
    unit.maxHitPoints = 60;
    unit.hitPoints = 10;
    // potion watches the item without owning it and turns null when the item is destroyed; owned
    // holds it until PutOn takes it over.
    const Ref<Item> potion(new Item(f.world, "Potion Small Healing"));
    std::unique_ptr<Item> owned(potion.Get());
    // Null means that nothing came back. The potion heals 30, from 10 to 40, which stays below the
    // maximum of 60.
    EXPECT_EQ(unit.PutOn(std::move(owned)), nullptr);
    EXPECT_EQ(potion.Get(), nullptr) << "used up";
    EXPECT_EQ(unit.hitPoints, 40);
    EXPECT_TRUE(unit.effects.IsEmpty()) << "a single use does not stay";

    // A timed potion leaves a copy of its effect on the unit; a second one renews it, and a
    // potion of another modifier does not take it over.
    unit.PutOn(std::make_unique<Item>(f.world, "Potion Speed"));
    unit.PutOn(std::make_unique<Item>(f.world, "Potion Speed"));
    EXPECT_EQ(unit.speed, 14);
    unit.PutOn(std::make_unique<Item>(f.world, "Potion Health Regeneration"));
    // Three potions leave two effects, as the second speed potion renewed the first instead of
    // adding to it.
    EXPECT_EQ(unit.effects.Count(), 2);
    EXPECT_EQ(unit.speed, 14);
    EXPECT_EQ(unit.modifiers.hitPointRegeneration, 100);

    // A unit with no hit points left gives the potion back untouched.
    unit.hitPoints = 0;
    auto again = std::make_unique<Item>(f.world, "Potion Small Healing");
    Item* raw = again.get();
    const std::unique_ptr<Item> back = unit.PutOn(std::move(again));
    // The same object comes back and its effect still has the kind it was built with, so the
    // refusal has to come before anything is changed.
    EXPECT_EQ(back.get(), raw);
    EXPECT_EQ(unit.hitPoints, 0);
    EXPECT_EQ(raw->effects.Head()->durationKind, kEffectPermanent);
}

TEST_F(Items, ArmourIsWornByHumanoidsOnItsBodyPart) {
    WearingUnit unit(f.world);
    auto first = std::make_unique<Armor>(f.world, "Iron Helmet");
    // PutOn takes the pointer away, so the raw address is kept to recognise the helmet later.
    Item* firstRaw = first.get();
    EXPECT_EQ(unit.PutOn(std::move(first)), nullptr);
    // worn is indexed by body part. The helmet's values show up twice, in the modifiers and in the
    // unit's effective defence.
    EXPECT_EQ(unit.worn[6].get(), firstRaw);
    EXPECT_EQ(unit.defence.defence, 4);
    EXPECT_EQ(unit.modifiers.defence.defence, 4);
    EXPECT_EQ(unit.modifiers.defence.absorption, 2);
    EXPECT_EQ(unit.equippedWeight, 12);
    EXPECT_EQ(unit.pendingUpdates & 0x0C00, 0x0C00u);

    // A second helmet takes the place of the first, which comes back.
    std::unique_ptr<Item> back = unit.PutOn(std::make_unique<Armor>(f.world, "Bronze Helmet"));
    EXPECT_EQ(back.get(), firstRaw);
    // The old helmet's values go before the new ones count: the weight is 11 and not 12 + 11 = 23,
    // and the defence stays 4 instead of 8.
    EXPECT_EQ(unit.equippedWeight, 11);
    EXPECT_EQ(unit.modifiers.defence.defence, 4);
    std::unique_ptr<Item> off = unit.TakeOff(unit.worn[6].get());
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(unit.worn[6], nullptr);
    EXPECT_EQ(unit.defence, DefenceRecord{});
    EXPECT_EQ(unit.modifiers.defence, DefenceRecord{});
    EXPECT_EQ(unit.equippedWeight, 0);
    // off owns the helmet now. TakeOff gives back only what the unit wears, so a second call
    // returns null.
    EXPECT_EQ(unit.TakeOff(off.get()), nullptr) << "not worn any more";
}

TEST_F(Items, ArmourThatCantBeWornComesBack) {
    Unit plain(f.world);
    WearingUnit wearer(f.world);
    // Row 7 is the helmet, and the first column lies at index 0, hence the - 1. Armor reads the
    // body part while it is built, so the table has to be changed first.
    f.tables.armors[7].values[ItemColumn::BodyPart - 1] = 0;
    auto noPart = std::make_unique<Armor>(f.world, "Iron Helmet");
    EXPECT_EQ(noPart->bodyPart, 0);
    Item* noPartRaw = noPart.get();
    // Part 0 gets through the constructor and is refused by PutOn, which writes the console line.
    EXPECT_EQ(wearer.PutOn(std::move(noPart)).get(), noPartRaw);
    EXPECT_EQ(f.console.lines, std::vector<std::string>{"Illegal armor"});

    auto boots = std::make_unique<Armor>(f.world, "Iron Boots");
    Item* bootsRaw = boots.get();
    // A plain unit refuses without a message: the console keeps its one line, and defence, weight
    // and pending updates stay as they were.
    EXPECT_EQ(plain.PutOn(std::move(boots)).get(), bootsRaw) << "only humanoids wear armour";
    EXPECT_EQ(plain.defence, DefenceRecord{});
    EXPECT_EQ(plain.equippedWeight, 0);
    EXPECT_EQ(plain.pendingUpdates, 0u);
    EXPECT_EQ(f.console.lines.size(), 1u);

    f.tables.armors[7].values[ItemColumn::BodyPart - 1] = 13;
    const Armor beyond(f.world, "Iron Helmet");
    // Part 13 is refused earlier than part 0: the constructor itself discards the armour and
    // leaves type id 0.
    EXPECT_EQ(beyond.typeId, 0);
    EXPECT_EQ(f.console.lines.back(), "Invalid armor part 13 created - discarded.");
}

TEST_F(Items, ATwoHandedWeaponAndAShieldDontShareTheHands) {
    Unit unit(f.world);
    // PutOnToBag equips an item and puts what it displaces into the unit's bag, where PutOn would
    // return it.
    unit.PutOnToBag(std::make_unique<Shield>(f.world, "Wood Shield"));
    ASSERT_NE(unit.shield, nullptr);
    const Item* shield = unit.shield.get();
    unit.PutOnToBag(std::make_unique<Weapon>(f.world, "Iron Two Handed Sword"));
    ASSERT_NE(unit.weapon, nullptr);
    EXPECT_EQ(unit.shield, nullptr);
    EXPECT_EQ(unit.bag->Head(), shield) << "the shield goes into the bag";
    EXPECT_EQ(unit.defence, DefenceRecord{});
    // The shield's weight left with it, so the sword's weight alone counts.
    EXPECT_EQ(unit.equippedWeight, unit.weapon->weight);

    const Item* sword = unit.weapon.get();
    unit.PutOnToBag(std::make_unique<Shield>(f.world, "Iron Round Shield"));
    EXPECT_EQ(unit.weapon, nullptr);
    // The wooden shield still lies first in the bag, so the sword comes second.
    EXPECT_EQ(unit.bag->At(1), sword) << "and the two-handed sword for a shield";
    EXPECT_EQ(unit.modifiers.damage, DamageRecord{});
    EXPECT_EQ(unit.equippedWeight, unit.shield->weight);

    // A one-handed weapon leaves the shield in its hand.
    unit.PutOnToBag(std::make_unique<Weapon>(f.world, "Iron Axe"));
    EXPECT_NE(unit.weapon, nullptr);
    EXPECT_NE(unit.shield, nullptr);
}

TEST_F(Items, WeaponsChangeTheRecordsByTheirClass) {
    struct Case {
        const char* text;
        bool humanoid;
        DamageRecord modifier; // what the weapon adds
        BYTE kind;             // the unit's physical damage kind
        BYTE reach, preparation, recovery;
    } cases[] = {
        // Bronze short sword: 4 and 4, attack 9; short sword times 8 and 4.
        {"Bronze Short Sword", true, {9, {}, 4, 4, 0, 0, 0, 0, 0, 0}, 1, 1, 8, 4},
        // Iron pike: reach 2, times 11 and 6 for a humanoid, a plain unit keeps its own.
        {"Iron Pike", true, {9, {}, 6, 6, 0, 0, 0, 0, 0, 0}, 4, 2, 11, 6},
        {"Iron Pike", false, {9, {}, 6, 6, 0, 0, 0, 0, 0, 0}, 4, 2, 5, 3},
        // A fire staff deals magic damage and gives the first skill (7) as attack.
        {"Wood Staff", true, {7, {}, 0, 0, 0, 0, 0, 2, 3, kElementFire}, 0, 1, 8, 4},
        // An air wand only gives the attack.
        {"Wood Wand", true, {7, {}, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 1, 7, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << (c.humanoid ? " humanoid" : " plain"));
        std::unique_ptr<Unit> unit =
            c.humanoid ? std::make_unique<WearingUnit>(f.world) : std::make_unique<Unit>(f.world);
        // A staff or wand gives this 7 as attack, while sword and pike bring their own 9.
        unit->damage.skills[0] = 7;
        unit->damage.physicalKind = 0;
        // 5 and 3 differ from the pike's 11 and 6, so the plain unit shows that its times stay
        // while the reach of 2 still applies.
        unit->preparationTime = 5;
        unit->recoveryTime = 3;
        if (c.humanoid) {
            unit->preparationTime = 8;
            unit->recoveryTime = 4;
        }
        // Copied before the weapon goes on, to compare with once it is off.
        const DamageRecord damage = unit->damage;
        const BYTE preparation = unit->preparationTime;
        const BYTE recovery = unit->recoveryTime;
        unit->PutOn(std::make_unique<Weapon>(f.world, c.text));
        ASSERT_NE(unit->weapon, nullptr);
        const auto& weapon = static_cast<const Weapon&>(*unit->weapon);
        EXPECT_EQ(unit->modifiers.damage, c.modifier);
        // Weapon classes below 10 lend the unit their own defence; the staff, of class 11, gives
        // none.
        EXPECT_EQ(unit->modifiers.defence.defence,
                  weapon.WeaponClass() < 10 ? weapon.defence.defence : 0);
        EXPECT_EQ(unit->damage.physicalKind, c.kind);
        EXPECT_EQ(unit->reach, c.reach);
        EXPECT_EQ(unit->preparationTime, c.preparation);
        EXPECT_EQ(unit->recoveryTime, c.recovery);
        EXPECT_EQ(unit->equippedWeight, weapon.weight);
        EXPECT_EQ(unit->pendingUpdates & 0x0700, 0x0700u);

        // Taking the weapon off has to undo all it did; a remainder would build up with each
        // change of weapons.
        EXPECT_NE(unit->TakeOff(unit->weapon.get()), nullptr);
        EXPECT_EQ(unit->modifiers, ModifierRecord{});
        EXPECT_EQ(unit->damage, damage);
        EXPECT_EQ(unit->reach, 1);
        EXPECT_EQ(unit->preparationTime, preparation);
        EXPECT_EQ(unit->recoveryTime, recovery);
        EXPECT_EQ(unit->equippedWeight, 0);
    }
    EXPECT_TRUE(f.console.lines.empty());
}

// A mage's weapon gives the first skill as attack and takes back what it gave, whatever the
// skill is by then; where the attack's limit cut what it gave, only the part given comes off.
TEST_F(Items, AMagesWeaponTakesBackTheAttackItGave) {
    // worn is the attack with the wand on, after with it off. In the second case, subtracting the
    // later skill would leave 30 - 7 = 23. In the third, 32765 + 7 would pass 32767, so 2 are
    // given, and taking back 7 would leave 32760.
    struct Case {
        short attack, skill, skillLater;
        short worn, after;
    } cases[] = {
        {0, 7, 30, 7, 0},
        {0, 30, 7, 30, 0},
        {32765, 7, 0, 32767, 32765},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.attack << " " << c.skill << " " << c.skillLater);
        WearingUnit unit(f.world);
        unit.modifiers.damage.attack = c.attack;
        unit.damage.skills[0] = c.skill;
        unit.PutOn(std::make_unique<Weapon>(f.world, "Wood Wand"));
        ASSERT_NE(unit.weapon, nullptr);
        EXPECT_EQ(unit.modifiers.damage.attack, c.worn);
        // The skill changes while the wand is worn, so the amount has to be remembered from the
        // moment it was put on.
        unit.damage.skills[0] = c.skillLater;
        EXPECT_NE(unit.TakeOff(unit.weapon.get()), nullptr);
        EXPECT_EQ(unit.modifiers.damage.attack, c.after);
    }
}

TEST_F(Items, AWeaponCastsTheSpellOfItsFirstCastEffect) {
    Unit unit(f.world);
    // speed=1 stands first, so the search has to go past it to the cast effect. Putting the staff
    // on is what creates its spell.
    unit.PutOn(std::make_unique<Weapon>(f.world, "Wood Staff {speed=1, castSpell=Lightning:20}"));
    const auto& staff = static_cast<const Weapon&>(*unit.weapon);
    ASSERT_NE(staff.spell, nullptr);
    EXPECT_EQ(staff.spell->spellId, kSpellLightning);
    // This Ref doesn't own the spell and turns null when the spell is destroyed. The staff itself
    // lives on in off.
    const Ref<Spell> spell(staff.spell.get());
    const std::unique_ptr<Item> off = unit.TakeOff(unit.weapon.get());
    EXPECT_EQ(spell.Get(), nullptr) << "taken off, the weapon's spell goes";
}
