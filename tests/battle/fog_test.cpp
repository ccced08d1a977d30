// The client's line of sight, fog of war and light: the sight window's parents and step costs,
// the spread on flat ground and on a hill, the fog renewal, the fog of the vertices, the
// screen heights, light spots, the shade of cells and the flashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "battle/battleview.h"
#include "battle/gameobject.h"
#include "foundation/core/gameglobals.h"
#include "tests/battle/battlefixture.h"

namespace battle_test {
namespace {

// A display object whose owner shares sight with the player (see FogTest).
class Eye : public CGameObject {
public:
    explicit Eye(WORD objectId) { id = objectId; }
};

// Gives every test a flat map of 64 by 64 cells and one player who shares sight with itself, so
// that objects of owner 1 open the fog. Lighting is on and the animation off unless a test changes
// it.
class FogTest : public BattleViewTest {
protected:
    void SetUp() override {
        BattleViewTest::SetUp();
        // These settings are globals that outlive the test. TearDown restores them by position, so
        // both places must keep the same order.
        m_saved = {Shadows, Lighting, Animation};
        Open();
        view().SetTerrainMap(FlatMap(64, 64));
        auto own = std::make_unique<CPlayer>(1, 0);
        own->relations[1] = PlayerRelationSelf; // shares sight with itself
        view().SetPlayer(1, std::move(own));
        view().SetOwnPlayer(1);
        Lighting = 1;
        Animation = 0;
    }
    void TearDown() override {
        Shadows = m_saved[0];
        Lighting = m_saved[1];
        Animation = m_saved[2];
        BattleViewTest::TearDown();
    }
    // Puts an object of player 1 in the middle of a map cell. A cell is 256 units wide, so cell 32
    // gives 32 * 256 + 128 = 8320, and the default sight of 2048 is eight cells.
    Eye& AddEye(WORD id, int cellX, int cellY, int sight = 2048) {
        auto eye = std::make_unique<Eye>(id);
        eye->owner = 1;
        eye->sight = static_cast<short>(sight);
        eye->posX = eye->drawX = cellX * 256 + 128;
        eye->posY = eye->drawY = cellY * 256 + 128;
        Eye& ref = static_cast<Eye&>(*view().AddObject(std::move(eye)));
        // The view is set before the screen position is computed, and the caller gets a reference
        // to the object that the view now holds.
        ref.view = &view();
        ref.ComputeScreenPos();
        return ref;
    }
    // Takes map coordinates, whereas Light and Shade count from the view's origin: with the origin
    // at 10, map cell 15 is 5 to them.
    WORD& Tile(int x, int y) {
        CTerrainMap& map = *view().TerrainMap();
        return map.tiles[map.Index(x, y)];
    }
    BYTE& Light(int vx, int vy) {
        return view().lightTable[static_cast<size_t>(view().VertexIndex(vx, vy))];
    }
    int Shade(int x, int y) {
        return view().cellShade[static_cast<size_t>(view().CellIndex(x, y))];
    }
    // The vertices a light spot wrote, relative to the origin.
    std::set<std::pair<int, int>> Lit() {
        // 255 stands for a vertex no spot has written, so a spot of that value would go unnoticed
        // here.
        std::set<std::pair<int, int>> lit;
        for (int vy = -3; vy <= view().viewHeight + 7; ++vy)
            for (int vx = -3; vx <= view().viewWidth + 3; ++vx)
                if (Light(vx, vy) != 255)
                    lit.insert({vx, vy});
        return lit;
    }
    void ClearLight() {
        // The table and the write counter are reset together, because tests compare the counter
        // with the number of vertices lit since.
        std::fill(view().lightTable.begin(), view().lightTable.end(), BYTE(255));
        view().lightWrites = 0;
    }

