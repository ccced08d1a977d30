/*
 * Checks how one semicolon-separated line becomes a typed row with a name, integers, factors,
 * masks, texts and item lists. Most tests go through Parse, which fills a row of the requested
 * class and supplies a small Spells table for looking up spell names. ColumnOf builds on Parse so
 * that a table of cases can place one field in one column and read back its value. Other tests
 * call the number readers, the list splitter, the cursor and the name search directly. The last
 * test changes the numeric locale of the whole process, and a scoped object puts it back for the
 * tests that follow.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "tests/support/tempdir.h"
#include "tests/world/staticdata/staticfixture.h"
#include "world/staticdata/columns.h"
#include "world/staticdata/rows.h"

using staticfixture::Row;

namespace {

// A Spells table with "heal" at row 3 and "fire_arrow" at rows 1 and 4.
StaticTable<SpellLine> SpellNames() {
    StaticTable<SpellLine> spells;
    // Rows 0 and 2 keep empty names. The repeated name at 1 and 4 lets a lookup show which
    // duplicate wins.
    spells.Resize(5);
    spells[1].name = "fire_arrow";
    spells[3].name = "heal";
    spells[4].name = "fire_arrow";
    return spells;
}

template <class RowClass>
RowClass Parse(const std::string& line) {
    // Static in a template, so the table is built once for each row class and stays alive while
    // the context points to it.
    static const StaticTable<SpellLine> spells = SpellNames();
    RowClass row;
    row.ParseRow(line, LineContext{&spells});
    return row;
}

using ValueOf = std::function<int32_t(const std::string& field)>;

// For a row class of `count` columns: column -> (field -> the value a line with that field in
// that column gives).
template <class RowClass>
auto ColumnOf(int count) {
    // Both lambdas capture by value, because they are called after ColumnOf has returned. Each
    // call parses a fresh line, so one case can't affect the next.
    return [count](int column) -> ValueOf {
        return [count, column](const std::string& field) {
            return Parse<RowClass>(Row("x", count, {{column, field}})).Value(column);
        };
    };
}

} // namespace

TEST(TableLine, FieldsBecomeValues) {
    TableLine row;
    // Six fields follow the name but the row has five columns, so 99 is dropped. The empty field
    // gives -1 and the text "x" gives 0, and the blanks around the name stay.
    row.ParseLine(" Name ;7;;x;-2;+4;99", 5);
    EXPECT_EQ(row.name, " Name ");
    EXPECT_EQ(row.values, (std::vector<int32_t>{7, -1, 0, -2, 4}));
    EXPECT_EQ(row.Value(2), -1);
    EXPECT_EQ(row.Value(6), -1) << "a column the row lacks";

    TableLine shortRow;
    // Fields missing at the end become 0, unlike an empty field between separators, which becomes
    // -1.
    shortRow.ParseLine("Short;5", 4);
    EXPECT_EQ(shortRow.values, (std::vector<int32_t>{5, 0, 0, 0}));

    TableLine empty;
    EXPECT_FALSE(empty.HasValues());
    EXPECT_EQ(empty.Value(1), -1);
}

TEST(TableLine, LeadingNumbers) {
    // Both readers skip leading blanks and stop at the first character that doesn't fit, so "1,5"
    // gives 1 and text without a number gives 0. The integer is clamped to the 32-bit range rather
    // than wrapped. Only the double reader understands an exponent: "2e3" is 2 for one and 2000
    // for the other.
    const struct {
        const char* text;
        int32_t integer;
        double number;
    } cases[] = {
        {"12", 12, 12.0},
        {" \t-7", -7, -7.0},
        {"+4x", 4, 4.0},
        {"3.75", 3, 3.75},
        {"1,5", 1, 1.0},
        {"abc", 0, 0.0},
        {"", 0, 0.0},
        {"-", 0, 0.0},
        {"99999999999", std::numeric_limits<int32_t>::max(), 99999999999.0},
        {"-99999999999", std::numeric_limits<int32_t>::min(), -99999999999.0},
        {"2e3", 2, 2000.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LeadingInteger(c.text), c.integer);
        EXPECT_EQ(LeadingNumber(c.text), c.number);
    }
}

// In the columns that turn words into codes, an empty field is still -1, while an unknown damage
// kind, spell or school is 0. Targeting and shape have no such 0: other words fall back to 2.
// "Round" counts only after the start of the text, so "Area Round" gives 3 but "Round" alone gives
// 2.
TEST(TableLine, SpecialColumns) {
    auto item = ColumnOf<ItemLine>(ItemColumn::Count);
    auto unit = ColumnOf<UnitLine>(UnitColumn::Count);
    auto human = ColumnOf<HumanLine>(HumanColumn::Count);
    auto building = ColumnOf<BuildingLine>(BuildingColumn::Count);
    auto spell = ColumnOf<SpellLine>(SpellColumn::Count);
    auto magicItem = ColumnOf<MagicItemLine>(MagicItemColumn::Count);
    // The masks number their bits from the left of the text. In the human spell mask the first
    // character is bit 1: "oXoX..." sets bits 2 and 4, which is 0b10100, and 40 marks fill bits 1
    // to 31 and leave bit 0 clear. Blanks are dropped before counting, and fewer than 20
    // characters give 0. The building block mask starts at bit 0 instead, so "1011" sets bits 0, 2
    // and 3, which is 0b1101.
    const struct {
        const char* what;
        ValueOf value;
        std::string field;
        int32_t expected;
    } cases[] = {
        {"item shapes text", item(ItemColumn::Shapes), "11111", 0},
        {"item materials empty", item(ItemColumn::Materials), "", -1},
        {"item price", item(ItemColumn::Price), "60", 60},
        {"damage kind blade", item(ItemColumn::WeaponClass), "blade", 1},
        {"damage kind crush", item(ItemColumn::WeaponClass), "crush", 3},
        {"damage kind shoot", item(ItemColumn::WeaponClass), "shoot", 5},
        {"damage kind astral", item(ItemColumn::WeaponClass), "astral", 15},
        {"damage kind is case-sensitive", item(ItemColumn::WeaponClass), "Blade", 0},
        {"damage kind number", item(ItemColumn::WeaponClass), "2", 0},
        {"magic item column 1 is plain", magicItem(1), "11", 11},
        {"unit poison", unit(UnitColumn::DamageKind), "Poison", 1},
        {"unit cold", unit(UnitColumn::DamageKind), "Cold", 2},
        {"unit armour piercing", unit(UnitColumn::DamageKind), "AP", 3},
        {"unit kind is case-sensitive", unit(UnitColumn::DamageKind), "cold", 0},
        {"unit kind empty", unit(UnitColumn::DamageKind), "", -1},
        {"unit spell", unit(UnitColumn::Spell1), "heal", 3},
        {"unit spell, the highest row", unit(UnitColumn::Spell2), "fire_arrow", 4},
        {"unit spell unknown", unit(UnitColumn::Spell3), "meteor", 0},
        {"unit spell case", unit(UnitColumn::Spell1), "Heal", 0},
        {"unit spell chance", unit(UnitColumn::Spell1Chance), "40", 40},
        {"human spells shorter than 20", human(HumanColumn::SpellMask), "XXXXXXXXXXXXXXXXXXX", 0},
        {"human spells", human(HumanColumn::SpellMask), "oXoXoooooooooooooooo", 0b10100},
        {"human spells, blanks dropped", human(HumanColumn::SpellMask),
         "  X ooooo ooooo ooooo ooooo X  ", (1 << 1) | (1 << 22)},
        {"human spells up to 31", human(HumanColumn::SpellMask), std::string(40, 'Z'),
         static_cast<int32_t>(0xFFFFFFFEu)},
        {"building mask", building(BuildingColumn::BlockMask), "1011", 0b1101},
        {"building cells", building(BuildingColumn::CellMask), "0000000000000000000000000000000011",
         0},
        {"building hit points", building(BuildingColumn::HitPoints), "5", 5},
        {"school fire", spell(SpellColumn::School), "Fire", 1},
        {"school earth", spell(SpellColumn::School), "Ground", 4},
        {"school astral", spell(SpellColumn::School), "Insight", 5},
        {"school unknown", spell(SpellColumn::School), "earth", 0},
        {"target word ignores case", spell(SpellColumn::Targeting), "uNIT", 1},
        {"target other", spell(SpellColumn::Targeting), "Ground", 2},
        {"missile", spell(SpellColumn::Delivery), "spell effect", 2},
        {"at once", spell(SpellColumn::Delivery), "Direct", 1},
        {"shape point", spell(SpellColumn::Shape), "Point", 1},
        {"shape point is exact", spell(SpellColumn::Shape), "point", 2},
        {"shape round", spell(SpellColumn::Shape), "Area Round", 3},
        {"shape round at the start", spell(SpellColumn::Shape), "Round", 2},
        {"shape wall", spell(SpellColumn::Shape), "Wall Long", 4},
        {"shape wave", spell(SpellColumn::Shape), "Wave Phase", 5},
        {"shape area", spell(SpellColumn::Shape), "Area", 2},
        {"hangs", spell(SpellColumn::Hangs), "hang on unit", 2},
        {"placed", spell(SpellColumn::Hangs), "Place", 1},
        {"spell price", spell(SpellColumn::ScrollPrice), "30", 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.value(c.field), c.expected);
    }
}

TEST(TableLine, TextsAfterTheLastField) {
    // The text is what follows the last semicolon, "more" and not "health=5", and the extra field
    // adds no value to the 22.
    const SpellLine spell = Parse<SpellLine>(Row("heal", 22, {}, "health=5", true) + ";more");
    EXPECT_EQ(spell.text, "more");
    EXPECT_EQ(spell.values.size(), 22u);

    // Here two integer columns come before the text: 120, then the empty field as -1. The text
    // itself leaves no entry in values.
    const MagicItemLine potion = Parse<MagicItemLine>("Potion Big Healing;120;;health=200");
    EXPECT_EQ(potion.name, "Potion Big Healing");
    EXPECT_EQ(potion.values, (std::vector<int32_t>{120, -1}));
    EXPECT_EQ(potion.text, "health=200");
}

TEST(TableLine, ItemLists) {
    // The result has exactly max entries: missing ones are padded with empty strings and surplus
    // ones dropped, so "a, b, c" with 2 loses "c". An empty entry keeps its place, which leaves
    // "Leather Cap" at index 2 after "Iron Pike,,". Commas inside braces don't split, and a brace
    // that is never closed carries its entry to the end of the list.
    const struct {
        const char* list;
        size_t max;
        std::vector<std::string> entries;
    } cases[] = {
        {"Iron Short Sword, Wood Shield", 2, {"Iron Short Sword", "Wood Shield"}},
        {"  Iron Short Sword", 2, {"Iron Short Sword", ""}},
        {"", 2, {"", ""}},
        {"Wood Staff {castSpell=Fire_Arrow:10, tohit=5}, Leather Cap",
         2,
         {"Wood Staff {castSpell=Fire_Arrow:10, tohit=5}", "Leather Cap"}},
        {"Iron Pike,,Leather Cap",
         10,
         {"Iron Pike", "", "Leather Cap", "", "", "", "", "", "", ""}},
        {"a, b, c", 2, {"a", "b"}},
        {"Axe {body=1", 2, {"Axe {body=1", ""}},
        {"Axe, Staff {castSpell=heal:3, body=", 2, {"Axe", "Staff {castSpell=heal:3, body="}},
        {"Staff {x}", 2, {"Staff {x}", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(SplitItemList(c.list, c.max), c.entries);
    }
    const UnitLine wolf = Parse<UnitLine>(
        Row("Wolf", UnitColumn::Count, {}, "Iron Axe {tohit=2, body=1}, Wood Shield", true));
    EXPECT_EQ(wolf.items[0], "Iron Axe {tohit=2, body=1}");
    EXPECT_EQ(wolf.items[1], "Wood Shield");
    // The empty middle entry must not shift "Cap" forward, because the index in items is the
    // position in the list.
    const HumanLine man = Parse<HumanLine>(Row("Man_", HumanColumn::Count, {}, "Staff,,Cap", true));
    EXPECT_EQ(man.items[2], "Cap");
    EXPECT_EQ(man.items[9], "");
}

TEST(TableLine, EquipmentMasksFromShapesAndMaterials) {
    const ItemLine sword =
        Parse<ItemLine>(Row("Short Sword", ItemColumn::Count, {{1, "10100"}, {2, "0000000111"}}));
    // One mask for each of five shapes. "10100" selects shapes 0 and 2, and "0000000111" sets
    // material bits 7, 8 and 9, which is 0x80 + 0x100 + 0x200 = 0x380. Both selected shapes get
    // that mask and the others stay 0.
    EXPECT_EQ(sword.masks, (std::array<uint16_t, 5>{0x380, 0, 0x380, 0, 0}));
    EXPECT_EQ(sword.Value(ItemColumn::Shapes), 0);
    EXPECT_EQ(sword.Value(ItemColumn::Materials), 0);
    // A shapes text without a "1" selects no shape, so no mask is set.
    const ItemLine plain = Parse<ItemLine>(Row("Plain", ItemColumn::Count, {{1, "any"}}));
    EXPECT_EQ(plain.masks, (std::array<uint16_t, 5>{}));
}

TEST(TableLine, MaterialFactorsAreDoubles) {
    // An empty or non-numeric factor is 0.0, not the -1 that an empty integer column gives.
    const MaterialLine iron = Parse<MaterialLine>("Iron;0;0;1.25;;x;-0.5");
    EXPECT_EQ(iron.name, "Iron");
    EXPECT_EQ(iron.Factor(MaterialColumn::Price), 1.25);
    EXPECT_EQ(iron.Factor(MaterialColumn::Weight), 0.0);
    EXPECT_EQ(iron.Factor(MaterialColumn::Damage), 0.0);
    EXPECT_EQ(iron.Factor(MaterialColumn::Attack), -0.5);
    // The integers are not read from the fields: even the column holding 1.25 has 0, and there are
    // nine of them although the line has six fields.
    EXPECT_EQ(iron.values, std::vector<int32_t>(9, 0));
}

TEST(TableLine, CursorReadsColumnsInOrder) {
    TableLine row;
    row.ParseLine("Row;300;;-5;70000;;9", 6);
    // Each target starts with its own value, so one that a read leaves alone can be told from one
    // it sets.
    uint8_t a = 1;
    int16_t b = 2;
    int32_t c = 3;
    int16_t d = 4;
    uint16_t e = 5;
    int32_t f = 6;
    int32_t g = 7;
    TableLineCursor cursor(row);
    // Each Read moves on one column, even when the column is empty and the target is left alone.
    // Narrow targets keep the low bits: 300 becomes 44 in a byte, and 70000 becomes 4464 in 16
    // bits.
    cursor.Read(a).Read(b).Read(c).Read(d).Read(e).Read(f);
    EXPECT_EQ(cursor.NextColumn(), 7);
    cursor.Read(g);
    EXPECT_EQ(a, static_cast<uint8_t>(300));
    EXPECT_EQ(b, 2) << "an empty column keeps the target";
    EXPECT_EQ(c, -5);
    EXPECT_EQ(d, static_cast<int16_t>(70000));
    EXPECT_EQ(e, 5);
    EXPECT_EQ(f, 9);
    EXPECT_EQ(g, 7) << "past the row";

    int32_t h = 0;
    // Starts at column 5, skips it and reads column 6, the last one.
    TableLineCursor(row, 5).Skip().Read(h);
    EXPECT_EQ(h, 9);
}

TEST(TableLine, FindLastMatchSkipsIndexZero) {
    // Index 0 doubles as the "not found" result, so a match there is never told apart from no
    // match. With rows 0, 1 and 3 all named "Axe" the answer is 3, and once only row 0 is left it
    // is 0. Case matters, so "axe" finds nothing.
    std::vector<TableLine> rows(4);
    rows[0].name = "Axe";
    rows[1].name = "Axe";
    rows[2].name = "Mace";
    rows[3].name = "Axe";
    EXPECT_EQ(FindLastMatch(rows, "Axe"), 3);
    EXPECT_EQ(FindLastMatch(rows, "Mace"), 2);
    EXPECT_EQ(FindLastMatch(rows, "axe"), 0);
    rows.resize(1);
    EXPECT_EQ(FindLastMatch(rows, "Axe"), 0);
}

namespace {

// A locale whose decimal mark is a comma, compiled into a scratch folder, for the C library
// number conversions of this process; the C locale comes back afterwards.
class DecimalCommaLocale {
public:
    DecimalCommaLocale() {
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
        // An optional keeps a variable that was unset apart from one that was set but empty.
        const char* old = std::getenv("LOCPATH");
        if (old)
            m_oldPath = old;
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + m_dir.Path() + "/de_DE.UTF-8' > /dev/null 2>&1";
        // system returns -1 when no child process could be started, so a nonzero exit of localedef
        // still counts as built. Active decides by the decimal mark really in use.
        m_built = std::system(command.c_str()) != -1;
        // Must come before setlocale, which searches this path when it loads the locale.
        setenv("LOCPATH", m_dir.Path().c_str(), 1);
        m_set = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }
    // The locale is left first. m_dir is a member, so it is destroyed only after this body has
    // run.
    ~DecimalCommaLocale() {
        std::setlocale(LC_NUMERIC, "C");
        if (m_oldPath)
            setenv("LOCPATH", m_oldPath->c_str(), 1);
        else
            unsetenv("LOCPATH");
    }
    bool Active() const { return m_built && m_set && *std::localeconv()->decimal_point == ','; }

private:
    testing_support::TempDir m_dir;
    std::optional<std::string> m_oldPath;
    bool m_built = false;
    bool m_set = false;
};

} // namespace

TEST(TableLine, NumbersIgnoreADecimalCommaLocale) {
    // Parsed before the locale object exists, to give the reference values.
    const MaterialLine before = Parse<MaterialLine>("Iron;0;0;1.25;0.5;2e-1;-3.75");
    DecimalCommaLocale locale;
    ASSERT_TRUE(locale.Active()) << "the test locale (Debian package locales) is missing";
    // Proves that the comma is in force: strtod stops at the dot and returns 1. Without this check
    // the comparisons below could pass with no locale change at all.
    ASSERT_EQ(std::strtod("1.25", nullptr), 1.0) << "the C library follows the locale";
    const MaterialLine after = Parse<MaterialLine>("Iron;0;0;1.25;0.5;2e-1;-3.75");
    // An exact comparison of doubles, so both parses must agree to the last bit.
    EXPECT_EQ(after.doubles, before.doubles);
    EXPECT_EQ(after.Factor(MaterialColumn::Price), 1.25);
    EXPECT_EQ(LeadingNumber(" 0.5"), 0.5);
}
