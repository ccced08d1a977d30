// The sample tables of the game folder hold every row and name the game looks up.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/files/filesystem.h"
#include "foundation/text/texttable.h"
#include "platform/endian.h"
#include "tests/support/tempdir.h"
#include "tests/world/staticdata/tablecompare.h"
#include "world/staticdata/staticdata.h"

namespace {

// Loads the sample static data anew for each test and checks its rows by fixed number, by name and
// by kind. One test parses the CSV files afresh and compares them with the loaded tables; the
// others read the loaded data directly. Item texts, whether listed here, held by units and people
// or named by the client, are split by Resolve into shape, material and row. ExpectItem then tests
// the row's masks for that pair. Row 0 stands for no match, so a lookup that must succeed has to
// answer above 0.
const char* const kSpellNames[] = {"unused_spell_0",
                                   "fire_arrow",
                                   "fire_ball",
                                   "wall_of_fire",
                                   "fire_sacrifice",
                                   "protection_from_fire",
                                   "heal",
                                   "freezing_cloud",
                                   "poison_cloud",
                                   "acid_stream",
                                   "protection_from_water",
                                   "drain_life",
                                   "light",
                                   "lightning",
                                   "prismatic_spray",
                                   "invisibility",
                                   "protection_from_air",
                                   "darkness",
                                   "shield",
                                   "wall_of_earth",
                                   "stone_curse",
                                   "meteor_storm",
                                   "protection_from_earth",
                                   "bless",
                                   "haste",
                                   "control_spirit",
                                   "teleport",
                                   "curse",
                                   "slow"};

// The index is the row number in the magic table, so the order matters, and names are compared
// exactly as spelt here. Entry 0 only holds the place of row 0 and is not compared.
const char* const kModifierNames[] = {"unused_value_0",
                                      "price",
                                      "body",
                                      "mind",
                                      "reaction",
                                      "spirit",
                                      "health",
                                      "healthmax",
                                      "healthregeneration",
                                      "mana",
                                      "manamax",
                                      "manaregeneration",
                                      "tohit",
                                      "damagemin",
                                      "damagemax",
                                      "defence",
                                      "absorbtion",
                                      "speed",
                                      "rotationspeed",
                                      "scanrange",
                                      "protection0",
                                      "protectionfire",
                                      "protectionwater",
                                      "protectionair",
                                      "protectionearth",
                                      "protectionastral",
                                      "fighterskill0",
                                      "skillblade",
                                      "skillaxe",
                                      "skillbludgeon",
                                      "skillpike",
                                      "skillshooting",
                                      "mageskill0",
                                      "skillfire",
                                      "skillwater",
                                      "skillair",
                                      "skillearth",
                                      "skillastral",
                                      "itemlore",
                                      "magiclore",
                                      "creaturelore",
                                      "castspell",
                                      "teachspell",
                                      "damage",
                                      "damagefire",
                                      "damagewater",
                                      "damageair",
                                      "damageearth",
                                      "damageastral",
                                      "damagebonus"};

std::string TablesDir() {
    return testing_support::GameDir() + "/World/Data/";
}

// The test framework builds a new fixture for each test, so no test sees tables or console lines
// left by another.
class SampleTables : public testing::Test {
protected:
    // The console goes in before Load so that lines catches what loading reports. A fatal failure
    // here keeps the test body from running on tables that did not load.
    void SetUp() override {
        data.SetConsole([this](const std::string& line) { lines.push_back(line); });
        ASSERT_EQ(data.Load(TablesDir()), 0) << "the build writes World/Data/Data.bin";
    }

    // Names the table that Resolve searches and ExpectItem takes its masks from. The choice of
    // shield also changes how the name is cut.
    enum class Table { weapon, shield, armour };