    std::array<int, 3> m_saved{};
};

TEST_F(FogTest, EveryOffsetStepsOneRingNearerTheEyeAtTheMeanLengthOfItsRay) {
    CBattleView& v = view();
    struct Case {
        int dx, dy, px, py, cost;
    };
    // The cost is 128 times the ray's length divided by its ring, cut to a whole number: (2,1)
    // gives 128 * 2.236 / 2 = 143 and a diagonal 128 * 1.414 = 181. The parents are not symmetric
    // in the axes: (3,1) comes from (2,0), but (1,3) from (1,2).
    const Case cases[] = {
        {1, 0, 0, 0, 128}, {-1, 0, 0, 0, 128},  {0, 1, 0, 0, 128},    {0, -5, 0, -4, 128},
        {1, 1, 0, 0, 181}, {-3, 3, -2, 2, 181}, {2, 1, 1, 0, 143},    {3, 1, 2, 0, 134},
        {4, 1, 3, 1, 131}, {1, 3, 1, 2, 134},   {-2, -1, -1, 0, 143}, {20, 20, 19, 19, 181},
    };
    // The window covers offsets from -20 to 20 both ways, 41 to a row, so the eye itself sits at
    // 20 * 41 + 20 = 840.
    auto slot = [](int dx, int dy) { return static_cast<size_t>((dy + 20) * 41 + dx + 20); };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        EXPECT_EQ(v.sightStep[slot(c.dx, c.dy)][0], c.px);
        EXPECT_EQ(v.sightStep[slot(c.dx, c.dy)][1], c.py);
        EXPECT_EQ(v.sightCost[slot(c.dx, c.dy)], c.cost);
    }
    EXPECT_EQ(v.sightCost[slot(0, 0)], 0);
    for (int dy = -20; dy <= 20; ++dy)
        for (int dx = -20; dx <= 20; ++dx) {
            if (dx == 0 && dy == 0)
                continue;
            // A ring is the larger of the two distances. With every parent exactly one ring
            // nearer, the spread can go ring by ring and find each parent's budget ready.
            const auto [px, py] = v.sightStep[slot(dx, dy)];
            EXPECT_EQ(std::max(std::abs(px), std::abs(py)) + 1,
                      std::max(std::abs(dx), std::abs(dy)))
                << dx << "," << dy;
        }
}

TEST_F(FogTest, SightOnFlatGroundReachesEightCellsAndStopsAfterRingNine) {
    const Eye& eye = AddEye(9, 32, 32);
    view().ComputeLineOfSight(eye);
    // The budget starts at half the sight plus 64: 1024 + 64 = 1088. Eight straight steps of 128
    // leave 64, and a ninth would leave -64.
    EXPECT_EQ(view().SightBudget(0, 0), 1088);
    EXPECT_EQ(view().SightBudget(8, 0), 64);
    EXPECT_EQ(view().SightBudget(0, -8), 64);
    // Ring 9 is evaluated and keeps nothing; ring 10 is never reached.
    EXPECT_EQ(view().SightBudget(9, 0), -64);
    for (int t = -10; t <= 10; ++t) {
        EXPECT_LT(view().SightBudget(t, 9), 1);
        // All four sides of ring 10 still hold 0, the value of a cell the spread has not touched.
        for (auto [dx, dy] : {std::pair{t, -10}, {t, 10}, {-10, t}, {10, t}})
            EXPECT_EQ(view().SightBudget(dx, dy), 0) << dx << "," << dy;
    }
    // A step into a cell 100 pixels higher costs that much more.
    view().TerrainMap()->heights[view().TerrainMap()->Index(33, 32)] = 100;
    view().ComputeLineOfSight(eye);
    EXPECT_EQ(view().SightBudget(1, 0), 1088 - 128 - 100);
    // Both steps answer true, as a step that opens nothing does.
    EXPECT_TRUE(view().SightStep(-30, 0, POINT{32, 32}, 0)); // outside the window
    EXPECT_TRUE(view().SightStep(0, 0, POINT{3, 3}, 0));     // within 7 cells of the edge
}

TEST_F(FogTest, AnEyeOnAHillSeesFurtherDownTheSlopeThanUpIt) {
    CTerrainMap& map = *view().TerrainMap();
    // The ground falls 4 pixels a cell eastwards.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            map.heights[map.Index(x, y)] =
                static_cast<signed char>(std::clamp(4 * (32 - x), -120, 120));
    const Eye& eye = AddEye(9, 32, 32);
    view().ComputeLineOfSight(eye);
    // Counts the cells in a row with a budget of at least 1. On this slope seven steps up leave
    // 1088 - 896 - 112 = 80 and the eighth falls below 1, while flat ground gives eight. The bound
    // of 19 stays inside the window.
    auto reach = [&](int sx) {
        int k = 0;
        while (k < 19 && view().SightBudget(sx * (k + 1), 0) >= 1)
            ++k;
        return k;
    };
    EXPECT_GT(reach(1), 8);
    EXPECT_LT(reach(-1), 8);
    // Sight comes back where the ground falls: every eastward step costs 4 less than flat.
    EXPECT_EQ(view().SightBudget(3, 0), 1088 - 3 * 128 + (4 + 8 + 12));
}

TEST_F(FogTest, RenewalDropsOnlyTheInSightBitsAndReopensAroundSharingObjects) {
    for (WORD& tile : view().TerrainMap()->tiles)
        tile = TileSightBits | TileBurnt | 0x45;
    Tile(5, 5) = TileInSight | 3; // in sight, never explored
    AddEye(9, 30, 30);
    // Both flags are cleared first, so their value of 1 afterwards can only come from the renewal.
    view().fogChanged = 0;
    view().forceFullDirty = 0;
    view().RefreshFog();
    EXPECT_EQ(view().fogChanged, 1);
    EXPECT_EQ(view().forceFullDirty, 1);
    // Out of every eye's reach: only the in-sight bit goes, while the burnt mark and the low bits
    // stay. A cell 8 away keeps its sight, and one 15 away is merely explored.
    EXPECT_EQ(Tile(10, 50), TileExplored | TileBurnt | 0x45);
    EXPECT_EQ(Tile(5, 5), 3);
    EXPECT_EQ(Tile(30, 30), TileSightBits | TileBurnt | 0x45);
    EXPECT_EQ(Tile(38, 30) & TileSightBits, TileSightBits);
    EXPECT_EQ(Tile(45, 30) & TileSightBits, TileExplored);
}

// Renewals over rough ground open exactly the cells that the spread written out plainly over
// the whole window opens: eyes in the middle, by the map's edges and in its corners, far and
// short sights one after the other, and a step made by hand far out before a computation.
TEST_F(FogTest, ARenewalOpensWhatTheWholeWindowWouldOpen) {
    CTerrainMap& map = *view().TerrainMap();
    // A generator of its own with a fixed seed gives the same relief on each run, with heights
    // from -20 to 20. The unsigned arithmetic may wrap without harm.
    unsigned seed = 12345;
    auto random = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<unsigned>(n));
    };
    for (signed char& h : map.heights)
        h = static_cast<signed char>(random(41) - 20);
    struct Spot {
        int x, y, sight;
    };
    const Spot spots[] = {{32, 32, 8192}, {32, 32, 256}, {9, 30, 4096},  {60, 3, 6000},
                          {0, 0, 8192},   {50, 55, 512}, {20, 40, 2048}, {63, 63, 1000}};
    const CBattleView& v = view();
    auto slot = [](int dx, int dy) { return static_cast<size_t>((dy + 20) * 41 + dx + 20); };
    WORD id = 9;
    for (const Spot& spot : spots) {
        SCOPED_TRACE(testing::Message() << spot.x << "," << spot.y << " sight " << spot.sight);
        for (WORD& tile : map.tiles)
            tile = 0;
        // Leaves a value in the window's far corner before a short-sighted eye is computed, to
        // show that leftovers do not leak into the next result.
        if (spot.sight == 512)
            view().SightStep(20, -20, POINT{32, 32}, 0);
        Eye& eye = AddEye(id++, spot.x, spot.y, spot.sight);
        eye.RevealAround();

        // The spread as written, into a window of its own.
        std::array<int, 41 * 41> budget{};
        const int ex = eye.cellX, ey = eye.cellY;
        // The eye may stand at the map's very edge, so its cell is clamped before its height is
        // read.
        const int h0 =
            map.Height(std::clamp(ex, 0, map.width - 1), std::clamp(ey, 0, map.height - 1));
        budget[slot(0, 0)] = (spot.sight >> 1) + 64;
        for (int r = 1; r <= 19; ++r) {
            // A ring without a single cell of at least 1 ends the spread. Going on would be wrong,
            // since falling ground further out could lift a negative budget above 0 again.
            bool blocked = true;
            for (int t = -r; t <= r; ++t)
                for (auto [dx, dy] : {std::pair{t, -r}, {t, r}, {-r, t}, {r, -t}}) {
                    const int x = ex + dx, y = ey + dy;
                    // Cells within 7 of the map's edge are passed over and keep 0. For the eye at
                    // (0,0) this drops the whole of ring 1, so it opens its own cell alone.
                    if (x < 7 || y < 7 || x > map.width - 8 || y > map.height - 8)
                        continue;
                    const auto [px, py] = v.sightStep[slot(dx, dy)];
                    // Depends on the parent alone, so the order within a ring does not matter, and
                    // corners visited twice get the same value twice.
                    const int left =
                        budget[slot(px, py)] - (v.sightCost[slot(dx, dy)] + map.Height(x, y) - h0);
                    budget[slot(dx, dy)] = left;
                    if (left >= 1)
                        blocked = false;
                }
            if (blocked)
                break;
        }
        std::vector<WORD> expected(map.tiles.size(), 0);
        for (int dy = -20; dy <= 20; ++dy)
            for (int dx = -20; dx <= 20; ++dx) {
                EXPECT_EQ(v.SightBudget(dx, dy), budget[slot(dx, dy)]) << dx << "," << dy;
                if (budget[slot(dx, dy)] <= 0)
                    continue;
                // An open cell opens the four tiles at its corners. Those beyond the map are left
                // out: the eye at (63,63) opens just one.
                for (int y = ey + dy; y <= ey + dy + 1; ++y)
                    for (int x = ex + dx; x <= ex + dx + 1; ++x)
                        if (map.Contains(x, y))
                            expected[map.Index(x, y)] = TileSightBits;
            }
        EXPECT_EQ(map.tiles, expected);
        // Without this the earlier eyes would stay in the view while the next spot is checked on
        // its own.
        view().RemoveObject(eye.id);
    }
}

