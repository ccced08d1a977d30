// The client's item record: properties and their pairs, picture names, the two-handed test,
// the tooltip on the game's text tables, the hero-file form, and lists whose entry count runs
// past their bytes.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "battle/clientitem.h"
#include "foundation/files/filesystem.h"
#include "foundation/text/texttable.h"
#include "net/drivers.h"
#include "net/netmsg.h"
#include "tests/battle/clientfixture.h"
#include "tests/support/tempdir.h"
#include "world/staticdata/staticdata.h"

namespace battle_test {
namespace {

// Builds CClientItem records from raw property bytes and compares what they return, print, store
// and accept. Item() sets the byte list and the entry count separately, so a case can make the two
// disagree. Expected tooltip words come from the same game text tables that the fixture loads, so
// they follow the data. The fixture swaps the global file system and item names for its own before
// a test and puts the old ones back after it; the level source and the driver's transport are
// global too and are cleared at the end.
constexpr WORD kScroll = 0x0E05; // kind 14
constexpr WORD kSword = 0x1123;  // a weapon (kind 1), class 3
// Gets no entry in ItemNames, which makes it the unknown item: its tooltip is empty and it fails
// IsValid().
constexpr WORD kUnnamed = 0x0E77;

// A record of the code with the given property bytes and entry count.
CClientItem Item(WORD code, std::vector<BYTE> bytes, int count) {
    CClientItem item;
    item.type = code;
    item.propertyBytes = static_cast<BYTE>(bytes.size());
    // Taken as given, not worked out from the bytes, so that a count of 200 over four bytes can be
    // tested.
    item.propertyCount = static_cast<BYTE>(count);
    item.properties = std::move(bytes);
    return item;
}

std::string Stat(int code) {
    return GameText(TextStats).GetText(code);
}

class ClientItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedFs =
            ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
        MountArchive("main.res");
        MountArchive("patch.res");
        LoadGameTexts();
        // Saves the old names and empties the global map in one step, so the three names below are
        // the only ones known during a test.
        m_savedNames.swap(ItemNames);
        ItemNames[kScroll] = "Scroll Fire";
        ItemNames[kSword] = "Sword";
        ItemNames[ItemCodeMoney] = "Gold";
        TheStaticData().SetConsole([](const std::string&) {});
        // A failed load skips the test body, but TearDown still runs and puts back what was
        // swapped above.
        ASSERT_EQ(TheStaticData().Load(testing_support::GameDir() + "/World/Data/"), 0);
    }
    void TearDown() override {
        ClientDriver().SetLlDriver(nullptr);
        ItemLevelSource() = nullptr;
        ItemNames.swap(m_savedNames);
        FreeGameTexts();
        ReplaceFileSystem(std::move(m_savedFs));
    }

    std::unique_ptr<CFileSystem> m_savedFs;
    std::map<WORD, const char*> m_savedNames;
};

TEST_F(ClientItemTest, PropertiesWalkTheirEntriesWithinTheBytes) {
    // An entry is a code byte and one value byte, except code 1, the price, whose value takes four
    // bytes, lowest first: 0x40, 0x42, 0x0F, 0x81 give 0x810F4240. When a code comes twice the
    // later value wins. The walk ends at the entry count or at the end of the bytes, whichever
    // comes first, and a missing or cut entry reads as 0.
    const struct {
        const char* what;
        CClientItem item;
        BYTE code;
        LONG value;
    } cases[] = {
        {"the later of two entries", Item(kSword, {15, 3, 12, 2, 15, 7}, 3), 15, 7},
        {"the whole price", Item(kSword, {1, 0x40, 0x42, 0x0F, 0x81, 15, 4}, 2), 1,
         static_cast<LONG>(0x810F4240)},
        {"past the price", Item(kSword, {1, 1, 2, 3, 4, 15, 4}, 2), 15, 4},
        {"a missing code", Item(kSword, {15, 3}, 1), 12, 0},
        {"entries the count leaves out", Item(kSword, {15, 3, 12, 9}, 1), 12, 0},
        {"a count past the bytes", Item(kSword, {15, 3, 12, 9}, 200), 12, 9},
        {"a price cut short", Item(kSword, {1, 1, 2}, 1), 1, 0},
        {"a byte entry cut short", Item(kSword, {15, 3, 12}, 2), 12, 0},
        {"no bytes at all", Item(kSword, {}, 5), 15, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.item.GetProperty(c.code), c.value);
    }
    // Codes 12 and 40 are passed over, and 28 is the first to count as a bonus; with 12 and 15
    // alone the answer is 0.
    EXPECT_EQ(Item(kSword, {12, 1, 40, 3, 28, 5}, 3).GetFirstBonusCode(), 28);
    EXPECT_EQ(Item(kSword, {12, 1, 15, 3}, 2).GetFirstBonusCode(), 0);
    // The price has to be skipped with all four value bytes, or a 9 would be taken for a code
    // before 3 is reached.
    EXPECT_EQ(Item(kSword, {1, 9, 9, 9, 9, 3, 5}, 2).GetFirstBonusCode(), 3);
}

