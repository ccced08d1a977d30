// The credits and the logo pictures on the sample data: the credits opened from the main menu
// scroll the sample credits one pixel a step, at most a step each 23 ms, with the logos in the
// flow, end on their own or on any key or click and lead to the main menu (or, after a won
// campaign, the hall of fame); missing files leave their part out. The logo chain's pictures
// follow one another by their times or a key.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/files/filesystem.h"
#include "foundation/graphics/cursor.h"
#include "foundation/graphics/gamebitmap.h"
#include "foundation/text/font.h"
#include "frontend/credits.h"
#include "frontend/screenfiles.h"
#include "shell/toolkitmsg.h"
#include "tests/frontend/frontendwindow.h"
#include "tests/support/goldenpicture.h"
#include "tests/support/tempdir.h"

using namespace mainwindow_test;

namespace {

constexpr UINT kLogoNext = CLogoScreen::CommandDone;

class Credits : public frontend_test::FrontEndWindow {
protected:
    void SetUp() override {
        FrontEndWindow::SetUp();
        m_log = SetScreenLog([this](const std::string& line) { logged.push_back(line); });
        CCreditsScreen::ForgetStepTime();
    }
    void TearDown() override {
        SetScreenLog(m_log);
        FrontEndWindow::TearDown();
    }

