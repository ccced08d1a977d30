// Random items: the kinds and pieces drawn, the redrawing loops and their bounds, a shop's
// candidates and picks, random magic and its power, on small tables with scripted draws and on
// the sample game's tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/world/tablesfixture.h"
#include "world/lists/itemlist.h"
#include "world/objects/effect.h"
#include "world/objects/effecttext.h"
#include "world/objects/equipment.h"
#include "world/objects/itemgen.h"
#include "world/objects/spell.h"

using world_test::SampleWorld;
using world_test::SetRow;
using world_test::SetValue;
using world_test::TablesWorld;

namespace {

// One result a rule draws: Random(n) = k, or Random1(n) = k.
struct Roll {
    int k;
    int n;
    bool fromOne;
};
constexpr Roll R(int k, int n) {
    return {k, n, false};
}
constexpr Roll R1(int k, int n) {
    return {k, n, true};
}
template <class... Rolls>
std::vector<Roll> Draws(Rolls... rolls) {
    return {rolls...};
}

// The generator's draws, written as the results the rules ask for.
class Script : public world_test::DrawScript {
public:
    Script& Add(const std::vector<Roll>& rolls) {
        for (const Roll& r : rolls) {
            if (r.fromOne)
                Pick1(r.k, r.n);
            else
                Pick(r.k, r.n);
        }
        return *this;
    }
};

constexpr int kTopDraw = 32767;

// RandomUnit() draws that fall just below and on the kind boundaries 0.4, 0.65 and 0.8.
constexpr int kBelowArmour = 13106;
constexpr int kArmour = 13107;
constexpr int kBelowShield = 21298;
constexpr int kShield = 21299;
constexpr int kBelowPotion = 26213;
constexpr int kPotion = 26214;

struct ScriptHolder {
    Script script;
};

uint16_t Bits(std::initializer_list<int> materials) {
    uint16_t mask = 0;
    for (int m : materials)
        mask = static_cast<uint16_t>(mask | 1 << m);
    return mask;
}

// Small tables:
// - shapes S0..S4 with price factors 1..5; materials M0..M15 of price factor 1 (M1: 2) and
//   magic capacity 100 (M3: 0);
// - weapons: 1 Sword (fighters', 10; S0 in M0 and M1, S1 in M0), 2 Staff (mages', 20; S0 M0);
//   armour: 1 Ring (part 3, 5), 2 Helm (part 6, 8), 3 Mail (part 8, 40; S0 M0, S2 M1);
//   shields: 1 Buckler (6); all in S0 M0 unless said;
// - Magic Items: potions 1..13 priced 100 x row, then the five books and the five scrolls;
// - spells 1..28: scroll price 10 x id (6: none; 11 drain life and 20 stone curse: 5), book
//   price 1000 + id;
// - Magic: body (2: worth 60, power 1..5, group 3), health (6: worth 0), defence (15: worth 5,
//   2..15, group 1), protectionfire (21: worth 3, 1..30, group 2), castspell (41: worth 10,
//   1..100, group 3), damagefire (44: worth 6, 1..20, group 1). Fighters' weights of every
//   class: body 2, defence 3, protectionfire 1, castspell 4 (running totals 2, 5, 6, 10);
//   mages' weights of class 1: body 1, castspell 1; of the other classes none.
struct GenWorld : ScriptHolder, TablesWorld {
    GenWorld() {
        FillFactors();
        FillEquipment();
        FillMagicItems();
        FillSpells();
        FillMagic();
        world.Rng().SetSource(&script);
    }

    void FillFactors() {
        for (int s = 0; s < 5; ++s)
            Factors(SetRow(tables.shapes, s, "S" + std::to_string(s), 0), s + 1, 1);
        for (int m = 0; m < 16; ++m)
            Factors(SetRow(tables.materials, m, "M" + std::to_string(m), 0), m == 1 ? 2 : 1,
                    m == 3 ? 0 : 100);
    }
    static void Factors(MaterialLine& row, double price, double capacity) {
        row.doubles.fill(1.0);
        row.doubles[MaterialColumn::Price - 1] = price;
        row.doubles[MaterialColumn::Capacity - 1] = capacity;
    }

    static ItemLine& Piece(StaticTable<ItemLine>& table, int row, const char* name, int price,
                           int users, int bodyPart, std::array<uint16_t, 5> masks) {
        ItemLine& line = SetRow(table, row, name, ItemColumn::Count);
        SetValue(line, ItemColumn::Price, price);
        SetValue(line, ItemColumn::Weight, 1);
        SetValue(line, ItemColumn::BodyPart, bodyPart);
        SetValue(line, ItemColumn::Users, users);
        line.masks = masks;
        return line;
    }
    void FillEquipment() {
        Piece(tables.weapons, 1, "Sword", 10, 1, 0, {Bits({0, 1}), Bits({0}), 0, 0, 0});
        Piece(tables.weapons, 2, "Staff", 20, 2, 0, {Bits({0}), 0, 0, 0, 0});
        Piece(tables.armors, 1, "Ring", 5, 3, 3, {Bits({0}), 0, 0, 0, 0});
        Piece(tables.armors, 2, "Helm", 8, 1, 6, {Bits({0}), 0, 0, 0, 0});
        Piece(tables.armors, 3, "Mail", 40, 1, 8, {Bits({0}), 0, Bits({1}), 0, 0});
        Piece(tables.shields, 1, "Buckler", 6, 1, 0, {Bits({0}), 0, 0, 0, 0});
    }