TEST_F(ClientItemTest, FillingStaysWithinTheCapacity) {
    CClientItem item(44);
    EXPECT_EQ(item.id, 44);
    EXPECT_EQ(item.count, 1);
    EXPECT_EQ(item.shopSlot, -1);
    EXPECT_EQ(item.shopSourceSlot, -1);
    // The second argument is the room in bytes, and a one-byte property takes two: 12, 3 and 15, 2
    // fill the four, so the third AddProperty() returns false and leaves count and bytes alone.
    item.SetType(kSword, 4);
    EXPECT_EQ(item.propertyBytes, 4);
    EXPECT_TRUE(item.AddProperty(12, 3));
    EXPECT_TRUE(item.AddProperty(15, 2));
    EXPECT_FALSE(item.AddProperty(16, 1));
    EXPECT_EQ(item.propertyCount, 2);
    EXPECT_EQ(item.properties, (std::vector<BYTE>{12, 3, 15, 2}));
    EXPECT_TRUE(item.IsValid());
    // A capacity is a byte.
    item.SetType(kSword, 258);
    EXPECT_EQ(item.propertyBytes, 2);
}

TEST_F(ClientItemTest, PicturesAndTheTwoHandedClasses) {
    // Both names fit a code split into four, four, three and five bits, printed with 2, 2, 1 and 2
    // digits: 0x0E05 gives 00, 14, 0, 05 and 0x1123 gives 01, 01, 1, 03.
    EXPECT_EQ(Item(kScroll, {}, 0).GetPictureName(), "0014005");
    EXPECT_EQ(Item(kSword, {}, 0).GetPictureName(), "0101103");
    EXPECT_EQ(Item(kSword, {}, 0).PicturePath(), "graphics\\inventory\\0101103.16a");
    // Hero picture lines: 0 unarmed, 1 swordsman, 2 swordsman2h.
    EXPECT_FALSE(Item(0x0102, {}, 0).IsTwoHanded());
    EXPECT_TRUE(Item(0x0103, {}, 0).IsTwoHanded());
    EXPECT_TRUE(Item(0x0105, {}, 0).IsTwoHanded());
    // Class 0 has no line.
    EXPECT_FALSE(Item(0x0100, {}, 0).IsTwoHanded());

    testing_support::TempDir dir;
    dir.Write("graphics/inventory/0014005.16a", "x");
    AddSearchPath(dir.Path().c_str());
    EXPECT_FALSE(Item(kScroll, {}, 0).IsPictureMissing());
    EXPECT_TRUE(Item(kSword, {}, 0).IsPictureMissing());
}

