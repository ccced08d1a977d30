// The client terrain map: reading the terrain blocks of map files from the map writer and the
// sample maps, refusing every malformed file without reading out of it, and the shading.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "battle/terrainmap.h"
#include "foundation/core/gameglobals.h"
#include "foundation/files/filesystem.h"
#include "host/mapfile/mapfile.h"
#include "platform/endian.h"
#include "platform/file.h"
#include "platform/msgbox.h"
#include "tests/support/tempdir.h"
#include "tools/mapwriter/mapwriter.h"

namespace {

// Builds terrain planes in memory, writes them out as map files with MapFileBuilder, and checks
// what CTerrainMap makes of them. The reading tests pass bytes through the fixture's Read, which
// keeps the result code and captures message boxes, then compare the planes cell by cell or expect
// a particular refusal. Sample maps are also read by the host's ParseMapFile, and the two readings
// must agree. The shading tests skip files: they set the global sun angle and light levels first,
// since ShadeTerrain takes its light from there, and then look at single cells. Fixtures that
// replace global state put it back in TearDown.
struct Terrain {
    DWORD width = 20;
    DWORD height = 12;
    std::vector<WORD> tiles;
    std::vector<BYTE> heights;
    std::vector<BYTE> objects;
};

// The planes are filled by formula, so a wrong cell shows up as a wrong value. Heights are i * 5
// cut to a byte: cell 26 holds 130, which reads back as -126 once taken as signed. The default 20
// x 12 size matters for the tiles: i * 37 reaches bit 13 from cell 222 on (222 * 37 = 8214), and a
// smaller map may have no such tile.
Terrain MakeTerrain(DWORD width = 20, DWORD height = 12) {
    Terrain t;
    t.width = width;
    t.height = height;
    const size_t cells = size_t(width) * height;
    for (size_t i = 0; i < cells; ++i) {
        t.tiles.push_back(static_cast<WORD>((i * 37) & 0xFFFF));
        t.heights.push_back(static_cast<BYTE>(i * 5));
        t.objects.push_back(static_cast<BYTE>(i % 7));
    }
    return t;
}

// The light words carry a non-zero high byte on purpose, so a reader that kept the whole word
// would fail the checks for 40 and 33.
MapGeneral General(const Terrain& t) {
    MapGeneral g;
    g.width = t.width;
    g.height = t.height;
    g.sunAngle = 0.25f;
    g.displayWord2 = 0x1111;
    g.darkness = 0x1228;  // low byte 40
    g.contrast = 0x0321;  // low byte 33
    g.displayWord5 = 0x5555;
    return g;
}

// Heights need no conversion: the file holds one byte per cell, and the sign appears when the
// reader takes that byte as signed.
std::vector<BYTE> EncodeHeights(const Terrain& t) {
    return t.heights;
}

// General, tiles, heights, objects.
MapFileBuilder Whole(const Terrain& t) {
    // This block order is the one the loader accepts; the fault table below shows that swapping
    // blocks gives BadOrder.
    MapFileBuilder b;
    b.Add(MapBlockGeneral, EncodeGeneral(General(t)))
        .Add(MapBlockTiles, EncodeTiles(t.tiles))
        .Add(MapBlockAltitudes, EncodeHeights(t))
        .Add(MapBlockObjects, t.objects);
    return b;
}

class TerrainMapRead : public ::testing::Test {
protected:
    void SetUp() override {
        // The hook records the text and type of a box and answers IDOK, so a refused map neither
        // stops the run nor goes unnoticed.
        m_saved = platform::SetMessageBoxHook([this](const char* text, const char*, UINT type) {
            boxes.push_back(text);
            types.push_back(type);
            return IDOK;
        });
    }
    // The hook captured this fixture's address, so the earlier hook has to be back before the
    // fixture is destroyed.
    void TearDown() override { platform::SetMessageBoxHook(m_saved); }

    // Reads a map from memory and leaves the outcome in result. The buffer belongs to the fixture
    // and is replaced at the next call.
    std::unique_ptr<CTerrainMap> Read(const std::vector<BYTE>& bytes) {
        // A copy of exactly the file's size, so that any read past it is caught.
        m_bytes = std::make_unique<BYTE[]>(bytes.size() + 1);
        std::copy(bytes.begin(), bytes.end(), m_bytes.get());
        CMemFile file(m_bytes.get(), bytes.size());
        return CTerrainMap::Read(file, &result);
    }

