/*
 * Checks how CStaticData turns a folder of .csv tables into rows, saves them as a binary Data.bin
 * and reads them back. Most tests fill a scratch folder with staticfixture::WriteTables, load it
 * through a Store, then compare rows, result codes and console lines. LoadOrRebuild reads Data.bin
 * if there is one and parses otherwise, so the order of calls decides which path runs. Result 0 is
 * success, 1 means no tables could be had from the source asked, and 2 means a Data.bin was
 * refused. The expected numbers follow the fixture's text, so the two must change together.
 */
#include "world/staticdata/staticdata.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/files/filesystem.h"
#include "platform/archive.h"
#include "platform/endian.h"
#include "tests/support/tempdir.h"
#include "tests/world/staticdata/staticfixture.h"
#include "tests/world/staticdata/tablecompare.h"
#include "tools/mkres/reswriter.h"

using tablecompare::ExpectSameTables;
using testing_support::TempDir;

namespace {

// A store whose console lines are kept.
struct Store {
    // The callback captures this, so a Store must stay where it was built: a copied callback would
    // still add its lines to the first object.
    Store() {
        data.SetConsole([this](const std::string& line) { lines.push_back(line); });
    }
    bool Said(const std::string& text) const {
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
    CStaticData data;
    std::vector<std::string> lines;
};

} // namespace

// One folder is used three times: the first store finds no Data.bin and parses, a second call on
// it does nothing, and a new store reads the file the first one wrote.
TEST(StaticData, RebuildWritesDataBinThatLoadsTheSameTables) {
    TempDir dir;
    const std::string data = staticfixture::WriteTables(dir);
    Store built;
    ASSERT_EQ(built.data.LoadOrRebuild(data), 0);
    EXPECT_EQ(built.lines,
              (std::vector<std::string>{"StaticData files not found", "Parsing .csv files",
                                        "Writing new .bin file"}));
    EXPECT_TRUE(built.data.IsLoaded());
    ASSERT_TRUE(testing_support::Exists(data + "Data.bin"));

    built.lines.clear();
    EXPECT_EQ(built.data.LoadOrRebuild(data), 0);
    EXPECT_TRUE(built.lines.empty()) << "a loaded store returns at once";

    Store fresh;
    ASSERT_EQ(fresh.data.LoadOrRebuild(data), 0);
    EXPECT_EQ(fresh.lines, (std::vector<std::string>{"Loading static data."}));
    ExpectSameTables(built.data, fresh.data);
    // The names are the header split at semicolons, with spaces trimmed. The empty third name is
    // kept so that "Mana" stays the fourth column.
    EXPECT_EQ(built.data.spellColumns.header, "Name; Recovery ;;Mana");
    EXPECT_EQ(built.data.spellColumns.names,
              (std::vector<std::string>{"Name", "Recovery", "", "Mana"}));
    EXPECT_TRUE(fresh.data.spellColumns.header.empty()) << "header lines are not stored";
}

TEST(StaticData, RowsLandWhereTheFilesSay) {
    TempDir dir;
    Store s;
    ASSERT_EQ(s.data.ParseCsv(staticfixture::WriteTables(dir)), 0);
    const CStaticData& d = s.data;

    // Count includes row 0 and can exceed the lines in the file: here the three lines after the
    // header use rows 1 to 3 of 25.
    EXPECT_EQ(d.spells.Count(), 25);
    EXPECT_EQ(d.spells[1].name, "fire_arrow");
    // A "rem" line uses up a row without filling it, so heal lands in row 3 rather than row 2.
    EXPECT_TRUE(d.spells[2].name.empty()) << "rem";
    EXPECT_FALSE(d.spells[2].HasValues());
    EXPECT_EQ(d.spells[3].name, "heal");
    EXPECT_EQ(d.spells[3].text, "health=5");

    // Row 64 first, then a comment, a one-character line, "goto", row 26, "rem", row 28.
    EXPECT_EQ(d.units.Count(), 65);
    EXPECT_EQ(d.units[64].name, "Wolf");
    EXPECT_EQ(d.units[26].name, "Catapult");
    EXPECT_TRUE(d.units[27].name.empty());
    EXPECT_EQ(d.units[28].name, "Ballista");
    for (int i = 1; i < 64; ++i) {
        if (i != 26 && i != 28) {
            EXPECT_FALSE(d.units[i].HasValues()) << i;
        }
    }
    const UnitLine& wolf = d.units[64];
    // Words are stored as numbers: "Cold" becomes 2.
    EXPECT_EQ(wolf.Value(UnitColumn::DamageKind), 2);
    EXPECT_EQ(wolf.Value(UnitColumn::DamageMin), -4);
    // A spell name becomes its row in Spells: "heal" gives 3, and a name the table lacks gives 0.
    EXPECT_EQ(wolf.Value(UnitColumn::Spell1), 3);
    EXPECT_EQ(wolf.Value(UnitColumn::Spell2), 0);
    // The comma inside the braces does not split the list; the one after the closing brace does.
    EXPECT_EQ(wolf.items[0], "Iron Short Sword {tohit=2, body=1}");
    EXPECT_EQ(wolf.items[1], "Wood Shield");

    EXPECT_EQ(d.humans.Count(), 5);
    EXPECT_EQ(d.humans[1].name, "Man_Unarmed");
    EXPECT_TRUE(d.humans[2].name.empty());
    EXPECT_EQ(d.humans[3].name, "Man_") << "CR LF line ends";
    // Letters are counted from bit 1 with spaces skipped, and an X sets its bit. In "Xoooo Xooooo
    // ..." the X letters are the first and the sixth, giving bits 1 and 6.
    EXPECT_EQ(d.humans[3].Value(HumanColumn::SpellMask), (1 << 1) | (1 << 6));
    // The empty place between the two commas still counts, so the robe stays at index 2.
    EXPECT_EQ(d.humans[3].items[2], "Linen Robe");

    EXPECT_EQ(d.materials.Count(), 16);
    EXPECT_EQ(d.materials[2].name, "Iron");
    EXPECT_EQ(d.materials[2].Factor(MaterialColumn::Price), 1.25);
    EXPECT_EQ(d.shapes.Count(), 5);
    EXPECT_EQ(d.weapons.Count(), 20);
    EXPECT_EQ(d.weapons[2].Value(ItemColumn::WeaponClass), 11);
    // One mask per shape, with one bit per material: "11000" picks shapes 0 and 1 and "0010" picks
    // material 2, so the first two masks are 1 << 2 = 4.
    EXPECT_EQ(d.weapons[1].masks, (std::array<uint16_t, 5>{4, 4, 0, 0, 0}));
    // The leftmost character is bit 0, so the text "1011" is stored as binary 1101.
    EXPECT_EQ(d.buildings[1].Value(BuildingColumn::BlockMask), 0b1101);
    EXPECT_EQ(d.buildings[2].Value(BuildingColumn::Extra), -1);
    // An empty number field is stored as -1, which keeps it distinct from a written 0.
    EXPECT_EQ(d.magicItems[2].Value(MagicItemColumn::Price), -1);
}

// Columns 5 and 6 hold the sum of the row's own and all earlier values, with negative ones adding
// nothing. Column 5 has 2, 3, -7 in the file and becomes 2, 5, 5; column 6 has -1, 4, 1 and
// becomes 0, 4, 5. Column 4 is 3 in each line and stays 3 instead of growing to 9.
TEST(StaticData, MagicBecomesRunningTotals) {
    TempDir dir;
    Store s;
    ASSERT_EQ(s.data.ParseCsv(staticfixture::WriteTables(dir)), 0);
    const StaticTable<MagicLine>& m = s.data.magic;
    ASSERT_EQ(m.Count(), 24);
    EXPECT_EQ(m[0].values, std::vector<int32_t>(28, 0));
    // Row 23 lies past the three lines of the file: the totals carry on down to it, while column
    // 1, which is not summed, is 0 there.
    const struct {
        int row;
        int column;
        int32_t value;
    } cases[] = {
        {1, MagicColumn::Worth, 60},
        {1, 5, 2},
        {1, 6, 0},
        {2, 5, 5},
        {2, 6, 4},
        {3, 5, 5},
        {3, 6, 5},
        {3, 7, 0},
        {3, 4, 3},
        {23, 5, 5},
        {23, 6, 5},
        {23, 1, 0},
        {23, 28, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m[c.row].Value(c.column), c.value) << c.row << " " << c.column;
    for (int r = 0; r < m.Count(); ++r)
        EXPECT_EQ(m[r].values.size(), 28u) << r;
}

// The .csv files are still in the folder, so a rebuild would be possible. A Data.bin that is
// present but unreadable stops the load instead and is left for the user to delete.
TEST(StaticData, DamagedDataBinIsRefusedAndKept) {
    TempDir dir;
    const std::string data = staticfixture::WriteTables(dir);
    {
        Store s;
        ASSERT_EQ(s.data.LoadOrRebuild(data), 0);
    }
    const std::vector<BYTE> whole = testing_support::ReadAll(data + "Data.bin");
    // Each cut is a prefix of the good file, from nothing at all to one byte short, so the early
    // end has to be noticed wherever it falls.
    for (size_t size : {size_t{0}, size_t{1}, size_t{7}, whole.size() / 2, whole.size() - 1}) {
        SCOPED_TRACE(size);
        dir.Write("World/Data/Data.bin", std::vector<BYTE>(whole.begin(), whole.begin() + size));
        Store s;
        EXPECT_EQ(s.data.LoadOrRebuild(data), 2);
        EXPECT_FALSE(s.data.IsLoaded());
        EXPECT_TRUE(s.Said("Invalid or outdated " + data + "Data.bin"));
        EXPECT_TRUE(s.Said("Deleting the file makes the game rebuild it"));
        EXPECT_FALSE(s.Said("Parsing .csv files"));
        EXPECT_EQ(s.data.units.Count(), 0) << "nothing of a bad file is kept";
        EXPECT_EQ(testing_support::ReadAll(data + "Data.bin").size(), size);
    }
}

// Units are read before Humans, so Wolf is in place when the parse stops. Filled rows are
// therefore no sign of success; the result and IsLoaded are.
TEST(StaticData, MissingCsvFileFails) {
    TempDir dir;
    const std::string data = staticfixture::WriteTables(dir);
    std::filesystem::remove(dir / "World/Data/Humans.csv");
    Store s;
    EXPECT_EQ(s.data.LoadOrRebuild(data), 1);
    EXPECT_TRUE(s.Said("Error - file " + data + "Humans.csv not found"));
    EXPECT_EQ(s.lines.back(), "Error loading .csv files");
    EXPECT_FALSE(s.data.IsLoaded());
    EXPECT_EQ(s.data.units[64].name, "Wolf") << "tables read before stay filled";
    // A Data.bin written from a partial parse would be loaded on the next start as if it were
    // whole.
    EXPECT_FALSE(testing_support::Exists(data + "Data.bin"));
}

// The game folder has neither a loose Data.bin nor .csv files, so the tables can come only from
// the archive World.res.
TEST(StaticData, DataBinFromTheWorldArchive) {
    TempDir source;
    const std::string csv = staticfixture::WriteTables(source);
    Store built;
    ASSERT_EQ(built.data.LoadOrRebuild(csv), 0);

    TempDir game;
    CResWriter res;
    std::string error;
    ASSERT_TRUE(res.AddFile("data/data.bin", testing_support::ReadAll(csv + "Data.bin"), &error))
        << error;
    ASSERT_TRUE(res.WriteFile(game / "World.res", &error)) << error;
    game.MakeDir("World/Data");

    // The file system is shared by the whole program, so the old one is kept and put back at the
    // end. Only EXPECT is used until then, because a failed ASSERT would return early and leave
    // later tests with this one's file system.
    auto saved = ReplaceFileSystem(std::make_unique<CFileSystem>(game.Path().c_str()));
    Store s;
    EXPECT_EQ(s.data.LoadOrRebuild(game / "World/Data/"), 0);
    EXPECT_EQ(TheFileSystem().ArchiveCount(), 1u);
    ExpectSameTables(built.data, s.data);
    // Mounted once, however often it is asked for.
    Store again;
    EXPECT_EQ(again.data.Load(game / "World/Data/"), 0);
    EXPECT_EQ(TheFileSystem().ArchiveCount(), 1u);

    // No Data.bin anywhere: the tables are rebuilt from the .csv files.
    ReplaceFileSystem(std::make_unique<CFileSystem>(source.Path().c_str()));
    std::filesystem::remove(csv + "Data.bin");
    Store rebuilt;
    // Load does not parse, although the .csv files are here. It returns 1, the case in which
    // LoadOrRebuild goes on to the .csv files.
    EXPECT_EQ(rebuilt.data.Load(csv), 1);
    ReplaceFileSystem(std::move(saved));
}

TEST(StaticData, FailedWritesAreReportedAndLeaveNoFile) {
    TempDir dir;
    const std::string data = staticfixture::WriteTables(dir);
    // A Data.bin that can't be created: a link into a folder that does not exist.
    ASSERT_EQ(::symlink((dir / "missing/Data.bin").c_str(), (data + "Data.bin").c_str()), 0);
    // The link's target is missing, so the load sees no Data.bin and parses; only the write then
    // meets the broken link.
    Store s;
    EXPECT_EQ(s.data.LoadOrRebuild(data), 0) << "the tables are ready all the same";
    EXPECT_TRUE(s.data.IsLoaded());
    EXPECT_TRUE(s.Said("Can't write " + data + "Data.bin"));

    // A write that fails half-way leaves no partial file.
    std::filesystem::remove(data + "Data.bin");
    // On Linux /dev/full can be opened, but writes to it fail with a disk-full error, so the
    // failure comes after the open has succeeded.
    ASSERT_EQ(::symlink("/dev/full", (data + "Data.bin").c_str()), 0);
    s.lines.clear();
    s.data.WriteBin(data);
    EXPECT_TRUE(s.Said("Can't write " + data + "Data.bin"));
    // Asks about the link itself, since that is the directory entry WriteBin has to remove.
    EXPECT_FALSE(std::filesystem::is_symlink(data + "Data.bin"));
    EXPECT_FALSE(testing_support::Exists(data + "Data.bin"));
}

TEST(StaticData, TablesBeyondTheItemCodesAreRefused) {
    TempDir dir;
    const std::string data = staticfixture::WriteTables(dir);
    std::string weapons = "Name\n";
    // Row 0 counts towards the limit, so 32 lines make 33 rows, one too many.
    for (int i = 1; i <= 32; ++i)
        weapons += "Sword " + std::to_string(i) + ";0;0;10\n";
    dir.Write("World/Data/Weapons.csv", weapons);
    Store s;
    EXPECT_EQ(s.data.LoadOrRebuild(data), 1);
    EXPECT_TRUE(s.Said("the Weapons table has 33 rows; item codes hold at most 32"));
    EXPECT_FALSE(testing_support::Exists(data + "Data.bin"));

    // The same limit on a Data.bin that some other tool wrote.
    CStaticData big;
    // WriteBin does not check the limit, so this gives a complete file that the loading side has
    // to turn down, with the same result as a damaged one.
    big.magicItems.Resize(257);
    big.SetConsole([](const std::string&) {});
    big.WriteBin(data);
    Store loading;
    EXPECT_EQ(loading.data.Load(data), 2);
    EXPECT_TRUE(loading.Said("the Magic Items table has 257 rows; item codes hold at most 256"));
}

TEST(StaticData, GotoNeverOverwritesEarlierRows) {
    TempDir dir;
    const std::string data = staticfixture::WriteTables(dir);
    std::string units = "Name\nWolf;1\nBat;2\ngoto\n";
    for (int row = 26; row <= 65; ++row)
        units += "Unit " + std::to_string(row) + ";3\n";
    dir.Write("World/Data/Units.csv", units);
    Store s;
    ASSERT_EQ(s.data.ParseCsv(data), 0);
    EXPECT_EQ(s.data.units[63].name, "Unit 63");
    EXPECT_EQ(s.data.units[64].name, "Wolf");
    EXPECT_EQ(s.data.units[65].name, "Bat");
    EXPECT_TRUE(s.Said("Units.csv, line 43: row 64 is filled already; the line is skipped"));
    EXPECT_TRUE(s.Said("line 44: row 65"));
}

TEST(StaticData, NameLookups) {
    TempDir dir;
    Store s;
    ASSERT_EQ(s.data.ParseCsv(staticfixture::WriteTables(dir)), 0);
    const CStaticData& d = s.data;

    // Both lookups get the full text and cut out their match, which leaves two spaces in "Uncommon
    // Short Sword". Without a match the text comes back whole, with shape 0 or material 15; as
    // "Common" is also row 0, only the rest tells the two apart. "Magic Wood" wins over the "Wood"
    // inside it, and case matters.
    const struct {
        const char* text;
        int shape;
        const char* afterShape;
        int material;
        const char* afterMaterial;
    } cases[] = {
        {"Uncommon Iron Short Sword", 1, " Iron Short Sword", 2, "Uncommon  Short Sword"},
        {"Magic Wood Staff", 0, "Magic Wood Staff", 3, " Staff"},
        {"Wood Staff", 0, "Wood Staff", 1, " Staff"},
        {"Staff", 0, "Staff", 15, "Staff"},
        {"Common Leather Cap", 0, " Leather Cap", 0, "Common  Cap"},
        {"iron uncommon", 0, "iron uncommon", 15, "iron uncommon"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string rest = "old";
        EXPECT_EQ(d.FindRowsByName(c.text, &rest), c.shape);
        EXPECT_EQ(rest, c.afterShape);
        EXPECT_EQ(d.FindRowsByName2(c.text, &rest), c.material);
        EXPECT_EQ(rest, c.afterMaterial);
    }
    EXPECT_EQ(d.FindRowsByName2("Staff"), 15);

    // Codes 64, 26 and 27 are in Units, where the sub code must match too: 64/2 gives 0. Ballista
    // has code 27 but sits in row 28, so a code is not a row number. Codes 1 and 33 give rows in
    // Humans, whatever the sub code.
    const struct {
        int typeCode;
        int subCode;
        int row;
    } unitRows[] = {{64, 1, 64}, {64, 2, 0}, {26, 1, 26}, {27, 1, 28},
                    {1, 9, 1},   {33, 0, 3}, {5, 0, 0},   {70, 1, 0}};
    for (const auto& c : unitRows)
        EXPECT_EQ(d.FindUnitRow(c.typeCode, c.subCode), c.row) << c.typeCode << "/" << c.subCode;
    EXPECT_EQ(d.FindHumanRowByKind(7), 3);
    EXPECT_EQ(d.FindHumanRowByKind(1), 1);
    EXPECT_EQ(d.FindHumanRowByKind(2), 0);
    EXPECT_EQ(d.FindHumanRowByKind(-1), 0) << "reserved rows hold no values";

    // Leading spaces are dropped only where a prefix is added. Other materials, even 99, which is
    // past the end of the table, return the name unchanged.
    const struct {
        int material;
        const char* name;
        const char* result;
    } prefixes[] = {{0, "  Cap", "Soft Cap"}, {1, " Staff", "Wooden Staff"},
                    {3, "Bow", "Wooden Bow"}, {2, " Sword", " Sword"},
                    {15, "Staff", "Staff"},   {99, "Staff", "Staff"}};
    for (const auto& c : prefixes)
        EXPECT_EQ(d.MaterialPrefix(c.material, c.name), c.result) << c.material;

    EXPECT_EQ(d.weapons.FindByName("Short Sword"), 1);
    EXPECT_EQ(d.weapons.FindByName(""), 0);
}

// The name ends at the first "{", less the spaces before it. The closing brace may be missing, and
// text after the first "}" is dropped.
TEST(StaticData, SplitBraceSuffix) {
    const struct {
        const char* text;
        const char* name;
        const char* effects;
    } cases[] = {
        {"Wood Staff {castSpell=Fire_Arrow:10}", "Wood Staff", "castSpell=Fire_Arrow:10"},
        {"Iron Axe", "Iron Axe", ""},
        {"Axe  {body=1, mind=2", "Axe", "body=1, mind=2"},
        {"{tohit=1}", "", "tohit=1"},
        {"Axe {} tail}", "Axe", ""},
    };
    for (const auto& c : cases) {
        // Filled beforehand so that an output left untouched shows up.
        std::string name = "x", effects = "y";
        SplitBraceSuffix(c.text, name, effects);
        EXPECT_EQ(name, c.name) << c.text;
        EXPECT_EQ(effects, c.effects) << c.text;
    }
}

// Pins down the bytes of Data.bin, since a change in layout would make existing files unreadable.
// Numbers are little-endian; a string here has one length byte, a list of names or values a 16-bit
// count, and a table a 32-bit row count.
TEST(StaticData, DataBinLayout) {
    CStaticData d;
    d.materialColumns.names = {"Name"};
    d.shapes.Resize(1);
    d.shapes[0].name = "S";
    d.shapes[0].doubles[0] = 1.5;
    // Row 0 of the item tables is counted but not written, so the count of 2 is followed by a
    // single row. Shapes are written from row 0.
    d.weapons.Resize(2);
    d.weapons[1].name = "Axe";
    d.weapons[1].values = {7};
    d.weapons[1].masks = {1, 0, 0, 0, 0x0102};
    d.magicItems.Resize(2);
    d.magicItems[1].name = "P";
    d.magicItems[1].values = {-1};
    // Magic items store one byte of this mask, so 0x1234 is written as 0x34 and reads back as
    // that.
    d.magicItems[1].masks[0] = 0x1234;
    d.magicItems[1].text = "t";

    CMemFile file;
    CArchive ar(&file, CArchive::store);
    d.Serialize(ar);
    ar.Close();

    std::vector<BYTE> expected = {1, 0, 4, 'N', 'a', 'm', 'e', 1, 0, 0, 0, 1, 'S'};
    // The bytes of the double 0x3FF8000000000000, lowest first.
    const BYTE onePointFive[8] = {0, 0, 0, 0, 0, 0, 0xF8, 0x3F};
    expected.insert(expected.end(), onePointFive, onePointFive + 8);
    expected.insert(expected.end(), 64, 0); // the other eight factors
    // An empty table with its own names takes six zero bytes, two for the names and four for the
    // row count. Materials take four because they share the names written before shapes.
    const std::vector<BYTE> rest = {
        0, 0, 0, 0,                                              // materials
        0, 0, 0, 0, 0, 0,                                        // magic: names, rows
        0, 0, 0, 0, 0, 0,   0,   0,   0, 0,                      // items: names, armours, shields
        2, 0, 0, 0, 3, 'A', 'x', 'e', 1, 0, 7,    0,    0,    0, // weapons, row 1
        1, 0, 0, 0, 0, 0,   0,   0,   2, 1, 0,    0,             // masks, strings
        0, 0, 2, 0, 0, 0,   1,   'P', 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x34, 1, 't', // magic items
        0, 0, 0, 0, 0, 0,                                                         // units
        0, 0, 0, 0, 0, 0,                                                         // humans
        0, 0, 0, 0, 0, 0,                                                         // buildings
        0, 0, 0, 0, 0, 0,                                                         // spells
    };
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(file.Data(), expected);

    CMemFile in(file.Data());
    CArchive load(&in, CArchive::load);
    CStaticData back;
    back.Serialize(load);
    EXPECT_EQ(back.weapons[1].masks, d.weapons[1].masks);
    EXPECT_EQ(back.magicItems[1].masks[0], 0x34);
    EXPECT_EQ(back.shapes[0].doubles, d.shapes[0].doubles);
}