TEST_F(ClientItemTest, TheTooltipLinesOfTheEdgeCases) {
    // Spell numbers start at 1 and the spell texts at 0, so an entry 41, 1 shows text 0. This form
    // stands on a line of its own; the next one follows the name.
    const std::string cast = std::string(TextLine(92)) + " " + GameText(TextSpell).GetText(0) +
                             TextLine(93);
    const std::string onName = std::string(" ") + TextLine(90) + " " +
                               GameText(TextSpell).GetText(0) + TextLine(91);
    // A # starts each further line. Codes 13 and 14 are a minimum and a span, so 4 and 6 show
    // 4-10, and a missing span counts as 0 and shows 4-4. Code 44 carries both as two entries of
    // the same code: 2 and 5 show 2-7.
    const struct {
        const char* what;
        CClientItem item;
        std::string tooltip;
    } cases[] = {
        {"no properties", Item(kSword, {}, 0), "Sword"},
        {"an unknown code", Item(kUnnamed, {15, 3}, 1), ""},
        {"a price shows nothing", Item(kSword, {1, 5, 0, 0, 0}, 1), "Sword"},
        {"a damage range and a line after it", Item(kSword, {13, 4, 14, 6, 15, 3}, 3),
         "Sword#" + Stat(13) + " 4-10#" + Stat(15) + " +3"},
        {"the range alone when the count stops there", Item(kSword, {13, 4, 14, 6, 15, 3}, 2),
         "Sword#" + Stat(13) + " 4-10"},
        {"an elemental pair", Item(kSword, {44, 2, 44, 5}, 2), "Sword#" + Stat(44) + " 2-7"},
        {"a range whose span is missing", Item(kSword, {13, 4}, 2), "Sword#" + Stat(13) + " 4-4"},
        {"regeneration ends with %", Item(kSword, {8, 3, 11, 2}, 2),
         "Sword#" + Stat(8) + " +3%#" + Stat(11) + " +2%"},
        {"item lore has no sign", Item(kSword, {38, 3}, 1), "Sword#" + Stat(38) + " 3"},
        {"a spell of a weapon on its own line", Item(kSword, {41, 1}, 1), "Sword#" + cast},
        {"the spell of a scroll on the name's line", Item(kScroll, {41, 1}, 1),
         "Scroll Fire" + onName},
        {"a taught spell", Item(kSword, {42, 1}, 1), "Sword" + onName},
        {"spell number 0 names none", Item(kSword, {41, 0, 42, 0, 15, 1}, 3),
         "Sword#" + Stat(15) + " +1"},
        {"the magic marker of a weapon", Item(kSword, {51, 0}, 1),
         std::string("Sword#") + TextLine(189)},
        {"no marker line for a scroll", Item(kScroll, {51, 0}, 1), "Scroll Fire"},
        {"a count past the bytes", Item(kSword, {15, 3, 12}, 9), "Sword#" + Stat(15) + " +3"},
        {"money", Item(ItemCodeMoney, {}, 0), "Gold"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.item.FormatTooltip(), c.tooltip);
    }
}

TEST_F(ClientItemTest, ASpellsPowerShowsItsValuesFromTheSpellRules) {
    // Code 50 carries the power, here 60, of the spell named by code 41. The numbers expected
    // below are taken from these facts, so they follow the loaded spell rules.
    const ItemSpellFacts facts = SpellFactsAt(1, 60);
    ASSERT_NE(facts.damageSpan, 0);
    std::string expected = std::string("Scroll Fire ") + TextLine(90) + " " +
                           GameText(TextSpell).GetText(0) + TextLine(91);
    expected += "#" + std::string(TextLine(118)) + ": " + std::to_string(facts.damageMin) + "-" +
                std::to_string(facts.damageMin + facts.damageSpan);
    expected += "#" + std::string(TextLine(123)) + ": " + std::to_string(facts.level);
    EXPECT_EQ(Item(kScroll, {41, 1, 50, 60}, 2).FormatTooltip(), expected);
    // A power without its spell shows nothing.
    EXPECT_EQ(Item(kScroll, {50, 60}, 1).FormatTooltip(), "Scroll Fire");
    // A weapon's level comes from the item made from its code; none known, no line.
    const std::string weapon = Item(kSword, {41, 1, 50, 60}, 2).FormatTooltip();
    EXPECT_EQ(weapon.find(TextLine(123)), std::string::npos);
    ItemLevelSource() = [](WORD code) { return code == kSword ? 7 : 0; };
    EXPECT_NE(Item(kSword, {41, 1, 50, 60}, 2).FormatTooltip().find(std::string("#") +
                                                                     TextLine(123) + ": 7"),
              std::string::npos);

    // The stone curse lasts d / 7 + 10 sixteenths over TCP/IP.
    const ItemSpellFacts curse = SpellFactsAt(20, 60);
    ASSERT_NE(curse.duration, 0);
    // 0.0625 is 1/16, so a duration of 24 prints as 1.5, padded to five characters.
    auto durationText = [](int sixteenths) {
        char text[32];
        std::snprintf(text, sizeof text, "%5.1f", sixteenths * 0.0625);
        return std::string("#") + TextLine(124) + ": " + text;
    };
    const CClientItem stone = Item(kScroll, {41, 20, 50, 60}, 2);
    EXPECT_NE(stone.FormatTooltip().find(durationText(curse.duration)), std::string::npos);
    RemoteHostTransport tcp(ClientDriver());
    tcp.kind = ConnKindTcp;
    ClientDriver().SetLlDriver(&tcp);
    // The same record is formatted again with another result, so the connection kind is looked up
    // at the call and not kept in the item. The division drops its remainder: 160 would give 22 +
    // 10 = 32.
    EXPECT_NE(stone.FormatTooltip().find(durationText(curse.duration / 7 + 10)),
              std::string::npos);
}

