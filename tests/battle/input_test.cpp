// The battle view's mouse and keys against a host elsewhere: the orders of clicks by cursor,
// right-button scrolling and cancelling, the key table and the ground drop of a dragged item.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "battle/battleview.h"
#include "battle/clientitem.h"
#include "battle/itemcontainer.h"
#include "foundation/files/filesystem.h"
#include "foundation/graphics/cursor.h"
#include "foundation/graphics/pointer.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "platform/winmsg.h"
#include "shell/shellglobals.h"
#include "tests/battle/clientfixture.h"
#include "tests/net/nettest.h"
#include "tests/shell/toolkitfixture.h"

namespace battle_test {
namespace {

using nettest::Bytes;

// A container that takes items back.
class Shelf : public CItemContainer {
public:
    int ContainerCode() const override { return 2; }
    void ReturnItem(CClientItem* item, int index) override {
        returned.emplace_back(item);
        indexes.push_back(index);
    }
    std::vector<std::unique_ptr<CClientItem>> returned;
    std::vector<int> indexes;
};

class InputTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        ShiftDown = AltDown = CtrlDown = 0;
        MountArchive("main.res");
        MountArchive("patch.res");
        LoadGameTexts();
        m_font = Font1;
        font = toolkit_test::MakeBlockFont();
        Font1 = font.get();
    }
    void TearDown() override {
        ShiftDown = AltDown = CtrlDown = 0;
        FreeGameTexts();
        Font1 = m_font;
        ClientTest::TearDown();
    }
    void OpenRemote() {
        Open();
        view().SetPlayer(1, std::make_unique<CPlayer>(1, 3));
        view().SetOwnPlayer(1);
        view().SetTerrainMap(FlatMap(128, 128));
        view().AllocViewTables();
        ConnectRemote();
    }
    StubObject& Own(WORD id, int owner = 1) {
        StubObject& o = Add(id);
        o.owner = owner;
        o.hitPoints = 5;
        return o;
    }
    // The type bytes of the messages sent since the last call.
    std::vector<int> SentTypes() {
        std::vector<int> types;
        for (const Bytes& packet : remote.sent)
            types.push_back(packet.empty() ? -1 : packet[0]);
        remote.sent.clear();
        return types;
    }
    std::unique_ptr<CGameFont> font;
    CGameFont* m_font = nullptr;
    // A click at (x, y): the box opened and closed at the same point.
    void Click(LONG x, LONG y) {
        const POINT p{x, y};
        MousePointer.BeginFrame(&p);
        view().IssueMapOrder(x, y);
        MousePointer.EndFrame();
    }
};

TEST_F(InputTest, AClickSendsTheOrderItsCursorShows) {
    OpenRemote();
    Own(2).SetSelected(1);
    Own(9, 2); // an enemy unit under the pointer
    view().CountPlayerObjects();
    view().hoverCellX = 40;
    view().hoverCellY = 41;
    struct Case {
        int cursor;
        WORD hover;
        std::vector<int> types;
    };
    const std::vector<Case> cases = {
        {CursorAttack, 9, {25}}, {CursorAttack, 0, {22}}, {CursorSwarm, 0, {26}},
        {CursorMove, 9, {22}},   {CursorPatrol, 0, {29}}, {CursorDefend, 9, {27}},
        {CursorDefend, 0, {}},   {CursorPickup, 0, {33}}, {CursorTown, 9, {36}},
        {CursorDefault, 9, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursor);
        view().mapCursor = c.cursor;
        view().SetHoverObject(c.hover);
        Click(100, 100);
        EXPECT_EQ(SentTypes(), c.types);
    }
    // The move carries the hover cell.
    view().mapCursor = CursorMove;
    Click(100, 100);
    ASSERT_FALSE(remote.sent.empty());
    EXPECT_EQ(remote.sent[0][1], 40);
    EXPECT_EQ(remote.sent[0][3], 41);
    remote.sent.clear();
    // A box selects instead, and with nothing selected a click selects.
    view().mapCursor = CursorMove;
    const POINT p{100, 100};
    MousePointer.BeginFrame(&p);
    view().IssueMapOrder(111, 100);
    MousePointer.EndFrame();
    EXPECT_TRUE(SentTypes().empty());
}