    // An item text taken apart as the item factory does: effects, shape word, material word,
    // the table's prefix for the material, then the row of the remaining name.
    struct Item {
        // Shape picks one of a row's masks and material picks the bit inside it, so the two
        // together say whether a row exists in that make.
        int shape = 0;
        int material = 0;
        int row = 0;
    };
    Item Resolve(const std::string& text, Table table) const {
        std::string name, effects, afterShape, afterMaterial;
        // In "Wood Staff {castSpell=Fire_Arrow:20}" the brace part goes to effects, which is not
        // looked at again; only the name decides the row.
        SplitBraceSuffix(text, name, effects);
        Item item;
        // The order of the two lookups follows the order of the words, each working on what the
        // one before left over. "Uncommon Steel Axe" gives its shape and leaves "Steel Axe", which
        // gives its material and leaves "Axe".
        item.shape = data.FindRowsByName(name, &afterShape);
        item.material = data.FindRowsByName2(afterShape, &afterMaterial);
        std::string base(TrimBlanks(afterMaterial));
        const size_t shield = base.find(" Shield");
        // Shield rows are looked up without the closing word: "Round Shield" becomes "Round". A
        // bare "Shield" has no blank before the word once trimmed, so it is not found here and
        // stays whole.
        if (table == Table::shield && shield != std::string::npos && shield > 0)
            base = std::string(TrimBlanks(base.substr(0, shield)));
        // The prefix depends on the material, so this has to follow the material lookup, and it
        // has to come before the search because it can change the name searched for.
        base = data.MaterialPrefix(item.material, base);
        const StaticTable<ItemLine>& rows = table == Table::weapon   ? data.weapons
                                            : table == Table::shield ? data.shields
                                                                     : data.armors;
        item.row = rows.FindByName(base);
        return item;
    }
    // Resolves and checks that the row can be made in that shape and material.
    void ExpectItem(const std::string& text, Table table) const {
        // Helpers are called from loops over many texts, so the trace puts the item text into each
        // failure message.
        SCOPED_TRACE(text);
        const Item item = Resolve(text, table);
        const StaticTable<ItemLine>& rows = table == Table::weapon   ? data.weapons
                                            : table == Table::shield ? data.shields
                                                                     : data.armors;
        // Stops this helper before row 0 is judged as if it were the item. It leaves only the
        // helper: the calling test goes on with its next text.
        ASSERT_GT(item.row, 0);
        // The shift binds before the &, so this reads bit number material of the mask for the
        // shape. Material 15, as PlasmaSword has, tests bit 15.
        EXPECT_TRUE(rows[item.row].masks[static_cast<size_t>(item.shape)] >> item.material & 1)
            << "shape " << item.shape << ", material " << item.material;
    }

    // The first row from 1 with the name, as a human template is found.
    static int FirstRowNamed(const StaticTable<HumanLine>& humans, const std::string& name) {
        // Row 0 is left out because 0 is the answer for no match. With duplicate names the lowest
        // row wins, which the hero checks rely on.
        for (int i = 1; i < humans.Count(); ++i)
            if (humans[i].name == name)
                return i;
        return 0;
    }
    // The row a unit template finds: 26, 27, then 63 upward.
    int UnitTemplateRow(const std::string& name) const {
        // These two rows are tried before the upper range, so a name held by both would resolve to
        // 26 or 27. Rows 28 to 62 are not searched at all.
        for (int i : {26, 27})
            if (data.units.At(i) && data.units[i].name == name)
                return i;
        for (int i = 63; i < data.units.Count(); ++i)
            if (data.units[i].name == name)
                return i;
        return 0;
    }

    CStaticData data;
    std::vector<std::string> lines;
};

} // namespace

TEST_F(SampleTables, DataBinEqualsTheCsvFiles) {
    // Exactly this one line must have come from the Load in SetUp; an additional report from
    // loading fails the test.
    EXPECT_EQ(lines, (std::vector<std::string>{"Loading static data."}));
    testing_support::TempDir copy;
    // Only the .csv files are copied, so Data.bin is not in the folder and cannot feed the parsed
    // side of the comparison.
    for (const auto& entry : std::filesystem::directory_iterator(TablesDir()))
        if (entry.path().extension() == ".csv")
            std::filesystem::copy_file(entry.path(), copy / entry.path().filename().string());
    CStaticData parsed;
    std::vector<std::string> parseLines;
    parsed.SetConsole([&](const std::string& line) { parseLines.push_back(line); });
    ASSERT_EQ(parsed.ParseCsv(copy.Path() + "/"), 0);
    // The message is built only when the check fails, so front() is not called on an empty vector.
    EXPECT_TRUE(parseLines.empty()) << parseLines.front();
    tablecompare::ExpectSameTables(parsed, data);
}