    void FillMagicItems() {
        for (int row = 1; row <= 13; ++row)
            SetValue(SetRow(tables.magicItems, row, "Potion " + std::to_string(row),
                            MagicItemColumn::Count),
                     MagicItemColumn::Price, 100 * row);
        int row = 14;
        for (const char* what : {"Book", "Scroll"}) {
            for (const char* school : {"Fire", "Water", "Air", "Earth", "Astral"})
                SetValue(SetRow(tables.magicItems, row++, std::string(what) + " " + school,
                                MagicItemColumn::Count),
                         MagicItemColumn::Price, 1);
        }
    }

    void FillSpells() {
        for (int id = 1; id <= 28; ++id) {
            SpellLine& row =
                SetRow(tables.spells, id, "spell" + std::to_string(id), SpellColumn::Count);
            const int scroll = id == 6                                           ? 0
                               : id == kSpellDrainLife || id == kSpellStoneCurse ? 5
                                                                                 : 10 * id;
            SetValue(row, SpellColumn::ScrollPrice, scroll);
            SetValue(row, SpellColumn::BookPrice, 1000 + id);
        }
    }

    void Magic(int modifier, int worth, int minPower, int maxPower, int group, int fighters,
               int mages) {
        MagicLine& row = SetRow(tables.magic, modifier, ModifierName(modifier), MagicColumn::Count);
        std::fill(row.values.begin(), row.values.end(), 0);
        SetValue(row, MagicColumn::Worth, worth);
        SetValue(row, MagicColumn::MinPower, minPower);
        SetValue(row, MagicColumn::MaxPower, maxPower);
        SetValue(row, MagicColumn::GroupMask, group);
        for (int c = 1; c <= 12; ++c)
            SetValue(row, MagicColumn::PhysicalWeight(c), fighters);
        SetValue(row, MagicColumn::OtherWeight(1), mages);
    }
    void FillMagic() {
        Magic(kModBody, 60, 1, 5, 3, 2, 1);
        Magic(kModHealth, 0, 0, 0, 3, 0, 0);
        Magic(kModDefence, 5, 2, 15, 1, 3, 0);
        Magic(kModProtection0 + 1, 3, 1, 30, 2, 1, 0);
        Magic(kModCastSpell, 10, 1, 100, 3, 4, 1);
        Magic(kModDamageFire, 6, 1, 20, 1, 0, 0);
        tables.AccumulateMagic();
    }

    // The draws of ChooseEquipment on a table whose first row in reach is the only one: no
    // row draw, then the shape and the material.
    void ScriptPiece(int shape, int material) { script.Pick(shape, 4).Pick(material, 16); }

    std::vector<std::string> Console() const { return console.lines; }
};

class ItemGeneration : public testing::Test, protected GenWorld {
protected:
    void TearDown() override { EXPECT_EQ(script.Unused(), 0u) << "scripted draws left over"; }
};

// The item's effects as "name=value, ...".
std::string MagicOf(const Item& item) {
    std::string text;
    for (const Effect* e = item.effects.Head(); e; e = item.effects.NextAfter(e))
        text += (text.empty() ? "" : ", ") + std::string(ModifierName(e->modifier)) + "=" +
                std::to_string(e->effectValue);
    return text;
}

// Items as "<row name> S<shape> M<material> <price>[ x<count>], ...".
template <class Items>
std::string Stock(const Items& items) {
    std::string text;
    for (const auto& i : items) {
        text += (text.empty() ? "" : ", ") + (i->staticRow ? i->staticRow->name : "?") + " S" +
                std::to_string(i->shape) + " M" + std::to_string(i->material) + " " +
                std::to_string(i->Price());
        if (i->count != 1)
            text += " x" + std::to_string(i->count);
    }
    return text;
}

} // namespace

// --- One random item

TEST_F(ItemGeneration, ARangeNarrowerThanTenGivesNothing) {
    for (const char* kind : {"Weapon", "Armor", "Shield", "Potion"}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(MakeRandomItemOfKind(world, kind, 100, 105), nullptr);
        EXPECT_EQ(MakeRandomItemOfKind(world, kind, 100, 109), nullptr);
        EXPECT_EQ(MakeRandomItemOfKind(world, kind, 600, 100), nullptr);
    }
    // The kind is drawn first.
    script.Raw(0);
    EXPECT_EQ(MakeRandomItem(world, 100, 105), nullptr);
    // A range of exactly 10 is wide enough: the Staff (S0 M0) costs 20.
    ScriptPiece(0, 0);
    const std::unique_ptr<Item> staff = MakeRandomItemOfKind(world, "Weapon", 10, 20);
    ASSERT_NE(staff, nullptr);
    EXPECT_EQ(staff->typeId, MakeItemTypeId(0, kItemClassWeapon, 0, 2));
}

TEST_F(ItemGeneration, TheKindFollowsTheDraw) {
    // Weapons from row 2 (the Staff), armour from row 3 (the Mail), shields from row 1; a
    // potion of Random(12) + 1.
    const struct {
        int draw;
        WORD typeId;
    } cases[] = {
        {0, MakeItemTypeId(0, kItemClassWeapon, 0, 2)},
        {kBelowArmour, MakeItemTypeId(0, kItemClassWeapon, 0, 2)},
        {kArmour, MakeItemTypeId(0, 8, 0, 3)},
        {kBelowShield, MakeItemTypeId(0, 8, 0, 3)},
        {kShield, MakeItemTypeId(0, kItemClassShield, 0, 1)},
        {kBelowPotion, MakeItemTypeId(0, kItemClassShield, 0, 1)},
        {kPotion, MakeItemTypeId(0, kItemClassNamed, 0, 4)},
        {kTopDraw, MakeItemTypeId(0, kItemClassNamed, 0, 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.draw);
        script.Raw(c.draw);
        if (c.draw >= kPotion)
            script.Pick(3, 12);
        else
            ScriptPiece(0, 0);
        const std::unique_ptr<Item> item = MakeRandomItem(world, 0, 1000);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->typeId, c.typeId);
    }
    EXPECT_TRUE(Console().empty());
}

