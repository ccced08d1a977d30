#include <gtest/gtest.h>

#include <vector>

#include "shell/controls/editfield.h"
#include "shell/controls/keybutton.h"
#include "tests/shell/controls/controlsfixture.h"

namespace {

using controls_test::ControlsTest;
using controls_test::Host;
using toolkit_test::Posted;

// Enter goes to the focused control first and is then offered to every control: a key button
// takes it only when it has the focus, where a text button takes it from anywhere.
TEST_F(ControlsTest, AKeyButtonTakesEnterOnlyWithTheFocus) {
    Host host(0, 0, 640, 480);
    auto* field = new CEditField(1, 10, 10, 200, 34, font.get(), TextRampLightGrey);
    auto* keyButton = new CKeyButton(2, CRect(10, 40, 90, 64), "~Save", font.get(), 0, 1093, 0);
    host.AddChild(field);
    host.AddChild(keyButton);
    host.SetFocusChild(field, FALSE);

    EXPECT_EQ(Key(host, VK_RETURN), 0);
    EXPECT_TRUE(TakePosted().empty());

    // A plain text button in the same place takes it.
    auto* plain = new CTextButton(3, CRect(100, 40, 180, 64), "Go", font.get(), 0, 1200, 0);
    host.AddChild(plain);
    EXPECT_EQ(Key(host, VK_RETURN), 1);
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{{1200, 0, 0}}));
    host.DeleteChild(plain);

    // With the focus, Enter posts its command; other keys are not its.
    host.SetFocusChild(keyButton, FALSE);
    EXPECT_EQ(Key(host, VK_RETURN), 1);
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{{1093, 0, 0}}));
    EXPECT_EQ(Key(host, 'A'), 0);
    // Its hot key and its click are a text button's.
    EXPECT_EQ(Char(host, 's'), 1);
    Click(host, 50, 52);
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{{1093, 0, 0}, {1093, 0, 0}}));
}

} // namespace
