// Structures, bridges and sacks with the sample structure art on the headless display: the
// frames each view cell draws (the rows above the footprint, animated tiles, ruins), the
// nine-part bridge, the pulsing light and where it may write, the three fog states, the minimap
// block, and golden pictures of a street of them in both pixel formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "battle/structure.h"
#include "foundation/catalogues/artcatalogue.h"
#include "foundation/files/registry.h"
#include "foundation/graphics/draw.h"
#include "tests/battle/framefixture.h"
#include "tests/support/goldenpicture.h"

namespace battle_test {
namespace {

using Tile = CStructure::Tile;

constexpr int Centre(int cell) {
    return cell * 256 + 128;
}

// Sample structure kinds: a house (2 x 2, 3 high), the tavern (3 x 2, 4 high, its chimney
// tile animated in three phases) and the tower (1 x 1, 3 high, a pulsing light).
constexpr int kHouse = 1;
constexpr int kTavern = 3;
constexpr int kTower = 4;
constexpr int kBridge = 33;
// Kinds the tests add to the catalogue: an indestructible house and a house with a huge light.
constexpr int kStrongHouse = 90;
constexpr int kBeacon = 91;

class StructureTest : public FrameTest {
protected:
    // The sample scene with every cell explored, the view at (8, 8), the own player 1 and a
    // second player 2 that shares nothing.
    void OpenStreet(bool is555 = false) {
        auto map = SampleScene(64, 64);
        for (WORD& tile : map->tiles)
            tile |= TileSightBits;
        OpenFrame("", is555, std::move(map), 8, 8);
        for (int index : {1, 2}) {
            auto entry = std::make_unique<CPlayer>(index, index + 1);
            entry->relations[size_t(index)] = PlayerRelationSelf;
            view().SetPlayer(index, std::move(entry));
        }
        view().SetOwnPlayer(1);
        CRegistry reg;
        reg.CompileText("[Global]\nCount=2\n"
                        "[Structure0]\nID=90\nFile=house\nTileWidth=2\nTileHeight=2\n"
                        "FullHeight=3\nPhases=1\nIndestructible=1\nShadowY=4\n"
                        "[Structure1]\nID=91\nFile=house\nTileWidth=2\nTileHeight=2\n"
                        "FullHeight=3\nPhases=1\nLightRadius=300\n");
        std::vector<std::unique_ptr<CStructureSpriteFile>> entries;
        ReadStructureEntries(reg, "test", entries);
        ASSERT_GT(entries.size(), size_t(kBeacon));
        StructureDescs.resize(std::max(StructureDescs.size(), entries.size()));
        for (int k : {kStrongHouse, kBeacon})
            StructureDescs[size_t(k)] = std::move(entries[size_t(k)]);
    }

