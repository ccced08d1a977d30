#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shell/controls/combobox.h"
#include "shell/panel.h"
#include "shell/textbutton.h"
#include "tests/shell/controls/controlsfixture.h"

namespace {

using controls_test::ControlsTest;
using controls_test::Host;
using toolkit_test::Posted;

class ComboTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        // Closed: the field at (100, 100, 276, 124) and the button at (278, 102, 298, 122).
        // Open: five rows of 14 pixels from y 124.
        combo = new CGameComboBox(5, 100, 100, 300, 200);
        for (const char* row : {"Sword", "Axe", "Bow", "Spear", "Mace", "Staff", "Sling"})
            combo->AddString(row);
        host.AddChild(combo);
    }
    static LONG RowY(LONG row) { return 124 + 1 + 14 * row + 5; }

    Host host{0, 0, 640, 480};
    CGameComboBox* combo = nullptr;
};

TEST_F(ComboTest, TheFirstStringFillsTheField) {
    EXPECT_EQ(combo->Field()->Contents(), "Sword");
    EXPECT_EQ(combo->List()->GetCount(), 7);
    EXPECT_EQ(combo->Rect(), CRect(100, 100, 300, 124));
    EXPECT_FALSE(combo->Field()->TestFlags(VoEnabled));
    EXPECT_TRUE(combo->List()->TestFlags(VoHidden));
    EXPECT_EQ(combo->List()->Rect(), CRect(0, 24, 200, 96));
    EXPECT_EQ(combo->List()->ScrollBarId(), 10);
    EXPECT_EQ(combo->Button()->Rect(), CRect(178, 2, 198, 22));
    EXPECT_EQ(combo->Button()->Frame(), 24);
    EXPECT_TRUE(combo->TestFlags(VoFocusable));
    combo->SetCurSel(2);
    EXPECT_EQ(combo->Field()->Contents(), "Bow");
    EXPECT_EQ(combo->List()->GetCurSel(), 2);
}

TEST_F(ComboTest, TheButtonOpensTheListAndAReleaseOnARowTakesIt) {
    Click(host, 288, 112);
    ASSERT_TRUE(combo->IsOpen());
    EXPECT_EQ(combo->Rect(), CRect(100, 100, 300, 196));
    EXPECT_FALSE(combo->List()->TestFlags(VoHidden));
    EXPECT_TRUE(combo->List()->TestFlags(VoFocus));
    EXPECT_EQ(host.CaptureChild(), combo);
    EXPECT_EQ(host.FocusChild(), combo);
    // The button's click went to the combo box, not to the main window.
    EXPECT_TRUE(TakePosted().empty());
    EXPECT_EQ(clicks.size(), 1u);

    Move(host, 150, RowY(2));
    Click(host, 150, RowY(2));
    EXPECT_FALSE(combo->IsOpen());
    EXPECT_EQ(combo->Field()->Contents(), "Bow");
    EXPECT_EQ(combo->Rect(), CRect(100, 100, 300, 124));
    EXPECT_TRUE(combo->List()->TestFlags(VoHidden));
    EXPECT_FALSE(combo->List()->TestFlags(VoFocus));
    EXPECT_EQ(host.CaptureChild(), nullptr);
    // No notice: the dialog reads the text when it needs it.
    EXPECT_TRUE(host.Take().empty());

    // Opened again, another row chosen with the keys; the button closes without taking it.
    Click(host, 288, 112);
    ASSERT_TRUE(combo->IsOpen());
    Key(host, VK_DOWN);
    EXPECT_EQ(combo->List()->GetCurSel(), 3);
    Click(host, 288, 112);
    EXPECT_FALSE(combo->IsOpen());
    EXPECT_EQ(combo->Field()->Contents(), "Bow");
}

TEST_F(ComboTest, DownOpensAndEnterTakesTheRow) {
    host.SetFocusChild(combo, FALSE);
    EXPECT_EQ(Key(host, VK_DOWN), 1);
    ASSERT_TRUE(combo->IsOpen());
    EXPECT_EQ(Key(host, VK_DOWN), 1);
    EXPECT_EQ(Key(host, VK_DOWN), 1);
    EXPECT_EQ(Key(host, VK_RETURN), 1);
    EXPECT_FALSE(combo->IsOpen());
    EXPECT_EQ(combo->Field()->Contents(), "Bow");
    // Enter on the closed box does not reach the hidden list.
    combo->List()->SetCurSel(4);
    Key(host, VK_RETURN);
    EXPECT_EQ(combo->Field()->Contents(), "Bow");
}