TEST_F(SampleTables, SpellsAreTheWorldsSpellList) {
    // Row 0 plus 28 spells, with the spell id as the row number. The count is fatal because the
    // loop below indexes up to 28.
    ASSERT_EQ(data.spells.Count(), 29);
    EXPECT_TRUE(data.spells[0].name.empty());
    for (int id = 1; id <= 28; ++id) {
        SCOPED_TRACE(kSpellNames[id]);
        const SpellLine& s = data.spells[id];
        EXPECT_EQ(s.name, kSpellNames[id]);
        EXPECT_GT(s.Value(SpellColumn::ScrollPrice), 0);
        EXPECT_GT(s.Value(SpellColumn::BookPrice), 0);
        // The schools as books and scrolls group the spells.
        const int school = id <= 5 ? 1 : id <= 11 ? 2 : id <= 17 ? 3 : id <= 22 ? 4 : 5;
        // The limits are the last ids of each school: id 5 is still school 1, id 6 begins school
        // 2, and 23 to 28 fall through to school 5.
        EXPECT_EQ(s.Value(SpellColumn::School), school);
    }
    // These spells must carry an effect text; the others may have one or not, as nothing here
    // checks them.
    for (int id : {5, 7, 8, 10, 12, 16, 17, 18, 22, 24, 28})
        EXPECT_FALSE(data.spells[id].text.empty()) << kSpellNames[id];
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test, and a later "health=" would not count.
    EXPECT_EQ(data.spells[8].text.rfind("health=", 0), 0u) << "poison works on health";
    EXPECT_EQ(data.spells[24].text.rfind("speed=", 0), 0u);
    EXPECT_EQ(data.spells[28].text.rfind("speed=", 0), 0u);
}

TEST_F(SampleTables, MagicHasARowPerModifier) {
    ASSERT_EQ(data.magic.Count(), 50);
    // The all-zero row is the base of the running totals: the check for row 1 compares with it, so
    // a first weight below zero fails.
    EXPECT_EQ(data.magic[0].values, std::vector<int32_t>(28, 0));
    for (int m = 1; m < 50; ++m)
        EXPECT_EQ(data.magic[m].name, kModifierNames[m]) << m;
    // Draw weights are running totals, and every item class has something to draw.
    for (int c = MagicColumn::FirstWeight; c <= MagicColumn::LastWeight; ++c)
        for (int m = 1; m < 50; ++m)
            EXPECT_GE(data.magic[m].Value(c), data.magic[m - 1].Value(c)) << m << " " << c;
    // As the totals must not fall from row to row, the last row holds the sum of its column.
    // Single weights of 3, 0 and 2 would stand as 3, 3 and 5, and a last total of 0 would mean
    // nothing can be drawn.
    for (int itemClass : {1, 2, 3, 6, 8, 12})
        EXPECT_GT(data.magic[49].Value(MagicColumn::PhysicalWeight(itemClass)), 0) << itemClass;
    for (int itemClass : {1, 8})
        EXPECT_GT(data.magic[49].Value(MagicColumn::OtherWeight(itemClass)), 0) << itemClass;
}

TEST_F(SampleTables, MagicItems) {
    // Fatal, because the loop below indexes rows 1 to 13 directly.
    ASSERT_GT(data.magicItems.Count(), 14);
    for (int row = 1; row <= 13; ++row)
        EXPECT_EQ(data.magicItems[row].name.rfind("Potion", 0), 0u) << row;
    for (const char* name :
         {"Potion Big Healing", "Potion Big Mana", "Potion Medium Healing", "Potion Medium Mana",
          "Potion Health Regeneration", "Potion Mana Regeneration", "Quest Documents", "Book Fire",
          "Book Water", "Book Air", "Book Earth", "Book Astral", "Scroll Fire", "Scroll Water",
          "Scroll Air", "Scroll Earth", "Scroll Astral"})
        EXPECT_GT(data.magicItems.FindByName(name), 0) << name;
    // This item is priced at -1 rather than at an amount, and the exact value is checked.
    EXPECT_EQ(data.magicItems[data.magicItems.FindByName("Quest Documents")].Value(
                  MagicItemColumn::Price),
              -1);
}