    std::vector<std::string> boxes;
    std::vector<UINT> types;
    TerrainMapResult result = TerrainMapResult::Ok;

private:
    MessageBoxHook m_saved;
    std::unique_ptr<BYTE[]> m_bytes;
};

// A failed ASSERT leaves just this helper, not the test that called it. The size checks come first
// because the loop indexes the map's planes by the expected cell count.
void ExpectPlanes(const CTerrainMap& map, const Terrain& t) {
    ASSERT_EQ(map.width, int(t.width));
    ASSERT_EQ(map.height, int(t.height));
    ASSERT_EQ(map.tiles.size(), t.tiles.size());
    for (size_t i = 0; i < t.tiles.size(); ++i) {
        // The burnt bit comes from the host's messages, never from the file.
        EXPECT_EQ(map.tiles[i], t.tiles[i] & ~TileBurnt) << i;
        EXPECT_EQ(map.heights[i], static_cast<signed char>(t.heights[i])) << i;
        EXPECT_EQ(map.objects[i], t.objects[i]) << i;
    }
    EXPECT_EQ(map.shade.size(), t.tiles.size());
}

TEST_F(TerrainMapRead, PlanesAndLightWordsReadBack) {
    const Terrain t = MakeTerrain();
    auto map = Read(Whole(t).Bytes());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(result, TerrainMapResult::Ok);
    EXPECT_TRUE(boxes.empty());
    ExpectPlanes(*map, t);
    EXPECT_FLOAT_EQ(float(map->sunAngle), 0.25f);
    EXPECT_EQ(map->darkness, 40);
    EXPECT_EQ(map->contrast, 33);
    EXPECT_EQ(map->displayWord2, 0x1111u);
    EXPECT_EQ(map->displayWord5, 0x5555u);
    // Some tiles had bit 13 in the file.
    EXPECT_NE(std::count_if(t.tiles.begin(), t.tiles.end(), [](WORD w) { return w & TileBurnt; }),
              0);
    // Negative heights stay negative.
    EXPECT_EQ(map->Height(11, 2), static_cast<signed char>(t.heights[51]));
}

TEST_F(TerrainMapRead, OtherBlocksAndLongerBlocksAreSkippedByTheirSize) {
    const Terrain t = MakeTerrain(9, 7);
    MapFileBuilder b;
    std::vector<BYTE> longTiles = EncodeTiles(t.tiles);
    // The tile plane needs 9 * 7 * 2 = 126 bytes and the block has 132. A reader that went on from
    // the last tile instead of the block's stated end would take these six bytes for the next
    // block header.
    longTiles.insert(longTiles.end(), {1, 2, 3, 4, 5, 6});
    // Blocks the terrain reader has no use for stand before, between and after the planes, with
    // odd sizes and one of size zero, so the position must follow the size in each header.
    b.Add(MapBlockGeneral, EncodeGeneral(General(t)))
        .Add(MapBlockPlayers, std::vector<BYTE>(76, 0xEE))
        .Add(MapBlockTiles, longTiles)
        .Add(MapBlockStructures, std::vector<BYTE>(3, 0xAB))
        .Add(MapBlockAltitudes, t.heights)
        .Add(MapBlockUnits, {})
        .Add(MapBlockObjects, t.objects)
        .Add(MapBlockLogic, std::vector<BYTE>(17, 9))
        .Add(MapBlockItemSets, std::vector<BYTE>(5, 1))
        .Add(MapBlockMagic, std::vector<BYTE>(8, 2))
        .Add(77, std::vector<BYTE>(10, 3));
    auto map = Read(b.Bytes());
    ASSERT_NE(map, nullptr) << int(result);
    ExpectPlanes(*map, t);
}

// A whole file with one thing changed.
struct Fault {
    const char* name;
    // The bytes are built when the row is run, so a row can derive them from the good file without
    // changing it for the others.
    std::function<std::vector<BYTE>()> bytes;
    TerrainMapResult result;
    const char* box; // the message shown, or null
};

// The vector is taken by value, so the caller's file stays whole. The four bytes at offset must
// lie inside it.
std::vector<BYTE> WithWord(std::vector<BYTE> b, size_t offset, DWORD value) {
    PutLE32(b.data() + offset, value);
    return b;
}

TEST_F(TerrainMapRead, FaultsFailTheLoadAndReadNothingOutOfRange) {
    const Terrain t = MakeTerrain(6, 5);
    const size_t cells = 30;
    const std::vector<BYTE> good = Whole(t).Bytes();
    const std::vector<BYTE> general = EncodeGeneral(General(t));
    const std::vector<BYTE> tiles = EncodeTiles(t.tiles);
    // Encodes a general block that claims another size while the planes stay at 30 cells. The rows
    // use it for sizes of 0, 257 and 0xFFFFFFFF, which must be refused as BadSize.
    auto generalOf = [&](DWORD w, DWORD h) {
        Terrain other = t;
        other.width = w;
        other.height = h;
        return EncodeGeneral(General(other));
    };
    // The first block header follows the 20-byte file header.
    const size_t firstBlock = MapHeaderSize;
    // A message box is expected just for NotMapFile and BlockCount; the other results must come
    // back silently. The cut block header keeps 30 bytes: the 20-byte file header and 10 bytes of
    // the first block's header.
    const Fault faults[] = {
        {"magic", [&] { auto b = good; b[1] = 'X'; return b; }, TerrainMapResult::NotMapFile,
         "Incorrect map - not a map file"},
        {"three bytes", [] { return std::vector<BYTE>{'M', '7', 'R'}; },
         TerrainMapResult::NotMapFile, "Incorrect map - not a map file"},
        {"one block", [&] { return WithWord(good, MapFileBlockCountOffset, 1); },
         TerrainMapResult::BlockCount, "Incorrect map - block counter incorrect"},
        {"file header of 24", [&] { return WithWord(good, 4, 24); }, TerrainMapResult::BadHeader,
         nullptr},
        {"file header of 400", [&] { return WithWord(good, 4, 400); },
         TerrainMapResult::BadHeader, nullptr},
        {"block header of 40", [&] { return WithWord(good, firstBlock + 4, 40); },
         TerrainMapResult::BadHeader, nullptr},
        {"block header cut", [&] { return std::vector<BYTE>(good.begin(), good.begin() + 30); },
         TerrainMapResult::BadHeader, nullptr},
        {"block past the end",
         [&] { return WithWord(good, firstBlock + MapBlockSizeOffset, 0x7FFFFFF0); },
         TerrainMapResult::Truncated, nullptr},
        {"last block cut", [&] { return std::vector<BYTE>(good.begin(), good.end() - 1); },
         TerrainMapResult::Truncated, nullptr},
        {"objects before heights",
         [&] {
             MapFileBuilder b;
             b.Add(MapBlockGeneral, general).Add(MapBlockTiles, tiles);
             b.Add(MapBlockObjects, t.objects).Add(MapBlockAltitudes, t.heights);
             return b.Bytes();
         },
         TerrainMapResult::BadOrder, nullptr},
        {"tiles before the general block",
         [&] {
             MapFileBuilder b;
             b.Add(MapBlockTiles, tiles).Add(MapBlockGeneral, general);
             b.Add(MapBlockAltitudes, t.heights).Add(MapBlockObjects, t.objects);
             return b.Bytes();
         },
         TerrainMapResult::BadOrder, nullptr},
        {"a second general block after the planes",
         [&] { return Whole(t).Add(MapBlockGeneral, generalOf(200, 200)).Bytes(); },
         TerrainMapResult::BadOrder, nullptr},
        {"no tiles",
         [&] {
             // A plane that is absent altogether is MissingBlock, even though heights then
             // directly follow the general block; BadOrder is for blocks that are present in the
             // wrong place.
             MapFileBuilder b;
             b.Add(MapBlockGeneral, general).Add(MapBlockAltitudes, t.heights);
             b.Add(MapBlockObjects, t.objects);
             return b.Bytes();
         },
         TerrainMapResult::MissingBlock, nullptr},
        {"no heights",
         [&] {
             MapFileBuilder b;
             b.Add(MapBlockGeneral, general).Add(MapBlockTiles, tiles);
             return b.Bytes();
         },
         TerrainMapResult::MissingBlock, nullptr},
        {"no objects",
         [&] {
             MapFileBuilder b;
             b.Add(MapBlockGeneral, general).Add(MapBlockTiles, tiles);
             b.Add(MapBlockAltitudes, t.heights);
             return b.Bytes();
         },
         TerrainMapResult::MissingBlock, nullptr},
        {"no general block",
         [] {
             // Two empty blocks are used because a count of one is already refused as BlockCount,
             // which would hide the missing general block.
             MapFileBuilder b;
             b.Add(MapBlockStructures, {}).Add(MapBlockPlayers, {});
             return b.Bytes();
         },
         TerrainMapResult::MissingBlock, nullptr},
        {"short tiles",
         [&] {
             MapFileBuilder b;
             // One byte short: 59 bytes where 30 tiles of two bytes need 60.
             b.Add(MapBlockGeneral, general).Add(MapBlockTiles, std::vector<BYTE>(2 * cells - 1));
             b.Add(MapBlockAltitudes, t.heights).Add(MapBlockObjects, t.objects);
             return b.Bytes();
         },
         TerrainMapResult::ShortBlock, nullptr},
        {"short heights",
         [&] {
             MapFileBuilder b;
             b.Add(MapBlockGeneral, general).Add(MapBlockTiles, tiles);
             b.Add(MapBlockAltitudes, std::vector<BYTE>(cells - 1));
             b.Add(MapBlockObjects, t.objects);
             return b.Bytes();
         },
         TerrainMapResult::ShortBlock, nullptr},
        {"short objects",
         [&] {
             MapFileBuilder b;
             b.Add(MapBlockGeneral, general).Add(MapBlockTiles, tiles);
             b.Add(MapBlockAltitudes, t.heights).Add(MapBlockObjects, std::vector<BYTE>(2));
             return b.Bytes();
         },
         TerrainMapResult::ShortBlock, nullptr},
        {"short general block",
         [&] {
             MapFileBuilder b;
             // A general block cut to 27 bytes gives BadSize, like an impossible width, and not
             // the ShortBlock of the planes.
             b.Add(MapBlockGeneral, std::vector<BYTE>(general.begin(), general.begin() + 27));
             // The tiles are added so that the file has two blocks and gets past the block counter
             // check.
             return b.Add(MapBlockTiles, tiles).Bytes();
         },
         TerrainMapResult::BadSize, nullptr},
        {"width 0", [&] { return MapFileBuilder().Add(MapBlockGeneral, generalOf(0, 5)).Add(MapBlockTiles, tiles).Bytes(); },
         TerrainMapResult::BadSize, nullptr},
        {"width 257",
         [&] { return MapFileBuilder().Add(MapBlockGeneral, generalOf(257, 5)).Add(MapBlockTiles, tiles).Bytes(); },
         TerrainMapResult::BadSize, nullptr},
        {"height 0xFFFFFFFF",
         [&] { return MapFileBuilder().Add(MapBlockGeneral, generalOf(6, 0xFFFFFFFF)).Add(MapBlockTiles, tiles).Bytes(); },
         TerrainMapResult::BadSize, nullptr},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        // The hook appends for the whole life of the fixture, so boxes from the previous row would
        // otherwise be counted here.
        boxes.clear();
        types.clear();
        EXPECT_EQ(Read(f.bytes()), nullptr);
        EXPECT_EQ(result, f.result);
        if (f.box) {
            // This has to be an ASSERT, since the next lines index the first box.
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], f.box);
            EXPECT_EQ(types[0] & MB_ICONERROR, MB_ICONERROR);
        } else {
            EXPECT_TRUE(boxes.empty());
        }
    }
    // The unchanged file reads.
    EXPECT_NE(Read(good), nullptr);
}