TEST_F(ItemGeneration, PotionsBelow500AndOtherKindsAreDrawnAgain) {
    // A potion that may cost no more than 499, or a kind that is not made, becomes a new draw
    // of the kind: first a potion again, then a weapon.
    for (const char* kind : {"Potion", "Ring"}) {
        SCOPED_TRACE(kind);
        script.Raw(kPotion).Raw(0);
        ScriptPiece(0, 0);
        const std::unique_ptr<Item> item = MakeRandomItemOfKind(world, kind, 0, 499);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetRuntimeClass().className, std::string("Weapon"));
    }
    // From 500 a potion is a potion.
    script.Pick(0, 12);
    const std::unique_ptr<Item> potion = MakeRandomItemOfKind(world, "Potion", 0, 500);
    ASSERT_NE(potion, nullptr);
    EXPECT_EQ(potion->itemKind, kItemPotion);
    EXPECT_EQ(potion->Row(), 1);
}

TEST_F(ItemGeneration, APriceOutOfRangeIsDrawnAgainUntilTheLastTry) {
    // Potion 13 costs 1300: twenty are put back, the 21st is taken whatever its price.
    script.Repeat(kTopDraw, 21);
    std::unique_ptr<Item> potion = MakeRandomItemOfKind(world, "Potion", 0, 500);
    ASSERT_NE(potion, nullptr);
    EXPECT_EQ(potion->Row(), 13);
    // Potion 2 fits at once.
    script.Pick(1, 12);
    potion = MakeRandomItemOfKind(world, "Potion", 150, 500);
    ASSERT_NE(potion, nullptr);
    EXPECT_EQ(potion->Row(), 2);

    // The Staff costs 20: fifty are put back, the 51st is taken.
    for (int i = 0; i < 51; ++i)
        ScriptPiece(0, 0);
    const std::unique_ptr<Item> staff = MakeRandomItemOfKind(world, "Weapon", 100, 1000);
    ASSERT_NE(staff, nullptr);
    EXPECT_EQ(staff->Price(), 20);
}

TEST_F(ItemGeneration, ChooseEquipmentDrawsUntilEachPartFits) {
    // Rows 1..4: row 2 has no mask, row 3 only shape 2 in material 5.
    Piece(tables.weapons, 3, "Club", 5, 1, 0, {0, 0, Bits({5}), 0, 0});
    Piece(tables.weapons, 4, "Axe", 5, 1, 0, {Bits({0}), 0, 0, 0, 0});
    tables.weapons[2].masks = {};
    script.Pick(1, 3).Pick(2, 3);                // row 2, then row 3
    script.Pick(0, 4).Pick(2, 4);                // shape 0, then shape 2
    script.Pick(16, 16).Pick(4, 16).Pick(5, 16); // material 16 (never), 4, then 5
    EXPECT_EQ(ChooseEquipment(world, tables.weapons, 1, "weapon"), (EquipmentChoice{3, 2, 5}));
}

TEST_F(ItemGeneration, WeaponRows13And14AreNeverMade) {
    for (int row = 3; row <= 15; ++row)
        Piece(tables.weapons, row, "Blade", 10, 1, 0, {row >= 13 ? Bits({0}) : uint16_t{0}});
    tables.weapons[2].masks = {};
    for (int row : {13, 14, 15}) {
        script.Pick(row - 2, 13);
        ScriptPiece(0, 0);
    }
    const std::unique_ptr<Item> weapon = MakeRandomItemOfKind(world, "Weapon", 0, 100);
    ASSERT_NE(weapon, nullptr);
    EXPECT_EQ(weapon->Row(), 15);
}