TEST_F(SampleTables, StartingKitAndNamedItems) {
    for (const char* text :
         {"Iron Short Sword", "Uncommon Steel Two Handed Sword", "Uncommon Bronze Axe",
          "Uncommon Steel Axe", "Uncommon Bronze Mace", "Uncommon Steel Mace", "Bronze Pike",
          "Uncommon Steel Pike", "Uncommon Wood Short Bow", "Uncommon Magic Wood Short Bow",
          "Uncommon Wood Staff {castSpell=Fire_Arrow:10}", "Wood Staff {castSpell=Fire_Arrow:20}",
          "PlasmaSword"})
        ExpectItem(text, Table::weapon);
    // The two texts differ only in material, so they must end on one row; the material is kept
    // apart in Item.
    EXPECT_EQ(Resolve("Uncommon Magic Wood Short Bow", Table::weapon).row,
              Resolve("Uncommon Wood Short Bow", Table::weapon).row);
    // A name without a separate material word still needs a material number. 15 is the largest
    // that fits the four bits the client's item codes give it.
    EXPECT_EQ(Resolve("PlasmaSword", Table::weapon).material, 15);
    ExpectItem("Wood Shield", Table::shield);
    ExpectItem("Iron Round Shield", Table::shield);
    ExpectItem("Leather Cap", Table::armour);

    // Random equipment starts at these rows: they must hold something to draw.
    for (const auto& [table, first] :
         {std::pair{&data.weapons, 2}, std::pair{&data.armors, 3}, std::pair{&data.shields, 1}}) {
        // The last row number must lie beyond the starting row. For weapons, which start at 2,
        // that takes at least four rows counting row 0.
        ASSERT_GT(table->Count() - 1, first);
        for (int row = first; row < table->Count(); ++row) {
            // Or-ing the five masks asks whether at least one shape exists in at least one
            // material. A named row with all masks zero could be drawn but never made, while
            // nameless rows are gaps and are skipped.
            const auto& masks = (*table)[row].masks;
            if (!(*table)[row].name.empty()) {
                EXPECT_NE(masks[0] | masks[1] | masks[2] | masks[3] | masks[4], 0) << row;
            }
        }
    }
    for (int row = 1; row < data.armors.Count(); ++row) {
        // Armour classes start at 3 because 1 and 2 mean weapon and shield in the item codes,
        // where the body part serves as the class.
        const int part = data.armors[row].Value(ItemColumn::BodyPart);
        EXPECT_TRUE(part >= 3 && part <= 12) << data.armors[row].name;
    }
}

TEST_F(SampleTables, UnitTemplates) {
    // Row 63, where the upward search for templates starts, has to exist.
    ASSERT_GE(data.units.Count(), 64);
    for (int row = 1; row < data.units.Count(); ++row) {
        // A name in another row, say 30, would be missed by UnitTemplateRow, so names may stand
        // only where it looks.
        if (!data.units[row].name.empty()) {
            EXPECT_TRUE(row == 26 || row == 27 || row >= 63) << data.units[row].name;
        }
    }
    EXPECT_EQ(UnitTemplateRow("Catapult"), 26);
    EXPECT_EQ(UnitTemplateRow("Ballista"), 27);
    EXPECT_GT(UnitTemplateRow("Ghost"), 0);
    for (int level = 1; level <= 4; ++level)
        EXPECT_GT(data.FindUnitRow(71, level), 0) << level;
    EXPECT_GT(data.FindUnitRow(72, 1), 0);
    // For these two kinds the type code and the row number are the same.
    EXPECT_EQ(data.FindUnitRow(26, 1), 26);
    EXPECT_EQ(data.FindUnitRow(27, 1), 27);

    // Each flag is set by the first row that fits and stays set, so the checks after the loop ask
    // for at least one such unit in the whole table.
    bool cold = false, flyer = false, large = false, npc = false;
    // The lookup by type code and sub code must lead back to the very row it was read from, so two
    // named rows sharing both codes would fail for one of them.
    for (int row = 1; row < data.units.Count(); ++row) {
        const UnitLine& u = data.units[row];
        if (u.name.empty())
            continue;
        SCOPED_TRACE(u.name);
        cold |= u.Value(UnitColumn::DamageKind) == 2 && u.Value(UnitColumn::DamageMax) < 0;
        flyer |= u.Value(UnitColumn::MoveKind) == 3;
        large |= u.Value(UnitColumn::Size) == 2;
        npc |= u.name.find("NPC") != std::string::npos;
        // Each kind and level is found again by the maps.
        EXPECT_EQ(data.FindUnitRow(u.Value(UnitColumn::TypeCode), u.Value(UnitColumn::SubCode)),
                  row);
        for (int column : {UnitColumn::Spell1, UnitColumn::Spell2, UnitColumn::Spell3}) {
            // -1 means no spell. 0 is refused, although the spell table has a row 0.
            const int spell = u.Value(column);
            EXPECT_TRUE(spell == -1 || (spell >= 1 && spell <= 28)) << column;
        }
        // The text alone tells the table: with "Shield" in it the item is looked up among shields,
        // otherwise among weapons. A piece of armour listed here would therefore fail.
        for (const std::string& text : u.items)
            if (!text.empty())
                ExpectItem(text, text.find("Shield") != std::string::npos ? Table::shield
                                                                          : Table::weapon);
    }
    EXPECT_TRUE(cold);
    EXPECT_TRUE(flyer);
    EXPECT_TRUE(large);
    EXPECT_TRUE(npc);
    // The range check above also accepts -1, so this demands a real first spell for kind 72.
    EXPECT_GT(data.units[data.FindUnitRow(72, 1)].Value(UnitColumn::Spell1), 0);
}

