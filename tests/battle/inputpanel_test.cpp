// The right-hand column as the program builds it: the column and the minimap come from the
// battle view's screen factory, the battle layout puts the panels into the column in order,
// and the numbered messages the column gets reach every panel that does not take them.
#include <gtest/gtest.h>

#include <memory>

#include "battle/battleview.h"
#include "battle/clientstate.h"
#include "battle/commandpanel.h"
#include "battle/inputpanel.h"
#include "battle/minimap.h"
#include "foundation/graphics/pointer.h"
#include "platform/winmsg.h"
#include "shell/mainwindow.h"
#include "tests/shell/toolkitfixture.h"
#include "tests/support/battleart.h"

namespace battle_test {
namespace {

class InputPanelTest : public toolkit_test::ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        window = testing_support::MakeBattleWindow("");
    }
    void TearDown() override {
        window.reset();
        ToolkitTest::TearDown();
    }
    std::unique_ptr<CMainWindow> window;
};

TEST_F(InputPanelTest, TheProgramsFactoryMakesTheColumnWithItsPanelsInPlace) {
    ASSERT_NE(dynamic_cast<CInputPanel*>(window->RightColumn), nullptr);
    ASSERT_NE(dynamic_cast<CMiniMap*>(window->MiniMap), nullptr);
    ASSERT_NE(dynamic_cast<CCommandPanel*>(window->CommandPanel), nullptr);
    EXPECT_EQ(window->RightColumn->Id(), CInputPanel::ColumnId);
    EXPECT_EQ(window->RightColumn->Rect(), CRect(480, 0, 640, 480));
    EXPECT_EQ(window->MiniMap->Id(), CMiniMap::PanelId);
    EXPECT_EQ(window->MiniMap->Rect(), CRect(0, 0, 160, 158));

    window->SetUpBattleLayout();
    const CVisualObjectList& panels = window->RightColumn->Children();
    ASSERT_GE(panels.size(), 2u);
    EXPECT_EQ(panels[0], window->MiniMap);
    EXPECT_EQ(panels[1], window->CommandPanel);
    // The battle screen: the view and the column.
    const CVisualObjectList& root = window->RootControl->Children();
    ASSERT_EQ(root.size(), 2u);
    EXPECT_EQ(root[0], window->BattleView);
    EXPECT_EQ(root[1], window->RightColumn);
    EXPECT_EQ(window->MiniMap->ScreenRect(), CRect(480, 0, 640, 158));
    EXPECT_EQ(window->CommandPanel->ScreenRect(), CRect(480, 158, 640, 238));
}

TEST_F(InputPanelTest, NumberedMessagesReachEveryPanelThatDoesNotTakeThem) {
    window->SetUpBattleLayout();
    auto& minimap = *static_cast<CMiniMap*>(window->MiniMap);
    auto& commands = *static_cast<CCommandPanel*>(window->CommandPanel);
    CBattleView* view = static_cast<CBattleView*>(window->BattleView);
    // The view reaches both.
    EXPECT_EQ(window->RightColumn->HandleMessage(MsgViewReady, reinterpret_cast<WPARAM>(view), 0),
              0);
    EXPECT_EQ(minimap.view, view);
    EXPECT_EQ(commands.view, view);
    // 1032 passes the minimap (which answers 0); 1033 is the command panel's.
    minimap.lastDrawTick = 5;
    EXPECT_EQ(window->RightColumn->HandleMessage(MsgViewChanged, 0, 0), 0);
    EXPECT_EQ(minimap.lastDrawTick, -100);
    EXPECT_EQ(window->RightColumn->HandleMessage(MsgCommandsAllowed, 0xEF, 0), 1);
    EXPECT_EQ(commands.enableMask, 0xEFu);
    EXPECT_EQ(commands.buttonsShown, 1);
}

TEST_F(InputPanelTest, AMouseMoveOverTheColumnClosesTheSelectionBox) {
    window->SetUpBattleLayout();
    const POINT anchor{100, 100};
    MousePointer.BeginFrame(&anchor);
    ASSERT_TRUE(MousePointer.IsFrameActive());
    // Moves elsewhere leave it to the view.
    window->RightColumn->HandleMessage(WM_LBUTTONUP, 0, MAKELPARAM(500, 300));
    EXPECT_TRUE(MousePointer.IsFrameActive());
    window->RightColumn->HandleMessage(WM_MOUSEMOVE, 0, MAKELPARAM(500, 300));
    EXPECT_FALSE(MousePointer.IsFrameActive());
}

} // namespace
} // namespace battle_test