// Tables that allow nothing end the draws with a console line instead of drawing for ever.
TEST(ItemGenerationBounds, TablesThatAllowNothingAreReported) {
    const struct Case {
        const char* name;
        std::function<void(CStaticData&)> change;
        const char* kind;
        bool constantDraws;
        std::string line;
    } cases[] = {
        {"no masks", [](CStaticData& t) { t.weapons[2].masks = {}; }, "Weapon", true,
         "No weapon can be made at random: no row from 2 has a material"},
        {"too short", [](CStaticData& t) { t.armors.Resize(3); }, "Armor", true,
         "No armour can be made at random: no row from 3 has a material"},
        {"empty table", [](CStaticData& t) { t.shields.Clear(); }, "Shield", true,
         "No shield can be made at random: no row from 1 has a material"},
        {"a draw that keeps missing",
         [](CStaticData& t) {
             GenWorld::Piece(t.armors, 4, "Cloak", 5, 1, 11, {Bits({0}), 0, 0, 0, 0});
             t.armors[3].masks = {};
         },
         "Armor", true, "No armour found in 1000 random draws"},
        {"only unique weapons",
         [](CStaticData& t) {
             for (int row = 2; row <= 14; ++row)
                 GenWorld::Piece(t.weapons, row, "Blade", 10, 1, 0,
                                 {row >= 13 ? Bits({0}) : uint16_t{0}});
         },
         "Weapon", false, "No weapon but unique ones found in 1000 random draws"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GenWorld f;
        world_test::FixedDraw constant(kTopDraw);
        f.world.Rng().SetSource(c.constantDraws ? &constant : nullptr);
        c.change(f.tables);
        EXPECT_EQ(MakeRandomItemOfKind(f.world, c.kind, 0, 1000), nullptr);
        EXPECT_EQ(f.Console(), std::vector<std::string>{c.line});
        f.world.Rng().SetSource(nullptr);
    }
}

// --- Candidates

TEST_F(ItemGeneration, CandidatesByEstimatedPriceInWalkingAndPriceOrder) {
    using S = ItemCandidateSet;
    const struct Case {
        const char* name;
        void (S::*build)(int, int);
        int min, max;
        int mode;
        const char* candidates;
    } cases[] = {
        // The mages' Staff is left out; the two Swords of 20 keep the order they were found in.
        {"weapons", &S::BuildWeapons, 0, 100, S::kModeWeapons,
         "Sword S0 M0 10, Sword S0 M1 20, Sword S1 M0 20"},
        {"weapons from 15", &S::BuildWeapons, 15, 20, S::kModeWeapons,
         "Sword S0 M1 20, Sword S1 M0 20"},
        // Shields, then armour without the Ring; the Mail of S2 M1 costs 40 x 2 x 3.
        {"armour", &S::BuildArmour, 0, 1000, S::kModeArmour,
         "Buckler S0 M0 6, Helm S0 M0 8, Mail S0 M0 40, Mail S2 M1 240"},
        {"enchantable", &S::BuildEnchantable, 0, 100, S::kModeEnchantable,
         "Ring S0 M0 5, Buckler S0 M0 6, Helm S0 M0 8, Sword S0 M0 10, Sword S0 M1 20, "
         "Staff S0 M0 20, Sword S1 M0 20, Mail S0 M0 40"},
        {"nothing in range", &S::BuildArmour, 300, 1000, S::kModeArmour, ""},
    };
    ItemCandidateSet set(world);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (set.*c.build)(c.min, c.max);
        EXPECT_EQ(set.mode, c.mode);
        EXPECT_EQ(set.minPrice, c.min);
        EXPECT_EQ(set.maxPrice, c.max);
        EXPECT_EQ(Stock(set.Candidates()), c.candidates);
    }
    set.Clear();
    EXPECT_TRUE(set.Candidates().empty());
    EXPECT_TRUE(Console().empty());
}

TEST_F(ItemGeneration, ScrollsAreCastAtAPowerTheMaximumAllows) {
    // In [0, 50]: scrolls of spells 1..5, 11 and 20 (spell 6 has no scroll price and is left
    // out: its power would divide by 0). The highest power is 50 / price x 10, at most 100:
    // a scroll that costs exactly the maximum gets 1..10. Its price grows by power / 10 + 1.
    const struct {
        int spell, maxPower, price;
    } scrolls[] = {{1, 50, 10}, {2, 20, 20},  {3, 10, 30}, {4, 10, 40},
                   {5, 10, 50}, {11, 100, 5}, {20, 100, 5}};
    for (const int draw : {0, kTopDraw}) {
        SCOPED_TRACE(draw);
        script.Repeat(draw, static_cast<int>(std::size(scrolls)));
        ItemCandidateSet set(world);
        set.BuildBooksAndScrolls(0, 50);
        EXPECT_EQ(set.mode, ItemCandidateSet::kModeBooksAndScrolls);
        ASSERT_EQ(set.Candidates().size(), std::size(scrolls));
        for (size_t i = 0; i < std::size(scrolls); ++i) {
            const Item& scroll = *set.Candidates()[i];
            const int power = draw == 0 ? 1 : scrolls[i].maxPower;
            EXPECT_EQ(scroll.itemKind, kItemScroll);
            ASSERT_EQ(scroll.effects.Count(), 1);
            const Effect& cast = *scroll.effects.Head();
            EXPECT_EQ(cast.modifier, kModCastSpell);
            EXPECT_EQ(cast.SpellId(), scrolls[i].spell);
            EXPECT_EQ(cast.Power(), power);
            EXPECT_EQ(scroll.Price(), scrolls[i].price * (power / 10 + 1));
        }
    }
}

TEST_F(ItemGeneration, BooksTeachTheirSpellAndComeTwiceBeforeThePicks) {
    // In [1000, 1006]: the fire books of spells 2..5 (1002..1005), no scroll.
    ItemCandidateSet set(world);
    set.BuildBooksAndScrolls(1000, 1006);
    ASSERT_EQ(set.Candidates().size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const Item& book = *set.Candidates()[static_cast<size_t>(i)];
        EXPECT_EQ(book.itemKind, kItemBook);
        EXPECT_EQ(book.typeId, MakeItemTypeId(0, kItemClassNamed, 0, 14));
        ASSERT_EQ(book.effects.Count(), 1);
        EXPECT_EQ(book.effects.Head()->modifier, kModTeachSpell);
        EXPECT_EQ(book.effects.Head()->SpellId(), i + 2);
        EXPECT_EQ(book.Price(), 1002 + i);
    }
    // Two picks: the books of spells 3 and 5, one each; ordered by price behind the pairs.
    script.Pick(1, 3).Pick(3, 3);
    const std::unique_ptr<ItemList> picks = set.PickUniform(2, 5);
    ASSERT_NE(picks, nullptr);
    std::vector<std::pair<int, int>> spellsAndCounts;
    for (const Item* i = picks->Head(); i; i = picks->NextAfter(i))
        spellsAndCounts.emplace_back(i->effects.Head()->SpellId(), i->count);
    EXPECT_EQ(spellsAndCounts,
              (std::vector<std::pair<int, int>>{{2, 2}, {3, 2}, {3, 1}, {4, 2}, {5, 2}, {5, 1}}));
}

