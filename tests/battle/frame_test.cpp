// The battle map frame on the headless display: the terrain cache's strips, the order of the
// cell passes, the fog overlay, presenting, water and burnt ground, invisible units, cell
// markers, sprite sets that can't be read, and whole frames as golden pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "battle/battleview.h"
#include "battle/clientstate.h"
#include "battle/framesprites.h"
#include "foundation/catalogues/catalogue.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/graphics/draw.h"
#include "foundation/graphics/pointer.h"
#include "foundation/text/font.h"
#include "shell/redrawgate.h"
#include "tests/battle/framefixture.h"
#include "tests/support/goldenpicture.h"

namespace battle_test {
namespace {

using Strip = CBattleView::TerrainStrip;

TEST(TerrainCache, AScrollDrawsTheStripsThatCameIntoView) {
    struct Case {
        int ringX, ringY, dx, dy;
        int newX, newY;
        std::vector<Strip> strips;
    };
    const Case cases[] = {
        // One column left at ring 0: the cache's last column (the rectangle wraps round).
        {0, 0, -1, 0, 14, 0, {{{448, 0, 480, 480}, 0, false}}},
        {0, 0, 1, 0, 1, 0, {{{0, 0, 32, 480}, 0, false}}},
        // Above the ring's row the cells come from the rows below the view.
        {3, 5, 2, 0, 5, 5, {{{96, 0, 160, 160}, -15, false}, {{96, 160, 160, 480}, 0, false}}},
        {3, 5, -2, 0, 1, 5, {{{32, 0, 96, 160}, -15, false}, {{32, 160, 96, 480}, 0, false}}},
        {0, 0, 0, 1, 0, 1, {{{0, 0, 480, 32}, -15, false}}},
        {0, 4, 0, -1, 0, 3, {{{0, 96, 480, 128}, 0, false}}},
        {0, 0, 0, -1, 0, 14, {{{0, 448, 480, 480}, 0, false}}},
        {14, 14, 1, 1, 0, 0, {{{448, 0, 480, 480}, 0, false}, {{0, 448, 480, 480}, 0, false}}},
        {2, 2, 0, 0, 2, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.ringX << "," << c.ringY << " by " << c.dx << "," << c.dy);
        int rx = c.ringX, ry = c.ringY;
        EXPECT_EQ(CBattleView::ScrollStrips(rx, ry, c.dx, c.dy, 15, 15), c.strips);
        EXPECT_EQ(rx, c.newX);
        EXPECT_EQ(ry, c.newY);
    }
}

// A display object that writes itself into one layer and says what it drew.
class Drawn : public CGameObject {
public:
    Drawn(WORD objectId, int layer, std::vector<std::string>* log, WORD colour = 0)
        : m_layer(layer), m_log(log), m_colour(colour) {
        id = objectId;
    }
    GameObjectClass ClassTag() const override {
        return m_layer == LayerFlying ? GameObjectClass::AirUnit : GameObjectClass::Unit;
    }
    void RegisterInLayers() override {
        if (m_layer >= 0)
            RegisterInLayer(m_layer, this);
    }
    void DrawBody(int x, int y, int) override {
        Log("body", x, y);
        if (m_colour)
            FillRect(32 * x + 8, 32 * y - 24, 32 * x + 24, 32 * y + 24, m_colour);
    }
    void DrawShadow(int x, int y, int) override { Log("shadow", x, y); }
    void DrawOverlay(int x, int y, int) override { Log("overlay", x, y); }
    void Place(int cellX, int cellY) {
        posX = drawX = cellX * 256 + 128;
        posY = drawY = cellY * 256 + 128;
    }

private:
    void Log(const char* what, int x, int y) {
        if (m_log)
            m_log->push_back(std::string(what) + " " + std::to_string(id) + " " +
                             std::to_string(x) + "," + std::to_string(y));
    }
    int m_layer;
    std::vector<std::string>* m_log;
    WORD m_colour;
};

class BattleFrame : public FrameTest {
protected:
    void OpenFlat(int terrainClass = 0) {
        auto map = FlatMap(64, 64, terrainClass);
        for (WORD& tile : map->tiles)
            tile |= TileSightBits;
        map->ShadeTerrain(1, 1, 0, 0);
        OpenFrame("", false, std::move(map));
        auto own = std::make_unique<CPlayer>(1, 0);
        own->relations[1] = PlayerRelationSelf;
        view().SetPlayer(1, std::move(own));
        view().SetOwnPlayer(1);
    }
    Drawn& AddDrawn(WORD id, int layer, int cellX, int cellY, WORD colour = 0) {
        auto o = std::make_unique<Drawn>(id, layer, &drawn, colour);
        o->Place(cellX, cellY);
        o->owner = 1;
        Drawn& ref = static_cast<Drawn&>(*view().AddObject(std::move(o)));
        ref.view = &view();
        return ref;
    }
    WORD& Tile(int x, int y) {
        CTerrainMap& map = *view().TerrainMap();
        return map.tiles[map.Index(x, y)];
    }
    static WORD Back(LONG x, LONG y) {
        return *reinterpret_cast<const WORD*>(static_cast<const BYTE*>(SurfaceDesc.lpSurface) +
                                              y * SurfaceDesc.lPitch + 2 * x);
    }
    // The 32 x 32 pixels of the back buffer at (x, y).
    static std::vector<WORD> Block(LONG x, LONG y) {
        LockBackBuffer();
        std::vector<WORD> block;
        for (LONG j = 0; j < 32; ++j)
            for (LONG i = 0; i < 32; ++i)
                block.push_back(Back(x + i, y + j));
        UnlockBackBuffer();
        return block;
    }
    std::vector<std::string> drawn;
};

TEST_F(BattleFrame, AHalfViewScrollRedrawsTheWholeCacheAndASmallOneOnlyItsStrip) {
    OpenFlat();
    Frame();
    EXPECT_EQ(view().terrainStrips, (std::vector<Strip>{{{0, 0, 480, 480}, 0, false}}));
    // 8 of 15 columns: everything again, the ring back at 0.
    view().ScrollX(1);
    Frame();
    EXPECT_EQ(view().ringX, 1);
    view().ScrollX(8);
    Frame();
    EXPECT_EQ(view().terrainStrips, (std::vector<Strip>{{{0, 0, 480, 480}, 0, false}}));
    EXPECT_EQ(view().ringX, 0);
    EXPECT_EQ(view().originX, 17);
    view().ScrollX(-1);
    view().ScrollY(1);
    Frame();
    EXPECT_EQ(view().terrainStrips, (std::vector<Strip>{{{448, 0, 480, 32}, -15, false},
                                                        {{448, 32, 480, 480}, 0, false},
                                                        {{0, 0, 480, 32}, -15, false}}));
    // The cache shows the same picture as a full redraw at the new origin.
    const std::vector<WORD> scrolled = Block(32 * 3, 32 * 14);
    view().FullRedraw = 1;
    Frame();
    EXPECT_EQ(Block(32 * 3, 32 * 14), scrolled);
}

TEST_F(BattleFrame, CellsAreDrawnRowsDownColumnsRightToLeftFlyersAfterProjectilesOverlaysLast) {
    OpenFlat();
    AddDrawn(1, LayerWalking, 12, 12);
    AddDrawn(2, LayerWalking, 14, 12);
    AddDrawn(3, LayerWalking, 13, 13).selected = 1;
    AddDrawn(4, LayerFlying, 12, 11);
    AddDrawn(5, LayerFallen, 15, 15);
    auto missile = std::make_unique<Drawn>(6, -1, &drawn);
    missile->view = &view();
    view().AddProjectile(std::move(missile));
    Shadows = 0;
    Frame();
    EXPECT_EQ(drawn,
              (std::vector<std::string>{"body 5 7,7", "body 2 6,4", "body 1 4,4", "body 3 5,5",
                                        "body 6 0,0", "body 4 4,3", "overlay 3 5,5"}));
    // Each drawn object's rectangle is in the hit list, the flyer last.
    ASSERT_FALSE(view().hitList.empty());
    EXPECT_EQ(view().hitList.back().id, 4);
    drawn.clear();
    Shadows = 1;
    Frame();
    EXPECT_EQ(drawn.front(), "shadow 5 7,7");
    EXPECT_EQ(drawn[2], "shadow 2 6,4");
    EXPECT_EQ(drawn[3], "body 2 6,4");
}

TEST_F(BattleFrame, AUnitOneRowLowerCoversTheTreeAboveAndTheTreeCoversTheUnitAbove) {
    OpenFlat();
    view().TerrainMap()->objects[view().TerrainMap()->Index(20, 20)] = 1; // an oak
    const WORD red = PixelFormat.MakePixel(255, 0, 0);
    const WORD blue = PixelFormat.MakePixel(0, 0, 255);
    AddDrawn(1, LayerWalking, 20, 21, red);
    Frame();
    const std::vector<WORD> front = Block(32 * 12, 32 * 12);
    // The unit's top reaches 24 pixels into the tree's cell, over the tree.
    EXPECT_EQ(front[static_cast<size_t>(20 * 32 + 16)], red);
    view().RemoveObject(1);
    AddDrawn(2, LayerWalking, 20, 19, blue);
    Frame();
    const std::vector<WORD> behind = Block(32 * 12, 32 * 11);
    // The tree of the row below is drawn after the unit: somewhere it covers it.
    int covered = 0;
    for (LONG y = 0; y < 32; ++y)
        for (LONG x = 8; x < 24; ++x)
            covered += behind[static_cast<size_t>(y * 32 + x)] != blue;
    EXPECT_GT(covered, 0);
}

TEST_F(BattleFrame, AnInvisibleUnitIsDrawnOnlyWhenItsOwnerSharesSight) {
    OpenFlat();
    auto other = std::make_unique<CPlayer>(2, 1);
    view().SetPlayer(2, std::move(other));
    Drawn& unit = AddDrawn(1, LayerWalking, 14, 14);
    unit.owner = 2;
    unit.effects.push_back(38u << 16 | EffectLasting);
    Frame();
    EXPECT_TRUE(drawn.empty());
    EXPECT_TRUE(view().hitList.empty());
    view().OwnPlayer()->relations[2] = PlayerRelationSharesSight;
    Frame();
    EXPECT_EQ(drawn, (std::vector<std::string>{"shadow 1 6,6", "body 1 6,6"}));
    EXPECT_EQ(view().hitList.size(), 1u);
}

TEST_F(BattleFrame, TheFrameEndsByChoosingTheCursorForWhatItDrewUnderThePointer) {
    OpenFlat();
    int kind = -1;
    for (const auto& desc : UnitDescs)
        if (desc && desc->selectionX2 > desc->selectionX1 &&
            desc->selectionY2 > desc->selectionY1) {
            kind = desc->id;
            break;
        }
    ASSERT_GE(kind, 0);
    Drawn& unit = AddDrawn(1, LayerWalking, 14, 14);
    unit.kind = kind;
    unit.hitPoints = 5;
    Frame();
    ASSERT_EQ(view().hitList.size(), 1u);
    const RECT r = view().hitList[0].rect;
    EXPECT_EQ(view().HoverId(), 0);
    MousePointer.MoveTo((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    Frame();
    EXPECT_EQ(view().HoverId(), 1);
    MousePointer.MoveTo(r.right + 40, r.bottom + 40);
}

TEST_F(BattleFrame, EachFogRunGetsItsShade) {
    OpenFlat();
    Animation = 0;
    Frame();
    const std::vector<WORD> seen = Block(32 * 4, 32 * 4);
    // Column 12 unexplored, column 10 explored, column 8 half seen.
    for (int y = 0; y < 64; ++y) {
        Tile(20, y) = Tile(21, y) = Tile(20, y) & ~TileSightBits;
        Tile(18, y) = Tile(19, y) = (Tile(18, y) & ~TileSightBits) | TileExplored;
        Tile(17, y) &= ~TileSightBits;
    }
    view().FullRedraw = 1;
    view().forceFullDirty = 1;
    Frame();
    for (WORD p : Block(32 * 12, 32 * 4))
        ASSERT_EQ(p, 0);
    const std::vector<WORD> half = Block(32 * 10, 32 * 4);
    for (size_t i = 0; i < half.size(); ++i)
        ASSERT_EQ(half[i], (seen[i] >> 1) & HalfMask) << i;
    EXPECT_EQ(Block(32 * 4, 32 * 4), seen);
    // Between seen (left) and unexplored (right) corners a gradient: dark on the right.
    const std::vector<WORD> mixed = Block(32 * 8, 32 * 4);
    EXPECT_EQ(mixed[0], seen[0]);
    EXPECT_NE(mixed[31], seen[31]);
    EXPECT_NE(mixed[31], (seen[31] >> 1) & HalfMask);
}

TEST_F(BattleFrame, WithPanelsUnchangedTheMapAndThePanelsArePresentedApart) {
    OpenFlat();
    Animation = 0;
    view().ShowBottomBar();
    const RECT bar = view().FindChild(BottomBarId)->Rect();
    ASSERT_EQ(RectText(bar), "0,395,480,480");
    // The first frame after the change: the whole view in one.
    EXPECT_EQ(Frame(), (std::vector<std::string>{"0,0,480,480"}));
    // The minimap has drawn the fog.
    view().fogChanged = 0;
    // Nothing changed: only the panels.
    EXPECT_EQ(Frame(), (std::vector<std::string>{"0,395,480,480"}));
    // The whole view: the panels, then the map above them.
    view().forceFullDirty = 1;
    EXPECT_EQ(Frame(), (std::vector<std::string>{"0,395,480,480", "0,0,480,395"}));
    // A full redraw (a dialog over the view has ended) presents the whole view too.
    EXPECT_EQ(Frame(), (std::vector<std::string>{"0,395,480,480"}));
    view().FullRedraw = 1;
    EXPECT_EQ(Frame(), (std::vector<std::string>{"0,395,480,480", "0,0,480,395"}));
    // Without the bar the panels are others: the whole view again.
    view().HideBottomBar();
    EXPECT_EQ(Frame(), (std::vector<std::string>{"0,0,480,480"}));
}

TEST_F(BattleFrame, WaterStepsEveryFourTicksAndStaysOnItsFirstSheetWithoutAnimation) {
    OpenFlat(8);
    const int X = 20, Y = 20; // view cell (12, 12)
    Tile(X, Y) = static_cast<WORD>(TileSightBits | 9 << 6 | 2 << 4 | 5);
    auto reference = [&](int group) {
        LockBackBuffer();
        const RECT all{0, 0, 480, 480};
        SetClipRect(&all);
        DrawTerrainTile(0, 0, 0, 0, 0, 0, TerrainTilePixels(group, 2, 5), TerrainPalette->Table(),
                        int(TerrainPalette->Levels()));
        UnlockBackBuffer();
        return Block(0, 0);
    };
    auto cell = [&](int frame) {
        view().frameCounter = frame;
        LockBackBuffer();
        const RECT all{0, 0, 480, 480};
        SetClipRect(&all);
        view().ComputeVertexGeometry();
        // Corner light 0 everywhere: the lit drawer shows the bare tile.
        std::fill(view().lightTable.begin(), view().lightTable.end(), BYTE(0));
        view().DrawLitCells();
        UnlockBackBuffer();
        return Block(32 * 12, 32 * 12);
    };
    for (int frame : {0, 3, 4, 9, 12, 17}) {
        SCOPED_TRACE(frame);
        const int group = 8 + ((9 + (X + 1) * Y + frame / 4) & 3);
        EXPECT_EQ(cell(frame), reference(group));
    }
    Animation = 0;
    EXPECT_EQ(cell(4), reference(8));
    EXPECT_EQ(cell(9), reference(8));
    EXPECT_TRUE(view().HasWaterInView());
}

TEST_F(BattleFrame, BurntGroundLaysDirtTileXPlusFiveYOverTheCell) {
    OpenFlat();
    for (auto [X, Y] : {std::pair{20, 20}, {21, 20}, {20, 21}, {22, 22}}) {
        SCOPED_TRACE(testing::Message() << X << "," << Y);
        Tile(X, Y) = static_cast<WORD>(TileSightBits | TileBurnt | 1 << 4 | 7);
        BYTE tile[TerrainTileBytes];
        std::memcpy(tile, TerrainTilePixels(0, 1, 7), sizeof tile);
        CopyOpaqueBytes(tile, DirtTilePixels((X + 5 * Y) & 3), sizeof tile);
        LockBackBuffer();
        const RECT all{0, 0, 480, 480};
        SetClipRect(&all);
        view().ComputeVertexGeometry();
        std::fill(view().lightTable.begin(), view().lightTable.end(), BYTE(0));
        view().DrawLitCells();
        // The reference in the view's top-left cell, after the view's own.
        DrawTerrainTile(0, 0, 0, 0, 0, 0, tile, TerrainPalette->Table(),
                        int(TerrainPalette->Levels()));
        UnlockBackBuffer();
        EXPECT_EQ(Block(32 * (X - 8), 32 * (Y - 8)), Block(0, 0));
    }
}

TEST_F(BattleFrame, CellMarkersFollowTheirFlags) {
    OpenFlat();
    view().frameCounter = 6;
    struct Case {
        DWORD flags;
        int visible;
        int sprite; // 0: nothing
    };
    const Case cases[] = {
        {8, 1, 15},     {8, 0, 0},        {0x80, 0, 23},   {0x80, 1, 0},     {0x100, 0, 25},
        {0x180, 0, 23}, {0x80000, 1, 47}, {0x80000, 0, 0}, {0x80008, 1, 15}, {0x1000, 1, 0},
    };
    const LONG px = 100, py = 120;
    auto picture = [&](auto draw) {
        LockBackBuffer();
        const RECT all{0, 0, 480, 480};
        SetClipRect(&all);
        FillRect(0, 0, 480, 480, PixelFormat.MakePixel(30, 60, 90));
        draw();
        UnlockBackBuffer();
        std::vector<WORD> area;
        for (LONG y = py - 40; y < py + 40; y += 32)
            for (LONG x = px - 40; x < px + 40; x += 32)
                for (WORD p : Block(x, y))
                    area.push_back(p);
        return area;
    };
    const std::vector<WORD> blank = picture([] {});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << " " << c.visible);
        const std::vector<WORD> got =
            picture([&] { view().DrawCellMarker(px, py, c.flags, c.visible); });
        if (c.sprite == 0) {
            EXPECT_EQ(got, blank);
            continue;
        }
        const int a = 3 + px * py;
        const int frame = c.sprite == 15 ? a % 5 + 3 : a % EffectFrameCount(c.sprite);
        EXPECT_NE(got, blank);
        EXPECT_EQ(got, picture([&] { DrawEffectSprite(c.sprite, frame, px, py); }));
    }
}

TEST_F(BattleFrame, ASpriteSetThatCantBeReadIsReportedOnceAndDrawnAsNothing) {
    OpenFlat();
    std::vector<std::string> lines;
    SetCatalogueLogHook([&](const char* line) { lines.push_back(line); });
    ASSERT_NE(GetObjectSpriteFile(0), nullptr);
    // A name of its own each run: a set is reported once per process.
    static int run = 0;
    GetObjectSpriteFile(0)->path = "graphics\\objects\\nosuchtree" + std::to_string(run++);
    view().TerrainMap()->objects[view().TerrainMap()->Index(20, 20)] = 1;
    Frame();
    Frame();
    SetCatalogueLogHook({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("nosuchtree"), std::string::npos);
}

TEST_F(BattleFrame, ObjectsFarOffTheMapAndTheViewWriteNothingOutsideTheTables) {
    OpenFlat();
    Drawn& far = AddDrawn(1, LayerStructures, 0, 0);
    far.posX = far.drawX = -100000;
    far.posY = far.drawY = 900000;
    AddDrawn(2, LayerWalking, 63, 63);
    view().flashCells.Set(0xFFFF, 3);
    view().cellMarks.Set(0xFFFF, 0x80 | 8 | 0x1000);
    auto missile = std::make_unique<Drawn>(6, -1, &drawn);
    missile->view = &view();
    view().AddProjectile(std::move(missile));
    view().damageNumbers.push_back(CDamageNumber(5, TextRampWhite, 1, 10000, -10000, 2, 0));
    view().TerrainMap()->objects[view().TerrainMap()->Index(8, 8)] = 2;
    view().TerrainMap()->objects[view().TerrainMap()->Index(63, 63)] = 2;
    for (int i = 0; i < 3; ++i) {
        Frame();
        EXPECT_EQ(std::count(view().layers[LayerStructures].begin(),
                             view().layers[LayerStructures].end(), &far),
                  0);
        view().ScrollX(20);
        view().ScrollY(20);
    }
    // Under all-unexplored fog a decoration at the view's last column is hidden.
    for (WORD& tile : view().TerrainMap()->tiles)
        tile &= static_cast<WORD>(~TileSightBits);
    view().UpdateVisibility();
    EXPECT_TRUE(view().IsDecorationHidden(*GetObjectDesc(1), view().viewWidth + 2, -3, 100));
    EXPECT_TRUE(view().IsDecorationHidden(*GetObjectDesc(1), -3, view().viewHeight + 6, -100));
}

// Whole frames of the sample scene, as the player sees them.
// The loop's frame (MsgViewDraw) of a battle left alone: the passes between two view ticks draw
// and present nothing; a tick, a message, a scroll, a redraw asked for, a panel shown, a damage
// number or the frame rate shown draw again; and what a skipped pass left on the screen is what
// a frame drawn there shows.
TEST_F(BattleFrame, AtRestTheLoopsFrameDrawsOnlyWhenSomethingMayHaveChanged) {
    OpenFrame("", false, SampleScene(64, 64), 8, 8);
    auto own = std::make_unique<CPlayer>(1, 0);
    own->relations[1] = PlayerRelationSelf;
    view().SetPlayer(1, std::move(own));
    view().SetOwnPlayer(1);
    view().cellMarks.Set(WORD(13 | 14 << 8), 8); // burning, in sight
    view().flashCells.Set(WORD(19 | 17 << 8), 2);
    auto pass = [&] {
        recorder.presented.clear();
        const int before = view().drawCounter;
        EXPECT_EQ(view().HandleMessage(MsgViewDraw, 0, 0), 0);
        return view().drawCounter - before;
    };
    ASSERT_EQ(pass(), 1);
    EXPECT_FALSE(recorder.presented.empty());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pass(), 0);
        EXPECT_TRUE(recorder.presented.empty());
    }
    struct Case {
        const char* what;
        std::function<void()> change;
        std::function<void()> undo;
        // Whether the frame it draws changes the picture: a frame that finds nothing changed
        // presents nothing.
        bool presents = true;
    };
    const Case cases[] = {
        {"a view tick", [&] { view().UpdateObjects(); }, [] {}},
        {"a message to the main window", [] { NoteInterfaceChange(); }, [] {}, false},
        {"a redraw asked for", [&] { view().FullRedraw = 1; }, [] {}},
        {"a whole present asked for", [&] { view().forceFullDirty = 1; }, [] {}},
        {"a scroll", [&] { view().ScrollX(1); }, [] {}},
        {"the bottom bar shown", [&] { view().ShowBottomBar(); }, [&] { view().HideBottomBar(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_EQ(pass(), 1);
        EXPECT_EQ(recorder.presented.empty(), !c.presents);
        EXPECT_EQ(pass(), 0);
        c.undo();
        pass();
        EXPECT_EQ(pass(), 0);
    }
    // What moves by the clock draws at every pass while it is there.
    view().showFrameRate = 1;
    EXPECT_EQ(pass(), 1);
    EXPECT_EQ(pass(), 1);
    view().showFrameRate = 0;
    pass();
    view().damageNumbers.emplace_back(5, nullptr, 1, 0, 0, WORD(1), 0);
    EXPECT_EQ(pass(), 1);
    EXPECT_EQ(pass(), 1);
    view().damageNumbers.clear();
    pass();
    EXPECT_EQ(pass(), 0);

    // Ticks with passes between them: what a skipped pass left on the screen is what a frame
    // drawn at that pass shows.
    auto screen = [] {
        std::vector<WORD> pixels;
        LockBackBuffer();
        for (LONG y = 0; y < 480; ++y)
            for (LONG x = 0; x < 480; ++x)
                pixels.push_back(Back(x, y));
        UnlockBackBuffer();
        return pixels;
    };
    for (int tick = 0; tick < 9; ++tick) {
        SCOPED_TRACE(tick);
        view().UpdateObjects();
        EXPECT_EQ(pass(), 1);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(pass(), 0);
            const std::vector<WORD> shown = screen();
            view().DrawFrame();
            EXPECT_TRUE(screen() == shown);
        }
    }
}

class FramePicture : public FrameTest,
                     public ::testing::WithParamInterface<std::tuple<const char*, bool>> {
protected:
    static std::string Name() {
        const auto [size, is555] = GetParam();
        return std::string("frame") + (*size ? size + 1 : "640") + (is555 ? "_555" : "_565");
    }
};

TEST_P(FramePicture, TheSampleSceneWithReliefWaterFireDecorationsLightAndFog) {
    const auto [size, is555] = GetParam();
    OpenFrame(size, is555, SampleScene(64, 64), 8, 8);
    auto own = std::make_unique<CPlayer>(1, 0);
    own->relations[1] = PlayerRelationSelf;
    view().SetPlayer(1, std::move(own));
    view().SetOwnPlayer(1);
    view().frameCounter = 40;
    view().cellMarks.Set(WORD(13 | 14 << 8), 8);       // burning, in sight
    view().cellMarks.Set(WORD(17 | 15 << 8), 0x1000);  // lit
    view().cellMarks.Set(WORD(11 | 10 << 8), 0x80);    // a mark in the explored fog
    view().cellMarks.Set(WORD(18 | 18 << 8), 0x80000); // a mark in sight
    view().flashCells.Set(WORD(19 | 17 << 8), 2);      // a flash
    view().flashCells.Set(WORD(20 | 22 << 8), 6);      // a splash on the lake
    view().ShowBottomBar();
    view().Draw();
    const RECT area = view().Rect();
    EXPECT_TRUE(testing_support::MatchesGolden(TARVEL_GOLDEN_DIR, Name(), area));
}

INSTANTIATE_TEST_SUITE_P(Screens, FramePicture,
                         ::testing::Combine(::testing::Values("", "-1024"),
                                            ::testing::Values(false, true)),
                         [](const auto& info) {
                             return std::string(*std::get<0>(info.param) ? "Screen1024"
                                                                         : "Screen640") +
                                    (std::get<1>(info.param) ? "Rgb555" : "Rgb565");
                         });

} // namespace
} // namespace battle_test
