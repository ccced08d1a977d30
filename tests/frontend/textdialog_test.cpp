// The text dialogs on the real main window (tests/frontend/frontendwindow.h): the header and
// label places, the end of a dialog and its result, the cut-scene list as command 1083 opens it
// and what its end does, and the pictures of the message box's button sets.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/catalogues/interfaceart.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "frontend/textdialog.h"
#include "shell/controls/listbox.h"
#include "shell/controls/slider.h"
#include "shell/controls/textbox.h"
#include "shell/label.h"
#include "shell/textbutton.h"
#include "tests/frontend/frontendwindow.h"
#include "tests/support/goldenpicture.h"

namespace {

using frontend_test::FrontEndWindow;

const RECT kBoxRect = {64, 100, 594, 380};

// A text dialog with a header and a label over a message body, that counts its commands.
class CountingDialog : public CTextDialog {
public:
    CountingDialog(const RECT& rect, const char* header, const char* label, int buttons)
        : CTextDialog(1, rect, label, buttons, header) {}
    std::vector<UINT> commands;

protected:
    CVisualObject* CreateBody(const RECT& rect) override {
        return new CTextBox(BodyId, rect, "Body.", Font1, TextRampWhite, 0);
    }
    void OnCommand(UINT command) override { commands.push_back(command); }
};

class TextDialogs : public FrontEndWindow {
protected:
    CCutsceneDialog* List() { return dynamic_cast<CCutsceneDialog*>(window->CutSceneDialog); }
    // Dispatches the waiting messages up to and with the first end of a panel (1100).
    void RunToDialogDone() {
        MSG msg;
        while (PeekMessage(&msg, window->Window(), 0, 0, PM_REMOVE)) {
            DispatchMessage(&msg);
            if (msg.message == CMD_DIALOGDONE)
                return;
        }
        ADD_FAILURE() << "no panel ended";
    }
    CGameListBox* Rows(CCutsceneDialog* dialog) {
        return dynamic_cast<CGameListBox*>(dialog->FindChild(CCutsceneDialog::ListId));
    }
    // The main menu's cut-scene button: the menu ends and the list opens.
    void OpenListFromTheMenu(int highest, int played, bool format555 = false) {
        OpenMenu("", format555);
        LastCutScene = highest;
        window->PlayedCutScene = played;
        Menu()->Choose(1083);
        window->PostMessage(1083, 0, 0);
        Pump();
    }
    // The game's own fonts and interface art for the pictures, and back to the fixture's.
    void LoadGameLooks() {
        Font1 = Font2 = nullptr;
        LoadFonts();
        LoadInterfaceArt();
    }
    void FreeGameLooks() {
        FreeInterfaceArt();
        FreeFonts();
        Font1 = Font2 = font.get();
    }
};

// The header is a line when it fits the dialog and a wrapped box when it does not; a label
// moves the body down.
TEST_F(TextDialogs, TheHeaderAndTheLabelTakeTheirPlaces) {
    OpenWindow();
    struct Case {
        const char* header;
        const char* label;
        LONG bodyTop;
    };
    const std::string wide(400, 'W');
    const Case cases[] = {
        {nullptr, nullptr, 56}, {"Short", nullptr, 68}, {wide.c_str(), nullptr, 116},
        {"Short", "Label", 80}, {"", "", 56},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bodyTop);
        auto* dialog = new CountingDialog(kBoxRect, c.header, c.label, 0);
        window->ShowDialog(dialog);
        const CVisualObject* body = dialog->FindChild(CTextDialog::BodyId);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->Rect().top, c.bodyTop);
        const bool header = c.header && c.header[0];
        const bool wraps = header && Font1->GetTextWidth(c.header) > dialog->Rect().Width();
        EXPECT_EQ(dynamic_cast<CTextBox*>(dialog->FindChild(0)) != nullptr, wraps);
        EXPECT_EQ(dynamic_cast<CLabel*>(dialog->FindChild(1)) != nullptr, header && !wraps);
        auto* label = dynamic_cast<CLabel*>(dialog->FindChild(-1));
        EXPECT_EQ(label != nullptr, c.label && c.label[0]);
        if (label) {
            EXPECT_EQ(label->Rect().bottom, c.bodyTop - 4);
        }
        // The dialog's height follows its body, trimmed to whole tiles.
        EXPECT_EQ(dialog->Rect().Height(), (body->Rect().bottom + 144 - 104) / 64 * 64 + 104);
        Send(CMD_CANCEL);
        Pump();
    }
}