TEST_F(SampleTables, HumanTemplates) {
    EXPECT_GT(FirstRowNamed(data.humans, "Man_Unarmed"), 0);
    // The match is on the whole name, so "Man_Unarmed" does not count as "Man_" wherever it
    // stands, and no row before 5 may be called just "Man_".
    EXPECT_EQ(FirstRowNamed(data.humans, "Man_"), 5) << "a hero template ('Hero' gives 'Man_')";
    EXPECT_GT(data.humans[5].Value(HumanColumn::TypeCode), 32) << "loaded heroes use row 5";

    // The premade heroes: male and female fighters, male and female mages.
    for (int look = 0; look < 4; ++look) {
        // Here 26 + look is a row number, and that row carries type code 33 + look. The name must
        // not occur in an earlier row, or a search by name would find the wrong hero.
        const HumanLine& h = data.humans[26 + look];
        SCOPED_TRACE(h.name);
        EXPECT_EQ(h.name.rfind("PC_", 0), 0u);
        EXPECT_EQ(FirstRowNamed(data.humans, h.name), 26 + look);
        EXPECT_EQ(h.Value(HumanColumn::TypeCode), 33 + look);
    }
    // Companion looks by mission block: kind 26 + 4 b + look.
    for (int block = 0; block <= 4; ++block)
        for (int look = 0; look < 4; ++look) {
            // Here the sum is a kind to search for, not a row number. Block 4 with look 3 asks for
            // kind 45.
            const int row = data.FindHumanRowByKind(26 + 4 * block + look);
            ASSERT_GT(row, 0) << block << " " << look;
            const HumanLine& h = data.humans[row];
            // Bit 0 of look stands for the sex and bit 1 for having mana, and both must agree in
            // either direction. Look 3 needs Sex 1 and mana above 0; look 0 needs neither.
            EXPECT_EQ(h.Value(HumanColumn::Sex) == 1, (look & 1) != 0) << h.name;
            EXPECT_EQ(h.Value(HumanColumn::MaxMana) > 0, (look & 2) != 0) << h.name;
        }
    // The tavern's people by offer slot and level class.
    for (int slot = 3; slot <= 15; ++slot)
        for (int level = 0; level <= 4; ++level) {
            // Slot 3 with level 0 gives "NPC03_0". The slot is padded to two digits, and the
            // longest name here needs 8 bytes with its end mark.
            char name[16];
            std::snprintf(name, sizeof name, "NPC%02d_%d", slot, level);
            EXPECT_GT(FirstRowNamed(data.humans, name), 0) << name;
        }
    for (int row = 1; row < data.humans.Count(); ++row) {
        const HumanLine& h = data.humans[row];
        if (h.name.empty())
            continue;
        SCOPED_TRACE(h.name);
        // Mana requires spells, but not the reverse: a row with a spell mask and no mana passes.
        if (h.Value(HumanColumn::MaxMana) > 0) {
            EXPECT_NE(h.Value(HumanColumn::SpellMask), 0);
        }
        // The position in the list decides the table: the first item is the weapon, the second the
        // shield, and the rest are armour.
        for (size_t i = 0; i < h.items.size(); ++i)
            if (!h.items[i].empty())
                ExpectItem(h.items[i], i == 0   ? Table::weapon
                                       : i == 1 ? Table::shield
                                                : Table::armour);
    }
}