TEST_F(ControlsTest, AnOutsideClickClosesTheComboBoxAndReachesTheControlUnderThePointer) {
    Host root(0, 0, 640, 480);
    auto* panel = new CPanel(1, 0, 0, 640, 480);
    root.AddChild(panel);
    auto* combo = new CGameComboBox(5, 100, 100, 300, 200);
    combo->AddString("Sword");
    combo->AddString("Axe");
    auto* button = new CTextButton(6, 400, 300, 480, 324, "~Go", font.get(), 0, 1200, 0);
    panel->AddChild(combo);
    panel->AddChild(button);
    combo->Open();
    ASSERT_EQ(panel->CaptureChild(), combo);
    combo->List()->SetCurSel(1);

    Down(root, 420, 310);
    EXPECT_FALSE(combo->IsOpen());
    EXPECT_EQ(combo->Field()->Contents(), "Sword");
    EXPECT_TRUE(button->IsPressed());
    Up(root, 420, 310);
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{{1200, 0, 0}}));

    // Closed, a click on the panel beside it is not the combo box's.
    Down(root, 50, 50);
    Up(root, 50, 50);
    EXPECT_FALSE(combo->IsOpen());
}

// A pressed button keeps the release even when it comes outside the combo box (its capture is
// the combo box's too): outside, it is released without its command; inside, its command goes to
// the combo box and nothing is posted to the main window.
TEST_F(ControlsTest, APressedComboButtonReleasedOutsideSendsNothing) {
    Host root(0, 0, 640, 480);
    auto* panel = new CPanel(1, 0, 0, 640, 480);
    root.AddChild(panel);
    auto* combo = new CGameComboBox(5, 100, 100, 300, 200);
    combo->AddString("Sword");
    auto* other = new CTextButton(6, 400, 300, 480, 324, "~Go", font.get(), 0, 1200, 0);
    panel->AddChild(combo);
    panel->AddChild(other);
    CComboButton* button = combo->Button();

    Down(root, 288, 112);
    ASSERT_TRUE(button->IsPressed());
    EXPECT_EQ(panel->CaptureChild(), combo);
    Move(root, 420, 310, MK_LBUTTON);
    Up(root, 420, 310);
    EXPECT_FALSE(button->IsPressed());
    EXPECT_FALSE(combo->IsOpen());
    EXPECT_FALSE(other->IsPressed());
    EXPECT_EQ(panel->CaptureChild(), nullptr);
    EXPECT_TRUE(TakePosted().empty());

    // Inside: the list opens and the combo box keeps the capture while it is open.
    Click(root, 288, 112);
    EXPECT_TRUE(combo->IsOpen());
    EXPECT_EQ(panel->CaptureChild(), combo);
    EXPECT_TRUE(TakePosted().empty());
    Click(root, 288, 112);
    EXPECT_FALSE(combo->IsOpen());
    EXPECT_EQ(panel->CaptureChild(), nullptr);
    EXPECT_TRUE(TakePosted().empty());
}

TEST_F(ControlsTest, AComboButtonMadeFromARectangleIsTheSame) {
    const CComboButton a(3, 10, 20, 30, 40, nullptr, 24, 1110, 'x', "tip");
    const CComboButton b(3, CRect(10, 20, 30, 40), nullptr, 24, 1110, 'x', "tip");
    EXPECT_EQ(a.Rect(), b.Rect());
    EXPECT_EQ(a.Frame(), b.Frame());
    EXPECT_EQ(a.Command(), b.Command());
    EXPECT_EQ(a.HotKey(), b.HotKey());
    EXPECT_STREQ(a.GetText(), b.GetText());
    EXPECT_TRUE(a.Caption().empty());
}

TEST_F(ComboTest, StateIsTheTextShownAndTheRows) {
    char shown[32] = {};
    char* pointer = shown;
    BYTE slot[sizeof pointer];
    std::memcpy(slot, &pointer, sizeof pointer);
    combo->SetCurSel(1);
    combo->SaveState(slot);
    EXPECT_STREQ(shown, "Axe");

    // Loading is the children's: the field's text, then the list's rows.
    std::vector<std::string> rows = {"Bread", "Cheese"};
    const char* text = "Cheese";
    std::vector<std::string>* rowsPointer = &rows;
    ASSERT_EQ(combo->StateSize(), sizeof text + sizeof rowsPointer);
    BYTE both[sizeof text + sizeof rowsPointer];
    std::memcpy(both, &text, sizeof text);
    std::memcpy(both + sizeof text, &rowsPointer, sizeof rowsPointer);
    combo->LoadState(both);
    EXPECT_EQ(combo->Field()->Contents(), "Cheese");
    EXPECT_EQ(combo->List()->Rows(), rows);
}

TEST_F(ControlsTest, ComboBoxPicture) {
    UseGameLook();
    Host host(0, 0, 230, 150);
    auto* closed = new CGameComboBox(1, 10, 8, 220, 120);
    auto* open = new CGameComboBox(2, 10, 40, 220, 140);
    for (const char* row : {"Easy", "Normal", "Hard", "Nightmare"}) {
        closed->AddString(row);
        open->AddString(row);
    }
    host.AddChild(closed);
    host.AddChild(open);
    closed->SetCurSel(2);
    open->Open();
    open->List()->Select(1);
    host.Paint();
    EXPECT_TRUE(LooksLike("combobox", host.ScreenRect()));
}

} // namespace
