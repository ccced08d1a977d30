// The host's map messages on the client: the scenario it names, the dead-object runs and the
// area layers over blocks of cells, with the blocks and lists a faulty host could send.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "battle/battleview.h"
#include "foundation/catalogues/terraintiles.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "tests/battle/clientfixture.h"
#include "tests/net/nettest.h"

namespace battle_test {
namespace {

using MapUpdateTest = ClientTest;

// Collects the flagged cells as (x, y) pairs in a set, so a test compares the whole map at once
// and a flag on an unexpected cell fails it too.
std::set<std::pair<int, int>> BurntCells(const CTerrainMap& map) {
    std::set<std::pair<int, int>> cells;
    for (int y = 0; y < map.height; ++y)
        for (int x = 0; x < map.width; ++x)
            if (map.Tile(x, y) & TileBurnt)
                cells.insert({x, y});
    return cells;
}

// A mark's key holds x in the low byte and y in the high byte, so cell (30, 20) has the key 30 +
// 20 * 256 = 5150. The bit is that of one layer, 1 << layer.
std::set<std::pair<int, int>> MarkedCells(const CBattleView& view, DWORD bit) {
    std::set<std::pair<int, int>> cells;
    view.cellMarks.ForEach([&](WORD key, const DWORD& marks) {
        if (marks & bit)
            cells.insert({key & 0xFF, key >> 8});
    });
    return cells;
}

// The extension may be in either case and the stem may hold spaces. Separators, a drive colon, a
// doubled dot, a control character, an empty stem or text after the extension make the name
// refused.
TEST(ScenarioName, OnlyABareMapNameIsOpened) {
    const struct {
        const char* name;
        bool ok;
    } cases[] = {
        {"1.tvm", true},         {"glade.TVM", true},      {"Old Mill 2.tvm", true},
        {"..\\x.tvm", false},    {"a\\b.tvm", false},      {"a/b.tvm", false},
        {"/tmp/x.tvm", false},   {"C:x.tvm", false},       {"\\x.tvm", false},
        {"x..tvm", false},       {".tvm", false},          {"", false},
        {"x.tvm.txt", false},    {"x.tv", false},          {"x\t.tvm", false},
        {"scenario\\1.tvm", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsScenarioName(c.name), c.ok) << c.name;
}

// The host reads a map with a mission number from the scenario folder; the client opens the
// same file, and in single player always looks there.
TEST_F(MapUpdateTest, TheScenarioIsOpenedFromTheScenarioFolderForAMissionOrInSinglePlayer) {
    OpenLinked();
    MountArchive("scenario.res");
    MountArchive("graphics.res");
    // The rows show where the maps lie: 1.tvm is found only through the scenario folder and
    // glade.tvm only outside it. A mission number or single player therefore turns the result for
    // both.
    const struct {
        int mode;
        const char* name;
        int mission;
        int side; // 0: not found
    } cases[] = {
        {SessionSinglePlayer, "1.tvm", 0, 64},
        {SessionSinglePlayer, "1.tvm", 1, 64},
        {SessionSinglePlayer, "glade.tvm", 0, 0},
        {SessionClient, "glade.tvm", 0, 32},
        {SessionHostAndPlay, "glade.tvm", 0, 32},
        {SessionHostAndPlay, "1.tvm", 0, 0},
        {SessionHostAndPlay, "1.tvm", 1, 64},
        {SessionClient, "1.tvm", 1, 64},
        {SessionClient, "glade.tvm", 3, 0},
        {SessionClient, "..\\glade.tvm", 0, 0},
        {SessionClient, "..\\glade.tvm", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in mode " + std::to_string(c.mode) + ", mission " +
                     std::to_string(c.mission));
        SessionMode = c.mode;
        // The records are emptied for each row, so the counts below belong to one load.
        ForgetSeen();
        probe->seen.clear();
        view().fogChanged = 0;
        view().LoadScenario(c.name, c.mission);
        // A failed load must also drop the map of the row before and ask once for the battle to be
        // closed.
        if (c.side == 0) {
            EXPECT_EQ(view().TerrainMap(), nullptr);
            EXPECT_EQ(probe->Count(MsgCloseBattle), 1);
            continue;
        }
        ASSERT_NE(view().TerrainMap(), nullptr);
        EXPECT_EQ(view().mapWidth, c.side);
        EXPECT_EQ(view().fogChanged, 1);
        // Comparing the whole record proves that the right column got this one message and no
        // other.
        EXPECT_EQ(RightColumn().seen,
                  (std::vector<Seen>{{MsgViewReady, reinterpret_cast<WPARAM>(&view()), 0}}));
        EXPECT_EQ(probe->Count(MsgCloseBattle), 0);
        // The tile sheets of the map's terrain are there.
        const unsigned groups = view().TerrainMap()->TerrainGroupMask();
        for (int g = 0; g < TerrainGroupCount; ++g)
            EXPECT_EQ(TerrainTiles[size_t(g * TerrainSheetsPerGroup)] != nullptr,
                      ((groups >> g) & 1) != 0)
                << g;
    }
    // TerrainTiles is shared outside this test, so the sheets are released before the next one
    // runs.
    FreeTerrainTiles();
}

TEST_F(MapUpdateTest, RunsFlagTheInnerAreaRowByRow) {
    Open();
    // The first word is the value to start with, the others are run lengths, and the value turns
    // over after each run. {1, 3, 2} flags three cells and clears two. The count starts at (8, 8)
    // and wraps at the inner width: at map width 20 that is 4 columns, so {1, 5} ends on (8, 9).
    const struct {
        int width;
        std::vector<WORD> runs;
        std::set<std::pair<int, int>> burnt;
    } cases[] = {
        {40, {1, 3, 2}, {{8, 8}, {9, 8}, {10, 8}}},
        {20, {1, 3, 2}, {{8, 8}, {9, 8}, {10, 8}}},
        {40, {0, 3, 2}, {{11, 8}, {12, 8}}},
        // A run of 0 only turns the value over.
        {40, {1, 0, 2}, {}},
        {20, {1, 5}, {{8, 8}, {9, 8}, {10, 8}, {11, 8}, {8, 9}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        view().SetTerrainMap(FlatMap(c.width, 20));
        CTerrainMap& map = *view().TerrainMap();
        // Cells that the second run clears were flagged before.
        for (auto [x, y] : {std::pair{11, 8}, {12, 8}, {8, 9}})
            if (map.Contains(x, y))
                map.tiles[map.Index(x, y)] |= TileBurnt;
        view().ApplyDeadObjectRuns(c.runs.data(), static_cast<int>(c.runs.size()));
        std::set<std::pair<int, int>> expected = c.burnt;
        // What no run reached keeps its flag.
        for (auto [x, y] : {std::pair{11, 8}, {12, 8}, {8, 9}}) {
            // The inner area leaves out 8 cells on each side, so the last inner column is width -
            // 9: 31 for a width of 40 and 11 for 20.
            const bool inner = x >= 8 && x <= c.width - 9;
            // The cell's place in the row by row count: at width 20, (8, 9) is 1 * 4 + 0 = 4, the
            // fifth cell.
            const int index = (y - 8) * (c.width - 16) + (x - 8);
            int reached = 0;
            // Starts at 1 because the first word is a value and not a length.
            for (size_t k = 1; k < c.runs.size(); ++k)
                reached += c.runs[k];
            if (map.Contains(x, y) && (!inner || index >= reached))
                expected.insert({x, y});
        }
        EXPECT_EQ(BurntCells(map), expected);
        // The other bits stay.
        EXPECT_EQ(map.Tile(8, 8) & ~TileBurnt, TileExplored | 1 << 6);
    }
}

TEST_F(MapUpdateTest, AnOverlongRunListStopsAtTheEndOfTheInnerArea) {
    Open();
    view().SetTerrainMap(FlatMap(20, 20));
    const std::vector<WORD> before = view().TerrainMap()->tiles;
    // The inner area of a 20 by 20 map has 4 * 4 = 16 cells, so the first run already covers it,
    // and the later ones must neither clear cells nor write beyond it.
    const std::vector<WORD> runs = {1, 1000, 5000, 65535};
    view().ApplyDeadObjectRuns(runs.data(), static_cast<int>(runs.size()));
    std::set<std::pair<int, int>> inner;
    for (int y = 8; y <= 11; ++y)
        for (int x = 8; x <= 11; ++x)
            inner.insert({x, y});
    EXPECT_EQ(BurntCells(*view().TerrainMap()), inner);
    // A map without an inner area takes nothing.
    view().SetTerrainMap(FlatMap(16, 40));
    // Width 16 minus two borders of 8 leaves no columns, although the height leaves 24 rows; the
    // runs have nowhere to go.
    view().ApplyDeadObjectRuns(runs.data(), static_cast<int>(runs.size()));
    EXPECT_TRUE(BurntCells(*view().TerrainMap()).empty());
}

TEST_F(MapUpdateTest, ABlockOfNineByNineUsesEightyOneMaskBits) {
    Open();
    view().SetTerrainMap(FlatMap(64, 64));
    // The values cover the first bit, both sides of a byte's and a row's end, the middle and the
    // last cell. Bit 40 is byte 5, bit 0, and marks (10 + 4, 20 + 4) = (14, 24).
    for (int n : {0, 8, 9, 40, 80}) {
        SCOPED_TRACE(n);
        std::array<BYTE, 12> mask{};
        // Bits are counted from the lowest of each byte. The 12 bytes hold 96 bits and the block
        // uses 81, so the bit set in the last byte, number 95, belongs to no cell.
        mask[size_t(n >> 3)] = static_cast<BYTE>(1 << (n & 7));
        // Bits past the block's cells are not read.
        mask[11] |= 0x80;
        view().ApplyAreaCells(10, 20, 9, 9, 5, mask.data(), 1);
        EXPECT_EQ(MarkedCells(view(), 1u << 5),
                  (std::set<std::pair<int, int>>{{10 + n % 9, 20 + n / 9}}));
        view().ApplyAreaCells(10, 20, 9, 9, 5, mask.data(), 0);
        EXPECT_EQ(view().cellMarks.Size(), 0u);
    }
}

TEST_F(MapUpdateTest, SwitchingOffTheLastLayerRemovesTheCellsMark) {
    Open();
    view().SetTerrainMap(FlatMap(64, 64));
    const std::array<BYTE, 12> one = {0x01};
    view().ApplyAreaCells(30, 30, 1, 1, 4, one.data(), 1);
    view().ApplyAreaCells(30, 30, 1, 1, 7, one.data(), 1);
    ASSERT_NE(view().cellMarks.Find(30 | 30 << 8), nullptr);
    // One DWORD per cell carries a bit for each layer: 1 << 4 and 1 << 7 together are 0x90.
    EXPECT_EQ(*view().cellMarks.Find(30 | 30 << 8), 0x90u);
    // Cleared here so that the values checked below can only come from switching a layer off.
    view().forceFullDirty = 0;
    view().FullRedraw = 0;
    view().ApplyAreaCells(30, 30, 1, 1, 4, one.data(), 0);
    EXPECT_EQ(*view().cellMarks.Find(30 | 30 << 8), 0x80u);
    EXPECT_EQ(view().forceFullDirty, 1);
    EXPECT_EQ(view().FullRedraw, 1);
    view().ApplyAreaCells(30, 30, 1, 1, 7, one.data(), 0);
    // The entry itself goes when its last bit does; an entry left at zero would still be counted
    // by Size and visited by ForEach.
    EXPECT_EQ(view().cellMarks.Find(30 | 30 << 8), nullptr);
    // Switching on does not ask for the whole view.
    view().forceFullDirty = 0;
    view().ApplyAreaCells(30, 30, 1, 1, 7, one.data(), 1);
    EXPECT_EQ(view().forceFullDirty, 0);
}

TEST_F(MapUpdateTest, DeadObjectsFlashOnlyWhenTheirObjectHasADeadForm) {
    Open();
    auto living = std::make_unique<CObjectDesc>();
    living->deadObject = 1;
    auto plain = std::make_unique<CObjectDesc>();
    std::vector<std::unique_ptr<CObjectDesc>> saved;
    // The catalogue is global, so its contents are set aside and put back at the end. Its entries
    // count from 0 while the map's object numbers count from 1: object 1 is the first entry, the
    // one with a dead form.
    saved.swap(ObjectDescs);
    ObjectDescs.push_back(std::move(living));
    ObjectDescs.push_back(std::move(plain));

    view().SetTerrainMap(FlatMap(64, 64));
    CTerrainMap& map = *view().TerrainMap();
    map.objects[map.Index(20, 20)] = 1; // has a dead form
    map.objects[map.Index(21, 20)] = 2; // has none
    map.objects[map.Index(22, 20)] = 1; // already dead
    // Flagged before the call, so this cell shows that an object already dead does not flash a
    // second time.
    map.tiles[map.Index(22, 20)] |= TileBurnt;
    const std::array<BYTE, 12> row = {0x0F}; // (20..23, 20)
    const int origin = view().ambientOriginX;
    // Layer 3 sets the burnt flag on all four cells, the empty one at (23, 20) included; the flash
    // depends on the object, the flag does not.
    view().ApplyAreaCells(20, 20, 4, 1, 3, row.data(), 1);
    std::set<WORD> flashes;
    view().flashCells.ForEach([&](WORD key, const int& age) {
        EXPECT_EQ(age, 0);
        flashes.insert(key);
    });
    EXPECT_EQ(flashes, std::set<WORD>{20 | 20 << 8});
    EXPECT_EQ(BurntCells(map), (std::set<std::pair<int, int>>{{20, 20}, {21, 20}, {22, 20},
                                                              {23, 20}}));
    // The origin moves on by 4 with this call and by 4 again when the layer goes off, so it never
    // returns to its old value here.
    EXPECT_EQ(view().ambientOriginX, origin + 4);
    view().ApplyAreaCells(20, 20, 4, 1, 3, row.data(), 0);
    EXPECT_EQ(view().ambientOriginX, origin + 8);
    // The flag stays once the layer is off.
    EXPECT_EQ(BurntCells(map).size(), 4u);

    // Reached even after a failed check, since the EXPECT macros above do not leave the test.
    ObjectDescs.swap(saved);
}

TEST_F(MapUpdateTest, BrightAndDarkLayersShadeTwoByTwoCellsAndOffShadesAgain) {
    Open();
    view().SetTerrainMap(FlatMap(64, 64));
    CTerrainMap& map = *view().TerrainMap();
    // Shades the level map first, so that flat is the value to which switching a layer off must
    // return.
    map.ShadeTerrain(0, 0, 0, 0);
    const BYTE flat = map.Shade(30, 30);
    const std::array<BYTE, 12> one = {0x01};
    // One marked cell sets the shade of the 2 by 2 cells that start at it: 0 for layer 12, and 80
    // for layer 17 below. The check at (32, 30) shows that the effect ends there.
    view().ApplyAreaCells(30, 30, 1, 1, 12, one.data(), 1);
    for (auto [x, y] : {std::pair{30, 30}, {31, 30}, {30, 31}, {31, 31}})
        EXPECT_EQ(map.Shade(x, y), 0);
    EXPECT_EQ(map.Shade(32, 30), flat);
    view().ApplyAreaCells(40, 40, 1, 1, 17, one.data(), 1);
    EXPECT_EQ(map.Shade(41, 41), 80);
    view().ApplyAreaCells(30, 30, 1, 1, 12, one.data(), 0);
    view().ApplyAreaCells(40, 40, 1, 1, 17, one.data(), 0);
    // Switching off computes the shade anew, which also restores the neighbours that had no mark
    // of their own.
    for (auto [x, y] : {std::pair{30, 30}, {31, 31}, {40, 40}, {41, 41}})
        EXPECT_EQ(map.Shade(x, y), flat);
}

TEST_F(MapUpdateTest, FaultyBlocksChangeNothingOffTheMap) {
    Open();
    view().SetTerrainMap(FlatMap(64, 64));
    CTerrainMap& map = *view().TerrainMap();
    map.ShadeTerrain(0, 0, 0, 0);
    const std::vector<WORD> tiles = map.tiles;
    const std::vector<BYTE> shade = map.shade;
    std::array<BYTE, 12> all;
    all.fill(0xFF);
    // Each row breaks one limit and must be refused whole. 10 * 10 is 100 cells for 96 mask bits,
    // and 255 * 255 = 65025 would be 1 if cut to a byte.
    const struct {
        const char* name;
        int left, top, width, height, code;
    } refused[] = {
        {"more cells than mask bits", 10, 10, 10, 10, 14},
        {"a width that wraps", 10, 10, 255, 255, 14},
        {"a negative layer", 10, 10, 3, 3, 2},
        {"a layer past 31", 10, 10, 3, 3, 72},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        // The layer is code / 2 - 4: code 14 gives 3, code 2 gives -3 and code 72 gives 32. Layer
        // 3 is used for the size rows because it would also change the tiles, which are compared
        // below.
        view().ApplyAreaCells(r.left, r.top, r.width, r.height, r.code / 2 - 4, all.data(), 1);
        EXPECT_EQ(view().cellMarks.Size(), 0u);
        EXPECT_EQ(map.tiles, tiles);
    }
    // A block over the map's corner: only the cells on the map.
    for (int layer : {3, 12, 17}) {
        SCOPED_TRACE(layer);
        // The block spans 62 to 65 in both directions and the map ends at 63, so four of its 16
        // cells remain.
        view().ApplyAreaCells(62, 62, 4, 4, layer, all.data(), 1);
        EXPECT_EQ(MarkedCells(view(), 1u << layer),
                  (std::set<std::pair<int, int>>{{62, 62}, {63, 62}, {62, 63}, {63, 63}}));
        view().ApplyAreaCells(62, 62, 4, 4, layer, all.data(), 0);
    }
    EXPECT_EQ(view().cellMarks.Size(), 0u);
    // Stops short of rows and columns 62 and 63, where the block may change flags and shades; the
    // cells compared must be as they were.
    for (int y = 0; y < 62; ++y)
        for (int x = 0; x < 62; ++x) {
            ASSERT_EQ(map.Tile(x, y), tiles[map.Index(x, y)]);
            ASSERT_EQ(map.Shade(x, y), shade[map.Index(x, y)]);
        }
    // Without a map nothing is marked.
    view().SetTerrainMap(nullptr);
    view().ApplyAreaCells(10, 10, 3, 3, 5, all.data(), 1);
    EXPECT_EQ(view().cellMarks.Size(), 0u);
}

TEST_F(MapUpdateTest, TheHostsMapMessagesReachTheirOperations) {
    OpenLinked();
    view().SetTerrainMap(FlatMap(40, 40));
    // The area of the host's own golden bytes: code 25 is layer 8.
    const std::vector<BYTE> wire = {135, 25, 49, 59, 3, 3, 1, 0b0010'0010, 0b0000'0000,
                                    0,   0,  0,  0,  0, 0, 0, 0,           0,           0};
    CMsgMapBlock block;
    block.type = MsgAreaCells;
    // The first byte, 135, is the message type, which Read does not expect, so reading starts
    // behind it.
    nettest::VecIn in(std::vector<BYTE>(wire.begin() + 1, wire.end()));
    ASSERT_TRUE(block.Read(in));
    // The position in the bytes, (49, 59), lies off this 40 by 40 map, so the block is moved onto
    // it. Mask bits 1 and 5 in a block 3 wide are the offsets (1, 0) and (2, 1), giving (21, 21)
    // and (22, 22).
    block.left = 20;
    block.top = 21;
    Send(block);
    // Start value 1 and one run of 2: the first two cells of the inner area are flagged.
    Words(MsgSrvWords155, {1, 2});
    // Sent last, so that both map messages come before the tick named in the call below.
    Tick(1);
    EXPECT_TRUE(view().HandleServerMessages(MsgTick)) << ClientErrorCode;
    EXPECT_EQ(MarkedCells(view(), 1u << 8), (std::set<std::pair<int, int>>{{21, 21}, {22, 22}}));
    EXPECT_EQ(BurntCells(*view().TerrainMap()), (std::set<std::pair<int, int>>{{8, 8}, {9, 8}}));
}

} // namespace
} // namespace battle_test
