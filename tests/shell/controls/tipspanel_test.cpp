/*
 * Checks the tips panel in three ways: how its text box, close button and tips switch are built,
 * how it answers clicks, keys and commands, and how it looks when painted. The first test works on
 * a panel alone, while the others put one in a host and send it input or layout and paint
 * messages. Control rectangles are relative to the panel, so click points add its corner of 100,
 * 100.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/controls/choicegroup.h"
#include "shell/controls/textbox.h"
#include "shell/controls/tipspanel.h"
#include "shell/textbutton.h"
#include "tests/shell/controls/controlsfixture.h"

namespace {

using controls_test::ControlsTest;
using controls_test::Host;
using toolkit_test::Posted;

TEST_F(ControlsTest, TheTipsPanelsControls) {
    UseGameLook();
    CTipsPanel panel(1, 100, 100, 364, 268, "Buy a better sword.");
    ASSERT_NE(panel.TextBox(), nullptr);
    EXPECT_EQ(panel.TextBox()->Rect(), CRect(20, 24, 236, 132));
    // The text box ends the row with a carriage return that the caller's text doesn't have.
    EXPECT_EQ(panel.TextBox()->Rows(), std::vector<std::string>{"Buy a better sword.\r"});
    ASSERT_NE(panel.CloseButton(), nullptr);
    EXPECT_EQ(panel.CloseButton()->Rect(), CRect(144, 128, 224, 146));
    EXPECT_EQ(panel.CloseButton()->Caption(), TextLine(127));
    EXPECT_EQ(panel.CloseButton()->Command(), CMD_CLOSETIPS);
    EXPECT_NE(panel.CloseButton()->Style(), 0u);
    ASSERT_NE(panel.TipsSwitch(), nullptr);
    EXPECT_EQ(panel.TipsSwitch()->Rect(), CRect(40, 128, 140, 144));
    EXPECT_EQ(panel.TipsSwitch()->Options(), std::vector<std::string>{TextLine(128)});
    EXPECT_EQ(panel.TipsSwitch()->Value(), 1u);
    panel.SetText("Rest at the inn.");
    EXPECT_EQ(panel.TextBox()->Rows(), std::vector<std::string>{"Rest at the inn.\r"});
    // The help text of the panel is untouched.
    EXPECT_STREQ(panel.GetText(), "");
}

TEST_F(ControlsTest, OnlyTheTipsPanelsButtonEndsIt) {
    Host root(0, 0, 640, 480);
    auto* panel = new CTipsPanel(1, 100, 100, 364, 268, "A tip.");
    root.AddChild(panel);
    panel->Activate();

    // Switching the tips off takes effect at once; the panel stays.
    Click(root, 100 + 40 + 5, 100 + 128 + 5);
    // The click at 145, 233 falls 5 pixels inside the switch, whose corner is at 140, 228 on the
    // host.
    EXPECT_EQ(GameOptions.TipsMode, 0);
    EXPECT_TRUE(panel->IsActive());
    Click(root, 100 + 40 + 5, 100 + 128 + 5);
    EXPECT_EQ(GameOptions.TipsMode, 1);

    // A result of 0 means nobody took the key, so the keys that usually end a dialog leave this
    // one open.
    for (WPARAM key : {WPARAM(VK_ESCAPE), WPARAM(VK_RETURN), WPARAM(VK_TAB)})
        EXPECT_EQ(Key(root, key), 0) << key;
    for (UINT message : {CMD_OK, CMD_CANCEL})
        EXPECT_EQ(root.HandleMessage(message, 0, 0), 0) << message;
    EXPECT_TRUE(panel->IsActive());
    EXPECT_TRUE(TakePosted().empty());

    // The close button posts its command to the main window, whose owner then removes the panel.
    Click(root, 100 + 150, 100 + 135);
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{{CMD_CLOSETIPS, 0, 0}}));
    // Three clicks were made, but only the close button's is recorded here.
    EXPECT_EQ(clicks, std::vector<int>{1});
}

TEST_F(ControlsTest, TipsPanelPicture) {
    UseGameLook();
    Host host(0, 0, 280, 184);
    // The panel is 264 by 168, as in the other tests, with 8 pixels of host around it.
    auto* panel = new CTipsPanel(1, 8, 8, 272, 176,
                                 "Heroes learn faster at the training school. Spend your gold "
                                 "there before the next mission, and talk to the master about "
                                 "the skills you lack.");
    host.AddChild(panel);
    panel->TextBox()->Layout();
    host.HandleMessage(TN_LAYOUT, 0, 0);
    host.Paint();
    EXPECT_TRUE(LooksLike("tipspanel", host.ScreenRect()));
}

} // namespace