// --- Picks

TEST_F(ItemGeneration, AnEmptyCandidateSetPicksNothing) {
    ItemCandidateSet set(world);
    std::vector<std::unique_ptr<Item>> shelf;
    EXPECT_FALSE(set.PickUniform(10, 2, shelf));
    EXPECT_EQ(set.PickUniform(10, 2), nullptr);
    set.BuildWeapons(5000, 9000);
    EXPECT_FALSE(set.PickUniform(10, 2, shelf));
    EXPECT_EQ(set.PickUniform(10, 2), nullptr);
    EXPECT_TRUE(shelf.empty());
}

TEST_F(ItemGeneration, StackablePicksJoinAndComeInStacksByShape) {
    ItemCandidateSet set(world);
    set.BuildWeapons(0, 100); // Swords S0 M0 (10), S0 M1 (20), S1 M0 (20)
    // Pick 1: the S1 Sword, 1..3 of it (stackMax 2); pick 2: the S0 M0 Sword; pick 3: the S1
    // Sword again, which joins the first pick.
    script.Pick(2, 2).Pick(2, 2);
    script.Pick(0, 2).Pick(0, 2);
    script.Pick(2, 2).Pick(1, 2);
    // Fighters' pieces first, then by row, then by price; then the stacks by shape: 1..8 of
    // shape 0, 1..4 of shape 1.
    script.Pick1(6, 8).Pick1(3, 4);
    std::vector<std::unique_ptr<Item>> shelf;
    shelf.push_back(std::make_unique<Item>(world, kItemClassNamed, 1)); // stays in front
    ASSERT_TRUE(set.PickUniform(3, 2, shelf));
    EXPECT_EQ(Stock(shelf), "Potion 1 S0 M0 100, Sword S0 M0 10 x6, Sword S1 M0 20 x3");
    // The candidates stay as they were.
    EXPECT_EQ(set.Candidates().size(), 3u);
    EXPECT_EQ(set.Candidates()[2]->count, 1);
}

TEST_F(ItemGeneration, EnchantedPicksSkipFailuresAndStopAfterTenTimesTheCount) {
    // Only Swords in M3, whose magic capacity is 0: no enchantment ever fits. Each failed pick
    // draws its index only; the 21st failure of 2 picks ends the picking.
    tables.armors.Clear();
    tables.shields.Clear();
    tables.weapons.Resize(2);
    tables.weapons[1].masks = {Bits({3}), Bits({3}), 0, 0, 0};
    ItemCandidateSet set(world);
    set.BuildEnchantable(0, 100);
    ASSERT_EQ(set.Candidates().size(), 2u);
    script.Repeat(0, 21);
    const std::unique_ptr<ItemList> picks = set.PickUniform(2, 1);
    ASSERT_NE(picks, nullptr);
    EXPECT_TRUE(picks->IsEmpty());
}

// --- Random magic

TEST_F(ItemGeneration, PowerForBudget) {
    const struct Case {
        int modifier;
        int spell;
        std::int64_t budget;
        int capacity;
        int power;
    } cases[] = {
        // Casts: (1.2^(ln(budget / (scroll price x 10)) / ln 2) - 1) x 30.
        {kModCastSpell, kSpellFireArrow, 1000, 0, 24},
        {kModCastSpell, kSpellFireArrow, 1980, 0, 35},
        {kModCastSpell, kSpellStoneCurse, 200, 0, 13},
        {kModCastSpell, kSpellStoneCurse, 1000000, 0, 100},
        {kModCastSpell, kSpellFireArrow, 100, 0, -1}, // ln 1 = 0
        {kModCastSpell, kSpellFireArrow, 0, 0, -1},
        {kModCastSpell, 6, 1000000, 0, -1},  // no scroll price
        {kModCastSpell, 40, 1000000, 0, -1}, // no such spell
        // Others: min(capacity / worth, ln(budget / (capacity x 50) - 1) / ln 1.5 x 70 / worth).
        {kModBody, 0, 100000, 120, 2},             // the capacity decides
        {kModBody, 0, 100000, 500, 3},             // the budget decides
        {kModBody, 0, 1000000, 500, 5},            // at most the maximum
        {kModBody, 0, 9000, 120, -1},              // below the minimum
        {kModBody, 0, 6000, 120, -1},              // the logarithm of 0
        {kModBody, 0, 3000, 120, -1},              // of a negative number
        {kModBody, 0, 100000, 0, -1},              // no capacity
        {kModProtection0 + 1, 0, 100000, 120, 30}, // 40 held to 30
        {kModHealth, 0, 100000, 120, -1},          // worth 0
        {kModDamageBonus, 0, 100000, 120, -1},     // no Magic row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(ModifierName(c.modifier)) + " " + std::to_string(c.budget) + " " +
                     std::to_string(c.capacity));
        Effect effect(world);
        effect.modifier = static_cast<BYTE>(c.modifier);
        effect.effectValue = c.spell;
        EXPECT_EQ(effect.PowerForBudget(c.budget, c.capacity), c.power);
    }
}

