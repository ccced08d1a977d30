// The map writer's descriptions: what a line makes, and the lines it refuses.
#include <gtest/gtest.h>

#include "tests/host/mapfile/mapbytes.h"
#include "tools/mapwriter/mapdescription.h"

namespace {

// Feeds map descriptions, written as text, to the map writer's reader and checks either the
// records of the map it returns or the message it leaves when it refuses a text. The tests that
// parse text go through Read, which resolves names against the shared sample tables and hands back
// an empty optional for a refused text. The item code test skips the parser and asks ItemCodeOf
// directly, with the static tables held by the same names object.
class MapDescriptions : public ::testing::Test {
protected:
    std::optional<MapDescription> Read(const std::string& text, std::string* error) {
        return ReadMapDescription(text, *names, error);
    }
    const MapNames* names = &mapfile_test::SampleMapNames();
};

// Order matters in this text: only the version may stand before the size, and an item joins the
// item set above it.
TEST_F(MapDescriptions, LinesMakeTheirRecords) {
    std::string error;
    const std::optional<MapDescription> d = Read(R"(; a comment
version 989
size 24 20
title "A title; with a semicolon"
description "One"
description "Two"   ; a comment after it
slots 2
light 0.5 20 60
ground water rect 0 0 3 19
object Oak 10 10
object Bush rect 0 0 5 1
player "Red" colour=2 gold=300
player "Wolves" colour=7 computer
player "Elves" friendly
relation 1 2 1
structure "Wooden Bridge" 0 5 owner=1 size=4,3
structure "Shop" 12 12 owner=2 value=4 number=9
magic selector=1 damage=2,6
itemset ground 15 15 gold=20
item "Long Sword" material=Steel shape=Fine magic=1
item "Potion Small Healing"
itemset carried
item "Round" material=Bronze worn
unit "Wolf" 16 9 owner=2 group=3 items=2 hp=50
unit "Guard" 17 9 owner=1 face=7
instant 4 drop "Start" 12 14
check 2 groupsize "Pack" group:3
check 3 init "Zero" 0 enabled=0
pattern if=2,le,3 do=4 once
)",
                                                 &error);
    // The lines below dereference d, so a refused text has to stop the test here, showing the
    // reader's message.
    ASSERT_TRUE(d) << error;
    // The reference points into what d holds, so d must outlive it.
    const CMapFile& map = *d->map;
    EXPECT_EQ(d->options.version, 989u);
    EXPECT_EQ(map.width, 24);
    EXPECT_EQ(map.height, 20);
    EXPECT_EQ(map.title, "A title; with a semicolon");
    // Repeated description lines are joined with a newline. The semicolon after the closing quote
    // starts a comment, while the one inside the quoted title is kept.
    EXPECT_EQ(map.description, "One\nTwo");
    // The single "slots 2" fills both slot fields.
    EXPECT_EQ(map.slots, 2u);
    EXPECT_EQ(map.slots2, 2u);
    EXPECT_EQ(map.darkness, 20u);
    // Water where it was painted; the object on the water was not placed.
    EXPECT_EQ((map.tiles[map.CellIndex(2, 2)] >> 8) & 3, 2);
    // Bits 8 and 9 of a tile hold its ground class, 2 being water. The painted rectangle ends at
    // column 3, so column 5 stays dry.
    EXPECT_NE((map.tiles[map.CellIndex(5, 2)] >> 8) & 3, 2);
    EXPECT_EQ(map.obstacles[map.CellIndex(10, 10)], names->objects.at("Oak") + 1);
    // A rectangle of objects skips its wet cells without an error: Bush covers columns 0 to 5, but
    // column 3 is water and stays 0, while column 4 gets the object. A single object placed on
    // water is refused instead. Stored numbers are one above the table's, which leaves 0 for an
    // empty cell.
    EXPECT_EQ(map.obstacles[map.CellIndex(3, 1)], 0);
    EXPECT_EQ(map.obstacles[map.CellIndex(4, 1)], names->objects.at("Bush") + 1);
    // The size is asserted before the elements are indexed, because reading past the end of the
    // vector would be undefined.
    ASSERT_EQ(map.players.size(), 3u);
    EXPECT_STREQ(map.players[0]->Name(), "Red");
    EXPECT_EQ(map.players[0]->colour, 2);
    EXPECT_EQ(map.players[0]->gold, 300);
    EXPECT_EQ(map.players[0]->RelationTo(1), 1);
    EXPECT_TRUE(map.players[1]->IsComputer());
    // The computer words: a human's side, the computer's, the computer's as the humans' friend.
    EXPECT_EQ(map.players[0]->flags, 0);
    EXPECT_EQ(map.players[1]->flags, 1);
    EXPECT_EQ(map.players[2]->flags, 2);
    EXPECT_TRUE(map.players[2]->IsComputer());
    ASSERT_EQ(map.structures.size(), 2u);
    // The bridge line gives no value and no number, and both come out as 1.
    EXPECT_EQ(*map.structures[0], (MapStructure{0, 5, 33, 1, 1, 4, 3, 1}));
    // Without a size the two size fields stay 0; value=4 and number=9 land in the fourth and last
    // fields.
    EXPECT_EQ(*map.structures[1], (MapStructure{12, 12, 34, 4, 2, 0, 0, 9}));
    ASSERT_EQ(map.itemSets.size(), 2u);
    // Steel (row 9), kind 1, Fine (row 2), Long Sword (row 12).
    EXPECT_EQ(map.itemSets[0].codes, (std::vector<DWORD>{9 << 12 | 1 << 8 | 2 << 5 | 12, 0xE01}));
    // Positions count 256 to a cell, and 128 more puts the set in the middle of its cell: 15
    // becomes 3968.
    EXPECT_EQ(map.itemSets[0].x, 15u * 256 + 128);
    EXPECT_EQ(map.itemSets[0].gold, 20u);
    EXPECT_EQ(map.itemSets[1].worn, (std::vector<WORD>{1}));
    // Linked as the parser links them.
    EXPECT_EQ(map.itemSets[1].carrier, 1);
    // The sword's magic=1 counts from one and means magic[0], which in turn records the index of
    // the set holding the sword.
    EXPECT_EQ(map.magic[0].itemSet, 0);
    EXPECT_EQ(map.magic[0].firstWord, 0u);
    // The pair 2,6 is packed into one value, 2 in the low 16 bits and 6 above them.
    EXPECT_EQ(map.magic[0].value, 0x060002u);
    ASSERT_EQ(map.units.size(), 2u);
    const MapUnit& wolf = *map.units[0];
    EXPECT_EQ(wolf.type, 64);
    EXPECT_EQ(wolf.subtype, 1);
    EXPECT_EQ(wolf.x, 16u * 256 + 128);
    EXPECT_EQ(wolf.number, 1);
    EXPECT_EQ(wolf.group, 3u);
    // The text counts item sets from 1 and the record from 0, so items=2 is stored as 1.
    EXPECT_EQ(wolf.itemSet, 1);
    EXPECT_EQ(wolf.hitPoints, 50);
    // Mana was not given, which is recorded as -1 and not as 0.
    EXPECT_EQ(wolf.mana, -1);
    const MapUnit& guard = *map.units[1];
    EXPECT_EQ(guard.type, 38);
    EXPECT_EQ(guard.subtype, 7);
    // The human's template: the kind of its row in the Humans table.
    EXPECT_EQ(guard.templateId, 17u);
    EXPECT_EQ(map.highestGroup, 3u);
    ASSERT_EQ(map.instants.size(), 1u);
    EXPECT_EQ(map.instants[0].type, 65538);
    EXPECT_EQ(map.instants[0].number, 4u);
    EXPECT_EQ(map.instants[0].values[1], 14u);
    ASSERT_EQ(map.checks.size(), 2u);
    EXPECT_EQ(map.checks[0].kinds[0], 2u);
    // The argument group:3 is split into a kind, 2 for a group, and the value 3.
    EXPECT_EQ(map.checks[0].values[0], 3u);
    // A check is enabled unless its line says enabled=0, as the next one does.
    EXPECT_EQ(map.checks[0].extra, 1u);
    EXPECT_EQ(map.checks[1].extra, 0u);
    ASSERT_EQ(map.patterns.size(), 1u);
    const MapPattern& p = map.patterns[0];
    // Patterns refer to checks and instants by the numbers written in the text, not by their
    // positions: check 2 is checks[0]. The two operands go to words 32 and 33, the operator "le"
    // to word 42 as 5, the instant to word 38 and "once" to word 45.
    EXPECT_EQ(p.words[32], 2u);
    EXPECT_EQ(p.words[33], 3u);
    EXPECT_EQ(p.words[42], 5u);
    EXPECT_EQ(p.words[38], 4u);
    EXPECT_EQ(p.words[45], 1u);
}