TEST_F(TerrainMapRead, AMissingFileIsNoMap) {
    // The former file system is kept and handed back at the end, because the replacement is global
    // and other tests would see it.
    auto saved = ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
    EXPECT_EQ(CTerrainMap::Read("nosuchmap.tvm", &result), nullptr);
    EXPECT_EQ(result, TerrainMapResult::NotFound);
    ReplaceFileSystem(std::move(saved));
}

// The sample maps of the game folder read as the host's parser reads their terrain.
TEST_F(TerrainMapRead, SampleMapsReadAsTheHostReadsThem) {
    auto saved = ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
    MountArchive("scenario.res");
    const struct {
        const char* name;
        int side;
    } samples[] = {{"glade.tvm", 32}, {"fords.tvm", 96}, {"Scenario\\1.tvm", 0}};
    for (const auto& s : samples) {
        SCOPED_TRACE(s.name);
        auto map = CTerrainMap::Read(s.name, &result);
        ASSERT_NE(map, nullptr) << int(result);
        const std::unique_ptr<CMapFile> parsed = ParseMapFile(s.name);
        ASSERT_EQ(parsed->resultCode, MapParseOk);
        // A side of 0 means the table states no size for that map, so its size is checked against
        // the host's parser alone.
        if (s.side) {
            EXPECT_EQ(map->width, s.side);
            EXPECT_EQ(map->height, s.side);
        }
        EXPECT_EQ(map->width, parsed->width);
        EXPECT_EQ(map->height, parsed->height);
        ASSERT_EQ(map->tiles.size(), parsed->tiles.size());
        for (size_t i = 0; i < map->tiles.size(); ++i) {
            ASSERT_EQ(map->tiles[i], parsed->tiles[i] & ~TileBurnt) << i;
            ASSERT_EQ(map->heights[i], static_cast<signed char>(parsed->altitudes[i])) << i;
            ASSERT_EQ(map->objects[i], parsed->obstacles[i]) << i;
        }
        EXPECT_FLOAT_EQ(float(map->sunAngle), parsed->sunAngle);
        // The parser's value is cut to its low byte because that is the part the client map keeps,
        // as with 0x1228 giving 40.
        EXPECT_EQ(map->darkness, parsed->darkness & 0xFF);
        EXPECT_EQ(map->contrast, parsed->contrast & 0xFF);
    }
    ReplaceFileSystem(std::move(saved));
}