TEST_F(SampleTables, Buildings) {
    // These buildings must sit at exactly these rows; the ones checked after the loop need only be
    // present.
    const struct {
        int row;
        const char* name;
    } rows[] = {{15, "Healing Well"}, {16, "Mana Well"},  {28, "Wooden Door"}, {29, "Iron Door"},
                {34, "Shop"},         {35, "Magic Shop"}, {66, "Mission Exit"}};
    for (const auto& r : rows)
        EXPECT_EQ(data.buildings.FindByName(r.name), r.row) << r.name;
    EXPECT_GT(data.buildings.FindByName("Tavern"), 0);
    EXPECT_GT(data.buildings.FindByName("Outpost"), 0);
    EXPECT_GT(data.buildings[15].Value(BuildingColumn::HitPoints), 0) << "potions to draw";
    for (int row = 1; row < data.buildings.Count(); ++row) {
        const BuildingLine& b = data.buildings[row];
        SCOPED_TRACE(b.name);
        const int cells = b.Value(BuildingColumn::Width) * b.Value(BuildingColumn::Height);
        // The masks have 32 bits, one for each cell. The check is fatal because the shift below is
        // valid only for counts in this range.
        ASSERT_TRUE(cells >= 1 && cells <= 32);
        // A building of 2 by 3 has 6 cells and gives 63, the six lowest bits. 32 cells are set
        // apart because shifting a 32-bit value by 32 is undefined.
        const auto footprint = static_cast<uint32_t>(cells == 32 ? ~0u : (1u << cells) - 1);
        // The cell mask must fill the whole rectangle, while the block mask may leave cells open
        // but must not reach outside it.
        EXPECT_EQ(static_cast<uint32_t>(b.Value(BuildingColumn::CellMask)), footprint);
        EXPECT_EQ(static_cast<uint32_t>(b.Value(BuildingColumn::BlockMask)) & ~footprint, 0u);
    }
}

TEST_F(SampleTables, ClientTextsNameTheSameRows) {
    // The swap hands back the file system in place until now, and the last statement of the test
    // puts it back. The text and code files below are read from main.res, so it is mounted first.
    auto saved =
        ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
    MountArchive("main.res");
    CTextTable buildings;
    buildings.Load("main\\text\\building.txt");
    // The client's list has no entry for row 0 and so lies one lower: "Healing Well" in row 15 is
    // text 14.
    for (int row = 1; row < data.buildings.Count(); ++row)
        EXPECT_EQ(buildings.GetText(row - 1), data.buildings[row].name) << row;
    // A kind's first level names the kind.
    CTextTable kinds;
    kinds.Load("main\\text\\unitname.txt");
    for (int row = 1; row < data.units.Count(); ++row) {
        const UnitLine& u = data.units[row];
        // Unlike the building texts, these are indexed by the type code itself with no shift.
        // Higher levels share that code and may have names of their own, so they are left out.
        if (!u.name.empty() && u.Value(UnitColumn::SubCode) == 1) {
            EXPECT_EQ(kinds.GetText(u.Value(UnitColumn::TypeCode)), u.name);
        }
    }

    // Item names of the client: each code is the item its name makes.
    CTextTable names;
    names.Load("main\\text\\itemname.txt");
    // This file runs alongside the names, with one 16-bit little-endian code for each, so entry i
    // starts at byte 2 * i.
    CResFile codes("main\\text\\itemname.bin", CFile::modeRead);
    std::vector<BYTE> bytes(codes.GetLength());
    codes.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    // Fatal, because the loop reads two bytes for each name and would run past the buffer if there
    // were fewer codes.
    ASSERT_EQ(static_cast<int>(bytes.size() / 2), names.Count());
    for (int i = 0; i < names.Count(); ++i) {
        const WORD code = GetLE16(&bytes[static_cast<size_t>(2 * i)]);
        const std::string name = names.GetText(i);
        SCOPED_TRACE(name);
        // Has to come before the code is split: its kind bits would read 15 and send it down the
        // armour path.
        if (code == 0xFFFF)
            continue; // gold
        // Bits 8 to 11 hold the kind. In 0x1234 it is 2, a shield, with material 1 above it and
        // shape 1 and row 20 below.
        const int kind = code >> 8 & 15;
        // Magic items have no shape or material, so the whole low byte is the row.
        if (kind == 14) {
            EXPECT_EQ(data.magicItems.FindByName(name), code & 0xFF);
            continue;
        }
        const Table table = kind == 1 ? Table::weapon : kind == 2 ? Table::shield : Table::armour;
        const Item item = Resolve(name, table);
        ASSERT_GT(item.row, 0);
        // For armour the class comes from the row found, not from the code, so the comparison
        // below also proves that the code names the right body part.
        const int itemClass = kind >= 3 ? data.armors[item.row].Value(ItemColumn::BodyPart) : kind;
        // Packs the resolved item the way the code is laid out: four bits each for material and
        // class, three for shape, five for row. Material 1, class 2, shape 1 and row 20 give 4096
        // + 512 + 32 + 20 = 4660, which is 0x1234.
        EXPECT_EQ(code, item.material << 12 | itemClass << 8 | item.shape << 5 | item.row);
    }
    ReplaceFileSystem(std::move(saved));
}