    CCreditsScreen* Screen() { return dynamic_cast<CCreditsScreen*>(window->CreditsScreen); }
    CLogoScreen* Logos() { return dynamic_cast<CLogoScreen*>(window->LogoScreen); }
    // The main menu's credits button chosen, and its command run.
    void OpenCredits(bool format555 = false) {
        OpenMenu("", format555);
        // As the button does: the menu ends, then its command comes.
        Menu()->Choose(CommandCredits);
        ASSERT_EQ(window->ScreenFlags, 0);
        Send(CommandCredits);
        ASSERT_NE(Screen(), nullptr);
        ASSERT_TRUE(Screen()->IsActive());
        ASSERT_EQ(window->ScreenFlags, ScreenCredits);
    }
    // The clock on by ms, then one draw message.
    void FrameAfter(DWORD ms) {
        now += ms;
        Frame();
    }
    // Steps until the credits end; how many it took (at most most).
    int StepsToEnd(int most) {
        int steps = 0;
        while (Screen()->IsActive() && steps < most) {
            FrameAfter(CCreditsScreen::StepPeriod);
            ++steps;
        }
        return steps;
    }
    // The end of the credits: what was posted, in order, run as the message loop would up to
    // the command that follows the credits (Enter's button posts the end first).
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
};

// The sample credits: the logos stand at their lines, the text starts below the screen and
// moves up a pixel a step; a draw message sooner than 23 ms after the last step changes
// nothing; the credits end after 480 + lines x line height steps and lead to the main menu.
TEST_F(Credits, ScrollToTheirEndAndLeadToTheMainMenu) {
    OpenCredits();
    const CCreditsScreen& c = *Screen();
    const LONG n = LONG(c.Lines().size());
    const LONG h = Font1->LineHeight();
    ASSERT_GT(n, 20);
    ASSERT_GT(h, 0);
    EXPECT_EQ(c.Lines()[0], "Tarvel");
    for (int k = 0; k < CCreditsScreen::LogoCount; ++k) {
        ASSERT_GE(c.LogoLine(k), 0) << k;
        EXPECT_TRUE(CCreditsScreen::IsLogoText(c.Lines()[size_t(c.LogoLine(k))]));
    }
    EXPECT_NE(c.Logo(0), nullptr);
    EXPECT_NE(c.Logo(1), nullptr);
    // The third logo's line is a gap.
    EXPECT_EQ(c.Logo(2), nullptr);
    EXPECT_TRUE(logged.empty());
    EXPECT_EQ(c.Offset(), 480);

    Frame(); // the first draw only starts the clock
    FrameAfter(CCreditsScreen::StepPeriod);
    EXPECT_EQ(c.Offset(), 479);
    FrameAfter(CCreditsScreen::StepPeriod - 1);
    EXPECT_EQ(c.Offset(), 479);
    FrameAfter(1);
    EXPECT_EQ(c.Offset(), 478);

    const int steps = 2 + StepsToEnd(480 + n * h + 10);
    EXPECT_EQ(steps, 480 + n * h);
    EXPECT_FALSE(c.IsActive());
    EXPECT_TRUE(c.Lines().empty()) << "the text is freed with the screen";
    EXPECT_EQ(c.Logo(0), nullptr);
    EXPECT_EQ(RunEnd(), (std::vector<UINT>{CMD_DIALOGDONE, CommandMainMenu}));
    Send(CommandMainMenu);
    EXPECT_EQ(window->ScreenFlags, ScreenMainMenu);
    EXPECT_TRUE(Menu()->IsActive());
}

// Line 0 and every line after an empty one are headings; the logos' lines are never drawn as
// text; every other line is drawn while it is on the screen.
TEST_F(Credits, HeadingsAndLogoLines) {
    OpenCredits();
    const CCreditsScreen& c = *Screen();
    const std::vector<std::string> lines = c.Lines();
    const LONG h = Font1->LineHeight();
    std::vector<bool> seen(lines.size(), false);
    Frame();
    while (c.IsActive()) {
        FrameAfter(CCreditsScreen::StepPeriod);
        if (!c.IsActive())
            break;
        std::vector<bool> drawn(lines.size(), false);
        for (const LONG i : c.DrawnLines()) {
            seen[size_t(i)] = drawn[size_t(i)] = true;
            EXPECT_GT(i * h + c.Offset() + h, 0) << i;
        }
        // Every line on the screen, but the logos'.
        for (size_t i = 0; i < lines.size(); ++i) {
            const LONG y = LONG(i) * h + c.Offset();
            if (y >= 0 && y < 480) {
                EXPECT_EQ(drawn[i], !CCreditsScreen::IsLogoText(lines[i])) << i;
            }
        }
        for (const LONG i : c.HeadingLines())
            EXPECT_TRUE(i == 0 || lines[size_t(i - 1)].empty()) << i;
        size_t headings = 0;
        for (const LONG i : c.DrawnLines())
            headings += i == 0 || lines[size_t(i - 1)].empty();
        EXPECT_EQ(c.HeadingLines().size(), headings);
    }
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(seen[i], !CCreditsScreen::IsLogoText(lines[i])) << i << " " << lines[i];
}

// Any key or a click ends the credits at once; after a won campaign they lead on to the hall of
// fame.
TEST_F(Credits, AnyKeyOrClickEndsThem) {
    struct Case {
        const char* what;
        UINT message;
        WPARAM wParam;
        bool campaignWon;
        UINT next;
    };
    const std::vector<Case> cases = {
        {"a letter", WM_KEYDOWN, 'A', false, CommandMainMenu},
        {"space", WM_KEYDOWN, VK_SPACE, false, CommandMainMenu},
        {"enter", WM_KEYDOWN, VK_RETURN, true, CommandFameHall},
        {"escape", WM_KEYDOWN, VK_ESCAPE, false, CommandMainMenu},
        {"a click", WM_LBUTTONDOWN, MK_LBUTTON, true, CommandFameHall},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        AppServices().campaignFinished = [&k] { return k.campaignWon; };
        const LONG pointerShown = MousePointer.ShowCount();
        OpenCredits();
        EXPECT_EQ(MousePointer.ShowCount(), pointerShown + 1);
        Frame();
        for (int i = 0; i < 5; ++i)
            FrameAfter(CCreditsScreen::StepPeriod);
        input.SetCursorPos(300, 200);
        Send(k.message, k.wParam, k.message == WM_KEYDOWN ? 0 : MAKELPARAM(300, 200));
        // Enter reaches the hidden button, whose command ends them as it comes.
        EXPECT_EQ(Screen()->IsActive(), k.wParam == VK_RETURN);
        const std::vector<UINT> posted = RunEnd();
        EXPECT_FALSE(Screen()->IsActive());
        ASSERT_GE(posted.size(), 2u);
        EXPECT_EQ(posted.back(), k.next);
        EXPECT_EQ(posted.end()[-2], CMD_DIALOGDONE);
        EXPECT_EQ(window->ScreenFlags & ScreenCredits, 0);
        EXPECT_EQ(Screen()->Parent(), nullptr);
        EXPECT_EQ(MousePointer.ShowCount(), pointerShown) << "the pointer's showing given back";
        CloseWindow();
    }
}

// A missing logo is left out and a missing text gives empty credits that end at their first
// step; each is said in the log, none stops the game.
TEST_F(Credits, MissingFilesLeaveTheirPartOut) {
    struct Case {
        bool graphics;
        bool text;
        size_t logLines;
    };
    for (const Case k : {Case{false, true, 2}, Case{true, false, 1}, Case{false, false, 3}}) {
        SCOPED_TRACE(testing::Message() << "graphics " << k.graphics << " text " << k.text);
        OpenMenu();
        // Only the archives of the case: the main archive holds the text.
        auto saved = ReplaceFileSystem(
            std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
        if (k.text)
            MountArchive("main.res");
        if (k.graphics)
            MountArchive("graphics.res");
        logged.clear();
        Send(CommandCredits);
        ASSERT_TRUE(Screen()->IsActive());
        EXPECT_EQ(logged.size(), k.logLines);
        EXPECT_EQ(Screen()->Logo(0) != nullptr, k.graphics);
        EXPECT_EQ(Screen()->Lines().empty(), !k.text);
        const LONG n = LONG(Screen()->Lines().size());
        Frame();
        EXPECT_EQ(StepsToEnd(100000), 480 * k.text + n * Font1->LineHeight() + !k.text);
        EXPECT_FALSE(Screen()->IsActive());
        ReplaceFileSystem(std::move(saved));
        TakePosted();
        CloseWindow();
    }
}

// The logo chain: each picture stays its time (or until a key or a click) and the main window
// shows the next; the fifth ends the chain at the main menu.
TEST_F(Credits, TheLogoPicturesFollowOneAnother) {
    OpenWindow();
    Send(1063);
    ASSERT_NE(Logos(), nullptr);
    EXPECT_EQ(window->ScreenFlags, ScreenLogo);
    EXPECT_EQ(Logos()->Index(), 1);
    EXPECT_EQ(Logos()->Duration(), 4000u);
    ASSERT_NE(Logos()->Picture(), nullptr);
    EXPECT_EQ(Logos()->Picture()->GetWidth(0), 640);
    // Not yet after 4000 ms; just after, the next.
    FrameAfter(4000);
    EXPECT_TRUE(Posted().empty());
    FrameAfter(1);
    EXPECT_EQ(TakePosted().front().wParam, 1u);
    Send(kLogoNext, 1);
    EXPECT_EQ(Logos()->Index(), 2);
    // A key skips a picture, a click too.
    Send(WM_KEYDOWN, VK_SPACE);
    std::vector<Seen> posted = TakePosted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message, kLogoNext);
    EXPECT_EQ(posted[0].wParam, 2u);
    Send(kLogoNext, 2);
    EXPECT_EQ(Logos()->Index(), 3);
    EXPECT_EQ(Logos()->Duration(), 6000u);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    posted = TakePosted();
    ASSERT_EQ(posted.size(), 1u);
    // Skipped: the time no longer counts.
    EXPECT_EQ(Logos()->Duration(), CLogoScreen::Untimed);
    FrameAfter(100000);
    EXPECT_TRUE(Posted().empty());
    Send(kLogoNext, 3);
    EXPECT_EQ(Logos()->Index(), 4);
    EXPECT_EQ(Logos()->Duration(), 30000u);
    Send(kLogoNext, 4);
    EXPECT_FALSE(Logos()->IsActive());
    EXPECT_EQ(Logos()->Picture(), nullptr);
    EXPECT_EQ(window->ScreenFlags, 0);
    EXPECT_EQ(Posted(), std::vector<UINT>{CommandMainMenu});
    // Every picture of the table is in the sample data.
    for (int i = 0; i < CLogoScreen::PictureCount; ++i) {
        logged.clear();
        Logos()->HandleMessage(CLogoScreen::MessagePicture, WPARAM(i), 0);
        EXPECT_NE(Logos()->Picture(), nullptr) << i;
        EXPECT_TRUE(logged.empty()) << i;
    }
    Logos()->HandleMessage(CLogoScreen::MessagePicture, 10, 0);
    EXPECT_EQ(Logos()->Picture(), nullptr);
    EXPECT_EQ(logged.size(), 1u);
}

// A step of the credits draws and presents the band of the text alone: the columns where the
// text and the logos were or are now, the rows of them that changed, never the black margins.
TEST_F(Credits, AStepPresentsTheTextsBandAlone) {
    OpenCredits();
    ASSERT_NE(m_video, nullptr);
    Font1 = Font2 = nullptr;
    LoadFonts();
    Frame();
    for (int i = 0; i < 420; ++i)
        FrameAfter(CCreditsScreen::StepPeriod);
    const LONGLONG shownBefore = m_video->ShownPixels();
    const int presentsBefore = m_video->ShowCount();
    LONG widest = 0;
    for (int i = 0; i < 50; ++i) {
        FrameAfter(CCreditsScreen::StepPeriod);
        widest = std::max(widest, m_video->LastShown().Width());
        // Sooner than a step: nothing is drawn, nothing shown.
        const int presents = m_video->ShowCount();
        FrameAfter(1);
        EXPECT_EQ(m_video->ShowCount(), presents);
        now -= 1;
    }
    const int presents = m_video->ShowCount() - presentsBefore;
    EXPECT_GE(presents, 50);
    EXPECT_GT(widest, 0);
    EXPECT_LT(widest, 640 * 3 / 4);
    EXPECT_LT(m_video->ShownPixels() - shownBefore, LONGLONG(presents) * 640 * 480 * 3 / 4);
    Send(WM_KEYDOWN, VK_SPACE);
    TakePosted();
    FreeFonts();
    Font1 = Font2 = font.get();
}

// A step's present carries the pointer's new frame wherever the cursor stands (over the black
// margin here, away from the text's columns): idle passes every 10 ms present once at the most,
// also where the pointer's frame changes in the pass of a step.
TEST_F(Credits, AStepsPresentCarriesThePointersNewFrame) {
    OpenCredits();
    ASSERT_NE(m_video, nullptr);
    // An animated cursor of the sample data (the move cursor, a frame every 100 ms).
    const CursorFile& file = CursorFiles[CursorMove];
    const CGameCursor cursor(file.file, file.hotX, file.hotY, file.frameTime);
    cursor.Select();
    window->WindowActive = 1;
    input.SetCursorPos(2, 240);
    for (int i = 0; i < 50; ++i) {
        now += 10;
        window->IdlePass();
    }
    ASSERT_TRUE(MousePointer.IsAnimated());
    ASSERT_TRUE(MousePointer.IsOnScreen());
    ASSERT_TRUE(Screen()->IsActive());
    int frames = 0, together = 0;
    for (int i = 0; i < 300; ++i) {
        const LONG frame = MousePointer.CurrentFrame();
        const LONG offset = Screen()->Offset();
        const int shows = m_video->ShowCount();
        now += 10;
        window->IdlePass();
        const bool stepped = MousePointer.CurrentFrame() != frame;
        frames += stepped;
        together += stepped && Screen()->Offset() != offset;
        EXPECT_LE(m_video->ShowCount(), shows + 1) << "pass " << i;
        EXPECT_FALSE(MousePointer.IsFrameUnshown());
    }
    EXPECT_GT(frames, 10);
    EXPECT_GT(together, 3);
    Send(WM_KEYDOWN, VK_SPACE);
    TakePosted();
}

// A step moves the last step's picture up a row and draws the new bottom row alone: at every
// fifth step (every phase of a line's 14 rows in turn) of the sample credits, and of a text whose
// glyphs reach the top of their lines (a line coming up from the bottom joins the lines drawn with
// its top rows on the area), the back buffer's area is the credits drawn whole at that offset and
// the window shows it beside the cursor (the steps' presents held all that changed); a mark put
// into the picture goes up a row with it.
TEST_F(Credits, AStepMovesThePictureUpARowAndDrawsTheNewRow) {
    const testing_support::TempDir folder;
    std::filesystem::create_directories(folder / "main/text");
    {
        std::ofstream text(folder / "main/text/credits.txt", std::ios::binary);
        for (int i = 0; i < 60; ++i)
            text << (i % 3 == 2 ? "\r\n" : "\xC5land |[{}]| \xC9t\xC9\r\n");
    }
    for (const bool sample : {true, false}) {
        SCOPED_TRACE(sample ? "the sample credits" : "tall glyphs");
        OpenMenu();
        std::unique_ptr<CFileSystem> saved;
        if (!sample) {
            auto files = std::make_unique<CFileSystem>(folder.Path().c_str());
            files->AddSearchPath(testing_support::GameDir().c_str());
            saved = ReplaceFileSystem(std::move(files));
            MountArchive("graphics.res");
        }
        Send(CommandCredits);
        ASSERT_NE(Screen(), nullptr);
        Font1 = Font2 = nullptr;
        LoadFonts();
        CCreditsScreen& c = *Screen();
        const CRect area = c.ScreenRect();
        const LONG h = Font1->LineHeight();
        ASSERT_NE(480 % h, 0) << "the lines' end at the bottom is not tried";
        ASSERT_EQ(c.Lines().size(), sample ? 115u : 60u);
        // The area's rows of a surface, the cursor's pixels left out.
        const auto rows = [&](const CDisplaySurface& surface) {
            std::vector<WORD> pixels;
            for (LONG y = area.top; y < area.bottom; ++y) {
                const auto* row = reinterpret_cast<const WORD*>(surface.Pixels() +
                                                                ptrdiff_t(y) * surface.Pitch());
                pixels.insert(pixels.end(), row + area.left, row + area.right);
            }
            CRect cursor;
            cursor.IntersectRect(MousePointer.CursorRect(), area);
            for (LONG y = cursor.top; y < cursor.bottom; ++y)
                std::fill_n(pixels.begin() + (y - area.top) * area.Width() +
                                (cursor.left - area.left),
                            cursor.Width(), WORD{0});
            return pixels;
        };
        const LONG steps = 480 + LONG(c.Lines().size()) * h;
        Frame();
        LONG step = 0;
        while (c.IsActive()) {
            FrameAfter(CCreditsScreen::StepPeriod);
            ++step;
            if (!c.IsActive() || step % 5 != 0)
                continue;
            const std::vector<WORD> stepped = rows(*BackBuffer);
            const std::vector<WORD> shown = rows(*PrimarySurface);
            c.DrawWhole();
            const std::vector<WORD> whole = rows(*BackBuffer);
            ASSERT_TRUE(stepped == whole) << "the back buffer at offset " << c.Offset();
            ASSERT_TRUE(shown == whole) << "the window at offset " << c.Offset();
        }
        EXPECT_EQ(step, steps);
        FreeFonts();
        if (saved)
            ReplaceFileSystem(std::move(saved));
        TakePosted();
        CloseWindow();
    }

    OpenCredits();
    LoadFonts();
    Frame();
    for (int i = 0; i < 420; ++i)
        FrameAfter(CCreditsScreen::StepPeriod);
    const CRect area = Screen()->ScreenRect();
    // A pixel of the text, in the middle of the area.
    const auto pixel = [](LONG x, LONG y) {
        return reinterpret_cast<WORD*>(BackBuffer->Pixels() + ptrdiff_t(y) * BackBuffer->Pitch()) +
               x;
    };
    POINT mark{-1, -1};
    for (LONG y = area.top + 240; y < area.bottom && mark.x < 0; ++y)
        for (LONG x = area.left; x < area.right && mark.x < 0; ++x)
            if (*pixel(x, y) != 0)
                mark = {x, y};
    ASSERT_GE(mark.x, 0);
    const WORD colour = WORD(*pixel(mark.x, mark.y) ^ 0x5555);
    *pixel(mark.x, mark.y) = colour;
    FrameAfter(CCreditsScreen::StepPeriod);
    EXPECT_EQ(*pixel(mark.x, mark.y - 1), colour);
    Send(WM_KEYDOWN, VK_SPACE);
    TakePosted();
    FreeFonts();
    Font1 = Font2 = font.get();
}

// A frame of the credits as the player sees it (the first logo and the first headings), in both
// 16-bit layouts.
TEST_F(Credits, Picture) {
    const std::string folder = testing_support::SourceDir() + "/tests/frontend/golden";
    const RECT screen{0, 0, 640, 480};
    for (const bool format555 : {false, true}) {
        OpenCredits(format555);
        Font1 = Font2 = nullptr;
        LoadFonts();
        Frame();
        for (int i = 0; i < 420; ++i)
            FrameAfter(CCreditsScreen::StepPeriod);
        EXPECT_TRUE(testing_support::MatchesGolden(
            folder, std::string("credits") + (format555 ? "_555" : "_565"), screen));
        Send(WM_KEYDOWN, VK_SPACE);
        TakePosted();
        FreeFonts();
        Font1 = Font2 = font.get();
        CloseWindow();
    }
}

} // namespace