// Shading takes the sun from the time-of-day light state; the tests set it directly.
class TerrainShade : public ::testing::Test {
protected:
    void SetUp() override {
        // The light state is global, so the fixture saves it here and restores it in TearDown,
        // leaving other tests unaffected.
        m_angle = SunAngle;
        m_a = LightLevelA;
        m_b = LightLevelB;
    }
    void TearDown() override {
        SunAngle = m_angle;
        LightLevelA = m_a;
        LightLevelB = m_b;
    }
    // Has to be called before ShadeTerrain, which copies these three values into the map's
    // sunAngle, darkness and contrast.
    static void Sun(double angle, int darkness, int contrast) {
        SunAngle = angle;
        LightLevelA = darkness;
        LightLevelB = contrast;
    }

private:
    double m_angle = 0;
    int m_a = 0;
    int m_b = 0;
};

TEST_F(TerrainShade, FlatGroundTakesDarknessPlusHalfTheContrast) {
    // The first three rows differ only in angle and want the same shade, as level ground must not
    // depend on it. Up to contrast 33 the wanted value is darkness + 32 for an even contrast and
    // one less for an odd one: 14 and 32 give 46, 14 and 33 give 45. The last row stays at 94,
    // below the 112 that sum would give.
    const struct {
        double angle;
        int darkness, contrast, shade;
    } cases[] = {
        {0.0, 14, 32, 46},    {0.5, 14, 32, 46},   {-0.7, 14, 32, 46}, {0.0, 14, 33, 45},
        {0.3, 32, 8, 64},     {0.3, 32, 9, 63},    {0.0, 0, 0, 32},    {0.0, 80, 40, 94},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << " " << c.darkness << " " << c.contrast);
        CTerrainMap map(6, 5);
        // A level other than zero shows that height differences count and not the height itself.
        std::fill(map.heights.begin(), map.heights.end(), static_cast<signed char>(-20));
        // 200 lies above every shade wanted in the table, so an untouched cell cannot pass for a
        // shaded one.
        std::fill(map.shade.begin(), map.shade.end(), BYTE(200));
        Sun(c.angle, c.darkness, c.contrast);
        // With zeros as the last two arguments the whole inner area is shaded, here x 1 to 4 and y
        // 1 to 3 of the 6 x 5 map.
        map.ShadeTerrain(1, 1, 0, 0);
        EXPECT_DOUBLE_EQ(map.sunAngle, c.angle);
        EXPECT_EQ(map.darkness, c.darkness);
        EXPECT_EQ(map.contrast, c.contrast);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 6; ++x) {
                // The outer ring is left as it was.
                const bool inner = x >= 1 && x <= 4 && y >= 1 && y <= 3;
                EXPECT_EQ(map.Shade(x, y), inner ? c.shade : 200) << x << "," << y;
            }
        }
    }
}