TEST_F(FogTest, TheFogOfVerticesAndCellsComesFromTheirSightBits) {
    // Both sight bits together give 0, explored alone 8, and anything else 16, even in sight
    // without explored. The other bits of the tile do not count.
    EXPECT_EQ(CBattleView::FogValue(TileSightBits | 0x123), 0);
    EXPECT_EQ(CBattleView::FogValue(TileExplored), 8);
    EXPECT_EQ(CBattleView::FogValue(TileInSight), 16);
    EXPECT_EQ(CBattleView::FogValue(0x1FFF), 16);

    view().originX = view().originY = 10;
    for (WORD& tile : view().TerrainMap()->tiles)
        tile = 0;
    Tile(12, 12) = TileSightBits;
    Tile(13, 12) = TileExplored;
    view().ComputeVertexGeometry();
    view().UpdateVisibility();
    auto fog = [&](int vx, int vy) {
        return view().fogTable[static_cast<size_t>(view().VertexIndex(vx, vy))];
    };
    EXPECT_EQ(fog(2, 2), 0);
    EXPECT_EQ(fog(3, 2), 8);
    EXPECT_EQ(fog(4, 2), 16);
    EXPECT_EQ(view().previousFog, view().fogTable);
    EXPECT_EQ(view().FogClassAt(12, 12), TileSightBits);
    // A cell takes the best of its four corner tiles: (11,11) touches the seen tile (12,12), and
    // (13,11) touches the explored (13,12).
    EXPECT_EQ(view().FogClassAt(11, 11), TileSightBits);
    EXPECT_EQ(view().FogClassAt(13, 11), TileExplored);
    EXPECT_EQ(view().FogClassAt(20, 20), 0);
    // Without the animation only a fog change marks the seen area; with it every frame does.
    view().fogChanged = 0;
    view().UpdateVisibility();
    EXPECT_EQ(view().dirtyRect.right - view().dirtyRect.left, 0);
    view().fogChanged = 1;
    view().UpdateVisibility();
    // The tiles with fog below 16 are vertices 2 and 3, and the cells touching them run from
    // column 1 to 3, so the right edge is 32 * 4 = 128.
    EXPECT_EQ(view().dirtyRect.left, 32 * 1);
    EXPECT_EQ(view().dirtyRect.right, 32 * 4);
    view().fogChanged = 0;
    Animation = 1;
    view().UpdateVisibility();
    EXPECT_EQ(view().dirtyRect.left, 32 * -1);
    EXPECT_EQ(view().dirtyRect.right, 32 * 5);
    EXPECT_EQ(view().dirtyRect.top, 64 - 96);
    EXPECT_EQ(view().dirtyRect.bottom, 96 + 96);
}