TEST_F(MapDescriptions, BadLinesAreRefusedWithTheirNumber) {
    // Some allowed ranges depend on the map so far: a width of 20 allows x up to 19, a map without
    // player lines still accepts owner 1, and one without item sets accepts only items=0.
    const struct {
        const char* text;
        // Matched as a fragment of the message, so the line number is checked only where the
        // fragment spells it out.
        const char* reason;
    } cases[] = {
        {"title \"x\"", "line 1: \"size\" must come first"},
        {"size 300 10", "width must be a number from 1 to 256"},
        {"size 20 20\nsize 20 20", "line 2: the size is given once"},
        {"size 20 20\nground lava", "unknown ground class"},
        {"size 20 20\nobject Palm 3 3", "no map object is called \"Palm\""},
        {"size 20 20\nobject Oak 20 3", "x must be a number from 0 to 19"},
        {"size 20 20\nground water disc 3 3 1\nobject Oak 3 3",
         "a map object stands on dry ground"},
        {"size 20 20\nstructure \"Castle\" 3 3", "no building is called \"Castle\""},
        {"size 20 20\nstructure \"Temple\" 3 3", "building kind 7 has no picture"},
        {"size 20 20\nstructure \"Shop\" 3 3 size=2,2", "only building kind 33 takes a size"},
        {"size 20 20\nunit \"Troll\" 3 3 owner=1", "unit kind 69 has no picture"},
        {"size 20 20\nunit \"Wolf\" 3 3", "a unit needs its owner"},
        {"size 20 20\nunit \"Wolf\" 3 3 owner=2", "owner must be a number from 1 to 1"},
        {"size 20 20\nunit \"Wolf\" 3 3 owner=1 items=1", "items must be a number from 0 to 0"},
        {"size 20 20\nitem \"Potion Small Healing\"", "an item belongs to the item set before it"},
        {"size 20 20\nitemset carried\nitem \"Short Sword\" material=Wood",
         "no item \"Short Sword\""},
        {"size 20 20\nitemset carried\nitem \"Potion Small Healing\" material=Iron", "no item"},
        {"version 985\nsize 20 20\nitemset ground 3 3 gold=5",
         "gold on the ground needs version 989"},
        {"size 20 20\nmagic spell=fireball", "no spell is called \"fireball\""},
        {"size 20 20\nmagic entry=luck:3", "no magic modifier is called \"luck\""},
        {"size 20 20\ncheck 1 frobnicate \"x\"", "unknown type \"frobnicate\""},
        {"size 20 20\ninstant 1 drop \"x\" 1 2 enabled=1", "only checks have an enabled word"},
        {"size 20 20\npattern if=1,approx,2 do=1", "unknown operator \"approx\""},
        {"size 20 20\ntitle \"open", "line 2: a quote is not closed"},
        {"size 20 20\nplayer \"Red\" colour=2 fast", "usage: player"},
        {"size 20 20\nwater", "unknown statement \"water\""},
        {"", "\"size\" must come first"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh string for each case keeps an earlier message from satisfying the search.
        std::string error;
        EXPECT_FALSE(Read(c.text, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST_F(MapDescriptions, OlderVersionsLeaveOutWhatTheyDoNotHold) {
    std::string error;
    const std::optional<MapDescription> d = Read(
        "version 950\nsize 20 20\nmagic cell=3,3 first=5\nunit \"Guard\" 9 9 owner=1\n", &error);
    ASSERT_TRUE(d) << error;
    // The same Guard gets template 17 in version 989.
    EXPECT_EQ(d->map->units[0]->templateId, 0u);
    // The line says first=5, yet the value is dropped without an error.
    EXPECT_EQ(d->map->magic[0].firstWord, 0u);
    // Absorption, by contrast, makes the reader refuse the text; 984 is the last version before
    // the one that holds it.
    EXPECT_FALSE(Read("version 984\nsize 20 20\nunit \"Wolf\" 9 9 owner=1 absorption=3", &error));
    EXPECT_NE(error.find("absorption needs version 985"), std::string::npos) << error;
}

TEST_F(MapDescriptions, ItemCodesFollowTheTables) {
    const CStaticData& t = names->tables;
    // Codes the client's item names give (main\text\itemname.txt).
    EXPECT_EQ(ItemCodeOf(t, "Short Sword", "Iron", ""), 33026);
    // A code is material << 12 | class << 8 | shape << 5 | row. Here Steel is 9, the class 1,
    // Uncommon 1 and the row 3: 36864 + 256 + 32 + 3 = 37155.
    EXPECT_EQ(ItemCodeOf(t, "Two Handed Sword", "Steel", "Uncommon"), 37155);
    EXPECT_EQ(ItemCodeOf(t, "Helmet", "Iron", ""), 34311);
    EXPECT_EQ(ItemCodeOf(t, "Round", "Iron", ""), 33282);
    // Potions take no material, so the top bits stay 0: 14 << 8 | 1.
    EXPECT_EQ(ItemCodeOf(t, "Potion Small Healing", "", ""), 3585);
    EXPECT_EQ(ItemCodeOf(t, "Scroll Astral", "", ""), 3608);
    // A sword needs a material, and -1 reports that no code can be made.
    EXPECT_EQ(ItemCodeOf(t, "Short Sword", "", ""), -1);
    EXPECT_EQ(ItemCodeOf(t, "Crown", "Iron", ""), -1);
    // The row must allow the shape in that very material: Gold fails as Uncommon but works as Fine
    // below.
    EXPECT_EQ(ItemCodeOf(t, "Crown", "Gold", "Uncommon"), -1);
    EXPECT_EQ(ItemCodeOf(t, "Crown", "Gold", "Fine"), 11 << 12 | 6 << 8 | 2 << 5 | 2);
    EXPECT_EQ(ItemCodeOf(t, "Nothing", "", ""), -1);
}

} // namespace
