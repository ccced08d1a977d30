// The hall of fame on the sample data: opened from the main menu's button, it shows the
// campaign's entries in rows; OK (a press and a release on it) or Enter ends it and the main
// menu comes back. Its picture in both 16-bit layouts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "campaign/famehall/famehall.h"
#include "campaign/state/campaign.h"
#include "foundation/files/filesystem.h"
#include "foundation/graphics/gamebitmap.h"
#include "foundation/text/font.h"
#include "frontend/screenfiles.h"
#include "platform/crtrand.h"
#include "shell/toolkitmsg.h"
#include "tests/frontend/frontendwindow.h"
#include "tests/support/goldenpicture.h"

using namespace mainwindow_test;

namespace {

class FameHall : public frontend_test::FrontEndWindow {
protected:
    void SetUp() override {
        FrontEndWindow::SetUp();
        m_log = SetScreenLog([this](const std::string& line) { logged.push_back(line); });
        m_entries = TheCampaign().fameEntries;
        TheCampaign().fameEntries = {{"Brenna", 1234567, 0, 0}, {"Corvin", 52000, 0, 0},
                                     {"Aldric", 980, 0, 0}};
    }
    void TearDown() override {
        TheCampaign().fameEntries = m_entries;
        SetScreenLog(m_log);
        FrontEndWindow::TearDown();
    }

    CFameHallScreen* Screen() { return dynamic_cast<CFameHallScreen*>(window->FameHallScreen); }
    // The main menu's hall of fame button chosen, and its command run.
    void OpenHall(bool format555 = false) {
        OpenMenu("", format555);
        Menu()->Choose(CommandFameHall);
        Send(CommandFameHall);
        ASSERT_NE(Screen(), nullptr);
        ASSERT_TRUE(Screen()->IsActive());
        ASSERT_EQ(window->ScreenFlags, ScreenFameHall);
    }
    // A mouse message at a point of the screen (relative to its corner).
    void Mouse(UINT message, WPARAM keys, LONG x, LONG y) {
        const CRect r = Screen()->Rect();
        input.SetCursorPos(r.left + x, r.top + y);
        Send(message, keys, MAKELPARAM(r.left + x, r.top + y));
    }
    // What was posted, run as the message loop would up to the command that follows the hall.
    std::vector<UINT> RunEnd() {
        std::vector<UINT> posted;
        for (int round = 0; round < 4; ++round)
            for (const Seen& s : TakePosted()) {
                posted.push_back(s.message);
                if (s.message == CMD_OK || s.message == CMD_DIALOGDONE)
                    Send(s.message, s.wParam, s.lParam);
            }
        return posted;
    }

    std::vector<std::string> logged;

private:
    ScreenLogHook m_log;
    std::vector<CFameEntry> m_entries;
};

// The rows: one for each entry, 1.5 line heights apart from y 145, in three columns.
TEST_F(FameHall, EachEntryHasItsRow) {
    OpenHall();
    const CFameHallScreen& s = *Screen();
    const LONG h = Font4 ? Font4->LineHeight() : 0;
    ASSERT_EQ(s.PlaceRects().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const LONG y = 145 + LONG(1.5 * double(h) * double(i));
        EXPECT_EQ(s.PlaceRects()[i], CRect(145, y, 170, y + h)) << i;
        EXPECT_EQ(s.NameRects()[i], CRect(175, y, 375, y + h)) << i;
        EXPECT_EQ(s.ScoreRects()[i], CRect(385, y, 485, y + h)) << i;
    }
    EXPECT_NE(s.UpPicture(), nullptr);
    EXPECT_NE(s.PressedPicture(), nullptr);
    EXPECT_EQ(s.LitPicture(), nullptr);
    EXPECT_TRUE(logged.empty());
}

TEST_F(FameHall, ScoresAreGroupedByThousands) {
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {74999, "74,999"}, {1234567, "1,234,567"},
        {2147483647, "2,147,483,647"}};
    for (const auto& [score, text] : cases)
        EXPECT_EQ(CFameHallScreen::ScoreText(score), text) << score;
}