TEST_F(FogTest, VertexHeightsCellSpansAndCellHeightsFollowTheRelief) {
    CTerrainMap& map = *view().TerrainMap();
    view().originX = view().originY = 10;
    auto height = [&](int x, int y) -> signed char& { return map.heights[map.Index(x, y)]; };
    height(12, 12) = 20;
    height(13, 12) = -1;
    height(12, 13) = -1;
    height(13, 13) = -1;
    view().ComputeVertexGeometry();
    auto vy = [&](int x, int y) {
        return view().vertexY[static_cast<size_t>(view().VertexIndex(x, y))];
    };
    // Flat vertices lie 32 pixels apart, and height lifts them: 64 - 20 = 44, while a height of -1
    // lowers one to 65.
    EXPECT_EQ(vy(2, 2), 64 - 20);
    EXPECT_EQ(vy(3, 2), 65);
    EXPECT_EQ(vy(-3, -3), -96);
    // The span runs from the highest corner to the lowest: 44 from the raised one, 96 + 1 = 97
    // from the sunken ones below.
    EXPECT_EQ(view().cellTop[static_cast<size_t>(view().CellIndex(2, 2))], 44);
    EXPECT_EQ(view().cellBottom[static_cast<size_t>(view().CellIndex(2, 2))], 97);
    auto cellHeight = [&](int x, int y) {
        return view().cellHeight[static_cast<size_t>(view().HeightIndex(x, y))];
    };
    // The mean of the four corners: 20 - 1 - 1 - 1 = 17, and 17 / 4 gives 4.
    EXPECT_EQ(cellHeight(2, 2), 17 / 4);
    // -1 / 4 truncates towards 0.
    EXPECT_EQ(cellHeight(3, 3), 0);
    height(14, 13) = -1;
    height(14, 14) = -1;
    height(13, 14) = -1;
    view().ComputeVertexGeometry();
    // Now all four corners are at -1, so the sum of -4 divides evenly.
    EXPECT_EQ(cellHeight(3, 3), -1);
}

