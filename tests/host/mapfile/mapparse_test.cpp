// The map parser on files written block by block: record layouts by version, defaults, links
// between records, the required order of blocks and every kind of fault.
#include <bit>
#include <gtest/gtest.h>

#include "foundation/files/filesystem.h"
#include "host/mapfile/mapfile.h"
#include "tests/host/mapfile/mapbytes.h"
#include "tests/support/tempdir.h"

using namespace mapfile_test;

namespace {

// One unit record laid out by hand from the format's table, with a distinct value in every
// field the version holds.
std::vector<BYTE> UnitBytes(DWORD version, short number, DWORD group, DWORD itemSet) {
    // The fields common to every version come to 61 bytes. Version 951 adds two words, 985 one
    // byte and 987 four bytes, giving 65, 66 and 70.
    Bytes b;
    b.u32(0x1280).u32(0x2340).u16(67).u16(2).u32(0x85);
    if (version >= 987)
        b.u32(17); // template id
    // Owner, item set, then hit points and mana among filler words. The fillers 0xAAAAAAAA, 0xBBBB
    // and 0xCCCC differ from the checked values, so a reader that is off by a field shows up in
    // the test.
    b.u32(2)
        .u32(itemSet)
        .u32(0xAAAAAAAA)
        .u16(static_cast<WORD>(-1))
        .u16(0xBBBB)
        .u16(40)
        .u16(0xCCCC);
    if (version >= 951)
        b.u16(0xDDDD).u16(0xEEEE);
    // The 0x99 between reaction and defence is a byte of its own. A reader that missed it would
    // take 0x99 for the defence in place of 35.
    b.u8(31).u8(32).u8(33).u8(34).u8(0x99).u8(35);
    if (version >= 985)
        b.u8(36); // absorption
    b.u8(0x77).u8(0x78);
    for (BYTE e : {0, 1, 2, 3, 4, 5})
        b.u8(static_cast<BYTE>(e + 10));
    // Five elements follow the six before them, numbered from 1, so they read 21 to 25 where the
    // first group reads 10 to 15.
    for (BYTE e : {1, 2, 3, 4, 5})
        b.u8(static_cast<BYTE>(e + 20));
    b.u16(static_cast<WORD>(number)).u32(group);
    return b.b;
}

TEST(MapParse, UnitRecordsFollowTheVersion) {
    // The versions lie on both sides of each change of layout: 950 and 951, 984 and 985, 986 and
    // 987. The last is 1001.
    const struct {
        DWORD version;
        size_t size;
    } cases[] = {{950, 61}, {951, 65}, {984, 65}, {985, 66}, {986, 66}, {987, 70}, {1001, 70}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        const std::vector<BYTE> one = UnitBytes(c.version, 7, 3, 0);
        ASSERT_EQ(one.size(), c.size);
        EXPECT_EQ(MapUnitRecordSize(c.version), c.size);
        MapGeneral g = General();
        g.unitCount = 2;
        // Two records stand one behind the other and the second is the one checked. It can only
        // come out right if the first was consumed at the exact size for its version.
        const std::vector<BYTE> two = Bytes().append(one).append(UnitBytes(c.version, 9, 5, 0)).b;
        auto map = Parse(Minimal(g, c.version).Add(MapBlockUnits, two).Bytes());
        ASSERT_EQ(map->resultCode, MapParseOk);
        ASSERT_EQ(map->units.size(), 2u);
        const MapUnit& u = *map->units[1];
        EXPECT_EQ(u.x, 0x1280u);
        EXPECT_EQ(u.y, 0x2340u);
        EXPECT_EQ(u.type, 67);
        EXPECT_EQ(u.subtype, 2);
        EXPECT_EQ(u.flags, 0x85u);
        // A field the version lacks reads as zero and takes no bytes from the fields behind it.
        // The same holds below for spare14 before 951 and absorption before 985.
        EXPECT_EQ(u.templateId, c.version >= 987 ? 17u : 0u);
        EXPECT_EQ(u.owner, 2u);
        // The record holds 0 here, and the unit comes back with -1, which means no item set.
        EXPECT_EQ(u.itemSet, -1);
        EXPECT_EQ(u.hitPoints, -1);
        EXPECT_EQ(u.mana, 40);
        EXPECT_EQ(u.spare14, c.version >= 951 ? 0xDDDD : 0);
        EXPECT_EQ(u.body, 31);
        EXPECT_EQ(u.mind, 32);
        EXPECT_EQ(u.spirit, 33);
        EXPECT_EQ(u.reaction, 34);
        EXPECT_EQ(u.defence, 35);
        EXPECT_EQ(u.absorption, c.version >= 985 ? 36 : 0);
        EXPECT_EQ(u.spare24, 0x78);
        EXPECT_EQ(u.elements1, (std::array<BYTE, 6>{10, 11, 12, 13, 14, 15}));
        EXPECT_EQ(u.elements2, (std::array<BYTE, 5>{21, 22, 23, 24, 25}));
        EXPECT_EQ(u.number, 9);
        EXPECT_EQ(u.group, 5u);
        // The groups are 3 and 5, and the map keeps the larger.
        EXPECT_EQ(map->highestGroup, 5u);

        // One byte less than the two records is a block too small for its count.
        std::vector<BYTE> shortBlock = two;
        // At version 950, for example, two records need 122 bytes and 121 are left.
        shortBlock.pop_back();
        EXPECT_EQ(Parse(Minimal(g, c.version).Add(MapBlockUnits, shortBlock).Bytes())->resultCode,
                  MapBadBlock);
    }
}

TEST(MapParse, PlayersBecomeEntries) {
    MapGeneral g = General();
    g.playerCount = 2;
    Bytes players;
    // A player record is 76 bytes: colour, computer word and gold of four bytes each, a name field
    // of 32 bytes and sixteen relation words.
    players.u32(3).u32(0).u32(1200).text("Alda", 32);
    for (WORD w = 0; w < 16; ++w)
        players.u16(static_cast<WORD>(w + 100));
    // A name that fills its field keeps 31 characters.
    players.u32(5).u32(7).u32(0).text(std::string(32, 'N'), 32);
    for (int w = 0; w < 16; ++w)
        players.u16(1);
    auto map = Parse(Minimal(g).Add(MapBlockPlayers, players.b).Bytes());
    ASSERT_EQ(map->resultCode, MapParseOk);
    ASSERT_EQ(map->players.size(), 2u);
    const CPlayer& a = *map->players[0];
    EXPECT_EQ(map->FirstPlayer(), &a);
    // The index is not in the record. It follows from the position in the block and starts at 1.
    EXPECT_EQ(a.index, 1);
    EXPECT_EQ(a.colour, 3);
    EXPECT_EQ(a.gold, 1200);
    EXPECT_STREQ(a.Name(), "Alda");
    EXPECT_FALSE(a.IsComputer());
    // The file fills the first sixteen relations with 100 to 115. The entry has room for more, and
    // those past the sixteenth stay zero.
    ASSERT_EQ(a.relations.size(), CPlayer::DefaultRelationCount);
    EXPECT_EQ(a.relations[0], 100);
    EXPECT_EQ(a.relations[15], 115);
    EXPECT_EQ(a.relations[16], 0);
    const CPlayer& b = *map->players[1];
    EXPECT_EQ(b.index, 2);
    EXPECT_TRUE(b.IsComputer());
    EXPECT_EQ(std::string(b.Name()), std::string(31, 'N'));
}

// The computer word reaches the entry as it stands (2: the computer's side, friendly to the
// humans), and the writer puts it back.
TEST(MapParse, TheComputerWordIsKeptAsItStands) {
    // Any word but 0 makes a computer player, but the number itself must survive too. Folding it
    // into a bool would turn 2 and 7 into 1.
    for (const DWORD word : {0u, 1u, 2u, 7u}) {
        SCOPED_TRACE(word);
        MapGeneral g = General();
        g.playerCount = 1;
        Bytes players;
        players.u32(1).u32(word).u32(0).text("Elves", 32);
        for (int w = 0; w < 16; ++w)
            players.u16(0);
        auto map = Parse(Minimal(g).Add(MapBlockPlayers, players.b).Bytes());
        ASSERT_EQ(map->resultCode, MapParseOk);
        ASSERT_EQ(map->players.size(), 1u);
        EXPECT_EQ(map->players[0]->flags, static_cast<int>(word));
        EXPECT_EQ(map->players[0]->IsComputer(), word != 0);
        // Writing the map and parsing it again shows that the writer takes the word from flags and
        // not from IsComputer().
        auto again = Parse(WriteMapBytes(*map));
        ASSERT_EQ(again->resultCode, MapParseOk);
        EXPECT_EQ(again->players[0]->flags, static_cast<int>(word));
    }
}

TEST(MapParse, NoPlayerRecordsGiveTheDefaultPlayer) {
    // The general block counts no players, so an empty player block is large enough and the parser
    // has to supply an entry itself.
    auto map = Parse(Minimal(General()).Add(MapBlockPlayers, {}).Bytes());
    ASSERT_EQ(map->resultCode, MapParseOk);
    ASSERT_EQ(map->players.size(), 1u);
    const CPlayer* p = map->FirstPlayer();
    EXPECT_STREQ(p->Name(), "NoName");
    // This gold belongs to the parser's default player. An entry built directly with an index and
    // a colour starts with 0.
    EXPECT_EQ(p->gold, 5000);
    EXPECT_EQ(p->index, 1);
    EXPECT_EQ(p->colour, 1);
    EXPECT_EQ(p->flags, 0);
}

TEST(MapParse, NoGeneralBlockGivesTheDefaults) {
    // Without a general block the size is 16 by 16, hence 256 cells in both layers. The twelve
    // zero bytes of logic are three empty lists, and they bring the file to the three blocks the
    // parser asks for.
    MapFileBuilder b;
    b.Add(MapBlockTiles, Tiles(256, 9), 44)
        .Add(MapBlockAltitudes, Layer(256, 3))
        .Add(MapBlockLogic, Layer(12));
    auto map = Parse(b.Bytes());
    ASSERT_EQ(map->resultCode, MapParseOk);
    EXPECT_EQ(map->width, 16);
    EXPECT_EQ(map->height, 16);
    // The 44 handed to Add with the tiles is not part of the tile data. It travels in the block's
    // header and the map keeps it.
    EXPECT_EQ(map->tilesHeaderWord, 44u);
    EXPECT_EQ(map->tiles, std::vector<WORD>(256, 9));
    EXPECT_EQ(map->altitudes, Layer(256, 3));
    // There is no objects block, yet the obstacle layer still has its full size, filled with
    // zeros.
    EXPECT_EQ(map->obstacles, Layer(256, 0));
    EXPECT_EQ(map->title, "");
    EXPECT_EQ(map->description, "");
    EXPECT_EQ(map->slots, 1u);
    EXPECT_EQ(map->slots2, 1u);
    EXPECT_EQ(map->darkness, 32u);
    EXPECT_EQ(map->contrast, 32u);
    EXPECT_EQ(map->sunAngle, 0.0f);
    // A file without any player block gets one player as well.
    EXPECT_EQ(map->players.size(), 1u);
}

TEST(MapParse, GeneralBlockFieldsAndTextsEndAtTheirFields) {
    MapGeneral g = General(20, 30);
    g.sunAngle = 0.25f;
    g.displayWord2 = 360;
    g.darkness = 21;
    g.contrast = 63;
    g.slots = 4;
    g.slots2 = 3;
    g.description = "First\nSecond";
    // The title field is overwritten after encoding, so that its 64 bytes hold no terminating zero
    // whatever the encoder does with long titles.
    std::vector<BYTE> general = EncodeGeneral(g);
    // A title that fills its 64 bytes without a zero keeps 63 characters.
    std::fill(general.begin() + 48, general.begin() + 112, BYTE('T'));
    MapFileBuilder b;
    b.Add(MapBlockGeneral, general)
        .Add(MapBlockTiles, Tiles(600))
        .Add(MapBlockAltitudes, Layer(600));
    auto map = Parse(b.Bytes());
    ASSERT_EQ(map->resultCode, MapParseOk);
    // Different width and height show that the two are not swapped. The layers above hold 20 times
    // 30, or 600, cells.
    EXPECT_EQ(map->width, 20);
    EXPECT_EQ(map->height, 30);
    EXPECT_EQ(map->sunAngle, 0.25f);
    EXPECT_EQ(map->displayWord2, 360u);
    EXPECT_EQ(map->darkness, 21u);
    EXPECT_EQ(map->contrast, 63u);
    EXPECT_EQ(map->slots, 4u);
    EXPECT_EQ(map->slots2, 3u);
    EXPECT_EQ(map->title, std::string(63, 'T'));
    EXPECT_EQ(map->description, "First\nSecond");
}

TEST(MapParse, UnknownBlocksAreSkippedByTheirSize) {
    Bytes junk;
    for (int i = 0; i < 100; ++i)
        junk.u8(0xEE);
    MapFileBuilder b;
    // The unknown block stands between known ones. If its 100 bytes were not skipped exactly, the
    // tiles header would be read from the wrong place.
    b.Add(MapBlockGeneral, EncodeGeneral(General()))
        .Add(12, junk.b)
        .Add(MapBlockTiles, Tiles(256))
        .Add(MapBlockAltitudes, Layer(256, 2));
    auto map = Parse(b.Bytes());
    ASSERT_EQ(map->resultCode, MapParseOk);
    EXPECT_EQ(map->altitudes, Layer(256, 2));

    // An unknown block that reaches past the end of the file.
    MapBlockHeader h;
    h.kind = 12;
    // One more than the 100 bytes that follow.
    h.dataSize = 101;
    MapFileBuilder cut;
    // The count is raised to three because a count of two is refused as MapWrongBlockNumber, and
    // the parser would not get as far as the unknown block.
    cut.Add(MapBlockGeneral, EncodeGeneral(General())).AddRaw(h, junk.b).SetBlockCount(3);
    EXPECT_EQ(Parse(cut.Bytes())->resultCode, MapTruncated);
}

TEST(MapParse, MissingLayersAreReported) {
    // The objects block follows the altitudes as the order demands and makes up the third block,
    // so the missing tiles are the only thing left to report.
    MapFileBuilder noTiles;
    noTiles.Add(MapBlockGeneral, EncodeGeneral(General()))
        .Add(MapBlockAltitudes, Layer(256))
        .Add(MapBlockObjects, Layer(256));
    auto a = Parse(noTiles.Bytes());
    EXPECT_EQ(a->resultCode, MapNoTiles);
    EXPECT_FALSE(a->IsValid());
    EXPECT_STREQ(MapResultText(a->resultCode), "Tiles block not found");

    MapFileBuilder noAltitudes;
    // The third block is logic and not objects, since objects without altitudes before them are
    // refused for their order instead.
    noAltitudes.Add(MapBlockGeneral, EncodeGeneral(General()))
        .Add(MapBlockTiles, Tiles(256))
        .Add(MapBlockLogic, Layer(12));
    auto b = Parse(noAltitudes.Bytes());
    EXPECT_EQ(b->resultCode, MapNoAltitudes);
    EXPECT_FALSE(b->IsValid());
    EXPECT_STREQ(MapResultText(b->resultCode), "Altitudes block not found");
}

TEST(MapParse, StructuresOfKind33CarryTwoMoreWords) {
    MapGeneral g = General();
    g.structureCount = 2;
    Bytes s;
    // This record takes 28 bytes, because kind 33 has two more double words at its end. The record
    // of kind 34 below takes 20, which makes the 48 asserted.
    s.u32(0x0A80).u32(0x0B00).u32(33).u16(0).u32(2).u16(static_cast<WORD>(-4)).u32(0x10003).u32(5);
    s.u32(0x0C00).u32(0x0D10).u32(34).u16(3).u32(0x10001).u16(2);
    ASSERT_EQ(s.b.size(), 48u);
    auto map = Parse(Minimal(g).Add(MapBlockStructures, s.b).Bytes());
    ASSERT_EQ(map->resultCode, MapParseOk);
    ASSERT_EQ(map->structures.size(), 2u);
    const MapStructure& gate = *map->structures[0];
    // The cell is the coordinate divided by 256: 0x0A80 gives 10, with the 0x80 inside the cell
    // dropped.
    EXPECT_EQ(gate.cellX, 10);
    EXPECT_EQ(gate.cellY, 11);
    EXPECT_EQ(gate.kind, 33);
    EXPECT_EQ(gate.value, 0);
    EXPECT_EQ(gate.owner, 2);
    // The number is a signed 16-bit word, so 0xFFFC comes back as -4.
    EXPECT_EQ(gate.number, -4);
    // The low 16 bits count here: 0x10003 gives 3. The owner of the second structure is cut the
    // same way, from 0x10001 to 1.
    EXPECT_EQ(gate.extra1, 3);
    EXPECT_EQ(gate.extra2, 5);
    const MapStructure& shop = *map->structures[1];
    EXPECT_EQ(shop.cellX, 12);
    EXPECT_EQ(shop.cellY, 13);
    EXPECT_EQ(shop.kind, 34);
    EXPECT_EQ(shop.value, 3);
    EXPECT_EQ(shop.owner, 1);
    EXPECT_EQ(shop.extra1, 0);
    EXPECT_EQ(shop.number, 2);

    // The second record now has 19 of its 20 bytes.
    s.b.pop_back();
    EXPECT_EQ(Parse(Minimal(g).Add(MapBlockStructures, s.b).Bytes())->resultCode, MapBadBlock);
}

TEST(MapParse, ItemSetsAndMagicRecordsAreLinked) {
    const DWORD version = 990;
    std::vector<MapMagicRecord> magic(2);
    magic[0].cellX = 5;
    magic[0].cellY = 7;
    // No set member names this first record, so its first word must come through unchanged. The 77
    // of the other record is overwritten by the link.
    magic[0].firstWord = 9;
    magic[0].entries = {{12, 40}, {3, 9}};
    magic[1].selector = 2;
    magic[1].value = 0x050003;
    magic[1].firstWord = 77;
    std::vector<MapItemSet> sets(2);
    sets[0].AppendMember(0x8102);
    sets[0].AppendMember(0xE01);
    sets[0].AppendMember(0xE02);
    sets[0].worn[0] = 1;
    sets[0].magic[1] = 2; // links record 2 to member 1
    sets[0].magic[2] = 5; // names no record
    sets[1].x = 0x1080;
    sets[1].y = 0x2080;
    sets[1].gold = 120;
    sets[1].carrier = 99; // kept: no unit names this set
    MapGeneral g = General();
    g.itemSetCount = 2;
    g.unitCount = 2;
    std::vector<MapUnit> units(2);
    units[0].number = 14;
    // In memory the sets are counted from 0, so this names the first set. A set's magic numbers
    // are counted from 1, with 0 for none.
    units[0].itemSet = 0;
    units[1].number = 15;
    units[1].itemSet = 6; // beyond the sets
    // Magic records come before item sets and item sets before units. The parser refuses the
    // reverse orders, and each of these blocks is linked to the one before it.
    auto map = Parse(Minimal(g, version)
                         .Add(MapBlockMagic, EncodeMagic(magic, version))
                         .Add(MapBlockItemSets, EncodeItemSets(sets, version))
                         .Add(MapBlockUnits, EncodeUnits(units, version))
                         .Bytes());
    ASSERT_EQ(map->resultCode, MapParseOk);
    ASSERT_EQ(map->itemSets.size(), 2u);
    ASSERT_EQ(map->magic.size(), 2u);
    // The carrier is the number of the unit that names the set, 14, and not the unit's place in
    // the list.
    EXPECT_EQ(map->itemSets[0].carrier, 14);
    EXPECT_EQ(map->itemSets[0].codes, (std::vector<DWORD>{0x8102, 0xE01, 0xE02}));
    EXPECT_EQ(map->itemSets[0].worn, (std::vector<WORD>{1, 0, 0}));
    // Member 1 keeps its link to record 2. The 5 of member 2 is cleared to 0, as there are two
    // magic records.
    EXPECT_EQ(map->itemSets[0].magic, (std::vector<DWORD>{0, 2, 0}));
    EXPECT_EQ(map->itemSets[1].carrier, 99);
    EXPECT_EQ(map->itemSets[1].gold, 120u);
    EXPECT_EQ(map->itemSets[1].x, 0x1080u);
    EXPECT_EQ(map->units[0]->itemSet, 0);
    // Item set 6 does not exist, so the unit loses the reference and the file is still accepted.
    EXPECT_EQ(map->units[1]->itemSet, -1);
    EXPECT_EQ(map->magic[0].firstWord, 9u);
    EXPECT_EQ(map->magic[0].itemSet, -1);
    EXPECT_EQ(map->magic[0].entries, (std::vector<MapMagicEntry>{{12, 40}, {3, 9}}));
    // Linking writes the way back into the record: firstWord becomes the member's index, 1, and
    // itemSet the index of its set, 0.
    EXPECT_EQ(map->magic[1].firstWord, 1u);
    EXPECT_EQ(map->magic[1].itemSet, 0);
    EXPECT_EQ(map->magic[1].value, 0x050003u);

    // Before version 990 a magic record has no first word, before 989 a set no gold.
    EXPECT_EQ(MapMagicHeadSize(990), 26u);
    EXPECT_EQ(MapMagicHeadSize(989), 22u);
    EXPECT_EQ(MapItemSetHeadSize(989), 20u);
    EXPECT_EQ(MapItemSetHeadSize(988), 16u);
    auto old = Parse(Minimal(g, 988)
                         .Add(MapBlockMagic, EncodeMagic(magic, 988))
                         .Add(MapBlockItemSets, EncodeItemSets(sets, 988))
                         .Add(MapBlockUnits, EncodeUnits(units, 988))
                         .Bytes());
    ASSERT_EQ(old->resultCode, MapParseOk);
    // Gold and first word are not stored in version 988, so the 120 and the 9 given above are lost
    // and read as zero.
    EXPECT_EQ(old->itemSets[1].gold, 0u);
    EXPECT_EQ(old->magic[0].firstWord, 0u);
    // This 1 does not come from the file, which has no such word at version 988. The link sets it
    // after reading, so it is there in old maps too.
    EXPECT_EQ(old->magic[1].firstWord, 1u);
}

TEST(MapParse, LogicListsKeepTheirRecords) {
    MapLogicRecord drop;
    drop.name = "Drop";
    drop.type = 65538;
    drop.number = 3;
    drop.values[0] = 20;
    drop.values[1] = 30;
    // A long text in the tenth argument name shows that the names are read whole and at the right
    // place.
    drop.argumentNames[9] = std::string(63, 'a');
    MapLogicRecord check;
    check.name = "Count";
    check.type = 1;
    check.number = 4;
    check.extra = 1;
    check.kinds[0] = 2;
    MapPattern p;
    p.words[32] = 4;
    p.words[45] = 1;
    // The lists go in as instants, checks and patterns. Two equal checks are passed and the second
    // is compared below, which fails if the first is read at the wrong size.
    const std::vector<BYTE> logic = EncodeLogic({drop}, {check, check}, {p});
    // Twelve bytes for the three counts, 796 for each of the three instant and check records, and
    // 184 for the pattern.
    ASSERT_EQ(logic.size(), 12 + 3 * 796 + 184u);
    auto map = Parse(Minimal(General()).Add(MapBlockLogic, logic).Bytes());
    ASSERT_EQ(map->resultCode, MapParseOk);
    ASSERT_EQ(map->instants.size(), 1u);
    EXPECT_EQ(map->instants[0], drop);
    ASSERT_EQ(map->checks.size(), 2u);
    EXPECT_EQ(map->checks[1], check);
    ASSERT_EQ(map->patterns.size(), 1u);
    EXPECT_EQ(map->patterns[0], p);
    // The logic block may come before everything else.
    MapFileBuilder first;
    first.Add(MapBlockLogic, logic)
        .Add(MapBlockGeneral, EncodeGeneral(General()))
        .Add(MapBlockTiles, Tiles(256))
        .Add(MapBlockAltitudes, Layer(256));
    EXPECT_EQ(Parse(first.Bytes())->resultCode, MapParseOk);
}

TEST(MapParse, BlocksThatBreakTheRequiredOrderAreRefused) {
    const std::vector<BYTE> general = EncodeGeneral(General());
    // A magic block holds its own count, so even an empty one has bytes. Structures, players,
    // units and item sets are counted in the general block.
    const std::vector<BYTE> magic = EncodeMagic({}, MapNewestVersion);
    const struct {
        const char* what;
        std::vector<DWORD> kinds;
    } cases[] = {
        {"general after tiles", {1, 0, 2}},         {"general after altitudes", {2, 0, 1}},
        {"general after structures", {1, 2, 4, 0}}, {"general after players", {5, 0, 1, 2}},
        {"general after units", {6, 0, 1, 2}},      {"general after item sets", {8, 0, 1, 2}},
        {"objects before altitudes", {0, 1, 3, 2}}, {"objects without altitudes", {0, 1, 3}},
        {"magic after item sets", {0, 1, 2, 8, 9}}, {"item sets after units", {0, 1, 2, 6, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MapFileBuilder b;
        for (DWORD kind : c.kinds) {
            // Every block is valid for a 16 by 16 map whose counts are zero, where no bytes are
            // enough for structures, players, units and item sets. The order is therefore the only
            // thing to refuse.
            const std::vector<BYTE> data = kind == 0   ? general
                                           : kind == 1 ? Tiles(256)
                                           : kind <= 3 ? Layer(256)
                                           : kind == 9 ? magic
                                                       : std::vector<BYTE>();
            b.Add(kind, data);
        }
        auto map = Parse(b.Bytes());
        // Objects without any altitudes end here as well, and not as MapNoAltitudes, because the
        // objects block is met first.
        EXPECT_EQ(map->resultCode, MapBadBlockOrder);
        EXPECT_FALSE(map->IsValid());
    }
    // The same blocks in their order.
    MapFileBuilder good;
    // Magic, item sets and units keep their order among themselves, while structures and players
    // may come after the units.
    for (DWORD kind : {0, 1, 2, 3, 9, 8, 6, 4, 5})
        good.Add(kind, kind == 0   ? general
                       : kind == 1 ? Tiles(256)
                       : kind <= 3 ? Layer(256)
                       : kind == 9 ? magic
                                   : std::vector<BYTE>());
    EXPECT_EQ(Parse(good.Bytes())->resultCode, MapParseOk);
}

TEST(MapParse, FileHeaderFaults) {
    std::vector<BYTE> good = Minimal(General()).Bytes();
    // Offset 12 holds the block count and offset 16 the version. Each call patches a fresh copy,
    // so one case does not affect the next.
    auto with = [&](size_t offset, DWORD value) {
        std::vector<BYTE> b = good;
        PutLE32(b.data() + offset, value);
        return b;
    };
    EXPECT_EQ(Parse(good)->resultCode, MapParseOk);
    std::vector<BYTE> badMagic = good;
    // The last of the four magic bytes: a match of the first three is not enough.
    badMagic[3] = 'X';
    EXPECT_EQ(Parse(badMagic)->resultCode, MapNotMapFile);
    // An empty file has no magic to compare and is no map file. Ten bytes that begin with the
    // right magic are a truncated one, as the last case here shows.
    EXPECT_EQ(Parse({})->resultCode, MapNotMapFile);
    EXPECT_EQ(Parse(with(12, 2))->resultCode, MapWrongBlockNumber);
    EXPECT_EQ(Parse(with(16, 1002))->resultCode, MapVersionTooNew);
    EXPECT_STREQ(MapResultText(MapVersionTooNew), "Map version too new (update loader!)");
    // More blocks counted than the file holds.
    EXPECT_EQ(Parse(with(12, 4))->resultCode, MapTruncated);
    // A header cut short after the magic.
    EXPECT_EQ(Parse(std::vector<BYTE>(good.begin(), good.begin() + 10))->resultCode, MapTruncated);
}

TEST(MapParse, Version1000IsReadLikeTheOthers) {
    MapGeneral g = General();
    g.unitCount = 1;
    // Version 1000 has the full record of 70 bytes, template id included.
    const std::vector<BYTE> unit = UnitBytes(1000, 4, 2, 0);
    ASSERT_EQ(unit.size(), 70u);
    auto map = Parse(Minimal(g, 1000).Add(MapBlockUnits, unit).Bytes());
    ASSERT_EQ(map->resultCode, MapParseOk);
    ASSERT_EQ(map->units.size(), 1u);
    EXPECT_EQ(map->units[0]->number, 4);
    EXPECT_EQ(map->units[0]->templateId, 17u);
}

TEST(MapParse, BlocksSmallerThanTheirContentAreRefused) {
    MapGeneral g = General();
    const std::vector<BYTE> general = EncodeGeneral(g);
    // Block kinds are given by number here: 0 general, 1 tiles, 2 altitudes, 3 objects, 4
    // structures, 5 players, 6 units, 7 logic, 8 item sets, 9 magic.
    auto build = [](std::initializer_list<std::pair<DWORD, std::vector<BYTE>>> blocks) {
        MapFileBuilder b;
        for (const auto& [kind, data] : blocks)
            b.Add(kind, data);
        return b.Bytes();
    };
    // Overwrites one double word of the general block: width at 0, height at 4, then the counts of
    // players at 28, structures at 32, units at 36 and item sets at 44.
    auto generalWith = [&](size_t offset, DWORD value) {
        std::vector<BYTE> b = general;
        PutLE32(b.data() + offset, value);
        return b;
    };
    // Most cases spoil one thing and leave the rest sound. Height 257 comes with layers of the
    // full 16 by 257 cells, so the height itself is refused. The 75 player bytes are one short of
    // a record, and the 183 pattern bytes one short of 184. In the cut item set, a head of 20
    // bytes and a member of 10 are followed by 15 bytes, too few for the next head.
    const struct {
        const char* what;
        std::vector<BYTE> file;
    } cases[] = {
        {"general block short", build({{0, std::vector<BYTE>(general.begin(), general.end() - 1)},
                                       {1, Tiles(256)},
                                       {2, Layer(256)}})},
        {"width 0", build({{0, generalWith(0, 0)}, {1, {}}, {2, {}}})},
        {"height 257",
         build({{0, generalWith(4, 257)}, {1, Tiles(16 * 257)}, {2, Layer(16 * 257)}})},
        {"tiles short", build({{0, general}, {1, Tiles(255)}, {2, Layer(256)}})},
        {"altitudes short", build({{0, general}, {1, Tiles(256)}, {2, Layer(255)}})},
        {"objects short", build({{0, general}, {1, Tiles(256)}, {2, Layer(256)}, {3, Layer(255)}})},
        {"a structure counted, none there",
         build({{0, generalWith(32, 1)}, {1, Tiles(256)}, {2, Layer(256)}, {4, {}}})},
        {"a player counted, none there",
         build({{0, generalWith(28, 1)}, {1, Tiles(256)}, {2, Layer(256)}, {5, Layer(75)}})},
        {"all the units a count can name",
         build(
             {{0, generalWith(36, 0xFFFFFFFF)}, {1, Tiles(256)}, {2, Layer(256)}, {6, Layer(70)}})},
        {"instants past the block",
         build({{0, general}, {1, Tiles(256)}, {2, Layer(256)}, {7, Bytes().u32(0x7FFFFFFF).b}})},
        {"patterns past the block",
         build({{0, general},
                {1, Tiles(256)},
                {2, Layer(256)},
                {7, Bytes().u32(0).u32(0).u32(1).append(Layer(183)).b}})},
        {"logic without its third count",
         build({{0, general}, {1, Tiles(256)}, {2, Layer(256)}, {7, Bytes().u32(0).u32(0).b}})},
        {"members past the block",
         build({{0, generalWith(44, 1)},
                {1, Tiles(256)},
                {2, Layer(256)},
                {8, Bytes().u32(0xFFFFFFFF).u32(0).u32(0).u32(0).u32(0).b}})},
        {"an item set's head cut",
         build(
             {{0, generalWith(44, 2)},
              {1, Tiles(256)},
              {2, Layer(256)},
              {8,
               Bytes().u32(1).u32(0).u32(0).u32(0).u32(0).append(Layer(10)).append(Layer(15)).b}})},
        {"magic entries past the block",
         build({{0, general},
                {1, Tiles(256)},
                {2, Layer(256)},
                {9, Bytes().u32(1).append(Layer(22)).u32(0x40000000).b}})},
        {"magic records past the block",
         build({{0, general}, {1, Tiles(256)}, {2, Layer(256)}, {9, Bytes().u32(0xFFFFFFFF).b}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto map = Parse(c.file);
        EXPECT_EQ(map->resultCode, MapBadBlock);
        EXPECT_FALSE(map->IsValid());
        // The layers must be empty after a fault, even where the tiles and altitudes came first
        // and were sound, so a refused map carries no half-read content.
        EXPECT_TRUE(map->tiles.empty() && map->altitudes.empty() && map->obstacles.empty());
    }
}

TEST(MapParse, LargerBlocksKeepTheirTailUnread) {
    MapGeneral g = General();
    g.structureCount = 1;
    std::vector<BYTE> general = EncodeGeneral(g);
    // The extra bytes are not zero, so any that slipped into a field or a layer would be seen. The
    // next block is found by the size in the header and not by where reading stopped.
    general.resize(general.size() + 40, 0xAB);
    std::vector<BYTE> tiles = Tiles(256, 21);
    tiles.resize(tiles.size() + 7, 0xFF);
    std::vector<BYTE> structures = EncodeStructures({MapStructure{3, 4, 15, 1, 1, 0, 0, 6}});
    // The general block counts one structure, so the eight bytes behind it are not taken for the
    // start of another.
    structures.resize(structures.size() + 8, 0xCD);
    MapFileBuilder b;
    b.Add(MapBlockGeneral, general)
        .Add(MapBlockTiles, tiles)
        .Add(MapBlockAltitudes, Layer(300, 4))
        .Add(MapBlockObjects, Layer(260, 1))
        .Add(MapBlockStructures, structures);
    auto map = Parse(b.Bytes());
    ASSERT_EQ(map->resultCode, MapParseOk);
    EXPECT_EQ(map->tiles, std::vector<WORD>(256, 21));
    // The layers are cut to the 256 cells of the map, although their blocks hold 300 and 260
    // bytes.
    EXPECT_EQ(map->altitudes, Layer(256, 4));
    EXPECT_EQ(map->obstacles, Layer(256, 1));
    ASSERT_EQ(map->structures.size(), 1u);
    EXPECT_EQ(*map->structures[0], (MapStructure{3, 4, 15, 1, 1, 0, 0, 6}));
}

TEST(MapParse, ReadsThroughTheFileLayer) {
    testing_support::TempDir dir;
    dir.Write("maps/small.tvm", Minimal(General(18, 17)).Bytes());
    auto saved = ReplaceFileSystem(std::make_unique<CFileSystem>(dir.Path().c_str()));
    // The file was written as maps/small.tvm. Backslashes and a different case must still lead to
    // it.
    auto map = ParseMapFile("MAPS\\Small.tvm");
    EXPECT_EQ(map->resultCode, MapParseOk);
    EXPECT_EQ(map->width, 18);
    // A missing file still gives a map object, with the reason in its resultCode, so callers can
    // ask for the text without a null check.
    auto missing = ParseMapFile("maps\\none.tvm");
    EXPECT_EQ(missing->resultCode, MapFileNotFound);
    EXPECT_STREQ(MapResultText(missing->resultCode), "File not found");
    // The checks above are EXPECT and not ASSERT, so the test goes on after a failure and the
    // former file system is put back.
    ReplaceFileSystem(std::move(saved));
}

TEST(MapFile, MadeMapsHoldTheirDefaults) {
    CMapFile blank(20, 18, 0x41, 7);
    EXPECT_EQ(blank.tiles, std::vector<WORD>(360, 0x41));
    EXPECT_EQ(blank.altitudes, Layer(360, 7));
    EXPECT_EQ(blank.obstacles, Layer(360, 0));
    // Comparing the bits pins the exact float. Even a neighbouring value would fail.
    EXPECT_EQ(std::bit_cast<DWORD>(blank.sunAngle), 0x3F490FDAu);
    EXPECT_EQ(blank.displayWord2, 360u);
    EXPECT_EQ(blank.darkness, 21u);
    EXPECT_EQ(blank.contrast, 63u);
    EXPECT_EQ(blank.tilesHeaderWord, 5u);
    ASSERT_EQ(blank.players.size(), 1u);
    EXPECT_TRUE(blank.IsValid());

    auto def = CMapFile::DefaultMap();
    EXPECT_EQ(def->width, 16);
    EXPECT_EQ(def->tiles, std::vector<WORD>(256, 17));
    EXPECT_EQ(def->altitudes, Layer(256, 63));
    EXPECT_EQ(def->sunAngle, 0.0f);
    EXPECT_EQ(def->darkness, 32u);
    // The tiles header word tells how a map was made: 5 for a blank map, 0 for the default map and
    // 7 for a copy.
    EXPECT_EQ(def->tilesHeaderWord, 0u);
    EXPECT_EQ(def->FirstPlayer()->gold, 0);

    blank.title = "T";
    // Relation 20 lies beyond the sixteen words a player record holds in the file, so the copy
    // must take the relations from memory to have it.
    blank.players[0]->relations[20] = 9;
    blank.units.push_back(std::make_unique<MapUnit>());
    auto copy = CMapFile::CopyOf(blank);
    EXPECT_EQ(copy->tilesHeaderWord, 7u);
    EXPECT_EQ(copy->tiles, blank.tiles);
    EXPECT_EQ(copy->title, "T");
    ASSERT_EQ(copy->players.size(), 1u);
    // The copy owns its own player entries: equal in content, but not the same objects, so a
    // change to one map does not reach the other.
    EXPECT_NE(copy->players[0].get(), blank.players[0].get());
    EXPECT_EQ(copy->players[0]->relations, blank.players[0]->relations);
    // Units are left out of a copy, although the source has one.
    EXPECT_TRUE(copy->units.empty());
}

TEST(PlayerEntry, NewEntriesAndCopies) {
    CPlayer p(3, 6);
    EXPECT_STREQ(p.Name(), "NoName");
    EXPECT_EQ(p.index, 3);
    EXPECT_EQ(p.colour, 6);
    EXPECT_EQ(p.gold, 0);
    EXPECT_EQ(p.relations, std::vector<WORD>(32, 0));
    EXPECT_EQ(p.Dump(), "CPlayer");
    EXPECT_TRUE(p.IsKindOf(CPlayer::Class));
    p.relations.resize(40);
    p.relations[39] = PlayerRelationSelf;
    // The view is ten characters long and runs past the zero, but the name ends there, at "Brand".
    p.SetName(std::string_view("Brand\0rest", 10));
    const CPlayer copy(p);
    // The copy keeps the grown list of 40 relations and does not fall back to the usual 32.
    EXPECT_EQ(copy.relations.size(), 40u);
    EXPECT_EQ(copy.RelationTo(39), PlayerRelationSelf);
    // An index past the end of the list reads as 0, so callers need not check the size first.
    EXPECT_EQ(copy.RelationTo(40), 0);
    EXPECT_STREQ(copy.Name(), "Brand");
    // Without arguments the name is empty. "NoName" comes from the constructor that takes an index
    // and a colour.
    CPlayer unnamed;
    EXPECT_STREQ(unnamed.Name(), "");
    EXPECT_EQ(unnamed.relations.size(), 32u);
}

} // namespace