TEST_F(InputTest, AClickOnTheMapOrdersWhatLiesUnderThePointer) {
    OpenRemote();
    FlatRelief(view());
    view().SetPlayer(2, std::make_unique<CPlayer>(2, 4));
    view().OwnPlayer()->relations[2] = PlayerRelationHostile;
    Own(2).SetSelected(1);
    Own(9, 2);
    view().CountPlayerObjects();
    // The frame drew the enemy here.
    view().ClearHitList();
    view().AddHitRect({100, 100, 140, 140}, 9);
    auto click = [&](LONG x, LONG y) {
        MousePointer.MoveTo(x, y);
        view().OnLButtonDown(0, x, y);
        view().OnLButtonUp(0, x, y);
    };
    click(110, 120);
    EXPECT_EQ(view().mapCursor, CursorAttack);
    ASSERT_EQ(remote.sent.size(), 1u);
    EXPECT_EQ(remote.sent[0][0], 25);
    EXPECT_EQ(remote.sent[0][5], 9); // the enemy's id
    remote.sent.clear();
    // Open ground: a move to the cell under the pointer.
    click(300, 200);
    EXPECT_EQ(view().mapCursor, CursorMove);
    ASSERT_EQ(remote.sent.size(), 1u);
    EXPECT_EQ(remote.sent[0][0], 22);
    EXPECT_EQ(remote.sent[0][1], view().originX + 300 / 32);
    EXPECT_EQ(remote.sent[0][3], view().originY + 200 / 32);
}

TEST_F(InputTest, AnOrderEndsTheCommandMode) {
    OpenRemote();
    Own(2).SetSelected(1);
    view().CountPlayerObjects();
    view().SetCommandMode(1);
    CommandPanel().seen.clear();
    view().mapCursor = CursorAttack;
    Click(50, 50);
    EXPECT_EQ(view().commandMode, 0);
    EXPECT_EQ(CommandPanel().Count(MsgReleaseButton), 1);
}

TEST_F(InputTest, TheRightButtonScrollsACellPer8PixelsOrCancels) {
    OpenRemote();
    Own(2).SetSelected(1);
    view().CountPlayerObjects();
    view().originX = 20;
    view().originY = 20;
    MousePointer.MoveTo(200, 200);
    view().OnRButtonDown(2, 200, 200);
    // Less than 8 pixels: handled, no scroll.
    EXPECT_EQ(view().OnMouseMove(2, 207, 193), 1);
    EXPECT_EQ(view().pendingScrollX, 0);
    EXPECT_EQ(view().OnMouseMove(0, 300, 300), 0);
    view().OnRButtonUp(0, 207, 193);
    // Released within 8 px: the selection goes.
    EXPECT_EQ(view().SelectedCount(), 0);

    view().ObjectAt(2)->SetSelected(1);
    view().CountPlayerObjects();
    view().OnRButtonDown(2, 200, 200);
    view().OnMouseMove(2, 217, 191);
    EXPECT_EQ(view().originX + view().pendingScrollX, 22);
    EXPECT_EQ(view().originY + view().pendingScrollY, 19);
    view().OnRButtonUp(0, 217, 191);
    EXPECT_EQ(view().SelectedCount(), 1); // a drag does not cancel
}