TEST_F(ItemGeneration, ChanceFor) {
    const struct Case {
        int modifier;
        BYTE durationKind;
        int spell;
        std::int64_t budget;
        int chance;
    } cases[] = {
        // Timed and continuous effects: 1, whatever the budget.
        {kModBody, kEffectTimed, 0, 0, 1},
        {kModSpeed, kEffectContinuous, 0, 100, 1},
        // Casts: budget x 10 / the spell's book price (1000 + id), at most 100.
        {kModCastSpell, kEffectPermanent, kSpellFireArrow, 5005, 50},
        {kModCastSpell, kEffectPermanent, kSpellFireArrow, 20000, 100},
        {kModCastSpell, kEffectPermanent, kSpellFireArrow, INT64_MAX, 100},
        {kModCastSpell, kEffectPermanent, kSpellFireArrow, 100, -1}, // 1000 / 1001 = 0
        {kModCastSpell, kEffectPermanent, kSpellFireArrow, 0, -1},
        {kModCastSpell, kEffectPermanent, 40, 5005, -1}, // no such spell
        // Others: ln(budget / (worth x 500)) / ln 20 x the maximum + 0.5, at most the maximum.
        {kModBody, kEffectPermanent, 0, 600000, 5}, // 1 x 5 + 0.5
        {kModBody, kEffectPermanent, 0, 134200, 3}, // 0.5 x 5 + 0.5
        {kModBody, kEffectPermanent, 0, 73700, 2},  // 0.3 x 5 + 0.5
        {kModBody, kEffectPermanent, 0, 30000, -1}, // 0.5: below the minimum of 1
        {kModBody, kEffectPermanent, 0, 1000000000, 5},
        {kModBody, kEffectPermanent, 0, -5, -1},
        {kModDefence, kEffectPermanent, 0, 2904, -1}, // 1.25: below the minimum of 2
        {kModDefence, kEffectPermanent, 0, 3400, 2},
        {kModHealth, kEffectPermanent, 0, 100000, -1},      // worth 0
        {kModDamageBonus, kEffectPermanent, 0, 100000, -1}, // no Magic row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(ModifierName(c.modifier)) + " " + std::to_string(c.budget));
        Effect effect(world);
        effect.modifier = static_cast<BYTE>(c.modifier);
        effect.durationKind = c.durationKind;
        effect.effectValue = c.spell;
        EXPECT_EQ(effect.ChanceFor(c.budget), c.chance);
    }
}

TEST_F(ItemGeneration, SetPowerDrawsUpToThePower) {
    const struct Case {
        int modifier;
        int n;
        std::vector<Roll> draws;
        int value;
    } cases[] = {
        {kModCastSpell, 150, {R1(150, 150)}, PackWords(kSpellStoneCurse, 100)},
        {kModCastSpell, 30, {R1(7, 30)}, PackWords(kSpellStoneCurse, 7)},
        // A first draw up to n, then the minimum up to n (at most 255) and the span up to
        // half of that.
        {kModDamageFire, 300, {R1(1, 300), R1(200, 255), R1(100, 127)}, 200 | 100 << 8},
        {kModDamageFire, 1, {R1(1, 1), R1(1, 1), R1(1, 0)}, 1 | 1 << 8},
        {kModBody, 5, {R1(3, 5)}, 3},
        {kModDefence, 5, {R1(1, 5)}, 2}, // at least the minimum power
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(ModifierName(c.modifier)) + " " + std::to_string(c.n));
        script.Add(c.draws);
        Effect effect(world);
        effect.modifier = static_cast<BYTE>(c.modifier);
        effect.effectValue = kSpellStoneCurse;
        effect.SetPower(c.n);
        EXPECT_EQ(effect.effectValue, c.value);
        EXPECT_EQ(script.Unused(), 0u);
    }
}

TEST_F(ItemGeneration, RandomModifiersFollowTheWeights) {
    // Fighters' running totals: body 2, defence 5, protectionfire 6, castspell 10.
    struct Holder {
        bool physical;
        int kind;
        int itemClass;
    };
    constexpr Holder kHelm{true, kItemArmour, 6}, kSword{true, kItemWeapon, 1},
        kStaff{false, kItemWeapon, 1}, kMagesShield{false, kItemArmour, 2},
        kPlain{true, kItemOther, kItemClassNamed};
    constexpr std::int64_t kRich = 100000;
    const struct Case {
        const char* name;
        Holder on;
        int capacity;
        std::int64_t budget;
        std::vector<Roll> draws;
        int modifier; // 0: none
        int value = 0;
    } cases[] = {
        {"no budget", kHelm, 100, 0, Draws(), kModNone},
        {"no capacity", kHelm, 0, kRich, Draws(), kModNone},
        {"a class without weights", kPlain, 100, kRich, Draws(), kModNone},
        {"r 2: body", kHelm, 120, kRich, Draws(R1(2, 10), R1(2, 2)), kModBody, 2},
        {"r 3: defence", kHelm, 40, kRich, Draws(R1(3, 10), R1(5, 8)), kModDefence, 5},
        {"r 6: protection", kHelm, 15, kRich, Draws(R1(6, 10), R1(4, 5)), kModProtection0 + 1, 4},
        // A cast of stone curse or drain life on the price x 10: 20 x 10 buys 13.
        {"r 7: cast", kSword, 100, kRich, Draws(R1(7, 10), R(0, 1), R1(9, 13)), kModCastSpell,
         PackWords(kSpellStoneCurse, 9)},
        // A mages' weapon always casts, one of five spells on the price x 100: fire arrow for
        // 2000 buys 35.
        {"mages' weapon", kStaff, 100, kRich, Draws(R1(1, 2), R(0, 4), R1(35, 35)), kModCastSpell,
         PackWords(kSpellFireArrow, 35)},
        {"the budget buys nothing", kHelm, 120, 6000, Draws(R1(1, 10)), kModNone},
        // Mages' weights of class 2 are all 0: every try misses.
        {"no modifier in 3 tries", kMagesShield, 100, kRich, Draws(R1(1, 0), R1(1, 0), R1(1, 0)),
         kModNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script.Add(c.draws);
        const std::unique_ptr<Effect> effect = MakeRandomModifier(
            world, c.on.physical, c.on.kind, c.on.itemClass, c.capacity, c.budget, 20, 3);
        EXPECT_EQ(script.Unused(), 0u);
        if (c.modifier == kModNone) {
            EXPECT_EQ(effect, nullptr);
            continue;
        }
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->modifier, c.modifier);
        EXPECT_EQ(effect->effectValue, c.value);
        EXPECT_EQ(effect->durationKind, kEffectPermanent);
    }
}