// The first button ends the dialog with its command; a second command, or Escape, coming before
// the window has taken the dialog away neither replaces the result nor acts again.
TEST_F(TextDialogs, ADialogKeepsTheResultItEndedWith) {
    OpenWindow();
    auto* dialog = new CountingDialog(kBoxRect, "Go on?", nullptr, 3);
    window->ShowDialog(dialog);
    Send(1095);
    EXPECT_FALSE(dialog->IsActive());
    EXPECT_EQ(dialog->Result(), 1095u);
    dialog->HandleMessage(CMD_CANCEL, 0, 0);
    dialog->HandleMessage(1096, 0, 0);
    Send(WM_KEYDOWN, VK_ESCAPE);
    EXPECT_EQ(dialog->Result(), 1095u);
    EXPECT_EQ(dialog->commands, std::vector<UINT>{1095});
    Pump();
    EXPECT_FALSE(window->OwnsDialog(dialog));

    // Run modally: the caller reads the first answer, also when Escape follows it at once.
    bool answered = false;
    window->SetInputPump([&] {
        auto* top = dynamic_cast<CTextDialog*>(Top());
        if (answered || !top || !top->IsActive())
            return;
        answered = true;
        window->PostMessage(CMD_OK, 0, 0);
        window->PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    });
    EXPECT_EQ(window->RunMessageDialog(kBoxRect, "Saved.", 0, 1), CMD_OK);
    Pump();
}

// Command 1083 lists the cut-scenes 0 to the highest reached, held to the rows of the table
// (the highest is a user setting, and may be anything), with the one played last selected.
TEST_F(TextDialogs, TheCutsceneListHoldsTheScenesReachedAndNoMore) {
    OpenWindow();
    const CTextTable& table = GameText(TextCutscene);
    ASSERT_GE(table.Count(), 4);
    struct Case {
        int highest;
        int played;
        size_t rows;
        LONG selected;
    };
    const Case cases[] = {
        {2, 0, 3, 0},
        {3, 2, 4, 2},
        {1000, 4, size_t(table.Count()), 4},
        {0x7FFFFFFF, 50, size_t(table.Count()), LONG(table.Count() - 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.highest);
        LastCutScene = c.highest;
        window->PlayedCutScene = c.played;
        Send(1083);
        CCutsceneDialog* dialog = List();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(Top(), dialog);
        EXPECT_EQ(dialog->Id(), 17);
        EXPECT_EQ(dialog->Header(), DialogText(153));
        EXPECT_EQ(dialog->ButtonSet(), 1);
        CGameListBox* rows = Rows(dialog);
        ASSERT_NE(rows, nullptr);
        ASSERT_EQ(rows->Rows().size(), c.rows);
        for (size_t i = 0; i < c.rows; ++i)
            EXPECT_EQ(rows->Rows()[i], table.GetText(int(i)));
        EXPECT_EQ(dialog->Selection(), c.selected);
        EXPECT_NE(dynamic_cast<CSlider*>(dialog->FindChild(CCutsceneDialog::ScrollBarId)), nullptr);
        EXPECT_EQ(rows->ScrollBarId(), CCutsceneDialog::ScrollBarId);
        // Cancelled, it asks for the main menu.
        Send(CMD_CANCEL);
        RunToDialogDone();
        EXPECT_EQ(window->CutSceneDialog, nullptr);
        EXPECT_EQ(Posted(), std::vector<UINT>{CommandMainMenu});
    }
}

// OK plays the chosen cut-scene and opens the list again on it, over the main menu as the first
// time (the cut-scene leaves the screen black); cancel goes back to the menu.
TEST_F(TextDialogs, TheCutsceneListPlaysTheChoiceAndComesBack) {
    OpenListFromTheMenu(3, 0);
    CCutsceneDialog* first = List();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(window->ScreenFlags, ScreenModal);
    // The menu's picture, shaded, beside the list.
    const CRect beside(0, 0, 64, 480);
    const testing_support::Picture before = testing_support::CaptureBackBuffer(beside);
    EXPECT_NE(before.rgb, std::vector<BYTE>(before.rgb.size(), 0));
    Send(WM_KEYDOWN, VK_DOWN);
    Send(WM_KEYDOWN, VK_DOWN);
    ASSERT_EQ(first->Selection(), 2);
    Send(CMD_OK);
    // The list ends; the cut-scene plays (the sample's movies are not mounted here) and the
    // list comes back with it selected.
    RunToDialogDone();
    EXPECT_FALSE(window->OwnsDialog(first));
    EXPECT_EQ(window->PlayedCutScene, 2);
    EXPECT_EQ(Posted(), std::vector<UINT>{1083});
    Send(1083);
    ASSERT_NE(List(), nullptr);
    EXPECT_EQ(List()->Selection(), 2);
    EXPECT_EQ(testing_support::CaptureBackBuffer(beside).rgb, before.rgb);

    Send(WM_KEYDOWN, VK_ESCAPE);
    EXPECT_EQ(List()->Result(), CMD_CANCEL);
    Pump();
    EXPECT_EQ(window->CutSceneDialog, nullptr);
    EXPECT_EQ(window->ScreenFlags, ScreenMainMenu);
    EXPECT_TRUE(Menu()->IsActive());
    EXPECT_EQ(window->PlayedCutScene, 2);
}

// A click on a row of the list chooses that cut-scene; one on a row below the last cut-scene,
// pressed or dragged onto, chooses nothing and leaves the choice where it was.
TEST_F(TextDialogs, AClickOnAnEmptyRowOfTheCutsceneListChoosesNothing) {
    OpenWindow();
    LastCutScene = 2;
    window->PlayedCutScene = 0;
    Send(1083);
    CCutsceneDialog* dialog = List();
    ASSERT_NE(dialog, nullptr);
    CGameListBox* rows = Rows(dialog);
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->GetCount(), 3);
    ASSERT_GT(rows->VisibleRows(), 4);
    const CRect r = rows->ScreenRect();
    const auto rowPoint = [&](LONG row) {
        return MAKELPARAM(r.left + 20, r.top + 2 + row * rows->LineHeight() + 4);
    };
    Send(WM_LBUTTONDOWN, MK_LBUTTON, rowPoint(1));
    Send(WM_LBUTTONUP, 0, rowPoint(1));
    EXPECT_EQ(dialog->Selection(), 1);
    for (const LONG empty : {LONG(3), rows->VisibleRows() - 1}) {
        SCOPED_TRACE(empty);
        Send(WM_LBUTTONDOWN, MK_LBUTTON, rowPoint(empty));
        Send(WM_LBUTTONUP, 0, rowPoint(empty));
        EXPECT_EQ(dialog->Selection(), 1);
        Send(WM_LBUTTONDOWN, MK_LBUTTON, rowPoint(0));
        Send(WM_MOUSEMOVE, MK_LBUTTON, rowPoint(empty));
        Send(WM_LBUTTONUP, 0, rowPoint(empty));
        EXPECT_EQ(dialog->Selection(), 0);
        Send(WM_LBUTTONDOWN, MK_LBUTTON, rowPoint(1));
        Send(WM_LBUTTONUP, 0, rowPoint(1));
    }
    Send(WM_KEYDOWN, VK_ESCAPE);
    Pump();
}

