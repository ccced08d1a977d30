// The controls on a headless screen: the toolkit fixture (block-glyph font as Font1 and Font2,
// a message window as the main window, hand-driven input), the interface art of the sample data
// set, a hand-driven clock, a host control that records the notices its children give it, and
// the game's own fonts and texts for pictures.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/catalogues/interfaceart.h"
#include "foundation/files/filesystem.h"
#include "foundation/text/font.h"
#include "foundation/text/texttable.h"
#include "platform/clock.h"
#include "platform/winmsg.h"
#include "shell/settings.h"
#include "shell/toolkitmsg.h"
#include "tests/shell/toolkitfixture.h"
#include "tests/support/goldenpicture.h"
#include "tests/support/tempdir.h"

namespace controls_test {

using toolkit_test::Posted;

inline bool IsNotice(UINT message) {
    switch (message) {
    case TN_LISTDBLCLK:
    case TN_SCROLLTO:
    case TN_LINEUP:
    case TN_LINEDOWN:
    case TN_PAGEUP:
    case TN_PAGEDOWN:
    case TN_CHANGED:
    case TN_LISTBUTTONUP:
    case TN_DRAGENDED:
        return true;
    default:
        return false;
    }
}

// The parent of the controls under test: a flat background, and the notices it hears.
class Host : public CVisualObject {
public:
    Host(LONG left, LONG top, LONG right, LONG bottom)
        : CVisualObject(0, left, top, right, bottom) {}
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (IsNotice(message))
            notices.push_back({message, wParam, lParam});
        return CVisualObject::HandleMessage(message, wParam, lParam);
    }
    void DrawBackground(const RECT& screenRect) override {
        CRect area;
        if (area.IntersectRect(screenRect, ScreenRect()))
            FillRect(area.left, area.top, area.right, area.bottom,
                     PixelFormat.MakePixel(46, 50, 64));
    }
    // The background, then the controls.
    void Paint() {
        LockBackBuffer();
        DrawBackground(ScreenRect());
        Draw();
        UnlockBackBuffer();
    }
    std::vector<Posted> Take() {
        std::vector<Posted> taken;
        taken.swap(notices);
        return taken;
    }
    std::vector<Posted> notices;
};

class ControlsTest : public toolkit_test::ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        m_savedFiles =
            ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
        MountArchive("graphics.res");
        MountArchive("main.res");
        LoadInterfaceArt();
        m_savedFont1 = Font1;
        m_savedFont2 = Font2;
        Font1 = Font2 = font.get();
        platform::SetClockSource([this] { return now; });
        GameOptions.TipsMode = 1;
    }
    void TearDown() override {
        if (m_gameLook) {
            FreeFonts();
            GameText(TextMain).Free();
        }
        Font1 = m_savedFont1;
        Font2 = m_savedFont2;
        GameOptions.TipsMode = 1;
        platform::SetClockSource({});
        FreeInterfaceArt();
        ReplaceFileSystem(std::move(m_savedFiles));
        ToolkitTest::TearDown();
    }

    // The game's own fonts as Font1 and Font2 and its main texts: controls made after this
    // look as the player sees them.
    void UseGameLook() {
        Font1 = Font2 = nullptr;
        LoadFonts();
        GameText(TextMain).Load("main\\text\\main.txt");
        m_gameLook = true;
    }

    // The screen's rectangle against the golden picture of that name.
    static ::testing::AssertionResult LooksLike(const std::string& name, const RECT& area) {
        return testing_support::MatchesGolden(
            testing_support::SourceDir() + "/tests/shell/controls/golden", name, area);
    }

    // Input as the main window hands it to the root control.
    void Down(CVisualObject& root, LONG x, LONG y) {
        MoveCursor(x, y);
        root.HandleMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    }
    void Up(CVisualObject& root, LONG x, LONG y) {
        MoveCursor(x, y);
        root.HandleMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }
    void Click(CVisualObject& root, LONG x, LONG y) {
        Down(root, x, y);
        Up(root, x, y);
    }
    void Move(CVisualObject& root, LONG x, LONG y, WPARAM buttons = 0) {
        MoveCursor(x, y);
        root.HandleMessage(WM_MOUSEMOVE, buttons, MAKELPARAM(x, y));
    }
    static LRESULT Key(CVisualObject& root, WPARAM key) {
        return root.HandleMessage(WM_KEYDOWN, key, 0);
    }
    static LRESULT Char(CVisualObject& root, WPARAM character) {
        return root.HandleMessage(WM_CHAR, character, 0);
    }

    DWORD now = 100000;

private:
    std::unique_ptr<CFileSystem> m_savedFiles;
    CGameFont* m_savedFont1 = nullptr;
    CGameFont* m_savedFont2 = nullptr;
    bool m_gameLook = false;
};

} // namespace controls_test