    template <class T = CStructure, class... Args>
    T& Place(WORD id, int kind, int cellX, int cellY, int hp = 100, int owner = 2, Args... args) {
        auto object = std::make_unique<T>(args...);
        object->view = &view();
        object->Init(id, kind, Centre(cellX), Centre(cellY), 0, 0, 0, 0, hp);
        object->owner = owner;
        T& ref = *object;
        view().AddObject(std::move(object));
        ref.ComputeScreenPos();
        return ref;
    }
    static std::vector<int> Frames(const std::vector<Tile>& tiles) {
        std::vector<int> frames;
        for (const Tile& t : tiles)
            frames.push_back(t.frame);
        return frames;
    }
    void SetTile(int x, int y, WORD bits) {
        CTerrainMap& map = *view().TerrainMap();
        WORD& tile = map.tiles[map.Index(x, y)];
        tile = static_cast<WORD>((tile & ~TileSightBits) | bits);
    }
};

TEST_F(StructureTest, EachViewCellDrawsItsRowsOfTheFrameTable) {
    OpenStreet();
    // The tavern at cell (20, 20): view cells 12 .. 14 by 12 .. 13.
    CStructure& tavern = Place(10, kTavern, 20, 20);
    ASSERT_EQ(GetStructureDesc(kTavern)->tileHeight, 2);
    ASSERT_EQ(GetStructureDesc(kTavern)->fullHeight, 4);
    // The top footprint cell draws rows 2, 1 and 0 from the bottom up, each 32 pixels higher;
    // the second draws row 3 alone.
    const int y0 = 12 * 32 - tavern.groundHeight;
    EXPECT_EQ(tavern.TilesAt(12, 12, false),
              (std::vector<Tile>{{6, y0, 2}, {3, y0 - 32, 1}, {0, y0 - 64, 0}}));
    EXPECT_EQ(tavern.TilesAt(12, 13, false), (std::vector<Tile>{{9, y0 + 32, 3}}));
    EXPECT_EQ(Frames(tavern.TilesAt(14, 12, false)), (std::vector<int>{8, 5, 2}));
    // Outside the footprint nothing.
    EXPECT_TRUE(tavern.TilesAt(15, 12, false).empty());
    EXPECT_TRUE(tavern.TilesAt(12, 14, false).empty());
    EXPECT_TRUE(tavern.TilesAt(11, 12, false).empty());

    // The chimney (mask tile 2) animates: phase 1 and 2 of the sequence take frames 12 and 13;
    // the other tiles keep theirs; without the animation option phase 0.
    tavern.frame = 6;
    EXPECT_EQ(Frames(tavern.TilesAt(14, 12, false)), (std::vector<int>{8, 5, 12}));
    tavern.frame = 12;
    EXPECT_EQ(Frames(tavern.TilesAt(14, 12, false)), (std::vector<int>{8, 5, 13}));
    EXPECT_EQ(Frames(tavern.TilesAt(13, 12, false)), (std::vector<int>{7, 4, 1}));
    Animation = 0;
    EXPECT_EQ(Frames(tavern.TilesAt(14, 12, false)), (std::vector<int>{8, 5, 2}));
    Animation = 1;

    // Gone hit points: the ruin, the set's last 12 frames.
    GetStructureDesc(kTavern)->Load();
    ASSERT_EQ(GetStructureDesc(kTavern)->sprites->FrameCount(), 26);
    tavern.hitPoints = 0;
    EXPECT_EQ(Frames(tavern.TilesAt(12, 12, false)), (std::vector<int>{20, 17, 14}));
    EXPECT_EQ(Frames(tavern.TilesAt(14, 13, false)), (std::vector<int>{25}));
    // The animation moves on while in sight, one step a tick through the sequence.
    tavern.frame = 17;
    EXPECT_EQ(tavern.Tick(), 1);
    EXPECT_EQ(tavern.frame, 0);
    tavern.fogState = 1;
    tavern.Tick();
    EXPECT_EQ(tavern.frame, 0);
}

TEST_F(StructureTest, AnIndestructibleRuinKeepsItsBodyButCastsTheRuinsShadow) {
    OpenStreet();
    CStructure& house = Place(11, kStrongHouse, 20, 20, 0);
    GetStructureDesc(kStrongHouse)->Load();
    ASSERT_EQ(GetStructureDesc(kStrongHouse)->sprites->FrameCount(), 12);
    EXPECT_EQ(Frames(house.TilesAt(12, 12, false)), (std::vector<int>{2, 0}));
    EXPECT_EQ(Frames(house.TilesAt(12, 12, true)), (std::vector<int>{8, 6}));
    house.hitPoints = 1;
    EXPECT_EQ(Frames(house.TilesAt(12, 12, true)), (std::vector<int>{2, 0}));
    // A structure of no known kind draws nothing and still has a footprint.
    CStructure& odd = Place(12, 200, 30, 30);
    EXPECT_TRUE(odd.TilesAt(22, 22, false).empty());
    EXPECT_EQ(odd.GetWidthCells(), 1);
    odd.DrawBody(22, 22, 0);
    odd.DrawShadow(22, 22, 0);
    odd.DrawOverlay(odd.viewLeft, odd.viewTop, 0);
}

TEST_F(StructureTest, BridgesTakeTheNinePartFrames) {
    OpenStreet();
    struct Case {
        int w, h;
        std::vector<int> frames; // row by row
    } cases[] = {
        {1, 3, {0, 3, 6}},    {3, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {4, 1, {0, 1, 1, 2}}, {2, 4, {0, 2, 3, 5, 3, 5, 6, 8}},
        {1, 1, {0}},
    };
    WORD id = 20;
    for (const Case& c : cases) {
        auto& bridge = Place<CVerticalWoodenBridge>(id++, kBridge, 20, 20, 1000, 0, c.w, c.h);
        std::vector<int> frames;
        for (int row = 0; row < c.h; ++row)
            for (int col = 0; col < c.w; ++col) {
                const std::vector<Tile> tiles = bridge.TilesAt(12 + col, 12 + row, false);
                ASSERT_EQ(tiles.size(), 1u);
                frames.push_back(tiles[0].frame);
            }
        EXPECT_EQ(frames, c.frames) << c.w << " x " << c.h;
        EXPECT_TRUE(bridge.TilesAt(12 + c.w, 12, false).empty());
        EXPECT_TRUE(bridge.TilesAt(12, 12 + c.h, false).empty());
        view().RemoveObject(bridge.id);
    }
}

TEST_F(StructureTest, LightsPulseAroundThirtyTwo) {
    OpenStreet();
    CStructure& tower = Place(30, kTower, 20, 20);
    CStructure& tavern = Place(31, kTavern, 24, 20);
    ASSERT_EQ(GetStructureDesc(kTower)->lightPulse, 8);
    ASSERT_EQ(GetStructureDesc(kTavern)->lightPulse, 0);
    // Pulse 8: up from 28 over eight frames, then down from 36.
    const int expected[] = {28, 29, 30, 31, 32, 33, 34, 35, 36, 35, 34, 33, 32, 31, 30, 29, 28};
    for (int t = 0; t <= 16; ++t) {
        view().frameCounter = t;
        EXPECT_EQ(tower.LightLevel(), expected[t]) << t;
        EXPECT_EQ(tavern.LightLevel(), 32);
    }
}

TEST_F(StructureTest, LightWritesStayInTheVertexWindow) {
    OpenStreet();
    const int w = view().viewWidth, h = view().viewHeight;
    auto written = [&] {
        std::vector<std::pair<int, int>> cells;
        for (int y = -3; y <= h + 7; ++y)
            for (int x = -3; x <= w + 3; ++x)
                if (view().lightTable[size_t(view().VertexIndex(x, y))] != 255)
                    cells.push_back({x, y});
        return cells;
    };
    const size_t size = view().lightTable.size();
    auto reset = [&] {
        std::fill(view().lightTable.begin(), view().lightTable.end(), BYTE(255));
        view().lightWrites = 0;
    };

    // The tower (radius 4) at the view's top-left cell writes from row and column -3, not -6.
    reset();
    CStructure& tower = Place(40, kTower, 8, 8);
    tower.AddLight();
    std::vector<std::pair<int, int>> cells = written();
    ASSERT_FALSE(cells.empty());
    EXPECT_EQ(cells.front(), std::make_pair(-3, -3));
    EXPECT_EQ(cells.back(), std::make_pair(4, 4));
    EXPECT_EQ(cells.size(), 8u * 8u);
    EXPECT_EQ(view().lightWrites, 1);
    view().RemoveObject(40);

    // A light far larger than the view, at either corner, fills the window and no more.
    for (int x : {8, 8 + w - 1}) {
        reset();
        CStructure& beacon = Place(41, kBeacon, x, 8 + h - 1);
        beacon.AddLight();
        EXPECT_EQ(written().size(), size_t(w + 7) * size_t(h + 11));
        EXPECT_EQ(view().lightTable.size(), size);
        view().RemoveObject(41);
    }

    // No light without the option, a radius or hit points.
    reset();
    CStructure& house = Place(42, kHouse, 12, 12);
    house.AddLight();
    CStructure& fallen = Place(43, kTower, 14, 12, 0);
    fallen.AddLight();
    Lighting = 0;
    Place(44, kTower, 16, 12).AddLight();
    Lighting = 1;
    EXPECT_TRUE(written().empty());
    EXPECT_EQ(view().lightWrites, 0);
}

TEST_F(StructureTest, FogSaysSeenExploredOrNeverSeen) {
    OpenStreet();
    CStructure& tavern = Place(50, kTavern, 30, 30);
    // Nothing of the footprint or the two rows above it explored: never seen.
    for (int y = 27; y <= 33; ++y)
        for (int x = 29; x <= 34; ++x)
            SetTile(x, y, 0);
    EXPECT_EQ(tavern.UpdateFog(), 0);
    EXPECT_EQ(tavern.fogState, 2);
    // Explored somewhere: seen earlier.
    SetTile(32, 31, TileExplored);
    EXPECT_EQ(tavern.UpdateFog(), 0);
    EXPECT_EQ(tavern.fogState, 1);
    // In sight at the roof's top row (two above the footprint): seen.
    SetTile(30, 28, TileSightBits);
    EXPECT_EQ(tavern.UpdateFog(), 0);
    EXPECT_EQ(tavern.fogState, 0);
    // Out of sight again while selected: deselected.
    SetTile(30, 28, TileExplored);
    tavern.SetSelected(1);
    tavern.dirty = 0;
    EXPECT_EQ(tavern.UpdateFog(), 1);
    EXPECT_EQ(tavern.fogState, 1);
    EXPECT_EQ(tavern.selected, 0);
    EXPECT_EQ(tavern.dirty, 1);
    // The own player's structures are always in sight.
    tavern.owner = 1;
    EXPECT_EQ(tavern.UpdateFog(), 0);
    EXPECT_EQ(tavern.fogState, 0);
}

TEST_F(StructureTest, TheMinimapShowsABlockInTheOwnersColour) {
    OpenStreet();
    CStructure& house = Place(60, kHouse, 20, 20);
    const WORD colour = GetHumanPalette(3)->Row(8)[164];
    auto pixel = [](int x, int y) {
        const testing_support::Picture p =
            testing_support::CaptureBackBuffer(RECT{x, y, x + 1, y + 1});
        return PixelFormat.MakePixel(p.rgb[0], p.rgb[1], p.rgb[2]);
    };
    struct Case {
        int shift;
        RECT block; // the cells 12, 12 from the border on, 2 x 2 cells
    } cases[] = {{-1, {106, 106, 108, 108}},
                 {0, {112, 112, 114, 114}},
                 {1, {124, 124, 128, 128}},
                 {2, {148, 148, 156, 156}}};
    for (const Case& c : cases) {
        LockBackBuffer();
        FillRect(0, 0, 300, 300, 0);
        house.DrawOnMinimap(100, 100, c.shift);
        UnlockBackBuffer();
        EXPECT_EQ(pixel(c.block.left, c.block.top), colour) << c.shift;
        EXPECT_EQ(pixel(c.block.right - 1, c.block.bottom - 1), colour) << c.shift;
        EXPECT_EQ(pixel(c.block.right, c.block.top), 0) << c.shift;
        EXPECT_EQ(pixel(c.block.left, c.block.bottom), 0) << c.shift;
    }
    // Out of sight nothing is drawn.
    SetTile(20, 20, TileExplored);
    SetTile(21, 20, TileExplored);
    SetTile(20, 21, TileExplored);
    SetTile(21, 21, TileExplored);
    LockBackBuffer();
    FillRect(0, 0, 300, 300, 0);
    house.DrawOnMinimap(100, 100, 1);
    UnlockBackBuffer();
    EXPECT_EQ(pixel(124, 124), 0);
}

// A street of the sample structures as the player sees it.
class StructurePicture : public StructureTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StructurePicture, HousesATowerARuinBridgesAndSacks) {
    const bool is555 = GetParam();
    OpenStreet(is555);
    view().frameCounter = 5;
    // No trees in the street.
    CTerrainMap& map = *view().TerrainMap();
    for (int y = 8; y <= 16; ++y)
        for (int x = 8; x <= 22; ++x)
            map.objects[map.Index(x, y)] = 0;
    // A house in its owner's colours, selected and hurt; the tavern with its chimney smoking;
    // the tower with its light; a ruin; a bridge over the lake and a narrow one beside it.
    CStructure& house = Place(1, kHouse, 9, 11, 60);
    house.maxHitPoints = 200;
    house.SetSelected(1);
    CStructure& tavern = Place(2, kTavern, 12, 11, 300);
    tavern.frame = 8;
    Place(3, kTower, 16, 11, 250);
    Place(4, kHouse, 19, 11, 0);
    Place<CVerticalWoodenBridge>(5, kBridge, 18, 20, 1000, 0, 3, 3);
    Place<CVerticalWoodenBridge>(6, kBridge, 21, 18, 1000, 0, 1, 3);
    // Sacks of all six appearances along the road.
    for (int k = 0; k < 6; ++k) {
        auto& sack = Place<CBackPack>(WORD(10 + k), 1, 10 + k, 15, 1, 1);
        sack.kind = k;
        sack.posX = sack.drawX = Centre(10 + k) + (k % 2) * 40;
        sack.ComputeScreenPos();
    }
    view().Objects().ForEach([](WORD, const std::unique_ptr<CGameObject>& o) { o->UpdateFog(); });
    view().Draw();
    const RECT area = view().Rect();
    EXPECT_TRUE(testing_support::MatchesGolden(
        TARVEL_GOLDEN_DIR, std::string("structures") + (is555 ? "_555" : "_565"), area));
}

INSTANTIATE_TEST_SUITE_P(Formats, StructurePicture, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Rgb555" : "Rgb565"; });

} // namespace
} // namespace battle_test