// The message box with each button set, as the player sees it, in both 16-bit layouts.
TEST_F(TextDialogs, MessageBoxPictures) {
    const std::string folder = testing_support::SourceDir() + "/tests/frontend/golden";
    for (const bool format555 : {false, true}) {
        OpenWindow("", format555);
        LoadGameLooks();
        for (int set = 0; set <= 5; ++set) {
            SCOPED_TRACE(set);
            CPanel* dialog = window->ScreenFactory().messageDialog(
                1, CRect(0, 0, 392, 168), "The mission's files are saved.", 0, set);
            window->ShowDialog(dialog);
            const std::string name =
                "messagebox" + std::to_string(set) + (format555 ? "_555" : "_565");
            EXPECT_TRUE(testing_support::MatchesGolden(folder, name, dialog->ScreenRect()));
            Send(WM_KEYDOWN, VK_ESCAPE);
            Pump();
        }
        FreeGameLooks();
        CloseWindow();
    }
}

// The cut-scene list as it comes back after a cut-scene, over the main menu's picture, in both
// 16-bit layouts.
TEST_F(TextDialogs, TheCutsceneListAfterACutscenePictures) {
    const std::string folder = testing_support::SourceDir() + "/tests/frontend/golden";
    for (const bool format555 : {false, true}) {
        SCOPED_TRACE(format555);
        OpenListFromTheMenu(3, 1, format555);
        LoadGameLooks();
        ASSERT_NE(List(), nullptr);
        Send(CMD_OK);
        RunToDialogDone();
        EXPECT_EQ(Posted(), std::vector<UINT>{1083});
        Send(1083);
        ASSERT_NE(List(), nullptr);
        EXPECT_TRUE(testing_support::MatchesGolden(
            folder, format555 ? "cutscenelist_555" : "cutscenelist_565", CRect(0, 0, 640, 480)));
        Send(WM_KEYDOWN, VK_ESCAPE);
        Pump();
        FreeGameLooks();
        CloseWindow();
    }
}

} // namespace