TEST_F(ClientItemTest, TheHeroFileFormKeepsTheRecordByteForByte) {
    testing_support::TempDir dir;
    const std::string path = dir / "item.bin";
    CClientItem item = Item(kSword, {12, 3, 1, 1, 2, 3, 4}, 2);
    item.flags = 0xA5;
    item.id = 77;
    item.count = 9;
    {
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        item.Write(file);
        CClientItem().Write(file);
    }
    CFile file(path.c_str(), CFile::modeRead);
    // Each record takes five fixed bytes and then its property bytes: 5 + 7 for the sword, 5 for
    // the empty item.
    EXPECT_EQ(file.GetLength(), 5u + 7u + 5u);
    CClientItem back = Item(kScroll, {9, 9, 9}, 1);
    ASSERT_TRUE(back.Read(file));
    EXPECT_EQ(back.type, kSword);
    EXPECT_EQ(back.flags, 0xA5);
    EXPECT_EQ(back.propertyCount, 2);
    EXPECT_EQ(back.properties, item.properties);
    // Id and count are not stored: the 77 and 9 set above come back as 0 and 1.
    EXPECT_EQ(back.id, 0);
    EXPECT_EQ(back.count, 1);
    // A record without property bytes leaves no buffer; the old one went.
    ASSERT_TRUE(back.Read(file));
    EXPECT_EQ(back.propertyBytes, 0);
    EXPECT_TRUE(back.properties.empty());
    // Past the end: nothing read.
    EXPECT_FALSE(back.Read(file));
    EXPECT_TRUE(back.properties.empty());
}

TEST_F(ClientItemTest, ARecordFromTheNetworkAndItsCheck) {
    CMsgItemList list;
    list.Reset(5, 2);
    const int record = list.AddEntry();
    list.SetEntry(record, kSword, 3);
    list.SetEntryFlags(record, 0x40);
    ASSERT_TRUE(list.AddByteAttr(15, 4, record));
    ASSERT_TRUE(list.AddDwordAttr(1, 250, record));
    int offset = 0;
    ItemRecordView view;
    ASSERT_TRUE(list.NextRecord(offset, view));
    const CClientItem item(view, ItemContainerBackpack);
    EXPECT_EQ(item.type, kSword);
    EXPECT_EQ(item.count, 3);
    EXPECT_EQ(item.flags, 0x40);
    EXPECT_EQ(item.containerKind, ItemContainerBackpack);
    EXPECT_EQ(item.GetProperty(15), 4);
    EXPECT_EQ(item.GetProperty(1), 250);
    EXPECT_TRUE(item.IsValid());
    EXPECT_NE(item.Describe().find("Sword"), std::string::npos);
    // Unknown codes and lists that do not fill their bytes fail the check; money passes.
    EXPECT_FALSE(Item(kUnnamed, {}, 0).IsValid());
    // The counted entries must end exactly at the last byte. Here the second entry lacks its
    // value; in the next line one entry covers only two of the four bytes.
    EXPECT_FALSE(Item(kSword, {15, 3, 12}, 2).IsValid());
    EXPECT_FALSE(Item(kSword, {15, 3, 12, 1}, 1).IsValid());
    EXPECT_TRUE(Item(ItemCodeMoney, {}, 0).IsValid());
}

} // namespace
} // namespace battle_test