TEST_F(ItemGeneration, CastSpellEffectsTryUntilThePowerIsBought) {
    // 90 buys no fire arrow (scroll price 10) but up to 5 of stone curse (scroll price 5).
    script.Add({R(0, 4), R(3, 4), R1(1, 5)});
    std::unique_ptr<Effect> cast = MakeCastSpellEffect(world, false, 100, 90, 5);
    ASSERT_NE(cast, nullptr);
    EXPECT_EQ(cast->modifier, kModCastSpell);
    EXPECT_EQ(cast->SpellId(), kSpellStoneCurse);
    EXPECT_EQ(cast->Power(), 1);
    // 50 buys nothing: every try is used.
    script.Repeat(0, 3);
    EXPECT_EQ(MakeCastSpellEffect(world, true, 100, 50, 3), nullptr);
}

TEST_F(ItemGeneration, RandomEffectsKeepTheirGroups) {
    // Group masks: body 3 (goes with all), defence 1, protectionfire 2, damagefire 1.
    const struct Case {
        const char* name;
        const char* before;
        int added; // with value 9
        bool kept;
        const char* after;
    } cases[] = {
        {"onto nothing", "", kModDefence, true, "defence=9"},
        {"with everything", "defence=1", kModBody, true, "defence=1, body=9"},
        {"a group in common", "body=1, defence=1", kModDamageFire, true,
         "body=1, defence=1, damagefire=9"},
        {"no group in common", "body=1, defence=1", kModProtection0 + 1, false,
         "body=1, defence=1"},
        {"an item's own modifier renews", "defence=1, body=1", kModDefence, true,
         "defence=9, body=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Armor helm(world, 0, 0, 2);
        helm.AddEffectsFromText(c.before);
        auto added = std::make_unique<Effect>(world);
        added->modifier = static_cast<BYTE>(c.added);
        added->effectValue = 9;
        EXPECT_EQ(AddRandomEffect(helm, std::move(added)), c.kept);
        EXPECT_EQ(MagicOf(helm), c.after);
    }
    Armor helm(world, 0, 0, 2);
    EXPECT_FALSE(AddRandomEffect(helm, nullptr));
}

TEST_F(ItemGeneration, EnchantingAMagesWeaponGivesItACast) {
    // The Staff (20, capacity 100) in a set up to 1000: a budget of min(1980, 2000) buys 35
    // of fire arrow.
    ItemCandidateSet set(world);
    set.maxPrice = 1000;
    Weapon staff(world, 0, 0, 2);
    ASSERT_FALSE(IsPhysicalItem(staff));
    script.Add({R(0, 4), R1(20, 35)});
    EXPECT_TRUE(set.Enchant(staff));
    ASSERT_EQ(staff.effects.Count(), 1);
    Effect& cast = *staff.effects.Head();
    EXPECT_EQ(cast.SpellId(), kSpellFireArrow);
    EXPECT_EQ(cast.Power(), 20);
    EXPECT_EQ(staff.Price(), 20 + cast.UpdatePrice());
    EXPECT_EQ(staff.magicCapacity, 100); // a cast is not taken off the capacity
}

TEST_F(ItemGeneration, EnchantingDrawsUpToThreeEffects) {
    // A fighters' Sword (10, capacity 100) in a set up to 100000.
    const struct Case {
        const char* name;
        int material;
        std::vector<Roll> draws;
        bool result;
        const char* magic;
        int capacity;
    } cases[] = {
        // body 1 (worth 60); a second at even odds: defence 5 (capacity 40 left, worth 25);
        // a third at one in four: protectionfire 2, which shares no group with defence and
        // is dropped. The capacity falls by 85.
        {"three draws", 0,
         Draws(R1(1, 10), R(10, 100), R1(4, 10), R1(5, 8), R(10, 100), R1(6, 10), R1(2, 5)), true,
         "body=1, defence=5", 15},
        // body 1, no second (50 is not below 50), no third (25 is not below 25).
        {"one effect", 0, Draws(R1(1, 10), R(50, 100), R(25, 100)), true, "body=1", 40},
        // body 1, then a cast (stone curse, 100 of it): it is not given, and enchanting ends.
        {"a second cast ends it", 0, Draws(R1(1, 10), R(49, 100), R1(8, 10), R(0, 1), R1(50, 100)),
         true, "body=1", 40},
        // M3 has no magic capacity: nothing is drawn.
        {"nothing fits", 3, Draws(), false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script.Add(c.draws);
        ItemCandidateSet set(world);
        set.maxPrice = 100000;
        Weapon sword(world, 0, c.material, 1);
        EXPECT_EQ(set.Enchant(sword), c.result);
        EXPECT_EQ(script.Unused(), 0u);
        std::int64_t worth = 0;
        for (const Effect* e = sword.effects.Head(); e; e = sword.effects.NextAfter(e))
            worth += e->MagicWorth();
        EXPECT_EQ(MagicOf(sword), c.magic);
        EXPECT_EQ(sword.magicCapacity, c.capacity);
        EXPECT_EQ(sword.Price(), 10 + PriceOfWorth(worth));
    }
}

TEST_F(ItemGeneration, AFightersCastEndsEnchantingAtOnce) {
    // The S1 Sword costs 20: a cast of stone curse for 200 buys 13.
    ItemCandidateSet set(world);
    set.maxPrice = 100000;
    Weapon sword(world, 1, 0, 1);
    script.Add({R1(8, 10), R(0, 1), R1(7, 13)});
    EXPECT_TRUE(set.Enchant(sword));
    ASSERT_EQ(sword.effects.Count(), 1);
    EXPECT_EQ(sword.effects.Head()->effectValue, PackWords(kSpellStoneCurse, 7));
    EXPECT_EQ(sword.magicCapacity, 100);
}

// --- The sample game's tables

class SampleItemGeneration : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(f.loaded) << "the build writes World/Data/Data.bin"; }

    SampleWorld f;
};