TEST_F(InputTest, TheKeyTable) {
    OpenRemote();
    StubObject& a = Own(2);
    a.SetSelected(1);
    view().CountPlayerObjects();
    // Ctrl+3 assigns, 3 selects, Alt+3 selects and centres.
    CtrlDown = 1;
    EXPECT_EQ(view().OnKeyDown('3'), 1);
    EXPECT_EQ(a.groupNumber, 3);
    CtrlDown = 0;
    a.SetSelected(0);
    view().OnKeyDown('3');
    EXPECT_EQ(a.selected, 1);
    // Letters choose modes; C (cast) is not allowed without casters.
    for (auto [key, mode] : {std::pair{'A', 1}, std::pair{'D', 4}, std::pair{'M', 2},
                             std::pair{'S', 6}, std::pair{'C', 6}}) {
        EXPECT_EQ(view().OnKeyDown(WPARAM(key)), 1);
        EXPECT_EQ(view().commandMode, mode) << key;
    }
    EXPECT_TRUE(SentTypes().empty());
    view().OnKeyDown('G');
    EXPECT_EQ(SentTypes(), (std::vector<int>{23}));
    view().OnKeyDown('T');
    view().OnKeyDown('R');
    EXPECT_EQ(SentTypes(), (std::vector<int>{24, 20}));
    // F12 toggles the frame rate.
    EXPECT_EQ(view().OnKeyDown(VK_F12), 1);
    EXPECT_EQ(view().showFrameRate, 1);
    // Ctrl+W: the wimpy mode goes round, the host hears of it, the log says so.
    CtrlDown = 1;
    view().WimpyMode = 2;
    const size_t lines = view().MessageLog.Count();
    EXPECT_EQ(view().OnKeyDown('W'), 0);
    EXPECT_EQ(view().WimpyMode, 0);
    ASSERT_EQ(remote.sent.size(), 1u);
    EXPECT_EQ(remote.sent[0][0], 70);
    EXPECT_EQ(remote.sent[0][1], 1);
    EXPECT_EQ(remote.sent[0][5], 0);
    remote.sent.clear();
    ASSERT_EQ(view().MessageLog.Count(), lines + 1);
    EXPECT_TRUE(view().MessageLog.Line(lines).starts_with(TextLine(94)));
    // Ctrl+F: the formation, 70 with 2.
    view().FormationMode = 1;
    view().OnKeyDown('F');
    EXPECT_EQ(view().FormationMode, 2);
    ASSERT_EQ(remote.sent.size(), 1u);
    EXPECT_EQ(remote.sent[0][1], 2);
    EXPECT_EQ(remote.sent[0][5], 2);
    remote.sent.clear();
    CtrlDown = 0;
    // With a foreign selection no mode is set.
    a.SetSelected(0);
    Own(40, 2).SetSelected(1);
    view().CountPlayerObjects();
    view().commandMode = 0;
    view().OnKeyDown('A');
    EXPECT_EQ(view().commandMode, 0);
    // While the chat line is open, keys are not the view's.
    window->ChatLineOpen = 1;
    EXPECT_EQ(view().OnKeyDown('3'), 0);
    window->ChatLineOpen = 0;
}

TEST_F(InputTest, TheGroundDropSendsTheSourceThenTheIndex) {
    OpenRemote();
    StubObject& hero = Own(2);
    hero.cellX = 30;
    hero.cellY = 31;
    hero.SetSelected(1);
    view().CountPlayerObjects();
    Shelf shelf;
    auto* item = new CClientItem();
    item->type = 0x1234;
    item->count = 3;
    window->DragItem = item;
    window->DragSource = &shelf;
    window->DragIndex = 5;
    view().OnLButtonUp(0, 10, 10);
    ASSERT_EQ(remote.sent.size(), 1u);
    const Bytes message(remote.sent[0].begin(), remote.sent[0].begin() + 10);
    EXPECT_EQ(message, (Bytes{34, 2, 0, 2, 3, 5, 0, 30, 31, 3}));
    EXPECT_EQ(window->DragItem, nullptr);
    EXPECT_TRUE(shelf.returned.empty());
    remote.sent.clear();

    // Two selected: nothing is sent and the item goes back.
    Own(3).SetSelected(1);
    view().CountPlayerObjects();
    item = new CClientItem();
    window->DragItem = item;
    window->DragSource = &shelf;
    window->DragIndex = 7;
    view().OnLButtonUp(0, 10, 10);
    EXPECT_TRUE(remote.sent.empty());
    ASSERT_EQ(shelf.returned.size(), 1u);
    EXPECT_EQ(shelf.returned[0].get(), item);
    EXPECT_EQ(shelf.indexes[0], 7);
    EXPECT_EQ(window->DragItem, nullptr);
}

} // namespace
} // namespace battle_test