// A press on OK lights its pressed picture and clicks; moved off it shows nothing lit and a
// release outside changes nothing; pressed again and released on it, the hall ends and the
// main menu follows.
TEST_F(FameHall, OkEndsItWhenReleasedOnIt) {
    OpenHall();
    CFameHallScreen& s = *Screen();
    Mouse(WM_MOUSEMOVE, 0, 580, 430);
    EXPECT_EQ(s.LitPicture(), s.UpPicture());
    Mouse(WM_LBUTTONDOWN, MK_LBUTTON, 580, 430);
    EXPECT_EQ(s.LitPicture(), s.PressedPicture());
    ASSERT_NE(s.ClickSound(), nullptr);
    EXPECT_TRUE(s.ClickSound()->IsPlaying());
    Mouse(WM_MOUSEMOVE, MK_LBUTTON, 300, 300);
    EXPECT_EQ(s.LitPicture(), nullptr);
    Mouse(WM_LBUTTONUP, 0, 300, 300);
    EXPECT_TRUE(s.IsActive());
    EXPECT_TRUE(RunEnd().empty());

    Mouse(WM_MOUSEMOVE, 0, 590, 440);
    Mouse(WM_LBUTTONDOWN, MK_LBUTTON, 590, 440);
    Mouse(WM_LBUTTONUP, 0, 590, 440);
    EXPECT_FALSE(s.IsActive());
    EXPECT_EQ(RunEnd(), (std::vector<UINT>{CMD_DIALOGDONE, CommandMainMenu}));
    EXPECT_EQ(window->ScreenFlags, 0);
    Send(CommandMainMenu);
    EXPECT_EQ(window->ScreenFlags, ScreenMainMenu);
}

// Enter (the hidden button) ends the hall; other keys change nothing.
TEST_F(FameHall, EnterEndsItOtherKeysDoNot) {
    OpenHall();
    for (const WPARAM key : {WPARAM('A'), WPARAM(VK_SPACE), WPARAM(VK_LEFT), WPARAM(VK_TAB)}) {
        Send(WM_KEYDOWN, key);
        Send(WM_KEYUP, key);
        EXPECT_TRUE(RunEnd().empty()) << key;
        EXPECT_TRUE(Screen()->IsActive()) << key;
    }
    Send(WM_KEYDOWN, VK_RETURN);
    EXPECT_EQ(RunEnd(), (std::vector<UINT>{CMD_OK, CMD_DIALOGDONE, CommandMainMenu}));
    EXPECT_FALSE(Screen()->IsActive());
}

// Without entries the picture and the OK button only; without the pictures (a file system
// without the archives of pictures) the entries still, each missing file said in the log.
TEST_F(FameHall, NoEntriesAndMissingPictures) {
    TheCampaign().fameEntries.clear();
    OpenHall();
    EXPECT_TRUE(Screen()->PlaceRects().empty());
    Frame();
    Send(WM_KEYDOWN, VK_RETURN);
    RunEnd();

    TheCampaign().fameEntries = {{"Hild", 12, 0, 0}};
    auto saved =
        ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
    logged.clear();
    Send(CommandFameHall);
    ASSERT_TRUE(Screen()->IsActive());
    EXPECT_EQ(logged.size(), 3u);
    EXPECT_EQ(Screen()->UpPicture(), nullptr);
    EXPECT_EQ(Screen()->PlaceRects().size(), 1u);
    Frame();
    Mouse(WM_MOUSEMOVE, 0, 580, 430);
    Mouse(WM_LBUTTONDOWN, MK_LBUTTON, 580, 430);
    Frame();
    Mouse(WM_LBUTTONUP, 0, 580, 430);
    EXPECT_FALSE(Screen()->IsActive());
    ReplaceFileSystem(std::move(saved));
}

// The default hall (the sample names, the run-time generator seeded) as the player sees it, in
// both 16-bit layouts.
TEST_F(FameHall, Picture) {
    const std::string folder = testing_support::SourceDir() + "/tests/campaign/golden";
    const RECT screen{0, 0, 640, 480};
    crt_srand(74);
    TheCampaign().fameEntries.clear();
    TheCampaign().DefaultFameHall();
    ASSERT_EQ(TheCampaign().fameEntries.size(), 10u);
    for (const bool format555 : {false, true}) {
        OpenWindow("", format555);
        Font1 = Font2 = nullptr;
        LoadFonts();
        Send(CommandFameHall);
        ASSERT_TRUE(Screen()->IsActive());
        Frame();
        EXPECT_TRUE(testing_support::MatchesGolden(
            folder, std::string("famehall") + (format555 ? "_555" : "_565"), screen));
        Send(WM_KEYDOWN, VK_RETURN);
        RunEnd();
        FreeFonts();
        Font1 = Font2 = font.get();
        CloseWindow();
    }
}

} // namespace
