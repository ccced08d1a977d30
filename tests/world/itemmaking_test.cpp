// Items from codes and from item texts, on the sample game's tables.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/world/tablesfixture.h"
#include "world/objects/effect.h"
#include "world/objects/effecttext.h"
#include "world/objects/equipment.h"
#include "world/objects/itemmaking.h"
#include "world/staticdata/columns.h"

using world_test::SampleWorld;

namespace {

// Rows of the sample tables.
constexpr int kLeather = 1;
constexpr int kWood = 5;
constexpr int kBronze = 7;
constexpr int kIron = 8;
constexpr int kSteel = 9;
constexpr int kPlain = 15; // the material of a text without a material word
constexpr int kFine = 2;
constexpr int kShortSword = 2;
constexpr int kWoodenStaff = 11;
constexpr int kLongSword = 12;
constexpr int kBuckler = 1;
constexpr int kWoodenRound = 3;
constexpr int kWoodenShield = 6;
constexpr int kSoftCap = 6;
constexpr int kHelmet = 7;
constexpr int kPotionSmallHealing = 1;

constexpr WORD Code(int material, int kind, int shape, int row) {
    return static_cast<WORD>(material << 12 | kind << 8 | shape << 5 | row);
}

class ItemMaking : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(f.loaded) << "the build writes World/Data/Data.bin"; }
    int HelmetPart() const { return f.tables.armors[kHelmet].Value(ItemColumn::BodyPart); }

    SampleWorld f;
};

} // namespace