TEST_F(FogTest, LightSpotsWriteTheirMirroredVerticesAndTheLastSpotWins) {
    view().originX = view().originY = 10;
    struct Case {
        int r;
        size_t vertices;
    };
    // Squares of 2r + 2 vertices round the cell, less their corners from r = 1.
    for (const Case c : {Case{0, 4}, Case{1, 12}, Case{2, 32}}) {
        SCOPED_TRACE(c.r);
        ClearLight();
        view().AddLightSpot(15, 16, c.r, 40);
        const std::set<std::pair<int, int>> lit = Lit();
        EXPECT_EQ(lit.size(), c.vertices);
        // As many writes as lit vertices means that no vertex is written twice, despite the
        // mirroring.
        EXPECT_EQ(view().lightWrites, static_cast<int>(c.vertices));
        const int lo = -c.r, hi = c.r + 1;
        for (int j = lo; j <= hi; ++j)
            for (int i = lo; i <= hi; ++i) {
                const bool corner = c.r > 0 && (i == lo || i == hi) && (j == lo || j == hi);
                EXPECT_EQ(lit.count({5 + i, 6 + j}), corner ? 0u : 1u) << i << "," << j;
            }
    }
    // Overlapping spots: the later value stands where they meet.
    ClearLight();
    view().AddLightSpot(15, 16, 1, 40);
    view().AddLightSpot(16, 16, 0, 7);
    // The first spot covers columns 4 to 7 and the second 6 to 7, so vertex 6 is shared and vertex
    // 5 belongs to the first alone.
    EXPECT_EQ(Light(6, 6), 7);
    EXPECT_EQ(Light(5, 6), 40);
    // Outside the vertex window nothing is written; without lighting nothing at all.
    ClearLight();
    view().AddLightSpot(9, 9, 2, 1);
    view().AddLightSpot(200, 250, 2, 1);
    // Cell (9,9) lies at (-1,-1), and its spot would cover -3 to 2. Spots write from vertex 0 on,
    // which leaves 3 x 3 less the corner (2,2).
    EXPECT_EQ(view().lightWrites, 8);
    EXPECT_EQ(Lit(), (std::set<std::pair<int, int>>{
                         {0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}}));
    ClearLight();
    Lighting = 0;
    view().AddLightSpot(15, 16, 2, 1);
    EXPECT_TRUE(Lit().empty());
}

