// The minimap on the headless display over the real battle view: where the picture lies for
// each map size, the cell under a point, what each cursor's click sends to a host elsewhere,
// the fog composed over the picture, the redraw limit, the relief and colour sheet bounds, and
// its looks in both pixel formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "battle/battleview.h"
#include "battle/clientitem.h"
#include "battle/clientstate.h"
#include "battle/commandpanel.h"
#include "battle/itemcontainer.h"
#include "battle/mapcursor.h"
#include "battle/minimap.h"
#include "foundation/catalogues/interfaceart.h"
#include "foundation/graphics/cursor.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/draw.h"
#include "foundation/graphics/pointer.h"
#include "platform/ddraw.h"
#include "tests/battle/clientfixture.h"
#include "tests/battle/framefixture.h"
#include "tests/net/nettest.h"
#include "tests/support/battleart.h"
#include "tests/support/goldenpicture.h"

namespace battle_test {
namespace {

using nettest::Bytes;

// The column's minimap on a 640 x 480 screen.
const CRect kMiniMapRect(480, 0, 640, 158);

// The outer 8 cells on each side of a map are left out, so 150 cells give 134 to show. The longer
// side picks the scale: up to 32 cells take 4 pixels each (shift 2), up to 64 take 2, up to 128
// take 1, and beyond that two cells share a pixel.
TEST(MiniMapPlacement, ScaleAndPositionByMapSize) {
    struct Case {
        int w, h;
        CMiniMap::Placement p;
    };
    // Each picture is centred on (72, 82) in the panel with whole-number halves: a width of 67
    // gives left = 72 - 33 = 39, and a height of 42 gives top = 82 - 21 = 61. The pairs 144/145,
    // 80/81 and 48/49 lie on either side of a change of scale.
    const std::vector<Case> cases = {
        {150, 150, {CMiniMap::HalfSize, 39, 49, 67, 67}},
        {145, 100, {CMiniMap::HalfSize, 40, 61, 64, 42}},
        {144, 144, {0, 8, 18, 128, 128}},
        {100, 60, {0, 30, 60, 84, 44}},
        {81, 81, {0, 40, 50, 65, 65}},
        {80, 80, {1, 8, 18, 128, 128}},
        {49, 49, {1, 39, 49, 66, 66}},
        {48, 48, {2, 8, 18, 128, 128}},
        {20, 48, {2, 64, 18, 16, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const CMiniMap::Placement p = CMiniMap::PlacementFor(c.w, c.h);
        EXPECT_EQ(p.shift, c.p.shift);
        EXPECT_EQ(p.left, c.p.left);
        EXPECT_EQ(p.top, c.p.top);
        EXPECT_EQ(p.width, c.p.width);
        EXPECT_EQ(p.height, c.p.height);
    }
}

// Builds the 12 bytes expected for an order: the type, then x, y, the target and a zero as words
// with the low byte first, then the selection. Order(22, 40, 33, 0) is 22, 40, 0, 33, 0, 0, 0, 0,
// 0, 1, 7, 0.
Bytes Order(BYTE type, WORD x, WORD y, WORD target) {
    Bytes b = {type};
    for (WORD w : {x, y, target, WORD(0)}) {
        b.push_back(BYTE(w));
        b.push_back(BYTE(w >> 8));
    }
    b.insert(b.end(), {1, 7, 0}); // the one selected unit, 7
    return b;
}

class MiniMapTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        MountArchive("graphics.res");
    }
    // The minimap goes first because OpenMap gave it the view's address; the window follows, and
    // the art and display are freed only when neither is left to use them.
    void TearDown() override {
        minimap.reset();
        window.reset();
        testing_support::FreeBattleArtAndDisplay();
        ClientTest::TearDown();
    }

    // The window and its view over the map, the display in the pixel format with the interface
    // art, and a minimap told of the view; its picture built.
    void OpenMap(std::unique_ptr<CTerrainMap> map, bool format555 = false) {
        Open("");
        window->WindowActive = 1;
        platform::HeadlessVideoOptions options;
        options.format555 = format555;
        platform::UseHeadlessVideo(options);
        // A failed ASSERT here leaves only OpenMap, not the test that called it, so the test would
        // go on without a minimap.
        ASSERT_EQ(InitDisplay(), TRUE);
        LoadInterfaceArt();
        view().SetTerrainMap(std::move(map));
        view().AllocViewTables();
        // Cell 8 is the first one the minimap shows, so the view starts at the top left corner of
        // the picture.
        view().originX = view().originY = 8;
        LockBackBuffer();
        FillRect(0, 0, ScreenWidth, ScreenHeight, 0);
        UnlockBackBuffer();
        minimap = std::make_unique<CMiniMap>(CMiniMap::PanelId, kMiniMapRect);
        minimap->HandleMessage(MsgViewReady, reinterpret_cast<WPARAM>(&view()), 0);
        // This message makes the minimap build its picture from the map and the art, so both have
        // to be in place before it is sent.
        EXPECT_EQ(minimap->HandleMessage(MsgDayLightChanged, 0, 0), 1);
    }

    // Own player 1 with unit 7 selected; unit 30 of player 2 in sight at (20, 21).
    void SelectOwnUnit() {
        view().SetPlayer(1, std::make_unique<CPlayer>(1, 3));
        view().SetOwnPlayer(1);
        StubObject& own = Add(7);
        own.owner = 1;
        own.hitPoints = 10;
        own.cellX = own.cellY = 12;
        own.SetSelected(1);
        StubObject& other = Add(30);
        other.owner = 2;
        other.hitPoints = 10;
        other.cellX = 20;
        other.cellY = 21;
        other.fogState = 0;
        // Called last, when both objects have their owner, hit points and selection, so that the
        // count is taken over the finished scene.
        view().CountPlayerObjects();
    }

    // The packets sent since the last call, each without the tick that follows it.
    std::vector<Bytes> TakeSent() {
        std::vector<Bytes> packets;
        const Bytes tick = nettest::Tick(1);
        // Works on a copy of each packet and compares its tail with the tick from the back. A
        // packet that is nothing but a tick stays in the result as an empty entry, so
        // TakeSent().empty() means that no packet went out at all.
        for (Bytes p : remote.sent) {
            if (p.size() >= tick.size() && std::equal(tick.rbegin(), tick.rend(), p.rbegin()))
                p.resize(p.size() - tick.size());
            packets.push_back(p);
        }
        remote.sent.clear();
        return packets;
    }

    // The pitch counts bytes, so the row is found on the byte pointer before the cast, and x then
    // counts 16-bit pixels.
    static WORD& Back(LONG x, LONG y) {
        return reinterpret_cast<WORD*>(BackBuffer->Pixels() +
                                       ptrdiff_t(y) * BackBuffer->Pitch())[x];
    }
    // Pictures are stored bottom row first, so y = 0 at the top is the last row in memory. In a
    // picture of 3 x 2, the point (2, 1) is (2 - 1 - 1) * 3 + 2 = pixel 2.
    static WORD PictureAt(const CBmp64k& p, LONG x, LONG y) {
        return p.Pixels()[size_t(p.GetHeight(0) - 1 - y) * size_t(p.GetWidth(0)) + size_t(x)];
    }
    // A draw message as the main window sends it each frame.
    void DrawMessage() { minimap->HandleMessage(MsgViewDraw, 0, 0); }

    std::unique_ptr<CMiniMap> minimap;
};

// Goes from cell to point with CellPoint and back with CellAt, for sizes at each scale and for odd
// sides at half size.
TEST_F(MiniMapTest, TheCellUnderAPointRoundTripsAndOffThePictureThereIsNone) {
    for (auto [w, h] :
         {std::pair{150, 150}, {151, 147}, {144, 144}, {100, 60}, {80, 80}, {48, 48}, {30, 40}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        OpenMap(FlatMap(w, h));
        const CMiniMap::Placement p = CMiniMap::PlacementFor(w, h);
        // At half size one pixel stands for two cells each way and names the first of them, so
        // only every second cell can make the round trip.
        const int step = p.shift == CMiniMap::HalfSize ? 2 : 1;
        const LONG side = p.shift == CMiniMap::HalfSize ? 1 : 1 << p.shift;
        int cells = 0;
        // The second condition drops the odd cell at the end: a map 151 wide has 135 cells to show
        // but only 67 pixels, and x = 142 would fall on pixel (142 - 8) / 2 = 67, just past the
        // last one.
        for (int y = 8; y < h - 8 && (y - 8) / step < p.height; y += step)
            for (int x = 8; x < w - 8 && (x - 8) / step < p.width; x += step) {
                const POINT at = minimap->CellPoint(x, y);
                // Every pixel of the cell's block names the cell.
                for (LONG j = 0; j < side; ++j)
                    for (LONG i = 0; i < side; ++i) {
                        // Starts from a cell that cannot occur, so a CellAt that returns true
                        // without filling it in is caught.
                        POINT cell{-1, -1};
                        ASSERT_TRUE(minimap->CellAt(at.x + i, at.y + j, &cell));
                        ASSERT_EQ(cell.x, x);
                        ASSERT_EQ(cell.y, y);
                    }
                ++cells;
            }
        // Guards against loops that checked too little: a map of 48 x 48 must give (128 / 4) *
        // (128 / 4) = 1024 cells.
        EXPECT_EQ(cells, (p.width / side) * (p.height / side));
        const LONG ox = kMiniMapRect.left + p.left, oy = kMiniMapRect.top + p.top;
        // One pixel beyond each side, and the panel's own corner. The right and bottom edges are
        // exclusive, so ox + p.width is already outside. CellAt is also given no place to store a
        // cell here.
        for (POINT off : {POINT{ox - 1, oy}, POINT{ox, oy - 1}, POINT{ox + p.width, oy},
                          POINT{ox, oy + p.height}, POINT{kMiniMapRect.left, kMiniMapRect.top}})
            EXPECT_FALSE(minimap->CellAt(off.x, off.y, nullptr)) << off.x << "," << off.y;
        // OpenMap sets up a new window, display and minimap for each size, so the old ones are
        // dropped first, in the order TearDown uses.
        minimap.reset();
        window.reset();
        testing_support::FreeBattleArtAndDisplay();
    }
}

// The cursor chosen for the mode and the point decides the order. An order on an object carries
// its id with x and y zero; an order on a cell carries x and y with no target.
TEST_F(MiniMapTest, EachCursorsClickSendsItsOrderAndEndsTheCommandMode) {
    OpenMap(FlatMap(80, 80));
    ConnectRemote();
    SelectOwnUnit();
    const POINT target = minimap->CellPoint(20, 21);
    const POINT empty = minimap->CellPoint(40, 33);
    struct Case {
        const char* what;
        int mode;
        POINT at;
        int cursor;
        std::vector<Bytes> sent;
    };
    // Unit 30 stands on the cell of target, and nothing stands on the cell of empty. That is why
    // mode 1 sends type 25 at the one and type 26 at the other. The two cases that send nothing
    // must still end the mode and release the button.
    const std::vector<Case> cases = {
        {"move", 0, empty, CursorSMove, {Order(22, 40, 33, 0)}},
        {"move button", 2, empty, CursorSMove, {Order(22, 40, 33, 0)}},
        {"attack an object", 1, target, CursorSAttack, {Order(25, 0, 0, 30)}},
        {"attack a cell", 1, empty, CursorSAttack, {Order(26, 40, 33, 0)}},
        {"swarm", 6, empty, CursorSAttack, {Order(26, 40, 33, 0)}},
        {"defend a unit", 4, target, CursorSDefend, {Order(27, 0, 0, 30)}},
        {"defend nothing", 4, empty, CursorSDefend, {}},
        {"cast", 5, empty, CursorSCast, {}},
        {"patrol", 8, empty, CursorSPatrol, {Order(29, 40, 33, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view().commandMode = c.mode;
        EXPECT_EQ(minimap->ChooseCursor(c.at.x, c.at.y), c.cursor);
        // Clears what the panels have recorded, so the count of MsgReleaseButton below belongs to
        // this click alone.
        ForgetSeen();
        // The view moves by a pending scroll added to its origin, so only the sum of the two shows
        // where it is headed.
        const int x = view().originX + view().pendingScrollX;
        minimap->OnLButtonDown(1, c.at.x, c.at.y);
        EXPECT_EQ(TakeSent(), c.sent);
        EXPECT_EQ(view().commandMode, 0);
        EXPECT_EQ(CommandPanel().Count(MsgReleaseButton), 1);
        EXPECT_EQ(view().originX + view().pendingScrollX, x); // the view stays
    }
}

TEST_F(MiniMapTest, WithoutAnOwnSelectionAClickCentresTheViewAndSendsNothing) {
    OpenMap(FlatMap(80, 80));
    ConnectRemote();
    SelectOwnUnit();
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "foreign selection" : "nothing selected");
        if (pass == 0)
            view().selectionFlags |= SelectionForeign;
        else
            view().CancelCommandOrSelection();
        view().pendingScrollX = view().pendingScrollY = 0;
        // A mode is left on to show that a click which only moves the view neither ends it nor
        // releases its button, unlike a click that gives an order.
        view().commandMode = 2;
        const POINT at = minimap->CellPoint(40, 33);
        EXPECT_EQ(minimap->ChooseCursor(at.x, at.y), CursorSDefault);
        ForgetSeen();
        minimap->OnLButtonDown(1, at.x, at.y);
        EXPECT_TRUE(TakeSent().empty());
        EXPECT_EQ(view().commandMode, 2);
        EXPECT_EQ(CommandPanel().Count(MsgReleaseButton), 0);
        // The clicked cell lands in the middle: the new origin is the cell less half the view's
        // size, reached through the pending scroll while the origin itself may still be the old
        // one.
        EXPECT_EQ(view().originX + view().pendingScrollX, 40 - view().viewWidth / 2);
        EXPECT_EQ(view().originY + view().pendingScrollY, 33 - view().viewHeight / 2);
        EXPECT_EQ(MiniMap().Count(MsgViewChanged), 1); // the view tells the minimap
    }
}

TEST_F(MiniMapTest, OffThePictureAndOnTheSameCellNothingIsSent) {
    OpenMap(FlatMap(80, 80)); // 2 pixels a cell
    ConnectRemote();
    SelectOwnUnit();
    const CMiniMap::Placement p = CMiniMap::PlacementFor(80, 80);
    // For 80 x 80 the picture starts at (488, 18) and is 128 pixels each way, so x = 616 and y =
    // 146 are the first pixels outside it.
    const LONG ox = kMiniMapRect.left + p.left, oy = kMiniMapRect.top + p.top;
    // Off the picture: on the frame around it, just past its right and bottom edges.
    for (POINT off : {POINT{ox - 1, oy + 10}, POINT{ox + 10, oy - 1}, POINT{ox + p.width, oy},
                      POINT{ox, oy + p.height}}) {
        // Presses of both buttons and a move with the left button held must all do nothing here:
        // no order, no scroll and no button released.
        ForgetSeen();
        minimap->OnLButtonDown(1, off.x, off.y);
        minimap->OnRButtonDown(2, off.x, off.y);
        minimap->OnMouseMove(1, off.x, off.y);
        EXPECT_TRUE(TakeSent().empty());
        EXPECT_EQ(view().pendingScrollX, 0);
        EXPECT_EQ(CommandPanel().Count(MsgReleaseButton), 0);
    }
    // A held left button acts again only on another cell.
    const POINT at = minimap->CellPoint(40, 33);
    // Cell (40, 33) has its top left pixel at 488 + 32 * 2 = 552 and 18 + 25 * 2 = 68. One pixel
    // further right is still the same cell; two pixels further is cell 41.
    minimap->OnLButtonDown(1, at.x, at.y);
    EXPECT_EQ(TakeSent(), std::vector<Bytes>{Order(22, 40, 33, 0)});
    minimap->OnMouseMove(1, at.x + 1, at.y + 1); // the same cell
    EXPECT_TRUE(TakeSent().empty());
    minimap->OnMouseMove(1, at.x + 2, at.y + 1);
    EXPECT_EQ(TakeSent(), std::vector<Bytes>{Order(22, 41, 33, 0)});
    minimap->OnMouseMove(0, at.x + 4, at.y + 1); // no button
    EXPECT_TRUE(TakeSent().empty());
    // A new press acts on the same cell again.
    minimap->OnLButtonUp(0, at.x + 2, at.y + 1);
    // The move before this one had already acted on cell 41. The release forgets that cell,
    // otherwise this press would be taken for a repeat and send nothing.
    minimap->OnLButtonDown(1, at.x + 2, at.y + 1);
    EXPECT_EQ(TakeSent(), std::vector<Bytes>{Order(22, 41, 33, 0)});
    // A right click centres whatever the cursor; held, it follows the pointer.
    minimap->OnRButtonDown(2, at.x, at.y);
    // The mode is 0 and a unit of the player's own is selected, so a left click here would have
    // sent a move order.
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_EQ(view().originX + view().pendingScrollX, 40 - view().viewWidth / 2);
    // Four pixels to the right is two cells, so the view is now centred on cell 42.
    minimap->OnMouseMove(2, at.x + 4, at.y);
    EXPECT_EQ(view().originX + view().pendingScrollX, 42 - view().viewWidth / 2);
}

TEST_F(MiniMapTest, TheScrollArrowsAtTheScreensEdgesAndTheDragSendNothing) {
    OpenMap(FlatMap(48, 48)); // the picture reaches x = 480 + 136
    ConnectRemote();
    SelectOwnUnit();
    view().commandMode = 2;
    // The screen's edge wins over the picture and over the command mode. The arrows are numbered
    // clockwise from the top: 0 is up, 1 the top right corner, 2 right and 3 the bottom right
    // corner. x = 638 and y = 478 already count as the edge.
    EXPECT_EQ(minimap->ChooseCursor(638, 50), CursorArrow2);
    EXPECT_EQ(minimap->ChooseCursor(638, 0), CursorArrow1);
    EXPECT_EQ(minimap->ChooseCursor(639, 478), CursorArrow3);
    EXPECT_EQ(minimap->ChooseCursor(560, 0), CursorArrow0);
    // The point (560, 50) is on the picture, at cell 8 + 72 / 4 = 26, 8 + 32 / 4 = 16, so here the
    // mode chooses the cursor.
    EXPECT_EQ(minimap->ChooseCursor(560, 50), CursorSMove);
    int item = 0;
    // A non-null DragItem is enough to count as a drag, even the address of an int. It must be
    // cleared before the test ends, because it points into this function's stack.
    window->DragItem = &item;
    EXPECT_EQ(minimap->ChooseCursor(560, 50), MapCursorDrag);
    minimap->OnLButtonDown(1, 560, 50);
    EXPECT_TRUE(TakeSent().empty());
    window->DragItem = nullptr;
}

// A draw message draws only when more than ten frames have passed since the last draw, or when
// MsgViewChanged has asked for a new one.
TEST_F(MiniMapTest, TwoDrawsWithinTenFramesDrawOnceAnd1032LetsTheSecondThrough) {
    OpenMap(FlatMap(48, 48));
    const WORD mark = 0xF81F;
    // If the frame's corner had the mark's own colour, a draw could not be told from no draw.
    ASSERT_NE(PictureAt(*InterfaceArt.crystalR, 0, 0), mark);
    // Whether a draw message drew: the frame covers the corner's mark.
    auto drew = [&] {
        Back(kMiniMapRect.left, kMiniMapRect.top) = mark;
        DrawMessage();
        return Back(kMiniMapRect.left, kMiniMapRect.top) != mark;
    };
    view().frameCounter = 0;
    EXPECT_TRUE(drew());
    // Ten frames after the draw at 0 is still too soon. The view's change then lets a draw through
    // at 10, which starts the count again: 20 is refused and 21 is the first to pass.
    view().frameCounter = 10;
    EXPECT_FALSE(drew());
    EXPECT_EQ(minimap->HandleMessage(MsgViewChanged, 0, 0), 0);
    EXPECT_TRUE(drew());
    view().frameCounter = 20;
    EXPECT_FALSE(drew());
    view().frameCounter = 21;
    EXPECT_TRUE(drew());
    // Over the shop screen and outside the battle it draws nothing.
    view().frameCounter = 40;
    // The last draw was at frame 21, so at 40 the redraw limit no longer holds anything back and
    // only the screen flags can stop the draw.
    window->ScreenFlags = BattleShown | BattleShopOpen;
    EXPECT_FALSE(drew());
    minimap->Draw();
    EXPECT_EQ(Back(kMiniMapRect.left, kMiniMapRect.top), mark);
    window->ScreenFlags = BattleShown;
    // Still frame 40: the refused messages must not have been counted as draws, or the limit would
    // stop this one.
    EXPECT_TRUE(drew());
}

TEST_F(MiniMapTest, EachDrawMessageShowsTheCursorOfThePointsOverTheMinimap) {
    OpenMap(FlatMap(48, 48));
    LoadCursors();
    SelectOwnUnit();
    view().commandMode = 1;
    auto shown = [&](LONG x, LONG y) {
        MousePointer.MoveTo(x, y);
        // The frame counter stands still between these calls, so the cursor has to follow the
        // pointer even on messages the redraw limit keeps from drawing.
        DrawMessage();
        return MousePointer.Image();
    };
    auto sprite = [](int id) { return GameCursors[id]->Sprite(); };
    EXPECT_EQ(shown(560, 50), sprite(CursorSAttack));
    // The picture starts at x = 488 and ends before y = 146, so this point is on the panel's
    // border and names no cell.
    EXPECT_EQ(shown(485, 150), sprite(CursorSDefault)); // beside the picture
    EXPECT_EQ(shown(639, 100), sprite(CursorArrow2));
    EXPECT_EQ(shown(560, 0), sprite(CursorArrow0));
    // Over the map the view chooses: the minimap leaves the pointer as it is.
    GameCursors[CursorMove]->Select();
    EXPECT_EQ(shown(200, 200), sprite(CursorMove));
    // Outside the battle it chooses nothing.
    window->ScreenFlags = BattleShown | BattleShopOpen;
    // In battle this point would give the attack cursor, as it did above; the move cursor staying
    // on shows that nothing was chosen.
    EXPECT_EQ(shown(560, 50), sprite(CursorMove));
    window->ScreenFlags = BattleShown;
    // The pointer still holds a sprite that belongs to a cursor, so it lets go of the image before
    // the cursors are freed.
    MousePointer.SetImage(nullptr, 0, 0, 0, 0);
    FreeCursors();
}

// A container that takes dragged items back.
class TakingContainer : public CItemContainer {
public:
    int ContainerCode() const override { return 2; }
    // Takes ownership of the item, so the container frees it at the end of the test.
    void ReturnItem(CClientItem* item, int index) override {
        taken.emplace_back(item);
        indexes.push_back(index);
    }
    std::vector<std::unique_ptr<CClientItem>> taken;
    std::vector<int> indexes;
};

// A release during a drag hands DragItem and DragIndex back to DragSource and clears the drag, the
// same way on both panels of the column.
TEST_F(MiniMapTest, ADraggedItemReleasedOverTheColumnGoesBackWhereItCameFrom) {
    OpenMap(FlatMap(48, 48));
    CCommandPanel commands(CCommandPanel::PanelId, CRect(480, 158, 640, 238));
    TakingContainer container;
    for (CVisualObject* panel :
         {static_cast<CVisualObject*>(minimap.get()), static_cast<CVisualObject*>(&commands)}) {
        auto* item = new CClientItem();
        window->DragItem = item;
        window->DragSource = &container;
        window->DragIndex = 3;
        // The point (560, 100) is on the minimap but above the command panel's rectangle, and the
        // command panel has to take the release all the same.
        EXPECT_EQ(panel->OnLButtonUp(0, 560, 100), 1);
        EXPECT_EQ(window->DragItem, nullptr);
        ASSERT_FALSE(container.taken.empty());
        EXPECT_EQ(container.taken.back().get(), item);
        EXPECT_EQ(container.indexes.back(), 3);
        // From no container: the item goes (the sanitizers see it freed).
        window->DragItem = new CClientItem();
        window->DragSource = nullptr;
        panel->OnLButtonUp(0, 560, 100);
        EXPECT_EQ(window->DragItem, nullptr);
    }
    // One item for each panel; the items without a source never reached the container.
    EXPECT_EQ(container.taken.size(), 2u);
    // Without a drag a release changes nothing.
    EXPECT_EQ(minimap->OnLButtonUp(0, 560, 100), 1);
    EXPECT_EQ(container.taken.size(), 2u);
}

// A display object that says where the minimap asked it to put its mark.
class MarkedObject : public StubObject {
public:
    using StubObject::StubObject;
    // Records what it was given and draws nothing, so only the view's frame can put white on the
    // picture.
    void DrawOnMinimap(int left, int top, int shift) override {
        marks.push_back({left, top, shift});
    }
    std::vector<std::tuple<int, int, int>> marks;
};

// Checks one size at 4 pixels a cell and one at half size, with different origins across and down
// so that swapped axes would show.
TEST_F(MiniMapTest, ObjectsPutTheirMarksAndAWhiteFrameShowsTheView) {
    for (auto [size, origin] : {std::pair{48, 12}, {150, 60}}) {
        SCOPED_TRACE(size);
        OpenMap(FlatMap(size, size));
        auto object = std::make_unique<MarkedObject>(3);
        // The view takes over the object on the next line. The object stays where it is in memory,
        // so this reference is good for as long as the view keeps it.
        MarkedObject& marked = *object;
        view().AddObject(std::move(object));
        view().originX = origin;
        view().originY = origin + 2;
        DrawMessage();
        const CMiniMap::Placement p = CMiniMap::PlacementFor(size, size);
        const LONG ox = kMiniMapRect.left + p.left, oy = kMiniMapRect.top + p.top;
        ASSERT_EQ(marked.marks.size(), 1u);
        // An object is told where the picture starts on the screen and at what scale, not its own
        // place; working out its pixel is left to the object.
        EXPECT_EQ(marked.marks[0], std::make_tuple(int(ox), int(oy), p.shift));
        // The frame's corners and the pixels just inside and outside them.
        const WORD white =
            static_cast<WORD>(PixelFormat.mask[0] | PixelFormat.mask[1] | PixelFormat.mask[2]);
        // The origin counts from the map's edge and the picture from cell 8. For size 48 and
        // origin 12 this gives x = 4, so the frame's left side is 16 pixels into the picture.
        const int x = origin - 8, y = origin + 2 - 8;
        const int w = view().viewWidth, h = view().viewHeight;
        const bool half = p.shift == CMiniMap::HalfSize;
        const LONG left = half ? ox + x / 2 : ox + (x << p.shift);
        const LONG top = half ? oy + y / 2 : oy + (y << p.shift);
        // The size and the position are halved separately at half size. Halving their sum would
        // put the edge one pixel further when both are odd. The -1 makes this the last pixel
        // inside the frame.
        const LONG right = half ? ox + w / 2 + x / 2 - 1 : ox + ((x + w) << p.shift) - 1;
        const LONG bottom = half ? oy + h / 2 + y / 2 - 1 : oy + ((y + h) << p.shift) - 1;
        for (POINT c :
             {POINT{left, top}, POINT{right, top}, POINT{left, bottom}, POINT{right, bottom}})
            EXPECT_EQ(Back(c.x, c.y), white) << c.x << "," << c.y;
        // The frame is a line one pixel thick, so the pixel diagonally inside the corner still
        // shows the map.
        EXPECT_NE(Back(left + 1, top + 1), white);
        EXPECT_NE(Back(left - 1, top), white);
        EXPECT_NE(Back(right + 1, bottom), white);
        EXPECT_NE(Back(right, bottom + 1), white);
        minimap.reset();
        window.reset();
        testing_support::FreeBattleArtAndDisplay();
    }
}

class MiniMapFormatTest : public MiniMapTest, public ::testing::WithParamInterface<bool> {
protected:
    // Each pixel format has its own golden picture, as the same scene gives different 16-bit
    // values in the two.
    static std::string Name(const char* base) {
        return std::string(base) + (GetParam() ? "_555" : "_565");
    }
};

TEST_P(MiniMapFormatTest, FogShowsTheFrameDimsOrKeepsEachCell) {
    // 48 x 48 cells: 4 x 4 pixels a cell. Corner heights 64: every colour kept.
    auto map = std::make_unique<CTerrainMap>(48, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            // Bits 4 to 12 choose the sheet's column and the low four bits its row. Cell (20, 20)
            // gives 6 << 6 | 0 << 4 | 8, which is column 24, row 8, so neighbouring cells differ
            // in colour and a shifted picture would be noticed.
            WORD tile = static_cast<WORD>((x % 7) << 6 | (y % 4) << 4 | (x + y) % 16);
            if (x >= 30 && x <= 33 && y >= 30 && y <= 33)
                tile |= 0; // never explored
            else if (x == 21 && y == 21)
                tile |= TileSightBits;
            else
                tile |= TileExplored;
            map->tiles[map->Index(x, y)] = tile;
            // The relief factor is 96 less the mean corner height, and 32 means unchanged: 96 - 64
            // = 32.
            map->heights[map->Index(x, y)] = 64;
        }
    const CTerrainMap& terrain = *map;
    OpenMap(std::move(map), GetParam());
    // The mask drops the bit that a shift by one pushes into the next channel. In 565, full red
    // 0xF800 >> 1 is 0x7C00, and the mask takes it to 0x7800, so no red leaks into green.
    const WORD half = GetParam() ? 0x3DEF : 0x7BEF;
    EXPECT_EQ(HalfMask, half);
    view().originX = view().originY = 33; // the view's frame away from the cells checked
    view().fogChanged = 1;
    DrawMessage();
    // The draw has taken the fog into the composed picture and clears the flag; until it is set
    // again that picture is reused.
    EXPECT_EQ(view().fogChanged, 0);
    const CMiniMap::Placement p = CMiniMap::PlacementFor(48, 48);
    const CBmp64k& sheet = *InterfaceArt.miniMapData;
    const CBmp64k& frame = *InterfaceArt.crystalR;
    // A cell's fog comes from the four tiles at its corners. Only tile (21, 21) is in sight, yet
    // the four cells that have it as a corner are all shown in full, while (22, 22) is merely
    // explored.
    for (auto [x, y, fog] : {std::tuple{20, 20, 1},
                             {21, 20, 1},
                             {20, 21, 1},
                             {21, 21, 1},
                             {22, 22, 2},
                             {10, 30, 2},
                             {31, 31, 0},
                             {30, 30, 0}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        const WORD tile = terrain.Tile(x, y);
        const WORD colour = PictureAt(sheet, (tile >> 4) & 0x1FF, tile & 15);
        for (LONG j = 0; j < 4; ++j)
            for (LONG i = 0; i < 4; ++i) {
                const LONG px = (x - 8) * 4 + i, py = (y - 8) * 4 + j;
                const WORD under = PictureAt(frame, p.left + px, p.top + py);
                EXPECT_EQ(PictureAt(*minimap->mapPicture, px, py), colour);
                // In sight the map's colour shows, explored ground is half map and half frame, and
                // unexplored ground is the frame itself. mapPicture keeps the plain colours
                // whatever the fog.
                const WORD expected =
                    fog == 1   ? colour
                    : fog == 2 ? static_cast<WORD>(((under >> 1) & half) + ((colour >> 1) & half))
                               : under;
                ASSERT_EQ(PictureAt(*minimap->composedPicture, px, py), expected);
                ASSERT_EQ(Back(kMiniMapRect.left + p.left + px, kMiniMapRect.top + p.top + py),
                          expected);
            }
    }
    // Unchanged fog: the composed picture is drawn again as it is.
    LockBackBuffer();
    FillRect(kMiniMapRect.left, kMiniMapRect.top, kMiniMapRect.right, kMiniMapRect.bottom, 0);
    UnlockBackBuffer();
    // The frame counter has not moved since the last draw, so without this message the redraw
    // limit would refuse the next one and leave the panel black.
    minimap->HandleMessage(MsgViewChanged, 0, 0);
    const WORD before = PictureAt(*minimap->composedPicture, 31 * 4, 4 * 4);
    // Tile (39, 12) lies at pixel (31 * 4, 4 * 4) of the picture. It loses its explored bits while
    // fogChanged stays 0, so the old pixel must come back.
    view().TerrainMap()->tiles[view().TerrainMap()->Index(39, 12)] = 0; // not told
    view().originX = view().originY = 100; // the view's frame off the minimap
    DrawMessage();
    EXPECT_EQ(Back(kMiniMapRect.left + p.left + 31 * 4, kMiniMapRect.top + p.top + 4 * 4), before);
    for (LONG py = 0; py < p.height; py += 3)
        for (LONG px = 0; px < p.width; px += 3)
            ASSERT_EQ(Back(kMiniMapRect.left + p.left + px, kMiniMapRect.top + p.top + py),
                      PictureAt(*minimap->composedPicture, px, py))
                << px << "," << py;
}

TEST_P(MiniMapFormatTest, ReliefShadesEachChannelAndHighGroundGoesNoDarkerThanBlack) {
    OpenMap(FlatMap(48, 48), GetParam());
    const WORD white =
        static_cast<WORD>(PixelFormat.mask[0] | PixelFormat.mask[1] | PixelFormat.mask[2]);
    const WORD grey = PixelFormat.MakePixel(96, 128, 200);
    struct Case {
        int f;
        WORD in, out;
    };
    // Each channel is multiplied by f / 32 and held at its maximum. With 64, the 96 doubles to 192
    // while 128 and 200 stop at full; with 16 all three are halved. A factor of 0 or less gives
    // black.
    const std::vector<Case> cases = {
        {32, grey, grey},
        {32, white, white},
        {0, white, 0},
        {-40, white, 0}, // 96 less a mean above 96
        {16, PixelFormat.MakePixel(96, 128, 200), PixelFormat.MakePixel(48, 64, 100)},
        {64, PixelFormat.MakePixel(96, 128, 200), PixelFormat.MakePixel(192, 255, 255)},
        {224, white, white},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f);
        EXPECT_EQ(CMiniMap::ShadePixel(c.in, c.f), c.out);
    }

    // A map whose corner heights average 127 at (20, 20) and -128 at (30, 30).
    auto map = FlatMap(48, 48, 2);
    for (int y = 20; y <= 21; ++y)
        for (int x = 20; x <= 21; ++x)
            map->heights[map->Index(x, y)] = 127;
    for (int y = 30; y <= 31; ++y)
        for (int x = 30; x <= 31; ++x)
            map->heights[map->Index(x, y)] = -128;
    // 96 - 127 would be -31 and is held at 0, while 96 + 128 = 224 is let through. Cell (19, 19)
    // has just one raised corner, so its mean is 127 / 4.
    EXPECT_EQ(CMiniMap::ReliefFactor(*map, 20, 20), 0);
    EXPECT_EQ(CMiniMap::ReliefFactor(*map, 30, 30), 224);
    EXPECT_EQ(CMiniMap::ReliefFactor(*map, 19, 19), 96 - 127 / 4);
    EXPECT_EQ(CMiniMap::ReliefFactor(*map, 10, 10), 96);
    const WORD tile = map->tiles[0];
    // Read before the map is handed to the view on the next line, after which this pointer is
    // empty.
    const WORD colour = CMiniMap::SheetColour(InterfaceArt.miniMapData.get(), tile);
    view().SetTerrainMap(std::move(map));
    minimap->Rebuild();
    const CBmp64k& picture = *minimap->mapPicture;
    for (LONG j = 0; j < 4; ++j)
        for (LONG i = 0; i < 4; ++i) {
            // Picture cells count from map cell 8: 12 is cell 20, 22 is cell 30 and 2 is cell 10,
            // the three whose factors were checked above.
            EXPECT_EQ(PictureAt(picture, 12 * 4 + i, 12 * 4 + j), 0);
            EXPECT_EQ(PictureAt(picture, 22 * 4 + i, 22 * 4 + j),
                      CMiniMap::ShadePixel(colour, 224));
            EXPECT_EQ(PictureAt(picture, 2 * 4 + i, 2 * 4 + j), CMiniMap::ShadePixel(colour, 96));
        }
}

TEST_P(MiniMapFormatTest, HalfSizeAveragesEachChannelWithoutCarries) {
    OpenMap(FlatMap(150, 150), GetParam());
    const WORD white =
        static_cast<WORD>(PixelFormat.mask[0] | PixelFormat.mask[1] | PixelFormat.mask[2]);
    const WORD red = PixelFormat.mask[0], blue = PixelFormat.mask[2];
    // Each channel's top bits of a quarter, summed: white, white, black, black is half white
    // less the rounding of the two lowest bits.
    auto quarter = [](WORD p) {
        WORD q = 0;
        for (int i = 0; i < 3; ++i)
            q = static_cast<WORD>(q | ((((p & PixelFormat.mask[i]) >> PixelFormat.shift[i]) >> 2)
                                       << PixelFormat.shift[i]));
        return q;
    };
    EXPECT_EQ(CMiniMap::AverageOfFour(white, white, 0, 0), 2 * quarter(white));
    EXPECT_EQ(CMiniMap::AverageOfFour(red, blue, red, blue), 2 * quarter(red) + 2 * quarter(blue));
    EXPECT_EQ(CMiniMap::AverageOfFour(white, white, white, white), 4 * quarter(white));
    // No bit may appear outside red, which is where a carry or a bit shifted out of the channel
    // would show.
    EXPECT_EQ(CMiniMap::AverageOfFour(red, red, red, red) & ~red, 0);
}

TEST_P(MiniMapFormatTest, TheColourSheetIsReadOnlyInsideItsColumnsAndRows) {
    OpenMap(FlatMap(48, 48), GetParam());
    // A sheet of 3 columns and 2 rows.
    CBmp64k sheet(3, 2);
    for (size_t i = 0; i < 6; ++i)
        sheet.Pixels()[i] = static_cast<WORD>(0x1111 * (i + 1));
    // Stored bottom row first: row 1 column 2 is the third pixel.
    EXPECT_EQ(CMiniMap::SheetColour(&sheet, 2 << 4 | 1), 0x3333);
    EXPECT_EQ(CMiniMap::SheetColour(&sheet, 0 << 4 | 0), 0x4444);
    EXPECT_EQ(CMiniMap::SheetColour(&sheet, 3 << 4 | 0), 0);           // past the last column
    EXPECT_EQ(CMiniMap::SheetColour(&sheet, 0x1FF << 4 | 1), 0);       // the last class and variant
    EXPECT_EQ(CMiniMap::SheetColour(&sheet, 1 << 4 | 2), 0);           // past the last row
    EXPECT_EQ(CMiniMap::SheetColour(&sheet, 0xE000 | 1 << 4), 0x5555); // fog bits aside
    EXPECT_EQ(CMiniMap::SheetColour(nullptr, 0), 0);
    // The sample sheet holds every class and variant.
    EXPECT_EQ(InterfaceArt.miniMapData->GetWidth(0), 512);
    // Nine bits of column and four bits of row in a tile make 512 x 16.
    EXPECT_EQ(InterfaceArt.miniMapData->GetHeight(0), 16);
    // A map of tiles past a small sheet builds a black picture.
    std::unique_ptr<CBmp64k> saved = std::move(InterfaceArt.miniMapData);
    InterfaceArt.miniMapData = std::make_unique<CBmp64k>(sheet.GetWidth(0), sheet.GetHeight(0));
    std::copy(sheet.Pixels(), sheet.Pixels() + 6, InterfaceArt.miniMapData->Pixels());
    // Tile 100 is 6 << 4 | 4, column 6 and row 4, outside the small sheet both ways. Its colour is
    // 0, which no shading can brighten.
    auto map = FlatMap(48, 48, 100);
    view().SetTerrainMap(std::move(map));
    minimap->Rebuild();
    for (LONG y = 0; y < minimap->mapPicture->GetHeight(0); ++y)
        for (LONG x = 0; x < minimap->mapPicture->GetWidth(0); ++x)
            ASSERT_EQ(PictureAt(*minimap->mapPicture, x, y), 0);
    // InterfaceArt is shared beyond this function, so the full sheet is put back.
    InterfaceArt.miniMapData = std::move(saved);
}

TEST_P(MiniMapFormatTest, TheLooksOfTheSampleScene) {
    OpenMap(SampleScene(48, 48), GetParam());
    view().originX = 12;
    view().originY = 10;
    view().fogChanged = 1;
    DrawMessage();
    EXPECT_TRUE(testing_support::MatchesGolden(TARVEL_GOLDEN_DIR, Name("minimap"), kMiniMapRect));

    // A larger map at half size: the picture and the view frame.
    // Explored left of x = 100, in sight round (70, 50).
    auto big = SampleScene(150, 120);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 150; ++x) {
            WORD& tile = big->tiles[big->Index(x, y)];
            const int dx = x - 70, dy = y - 50;
            // The scene's own sight is cleared first, so that only the circle of radius 20 round
            // (70, 50) is lit.
            tile = static_cast<WORD>(tile & ~TileSightBits);
            if (dx * dx + dy * dy < 400)
                tile |= TileSightBits;
            else if (x < 100)
                tile |= TileExplored;
        }
    view().SetTerrainMap(std::move(big));
    view().AllocViewTables();
    view().originX = 60;
    view().originY = 40;
    // A new map needs all three steps: this message rebuilds the picture, the next one lifts the
    // redraw limit, and fogChanged has the fog composed again over the new picture.
    minimap->HandleMessage(MsgDayLightChanged, 0, 0);
    minimap->HandleMessage(MsgViewChanged, 0, 0);
    view().fogChanged = 1;
    DrawMessage();
    EXPECT_TRUE(
        testing_support::MatchesGolden(TARVEL_GOLDEN_DIR, Name("minimap_half"), kMiniMapRect));
}

INSTANTIATE_TEST_SUITE_P(PixelFormats, MiniMapFormatTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // The text becomes part of the test's name, where GoogleTest accepts
                             // only letters, digits and underscores.
                             return info.param ? std::string("Format555")
                                               : std::string("Format565");
                         });

} // namespace
} // namespace battle_test
