// The command panel alone on the headless display: its states by message, the buttons' hit
// areas, what a press tells the view, and its looks in both pixel formats.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "battle/clientstate.h"
#include "battle/commandpanel.h"
#include "foundation/catalogues/interfaceart.h"
#include "foundation/files/filesystem.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/pointer.h"
#include "tests/battle/battlefixture.h"
#include "tests/shell/toolkitfixture.h"
#include "tests/support/goldenpicture.h"
#include "tests/support/tempdir.h"

namespace battle_test {
namespace {

class CommandPanelTest : public toolkit_test::ToolkitTest,
                         public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        Open(GetParam());
        m_savedFs =
            ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
        MountArchive("graphics.res");
        LoadInterfaceArt();
        // The column's panel at (480, 158) of the screen.
        panel = std::make_unique<CCommandPanel>(CCommandPanel::PanelId, CRect(480, 158, 640, 238));
        view = std::make_unique<RecordingPanel>(1, CRect(0, 0, 480, 480));
        view->answer = 1;
        panel->HandleMessage(MsgViewReady, reinterpret_cast<WPARAM>(view.get()), 0);
    }
    void TearDown() override {
        panel.reset();
        view.reset();
        FreeInterfaceArt();
        ReplaceFileSystem(std::move(m_savedFs));
        Close();
    }
    static std::string Name(const char* base) {
        return std::string(base) + (GetParam() ? "_555" : "_565");
    }
    // The centre of button i on the screen.
    POINT Centre(int i) const {
        const RECT r = panel->ButtonRect(i);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    std::vector<Seen> Pressed() {
        std::vector<Seen> seen = view->seen;
        view->seen.clear();
        return seen;
    }
    std::unique_ptr<CCommandPanel> panel;
    std::unique_ptr<RecordingPanel> view;

private:
    std::unique_ptr<CFileSystem> m_savedFs;
};

TEST_P(CommandPanelTest, MessagesSetTheStateAndAskForARedrawOnlyOnChange) {
    EXPECT_EQ(panel->buttonsShown, 0);
    EXPECT_EQ(panel->chosenButton, -1);
    EXPECT_EQ(panel->HandleMessage(MsgCommandsAllowed, 0xEF, 0), 1);
    EXPECT_EQ(panel->buttonsShown, 1);
    EXPECT_EQ(panel->needsRedraw, 1);
    EXPECT_EQ(panel->enableMask, 0xEFu);
    panel->needsRedraw = 0;
    // The same mask again: nothing to draw.
    panel->HandleMessage(MsgCommandsAllowed, 0xEF, 0);
    EXPECT_EQ(panel->needsRedraw, 0);
    // 1037 lights an enabled button, not the disabled cast button.
    EXPECT_EQ(panel->HandleMessage(MsgPressButton, 4, 0), 1);
    EXPECT_EQ(panel->chosenButton, -1);
    panel->HandleMessage(MsgPressButton, 2, 0);
    EXPECT_EQ(panel->chosenButton, 2);
    EXPECT_EQ(panel->needsRedraw, 1);
    panel->needsRedraw = 0;
    EXPECT_EQ(panel->HandleMessage(MsgReleaseButton, 0, 0), 0);
    EXPECT_EQ(panel->chosenButton, -1);
    EXPECT_EQ(panel->needsRedraw, 1);
    // 1034 hides the buttons; presses are then ignored and no tooltip is given.
    EXPECT_EQ(panel->HandleMessage(MsgNoCommands, 0, 0), 1);
    EXPECT_EQ(panel->buttonsShown, 0);
    const POINT c = Centre(0);
    panel->OnLButtonDown(0, c.x, c.y);
    EXPECT_TRUE(Pressed().empty());
    MousePointer.MoveTo(c.x, c.y);
    EXPECT_EQ(panel->GetText(), nullptr);
    // 1037 while hidden changes nothing; a later 1033 shows the buttons again.
    panel->HandleMessage(MsgPressButton, 1, 0);
    EXPECT_EQ(panel->chosenButton, -1);
    panel->HandleMessage(MsgCommandsAllowed, 0xEF, 0);
    EXPECT_EQ(panel->buttonsShown, 1);
}

TEST_P(CommandPanelTest, EachButtonsSquareIsItsHitArea) {
    panel->HandleMessage(MsgCommandsAllowed, 0xFF, 0);
    for (int i = 0; i < CCommandPanel::ButtonCount; ++i) {
        SCOPED_TRACE(i);
        const LONG left = 480 + 8 + 34 * (i % 4), top = 158 + 7 + 34 * (i / 4);
        EXPECT_EQ(panel->EnabledButtonAt(left, top), i);
        EXPECT_EQ(panel->EnabledButtonAt(left + 33, top + 33), i);
    }
    // Beside the buttons: the frame around them and the panel's lower part.
    for (POINT p : {POINT{487, 165}, POINT{488, 164}, POINT{624, 170}, POINT{500, 233}})
        EXPECT_EQ(panel->EnabledButtonAt(p.x, p.y), -1) << p.x << "," << p.y;
}

TEST_P(CommandPanelTest, APressPicksAnEnabledButtonAndElsewhereClearsTheChoice) {
    panel->HandleMessage(MsgCommandsAllowed, 0xEF, 0);
    POINT c = Centre(1);
    panel->OnLButtonDown(0, c.x, c.y);
    EXPECT_EQ(panel->chosenButton, 1);
    EXPECT_EQ(Pressed(), (std::vector<Seen>{{MsgCommandButton, 1, 0}}));
    // The lit button again sends nothing.
    panel->OnLButtonDown(0, c.x, c.y);
    EXPECT_TRUE(Pressed().empty());
    // The disabled cast button acts as a press beside the buttons: the lit button goes out.
    c = Centre(4);
    panel->OnLButtonDown(0, c.x, c.y);
    EXPECT_EQ(panel->chosenButton, -1);
    EXPECT_EQ(Pressed(), (std::vector<Seen>{{MsgCommandButton, WPARAM(-1), 0}}));
    // Moving with the left button held presses at every move.
    c = Centre(6);
    panel->OnMouseMove(1, c.x, c.y);
    EXPECT_EQ(panel->chosenButton, 6);
    panel->OnMouseMove(0, 490, 235);
    EXPECT_EQ(panel->chosenButton, 6);
    panel->OnMouseMove(1, 490, 235);
    EXPECT_EQ(panel->chosenButton, -1);
    Pressed();
    // A right release cancels through the view.
    EXPECT_EQ(panel->OnRButtonUp(0, c.x, c.y), 1);
    EXPECT_EQ(Pressed(), (std::vector<Seen>{{MsgCancelCommand, 0, 0}}));
}

TEST_P(CommandPanelTest, TheLooksOfItsStates) {
    const RECT area{480, 158, 640, 238};
    struct Case {
        const char* name;
        UINT message;
        WPARAM mask;
        int chosen;
    };
    for (const Case& c : {Case{"commandpanel_heads", MsgNoCommands, 0, -1},
                          Case{"commandpanel_nocast", MsgCommandsAllowed, 0xEF, 1},
                          Case{"commandpanel_all", MsgCommandsAllowed, 0xFF, 4}}) {
        SCOPED_TRACE(c.name);
        panel->HandleMessage(MsgCommandsAllowed, 0xFF, 0);
        panel->HandleMessage(c.message, c.mask, 0);
        panel->chosenButton = c.chosen;
        Fill(0);
        LockBackBuffer();
        panel->DrawButtons();
        UnlockBackBuffer();
        EXPECT_TRUE(testing_support::MatchesGolden(TARVEL_GOLDEN_DIR, Name(c.name), area));
    }
}

INSTANTIATE_TEST_SUITE_P(PixelFormats, CommandPanelTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Rgb555" : "Rgb565"; });

} // namespace
} // namespace battle_test