TEST_F(ItemMaking, CodesOfEveryKindMakeTheirItem) {
    const int part = HelmetPart();
    ASSERT_GE(part, kCodeFirstArmour);
    ASSERT_LE(part, kCodeLastArmour);
    const struct {
        WORD code;
        const char* what;
        WORD typeId; // what the item comes out as
        int row;
    } cases[] = {
        {Code(kIron, kCodeWeapon, 0, kShortSword), "Weapon", Code(kIron, 1, 0, kShortSword),
         kShortSword},
        {Code(kSteel, kCodeWeapon, 4, kLongSword), "Weapon", Code(kSteel, 1, 4, kLongSword),
         kLongSword},
        {Code(kBronze, kCodeShield, 1, kBuckler), "Shield", Code(kBronze, 2, 1, kBuckler),
         kBuckler},
        {Code(kIron, part, 0, kHelmet), "Armor", Code(kIron, part, 0, kHelmet), kHelmet},
        // Any armour kind: the body part comes from the row.
        {Code(kIron, kCodeFirstArmour, 0, kHelmet), "Armor", Code(kIron, part, 0, kHelmet),
         kHelmet},
        {Code(kIron, kCodeLastArmour, 0, kHelmet), "Armor", Code(kIron, part, 0, kHelmet),
         kHelmet},
        // A plain item: the low eight bits are its row, the rest unused.
        {static_cast<WORD>(0xF000 | kCodeMagicItem << 8 | kPotionSmallHealing), "Item",
         static_cast<WORD>(kCodeMagicItem << 8 | kPotionSmallHealing), kPotionSmallHealing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const std::unique_ptr<Item> item = MakeItemFromCode(f.world, c.code);
        ASSERT_NE(item, nullptr);
        EXPECT_STREQ(item->GetRuntimeClass().className, c.what);
        EXPECT_EQ(item->typeId, c.typeId);
        EXPECT_EQ(item->Row(), c.row);
        EXPECT_NE(item->staticRow, nullptr);
    }
}

TEST_F(ItemMaking, CodesThatNameNoRowMakeNothing) {
    const CStaticData& t = f.tables;
    // The tables end where the codes' fields do not.
    ASSERT_LT(t.weapons.Count(), 32);
    ASSERT_LT(t.shapes.Count(), 8);
    ASSERT_LT(t.magicItems.Count(), 256);
    const WORD cases[] = {
        Code(kIron, 0, 0, kShortSword),  // kind 0
        Code(kIron, 15, 0, kShortSword), // kind 15
        0,
        0xFFFF,
        Code(kIron, kCodeWeapon, 0, 0),                                   // row 0 is none
        Code(kIron, kCodeWeapon, 0, 31),                                  // past the weapons
        Code(kIron, kCodeWeapon, 0, t.weapons.Count()),                   // the first past
        Code(kIron, kCodeWeapon, t.shapes.Count(), kShortSword),          // the first shape past
        Code(kIron, kCodeWeapon, 7, kShortSword),                         // shape 7
        Code(kIron, kCodeShield, 0, t.shields.Count()),                   // past the shields
        Code(kIron, kCodeShield, 0, 31),
        Code(kIron, kCodeFirstArmour, 0, t.armors.Count()),               // past the armour
        Code(kIron, kCodeLastArmour, 0, 31),
        static_cast<WORD>(kCodeMagicItem << 8 | t.magicItems.Count()),    // past the items
        static_cast<WORD>(kCodeMagicItem << 8 | 255),
        static_cast<WORD>(kCodeMagicItem << 8),                           // row 0
    };
    for (const WORD code : cases)
        EXPECT_EQ(MakeItemFromCode(f.world, code), nullptr) << std::hex << code;
    // A row inside the table that no line filled is none either.
    const int last = t.weapons.Count() - 1;
    ASSERT_TRUE(t.weapons[last].name.empty()) << "the sample weapons leave their last row empty";
    EXPECT_EQ(MakeItemFromCode(f.world, Code(kIron, kCodeWeapon, 0, last)), nullptr);
    EXPECT_EQ(MakeItem(f.world, 0, 0, kIron, kShortSword), nullptr);
    EXPECT_EQ(MakeItem(f.world, kCodeWeapon, -1, kIron, kShortSword), nullptr);
    EXPECT_EQ(MakeItem(f.world, kCodeWeapon, 0, 16, kShortSword), nullptr);
    EXPECT_TRUE(f.console.lines.empty()) << f.console.lines.front();
}

TEST_F(ItemMaking, TextsNameShapeMaterialAndBase) {
    const struct {
        const char* text;
        const char* what;
        int row;
        int material;
        int shape;
    } cases[] = {
        {"Iron Short Sword", "Weapon", kShortSword, kIron, 0},
        {"Short Sword", "Weapon", kShortSword, kPlain, 0},
        {"Fine Steel Long Sword", "Weapon", kLongSword, kSteel, kFine},
        {"Steel Short Sword Fine", "Weapon", kShortSword, kSteel, kFine}, // words anywhere
        // Leather makes "Soft", wood "Wooden" before the armour, weapon and shield lookups.
        {"Leather Cap", "Armor", kSoftCap, kLeather, 0},
        {"Wood Staff", "Weapon", kWoodenStaff, kWood, 0},
        {"Iron Helmet", "Armor", kHelmet, kIron, 0},
        {"Bronze Buckler", "Shield", kBuckler, kBronze, 0},
        // " Shield" after the first character: the name before it.
        {"Wood Round Shield", "Shield", kWoodenRound, kWood, 0},
        // " Shield" at the start of what is left keeps the whole name.
        {"Wood Shield", "Shield", kWoodenShield, kWood, 0},
        // The plain items are looked up without a prefix.
        {"Potion Small Healing", "Item", kPotionSmallHealing, 0, 0},
        {"Leather Potion Small Healing", "Item", kPotionSmallHealing, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::unique_ptr<Item> item = FindItem(f.world, c.text);
        ASSERT_NE(item, nullptr);
        EXPECT_STREQ(item->GetRuntimeClass().className, c.what);
        EXPECT_EQ(item->Row(), c.row);
        EXPECT_EQ(item->material, c.material);
        EXPECT_EQ(item->shape, c.shape);
    }
    EXPECT_TRUE(f.console.lines.empty()) << f.console.lines.front();
}

TEST_F(ItemMaking, BracedEffectsJoinEquipmentAndReplaceAPlainItemsOwn) {
    const std::unique_ptr<Item> cap = FindItem(f.world, "Leather Cap");
    const std::unique_ptr<Item> magicCap = FindItem(f.world, "Leather Cap {defence=2}");
    ASSERT_NE(magicCap, nullptr);
    EXPECT_EQ(magicCap->effects.Count(), cap->effects.Count() + 1);
    EXPECT_NE(magicCap->effects.FindIf([](const Effect& e) { return e.modifier == kModDefence; }),
              nullptr);
    EXPECT_GT(magicCap->Price(), cap->Price());

    const std::unique_ptr<Item> potion = FindItem(f.world, "Potion Small Healing");
    ASSERT_GE(potion->effects.Count(), 1);
    const std::unique_ptr<Item> strong = FindItem(f.world, "Potion Small Healing {healthmax=7}");
    ASSERT_NE(strong, nullptr);
    ASSERT_EQ(strong->effects.Count(), 1);
    EXPECT_EQ(strong->effects.Head()->modifier, kModHealthMax);
    EXPECT_EQ(strong->effects.Head()->Amount(), 7);
}

TEST_F(ItemMaking, UnknownTextsSaySoAndMakeNothing) {
    for (const char* text : {"Nothing At All", "", "Soft Cap of Leather Leather", "{defence=2}"}) {
        f.console.lines.clear();
        EXPECT_EQ(FindItem(f.world, text), nullptr) << text;
        EXPECT_EQ(f.console.lines, std::vector<std::string>{std::string("Invalid item ") + text});
    }
}