TEST_F(SampleItemGeneration, RandomItemsFitTheirRange) {
    const CStaticData& t = f.tables;
    int kinds[6] = {};
    for (int i = 0; i < 400; ++i) {
        const std::unique_ptr<Item> item = MakeRandomItem(f.world, 0, 2000);
        ASSERT_NE(item, nullptr);
        SCOPED_TRACE(item->typeId);
        EXPECT_NE(item->typeId, 0);
        EXPECT_GE(item->Price(), 0);
        EXPECT_LE(item->Price(), 2000);
        ++kinds[item->itemKind];
        if (item->itemKind == kItemPotion) {
            EXPECT_LE(item->Row(), 13);
            continue;
        }
        EXPECT_TRUE(item->IsValidCombination());
        if (dynamic_cast<const Weapon*>(item.get())) {
            EXPECT_GE(item->Row(), 2);
            EXPECT_NE(item->Row(), 13);
            EXPECT_NE(item->Row(), 14);
            EXPECT_LT(item->Row(), t.weapons.Count());
        } else if (dynamic_cast<const Armor*>(item.get())) {
            EXPECT_GE(item->Row(), 3);
        }
    }
    EXPECT_GT(kinds[kItemWeapon], 0);
    EXPECT_GT(kinds[kItemArmour], 0);
    EXPECT_GT(kinds[kItemPotion], 0);
    EXPECT_TRUE(f.console.lines.empty());
}

TEST_F(SampleItemGeneration, ShelvesOfAShop) {
    ItemCandidateSet set(f.world);
    std::vector<std::unique_ptr<Item>> shelf;

    set.BuildWeapons(0, 1000);
    ASSERT_FALSE(set.Candidates().empty());
    for (const auto& c : set.Candidates())
        EXPECT_TRUE(IsPhysicalItem(*c));
    ASSERT_TRUE(set.PickUniform(100, 2, shelf));
    EXPECT_FALSE(shelf.empty());
    for (const auto& w : shelf) {
        EXPECT_EQ(w->itemKind, kItemWeapon);
        EXPECT_GE(w->count, 1);
        EXPECT_LE(w->count, 8);
    }

    set.BuildArmour(0, 1000);
    ASSERT_FALSE(set.Candidates().empty());
    for (const auto& c : set.Candidates()) {
        if (const auto* a = dynamic_cast<const Armor*>(c.get())) {
            EXPECT_TRUE(a->bodyPart < 3 || a->bodyPart > 5) << a->typeId;
        }
    }

    // Every pick of the magic goods shelf is enchanted.
    set.BuildEnchantable(0, 10000);
    shelf.clear();
    ASSERT_TRUE(set.PickUniform(20, 1, shelf));
    EXPECT_EQ(shelf.size(), 20u);
    for (const auto& item : shelf) {
        SCOPED_TRACE(item->typeId);
        EXPECT_FALSE(item->effects.IsEmpty());
        EXPECT_EQ(item->count, 1);
        const auto same = std::find_if(set.Candidates().begin(), set.Candidates().end(),
                                       [&](const auto& c) { return c->typeId == item->typeId; });
        ASSERT_NE(same, set.Candidates().end());
        EXPECT_GT(item->Price(), (*same)->Price());
        EXPECT_LE(item->magicCapacity, (*same)->magicCapacity);
    }

    set.BuildBooksAndScrolls(0, 1000);
    ASSERT_FALSE(set.Candidates().empty());
    int books = 0;
    for (const auto& c : set.Candidates()) {
        EXPECT_TRUE(c->itemKind == kItemBook || c->itemKind == kItemScroll);
        EXPECT_NE(c->typeId, 0);
        books += c->itemKind == kItemBook;
    }
    EXPECT_GT(books, 0);
    const std::unique_ptr<ItemList> page = set.PickUniform(f.world.Rng().Random1(8), 1);
    ASSERT_NE(page, nullptr);
    EXPECT_GT(page->Count(), books);
    EXPECT_TRUE(f.console.lines.empty());
}