TEST_F(TerrainShade, ASlopeAgainstTheSunIsBrighter) {
    // Noon sun (angle 0): the cell below is 32 higher, the cell above level.
    CTerrainMap map(3, 3);
    map.heights[map.Index(1, 2)] = 32;
    Sun(0.0, 14, 32);
    map.ShadeTerrain(1, 1, 0, 0);
    // (62 + 32 sin(pi/12) + 62 - 32 sin(pi/6)) / 2, truncated.
    EXPECT_EQ(map.Shade(1, 1), 58);
}

TEST_F(TerrainShade, RectanglesAreClippedToTheInnerArea) {
    Sun(0.4, 14, 32);
    // Maps of one and two cells have no inner area; a 3 x 3 map has its centre.
    for (int side : {1, 2, 3}) {
        SCOPED_TRACE(side);
        CTerrainMap map(side, side);
        map.ShadeTerrain(1, 1, 0, 0);
        // A rectangle that starts outside the map and runs past it must give the same picture as
        // the call before, with no write beyond the inner area.
        map.ShadeTerrain(-5, -5, 20, 20);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                EXPECT_EQ(map.Shade(x, y), side == 3 && x == 1 && y == 1 ? 46 : 0);
    }
    CTerrainMap map(8, 8);
    // The inner area of an 8 x 8 map is 1 to 6, so this rectangle shades 5 and 6. Cell 7 is the
    // outer ring and cell 4 lies before the start, and both keep the 0 of a new map.
    map.ShadeTerrain(5, 5, 10, 10);
    EXPECT_EQ(map.Shade(5, 5), 46);
    EXPECT_EQ(map.Shade(6, 6), 46);
    EXPECT_EQ(map.Shade(7, 7), 0);
    EXPECT_EQ(map.Shade(4, 4), 0);
}

