// The credits as a player sees them: the game's own window on SDL's X11 driver under a virtual X
// display, started as the program starts, on the sample data. The player clicks the main menu's
// credits button with the X server's mouse; the credits scroll (two frames compared with golden
// pictures: the first logo, then the second) and a click ends them: the main menu is back. After
// a won campaign the same click leads to the hall of fame, whose OK leads to the main menu.
//
// The game's millisecond clock is the test's from the main menu on: each pass of the game's
// loop moves it on by one step of the credits, so the frames repeat exactly.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "campaign/famehall/famehall.h"
#include "foundation/graphics/display.h"
#include "frontend/credits.h"
#include "platform/clock.h"
#include "shell/appservices.h"
#include "shell/gamecommands.h"
#include "shell/mainwindow.h"
#include "tests/shell/gamewindowfixture.h"
#include "tests/support/goldenpicture.h"
#include "tests/support/tempdir.h"

namespace {

// The share of pixels that may differ from a golden picture (the mouse pointer's).
constexpr double kAllowedShare = 0.002;
constexpr ULONGLONG kClockStart = 9'000'000;
// The credits' offsets of the two frames: the first logo near the top, then the second.
constexpr LONG kFirstFrameOffset = 480 - 420;
constexpr LONG kSecondFrameOffset = 480 - 1240;
// A point of the screen off the main menu's buttons.
constexpr POINT kCorner{12, 12};

class CreditsWindow : public testing_support::GameWindowTest {
protected:
    void SetUp() override {
        GameWindowTest::SetUp();
        CCreditsScreen::ForgetStepTime();
    }
    void TearDown() override {
        CloseTheGame();
        platform::SetClockSource64(nullptr);
        GameWindowTest::TearDown();
    }

    CCreditsScreen* Credits() { return dynamic_cast<CCreditsScreen*>(Window().CreditsScreen); }

    // One pass of the program's loop, the test's clock one credits step on.
    void Pass() override {
        m_now += CCreditsScreen::StepPeriod;
        GameWindowTest::Pass();
    }
    bool PassesUntil(const std::function<bool()>& done, int most) {
        for (int i = 0; i < most && InTime() && !m_quit; ++i) {
            if (done())
                return true;
            Pass();
        }
        return done();
    }
    ::testing::AssertionResult LooksLike(const std::string& folder, const std::string& name) {
        const RECT screen{0, 0, ScreenWidth, ScreenHeight};
        return testing_support::MatchesGoldenWithin(testing_support::SourceDir() + folder, name,
                                                    screen, kAllowedShare);
    }
    // The credits from the main menu's button, scrolled to the first frame.
    void OpenCredits() {
        const POINT credits = MenuButtonPoint(3);
        ASSERT_GE(credits.x, 0) << "the main menu is not there";
        ASSERT_TRUE(Click(credits));
        ASSERT_TRUE(PassesUntil([&] { return Window().ScreenFlags == ScreenCredits; }, 20))
            << "the credits did not open";
        ASSERT_NE(Credits(), nullptr);
        ASSERT_TRUE(Credits()->Running());
    }

    ULONGLONG m_now = kClockStart;
};

TEST_F(CreditsWindow, TheCreditsRollFromTheMainMenuAndAClickEndsThem) {
    ASSERT_NO_FATAL_FAILURE(StartTheGame("-window -noanimation -nomusic"));

    // The main menu, on the real clock; then the window takes the focus.
    ASSERT_NO_FATAL_FAILURE(AwaitTheMainMenu());
    ASSERT_NO_FATAL_FAILURE(FocusTheWindow());
    platform::SetClockSource64([this] { return m_now; });

    // The credits button: the credits roll, a pixel a step.
    OpenCredits();
    ASSERT_TRUE(PassesUntil([&] { return Credits()->Offset() <= kFirstFrameOffset; }, 2000));
    EXPECT_EQ(Credits()->Offset(), kFirstFrameOffset);
    // The same frame as the credits' own picture of the front end's tests.
    EXPECT_TRUE(LooksLike("/tests/frontend/golden", "credits_565"));
    ASSERT_TRUE(PassesUntil([&] { return Credits()->Offset() <= kSecondFrameOffset; }, 2000));
    EXPECT_TRUE(LooksLike("/tests/shell/golden", "creditswindow_drasta"));

    // A click ends them, and the main menu is back (the release on it chooses nothing).
    ASSERT_TRUE(Click(kCorner));
    ASSERT_TRUE(PassesUntil([&] { return Window().ScreenFlags == ScreenMainMenu; }, 20))
        << "the main menu did not come back";
    EXPECT_FALSE(Credits()->IsActive());
    EXPECT_TRUE(Window().MainMenuScreen->IsActive());
    for (int i = 0; i < 4; ++i)
        Pass();
    EXPECT_EQ(Window().ScreenFlags, ScreenMainMenu) << "the release chose a button";
    EXPECT_TRUE(LooksLike("/tests/frontend/golden", "mainmenu_idle_565"));

    // After a won campaign the credits lead to the hall of fame; its OK to the main menu.
    AppServices().campaignFinished = [] { return true; };
    OpenCredits();
    for (int i = 0; i < 10; ++i)
        Pass();
    ASSERT_TRUE(Click(kCorner));
    ASSERT_TRUE(PassesUntil([&] { return Window().ScreenFlags == ScreenFameHall; }, 20))
        << "the hall of fame did not open";
    AppServices().campaignFinished = nullptr;
    const CRect hall = Window().FameHallScreen->Rect();
    const RECT ok = CFameHallScreen::OkRect;
    ASSERT_TRUE(Click({hall.left + (ok.left + ok.right) / 2, hall.top + (ok.top + ok.bottom) / 2}));
    ASSERT_TRUE(PassesUntil([&] { return Window().ScreenFlags == ScreenMainMenu; }, 20))
        << "OK did not lead back to the main menu";
    EXPECT_TRUE(InTime()) << "the test took longer than its deadline";
}

} // namespace
