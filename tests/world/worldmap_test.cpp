/*
 * Builds maps from small in-memory sources and checks what each cell of the fixed 256 x 256 grid
 * holds afterwards. A MapSource carries tiles, objects and heights; Build turns them into a
 * CWorldMap, where tile codes become costs, tiles and obstacles become flags, and a border eight
 * cells wide is blocked. Cells are addressed by packed coordinates, also beyond the loaded size,
 * so many checks look there too. The rest covers refused data, loading over an existing map, the
 * playable rectangle, run-length coded marks and direction offsets.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "tests/world/mapfixture.h"
#include "world/map/terrain.h"
#include "world/map/worldmap.h"
#include "world/objects/spell.h"
#include "world/objects/unit.h"

using world_test::MapSource;

namespace {

BYTE StaticAt(const CWorldMap& map, int x, int y) {
    return map.StaticFlags(PackCell(x, y));
}

} // namespace

TEST(WorldMap, ASquareMapBlocksItsOwnBorder) {
    MapSource src(64, 64);
    // The byte holds 253, and Height gives it back as -3: heights are signed.
    src.heights[src.At(20, 30)] = static_cast<BYTE>(-3);
    const auto map = src.Build();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetWidth(), 64);
    EXPECT_EQ(map->GetHeight(), 64);
    EXPECT_EQ(map->MinX(), 8);
    // The playable range is inclusive: 64 - 8 - 1 = 55.
    EXPECT_EQ(map->MaxX(), 55);
    EXPECT_EQ(map->MaxY(), 55);
    EXPECT_EQ(map->MinCell(), PackCell(8, 8));
    EXPECT_EQ(map->MaxCell(), PackCell(55, 55));
    // Walks the whole grid and not just the map, so that a border flag written past column or row
    // 63 would show.
    for (int y = 0; y < kGridSize; ++y) {
        for (int x = 0; x < kGridSize; ++x) {
            const bool border = x < 64 && y < 64 && (x < 8 || x >= 56 || y < 8 || y >= 56);
            const BYTE want = border ? kBorderFlags : 0;
            ASSERT_EQ(StaticAt(*map, x, y), want) << x << "," << y;
            // The dynamic flags start out equal to the static ones.
            ASSERT_EQ(map->DynamicFlags(PackCell(x, y)), want) << x << "," << y;
        }
    }
    EXPECT_EQ(StaticAt(*map, 60, 10), 0x1F);
    EXPECT_EQ(map->Height(PackCell(20, 30)), -3);
    // Cost comes from the tile, here plain land at 8; the height of -3 doesn't change it.
    EXPECT_EQ(map->Cost(PackCell(20, 30)), 8);
    // Beyond the loaded size the grid stays as it was made.
    EXPECT_EQ(map->Cost(PackCell(100, 100)), 1);
}

TEST(WorldMap, AMapThatIsNotSquareAlsoBlocksTheGridsEdges) {
    const auto map = MapSource(64, 80).Build();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->MaxX(), 55);
    EXPECT_EQ(map->MaxY(), 71);
    // Two borders meet here: the map's own, inside 64 x 80, and the outer eight cells of the grid.
    // (248, 100) is blocked by the second alone, since 248 = 256 - 8. (56, 100) is in a border
    // column but below row 79, so neither applies.
    struct Case {
        int x, y;
        bool border;
    } cases[] = {
        {0, 40, true},    {7, 200, true},    {8, 8, false},    {55, 71, false},
        {56, 40, true},   {63, 79, true},    {64, 40, false},  {40, 72, true},
        {40, 80, false},  {100, 100, false}, {248, 100, true}, {255, 0, true},
        {100, 248, true}, {100, 7, true},    {56, 100, false}, {30, 79, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StaticAt(*map, c.x, c.y), c.border ? kBorderFlags : 0) << c.x << "," << c.y;
}

TEST(WorldMap, TileCodesGiveKindAndCost) {
    const CMapParameters defaults;
    // Mixed costs are divided as integers and lose the fraction: 0x045 gives 26 / 4 = 6 and 0x300
    // gives 30 / 4 = 7. A kind of 255 means no terrain and comes with cost 8, while the pair
    // holding zero has kind 0 and cost 255.
    struct Case {
        WORD code;
        BYTE kind;
        BYTE cost;
    } cases[] = {
        {0x045, 5, 6},   // cracked over land, shape 4: (3 x 6 + 8) / 4
        {0x1C0, 6, 13},  // mountain over stones, shape 2: (3 x 12 + 16) / 4
        {0x054, 1, 8},   // shape 1: the second kind
        {0x1C1, 8, 14},  // shape 3: (12 + 16) / 2, the first kind
        {0x111, 6, 12},  // shape 5: the first kind
        {0x300, 1, 7},   // road over land, shape 2: (3 x 8 + 6) / 4
        {0x343, 0, 255}, // a pair that holds zero
        {0x00E, 255, 8}, // nibble 14 and up: no terrain
        {0x208, 255, 8}, // the special set: nibble 8 and up
        {0x214, 1, 8},   // the special set: nibble 4 in row 1
        {0x204, 9, 8},   // ... in row 0
        {0x201, 9, 8},   // ... any other nibble
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TileTerrain(c.code, defaults.cost), (TileTerrainResult{c.kind, c.cost}))
            << std::hex << c.code;
    }
    CMapParameters cheapStones;
    // Only the stones' share changes: (3 x 4 + 16) / 4 = 7 where the default gave 13. The kind
    // doesn't depend on the costs.
    cheapStones.cost[kTerrainStones] = 4;
    EXPECT_EQ(TileTerrain(0x1C0, cheapStones.cost), (TileTerrainResult{6, 7}));
}

TEST(WorldMap, CellsTakeFlagsFromTilesAndObstacles) {
    // Flags and cost come from separate parts of the input: bit 13 blocks walkers but leaves the
    // cost at 8, or at 14 on a mountain tile. For 0x00E the cell costs 255, although TileTerrain
    // itself returns 8 with kind 255, so the load replaces the cost where there is no terrain.
    struct Case {
        const char* name;
        WORD tile;
        BYTE object;
        BYTE flags;
        BYTE cost;
    } cases[] = {
        {"open land", 0x000, 0, 0, 8},
        {"tile bit 13", 0x2000, 0, kCellBlocksWalkers, 8},
        {"mountain", 0x1C1, 0, kCellBlocksWalkers, 14},
        {"special set", 0x204, 0, kCellBlocksWalkers, 8},
        {"obstacle", 0x000, 7, kObstacleFlags, 8},
        {"obstacle on a blocked tile", 0x2000 | 0x1C1, 1, 5, 14},
        {"no terrain", 0x00E, 0, 0, 255},
        {"empty pair", 0x343, 0, 0, 255},
    };
    // Eight cases make the map 28 wide. They fill columns 9 to 16 of row 9, clear of the border
    // that starts again at column 20, so no border flags mix into the results.
    MapSource src(20 + static_cast<int>(std::size(cases)), 20);
    for (size_t i = 0; i < std::size(cases); ++i) {
        src.tiles[src.At(9 + static_cast<int>(i), 9)] = cases[i].tile;
        src.objects[src.At(9 + static_cast<int>(i), 9)] = cases[i].object;
    }
    const auto map = src.Build();
    ASSERT_NE(map, nullptr);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const WORD cell = PackCell(9 + static_cast<int>(i), 9);
        EXPECT_EQ(map->StaticFlags(cell), cases[i].flags) << cases[i].name;
        EXPECT_EQ(map->DynamicFlags(cell), cases[i].flags) << cases[i].name;
        EXPECT_EQ(map->Cost(cell), cases[i].cost) << cases[i].name;
    }
}

TEST(WorldMap, BadMapDataIsRefusedBeforeAnythingIsBuilt) {
    constexpr long kAll = -1; // width x height entries
    // The first four rows fail on size, the others on an array whose length isn't width x height,
    // by too few entries or too many. The negative row passes zero entries because -64 x 64 can't
    // be a vector's size.
    struct Case {
        const char* name;
        int width, height;
        long tiles, objects, heights;
    } cases[] = {
        {"300 x 10", 300, 10, kAll, kAll, kAll},
        {"16 wide", 16, 64, kAll, kAll, kAll},
        {"257 high", 64, 257, kAll, kAll, kAll},
        {"negative", -64, 64, 0, 0, 0},
        {"short tiles", 64, 64, 64 * 63, kAll, kAll},
        {"long objects", 64, 64, kAll, 64 * 64 + 1, kAll},
        {"no heights", 64, 64, kAll, kAll, 0},
    };
    for (const Case& c : cases) {
        auto size = [&](long n) {
            return static_cast<size_t>(n == kAll ? long{c.width} * c.height : n);
        };
        const std::vector<WORD> tiles(size(c.tiles));
        const std::vector<BYTE> objects(size(c.objects));
        const std::vector<BYTE> heights(size(c.heights));
        const CMapData data{c.width, c.height, tiles, objects, heights};
        std::string why;
        EXPECT_EQ(CWorldMap::Create(data, {}, nullptr, &why), nullptr) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
        // Create reports the same text as CheckMapData, so a caller can ask for the reason without
        // building a map.
        EXPECT_EQ(CheckMapData(data), why) << c.name;
    }
    // A refused load leaves a map as it was.
    auto map = MapSource(32, 32).Build();
    const CMapData bad{300, 10, {}, {}, {}};
    // Failure is reported by the return value, and the width and border flags read next are still
    // those of the 32 x 32 map.
    EXPECT_FALSE(map->LoadMapContents(bad));
    EXPECT_EQ(map->GetWidth(), 32);
    EXPECT_EQ(map->StaticFlags(PackCell(0, 0)), kBorderFlags);
    // The smallest and largest maps are built.
    EXPECT_NE(MapSource(17, 256).Build(), nullptr);
    // With eight blocked cells on each side, 17 is the first width that leaves a playable column,
    // and 256 fills the grid.
    EXPECT_NE(MapSource(256, 256).Build(), nullptr);
}

// A map loaded again holds nothing of the one before, beyond its size either: no flags, costs
// or heights, no entries, no reservations; loaded with other parameters, it is the map made
// with them.
TEST(WorldMap, AMapLoadedAgainKeepsNothingOfTheOneBefore) {
    // Everything set on this map lies at 100 or beyond, outside the 64 x 80 map loaded next. A
    // load that cleared only its own cells would leave it behind.
    MapSource large(200, 200);
    large.Block(100, 100);
    large.heights[large.At(150, 150)] = 9;
    auto map = large.Build();
    map->SetMark(120, 120);
    ASSERT_TRUE(map->SetCellMagic(PackCell(130, 130), CellSpecialRecord{kSpellFireArrow, 3}));
    Unit stander;
    map->MarkReservation(stander, PackCell(140, 140));
    MapSource small(64, 80);
    small.SetKind(20, 20, kTerrainSand);
    CMapParameters other;
    other.cost[kTerrainSand] = 33;
    other.staticIsntNeeded = 2;
    // Set before the load, so that the tile costs are worked out with the new table; the sand cell
    // then costs 33.
    map->SetParameters(other);
    ASSERT_TRUE(map->LoadMapContents(small.Data()));
    // The yardstick: a map built from the same source with the same parameters and no past,
    // compared cell by cell over the full grid.
    const auto fresh = small.Build(other);
    EXPECT_EQ(map->Parameters(), fresh->Parameters());
    EXPECT_EQ(map->Cost(PackCell(20, 20)), 33);
    for (int c = 0; c < kGridCells; ++c) {
        const WORD cell = static_cast<WORD>(c);
        ASSERT_EQ(map->Cost(cell), fresh->Cost(cell)) << c;
        ASSERT_EQ(map->StaticFlags(cell), fresh->StaticFlags(cell)) << c;
        ASSERT_EQ(map->DynamicFlags(cell), fresh->DynamicFlags(cell)) << c;
        ASSERT_EQ(map->Height(cell), fresh->Height(cell)) << c;
    }
    // Entries and reservations aren't among the cell values compared above, so they are checked on
    // their own.
    EXPECT_EQ(map->Entries().Count(), 0);
    EXPECT_EQ(map->ReservedBy(PackCell(140, 140), kCellWalkerHere), nullptr);
}

TEST(WorldMap, PlayableRectangle) {
    const auto map = MapSource(64, 80).Build();
    // Both ends count as inside. Coordinates have to be compared as full integers: 300 cut to a
    // byte would be 44, which lies between 8 and 55.
    struct Case {
        int x, y;
        bool inside;
    } cases[] = {{8, 8, true},    {55, 71, true}, {7, 30, false},  {56, 30, false},
                 {30, 72, false}, {30, 7, false}, {-1, 30, false}, {300, 30, false}};
    for (const Case& c : cases)
        EXPECT_EQ(map->IsInside(c.x, c.y), c.inside) << c.x << "," << c.y;
    // Before a map is loaded the grid counts as 128 x 128.
    const CWorldMap empty({}, nullptr);
    // The same eight-cell border applies to the default size: 128 - 8 - 1 = 119 is the last cell
    // inside.
    EXPECT_EQ(empty.GetWidth(), 128);
    EXPECT_TRUE(empty.IsInside(119, 119));
    EXPECT_FALSE(empty.IsInside(120, 119));
}

TEST(WorldMap, MarksAreEncodedAsRuns) {
    auto map = MapSource(64, 64).Build();
    // Filled beforehand to show that EncodeMarks replaces the content and doesn't append to it.
    std::vector<WORD> runs{1, 2, 3};
    map->EncodeMarks(runs);
    // The first value tells whether the first cell is marked, and the rest are run lengths that
    // alternate from there. Only the playable 48 x 48 cells are counted, so an unmarked map is one
    // run of 2304.
    EXPECT_EQ(runs, (std::vector<WORD>{0, 48 * 48}));

    map->SetMark(8, 8);
    map->SetMark(9, 8);
    map->SetMark(55, 8);
    map->SetMark(8, 9);
    map->SetMark(55, 55);
    EXPECT_TRUE(map->IsMarked(9, 8));
    // A mark is a bit of the dynamic flags.
    EXPECT_EQ(map->DynamicFlags(PackCell(9, 8)) & kCellMark, kCellMark);
    map->EncodeMarks(runs);
    // Rows follow each other without a break: (55, 8) ends one and (8, 9) starts the next, so they
    // form one run of 2. The runs 2 + 45 + 2 + 2254 + 1 add up to 2304.
    EXPECT_EQ(runs, (std::vector<WORD>{kCellMark, 2, 45, 2, 48 * 46 + 46, 1}));

    map->ClearMark(8, 8);
    EXPECT_FALSE(map->IsMarked(8, 8));
    EXPECT_EQ(map->DynamicFlags(PackCell(8, 8)), 0);
    map->EncodeMarks(runs);
    // With (8, 8) cleared the code starts at 0, and the first run of 2 splits into one unmarked
    // and one marked cell. The later runs stay as they were.
    EXPECT_EQ(runs, (std::vector<WORD>{0, 1, 1, 45, 2, 48 * 46 + 46, 1}));
}

TEST(WorldMap, DirectionOffsets) {
    // A row is 256 cells, so each offset is 256 times the step in y plus the step in x. The list
    // begins one row up and turns through +x: -255 is one up and one right, 257 one down and one
    // right.
    const int expected[kDirections] = {-256, -255, 1, 257, 256, 255, -1, -257};
    for (int d = 0; d < kDirections; ++d)
        EXPECT_EQ(CWorldMap::DirectionOffset(d), expected[d]) << d;
}