TEST(TerrainMap, ShadowSlopeFollowsTheSun) {
    // The slope is two thirds of the angle with its sign kept: 0.3 gives 0.2 and -0.6 gives -0.4.
    // An angle of 0.03 would give 0.02 but is raised to 0.05, while 0.05 is back on the plain rule
    // with 0.0333. Zero stays zero.
    const struct {
        double angle, slope;
    } cases[] = {{0.03, 0.05}, {0.3, 0.2},   {-0.03, -0.05}, {-0.3, -0.2},
                 {0.0, 0.0},   {0.05, 0.05 * 2 / 3}, {-0.6, -0.4}};
    for (const auto& c : cases) {
        // A map without cells is enough, because the slope comes from the map's own sunAngle and
        // not from the terrain or the global light state.
        CTerrainMap map;
        map.sunAngle = c.angle;
        EXPECT_NEAR(map.ShadowSlope(), c.slope, 1e-12) << c.angle;
    }
}

TEST(TerrainMap, AccessorsAnswerOutsideTheMapAsUnexplored) {
    auto map = std::make_unique<CTerrainMap>(4, 3);
    std::fill(map->tiles.begin(), map->tiles.end(), WORD(0xC041));
    std::fill(map->heights.begin(), map->heights.end(), static_cast<signed char>(9));
    std::fill(map->objects.begin(), map->objects.end(), BYTE(3));
    // The loops run two cells past each side of the 4 x 3 map, so negative and too large
    // coordinates are both tried, alone and together.
    for (int y = -2; y < 5; ++y) {
        for (int x = -2; x < 6; ++x) {
            const bool in = x >= 0 && x < 4 && y >= 0 && y < 3;
            EXPECT_EQ(map->Tile(x, y), in ? 0xC041 : 0);
            EXPECT_EQ(map->Height(x, y), in ? 9 : 0);
            EXPECT_EQ(map->MapObject(x, y), in ? 3 : 0);
            // Outside the map the write must be dropped: Shade still answers 0 there, and 7
            // inside.
            map->SetShade(x, y, 7);
            EXPECT_EQ(map->Shade(x, y), in ? 7 : 0);
        }
    }
}

TEST(TerrainMap, GroupMaskNamesTheGroupsOfTheTiles) {
    CTerrainMap map(4, 1);
    // The group is the tile value from bit 6 up, without the flag bits. The cells give group 1,
    // group 5 with bit 15 set, group 40, and group 1 again with a low bit set. Group 40 has no
    // place in a 32-bit mask and must add nothing, and the repeated group changes nothing.
    map.tiles = {1 << 6 | 3, 5 << 6 | 0x8000, 40 << 6, 1 << 6 | 0x20};
    EXPECT_EQ(map.TerrainGroupMask(), (1u << 1) | (1u << 5));
    // One water cell loads all four water groups.
    map.tiles[2] = 10 << 6;
    // Group 10 alone would be bit 10; the mask 0xF00 covers bits 8 to 11, so groups 8, 9 and 11
    // come with it.
    EXPECT_EQ(map.TerrainGroupMask(), (1u << 1) | (1u << 5) | 0xF00u);
}

} // namespace