TEST_F(FogTest, CellShadeFromCornerLightAndMarks) {
    view().originX = view().originY = 10;
    for (int dark : {0, 14, 40, 94, 255}) {
        SCOPED_TRACE(dark);
        LightLevelA = dark;
        ClearLight();
        view().ComputeCellShade();
        // An unlit corner counts as the dark level, and the shade is the sum of four corners
        // shifted right by 4: 4 * 40 >> 4 = 10. No light may push it above that level.
        EXPECT_EQ(Shade(4, 4), dark >> 2);
        EXPECT_EQ(Shade(-3, 21), dark >> 2);
        Light(5, 5) = 0;
        view().ComputeCellShade();
        // Vertex (5,5) is a corner of cells (4,4) and (5,5) but not of (6,6), which keeps the
        // unlit shade.
        EXPECT_EQ(Shade(4, 4), std::min((3 * dark) >> 4, dark >> 2));
        EXPECT_EQ(Shade(5, 5), std::min((3 * dark) >> 4, dark >> 2));
        EXPECT_EQ(Shade(6, 6), dark >> 2);
        Light(5, 5) = 100;
        view().ComputeCellShade();
        // A light of 100 enters the sum as 68. At level 94 that gives (68 + 282) >> 4 = 21, and at
        // level 40 the result of 11 is capped at 10.
        EXPECT_EQ(Shade(4, 4), std::min((68 + 3 * dark) >> 4, dark >> 2));
    }
    LightLevelA = 94;
    ClearLight();
    // The key packs x in the low byte and y in the high one. Mark 0x1000 forces shade 0 and
    // 0x20000 forces 12, which also wins when both are set.
    view().cellMarks.Set(WORD(12 | 12 << 8), 0x1000);
    view().cellMarks.Set(WORD(13 | 12 << 8), 0x20000);
    view().cellMarks.Set(WORD(14 | 12 << 8), 0x21000);
    view().cellMarks.Set(WORD(200 | 200 << 8), 0x1000); // outside the view
    view().ComputeCellShade();
    EXPECT_EQ(Shade(2, 2), 0);
    EXPECT_EQ(Shade(3, 2), 12);
    EXPECT_EQ(Shade(4, 2), 12);
    EXPECT_EQ(Shade(5, 2), 94 >> 2);
    EXPECT_EQ(Lit().size(), 0u);
    // A burning cell lights the terrain after the shade: 12 or 0 by the flicker.
    view().cellMarks.Set(WORD(15 | 15 << 8), 8);
    for (int frame : {0, 2}) {
        ClearLight();
        view().frameCounter = frame;
        view().ComputeCellShade();
        // Frame 0 gives 225, whose remainder by 5 is 0 and even, so the light is 0; frame 2 gives
        // 226 with remainder 1, so it is 12. The cell's own shade stays at 23.
        const int a = frame / 2 + 15 * 15;
        EXPECT_EQ(Light(5, 5), (a % 5) % 2 == 1 ? 12 : 0);
        EXPECT_EQ(Shade(5, 5), 94 >> 2);
    }
}

TEST_F(FogTest, FlashesFlickerAndFadeByAgeAndGoAtTwentyTwo) {
    const int levels[] = {36, 36, 24, 24, 12, 12, 0,  0,  12, 12, 0,
                          0,  12, 12, 0,  0,  20, 20, 28, 28, 36, 36};
    for (int age = 0; age < 22; ++age)
        EXPECT_EQ(CBattleView::FlashLevel(age), levels[age]) << age;

    view().originX = view().originY = 10;
    const WORD key = WORD(15 | 16 << 8);
    view().flashCells.Set(key, 4);
    view().ComputeVertexGeometry();
    view().UpdateVisibility();
    // Age 4 has level 12 in the table above, and twelve lit vertices match a spot of radius 1.
    EXPECT_EQ(Light(5, 6), 12);
    EXPECT_EQ(Lit().size(), 12u);
    view().flashCells.Set(key, 20);
    // Age 20 becomes 21 and is kept; the next call reaches 22 and removes the entry.
    view().AgeFlashCells();
    ASSERT_NE(view().flashCells.Find(key), nullptr);
    EXPECT_EQ(*view().flashCells.Find(key), 21);
    view().AgeFlashCells();
    EXPECT_EQ(view().flashCells.Find(key), nullptr);
}

} // namespace
} // namespace battle_test
