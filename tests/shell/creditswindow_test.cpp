// The credits as a player sees them: the game's own window on SDL's X11 driver under a virtual X
// display, started as the program starts, on the sample data. The player clicks the main menu's
// credits button with the X server's mouse; the credits scroll (two frames compared with golden
// pictures: the first logo, then the second) and a click ends them: the main menu is back. After
// a won campaign the same click leads to the hall of fame, whose OK leads to the main menu.
//
// The game's millisecond clock is the test's from the main menu on: each pass of the game's
// loop moves it on by one step of the credits, so the frames repeat exactly.
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/display.h"
#include "foundation/gamebitmap.h"
#include "frontend/credits.h"
#include "frontend/famehall.h"
#include "frontend/mainmenu.h"
#include "platform/clock.h"
#include "platform/msgqueue.h"
#include "platform/winmsg.h"
#include "shell/app.h"
#include "shell/appservices.h"
#include "shell/gamecommands.h"
#include "shell/gameparts.h"
#include "shell/mainwindow.h"
#include "shell/worldhost.h"
#include "tests/shell/xinput.h"
#include "tests/support/goldenpicture.h"
#include "tests/support/scripteddecoder.h"
#include "tests/support/tempdir.h"
#include "tests/support/virtualdisplay.h"

// SDL's X11 driver loads the session bus library and the system's OpenGL driver, which keep
// what they allocated until the process ends (as in the first battle's test).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:/dri/\n";
}

namespace {

// The share of pixels that may differ from a golden picture (the mouse pointer's).
constexpr double kAllowedShare = 0.002;
constexpr ULONGLONG kClockStart = 9'000'000;
// The credits' offsets of the two frames: the first logo near the top, then the second.
constexpr LONG kFirstFrameOffset = 480 - 420;
constexpr LONG kSecondFrameOffset = 480 - 1240;
// A point of the screen off the main menu's buttons.
constexpr POINT kCorner{12, 12};
constexpr auto kDeadline = std::chrono::seconds(120);

void KeepDriverLibrariesLoaded() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const size_t path = line.find('/');
        if (path != std::string::npos && (line.find("/dri/") != std::string::npos ||
                                          line.find("/libdbus-1.so") != std::string::npos))
            ::dlopen(line.c_str() + path, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
}

class CreditsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing_support::XvfbInstalled())
            GTEST_SKIP() << "Xvfb is not installed (tools/install-deps.sh installs the package "
                            "xvfb): the game's window needs a virtual X display";
        m_display = std::make_unique<testing_support::VirtualDisplay>();
        ASSERT_FALSE(m_display->Name().empty()) << "Xvfb did not start";
        m_pointer = std::make_unique<testing_support::XPointer>(m_display->Name());
        ASSERT_TRUE(m_pointer->Ok()) << "no XTest extension on " << m_display->Name();
        ::setenv("DISPLAY", m_display->Name().c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::setenv("TARVEL_CONFIG_DIR", (m_dir / "config").c_str(), 1);
        ::setenv("TARVEL_RUNTIME_DIR", (m_dir / "run").c_str(), 1);
        ::setenv("TARVEL_DATA_DIR", (m_dir / "data").c_str(), 1);
        m_started = std::chrono::steady_clock::now();
        CCreditsScreen::ForgetStepTime();
    }
    void TearDown() override {
        if (m_app) {
            if (m_app->MainWindow()) {
                ::PostMessage(m_app->MainWindow()->Window(), WM_CLOSE, 0, 0);
                for (int i = 0; i < 100 && !m_quit; ++i)
                    Dispatch();
            }
            m_app->ExitInstance();
            m_app.reset();
        }
        platform::SetClockSource64(nullptr);
        SetWorldHostFactory(nullptr);
        AppServices() = CAppServices{};
        m_pointer.reset();
        m_display.reset();
        for (const char* name : {"SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "TARVEL_CONFIG_DIR",
                                 "TARVEL_RUNTIME_DIR", "TARVEL_DATA_DIR"})
            ::unsetenv(name);
    }

    CMainWindow& Window() { return *m_app->MainWindow(); }
    CCreditsScreen* Credits() { return dynamic_cast<CCreditsScreen*>(Window().CreditsScreen); }
    bool InTime() const { return std::chrono::steady_clock::now() - m_started < kDeadline; }

    void Dispatch() {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                m_quit = true;
                continue;
            }
            if (msg.message >= WM_MOUSEMOVE && msg.message <= WM_RBUTTONUP)
                m_mouse.push_back(msg);
            DispatchMessage(&msg);
        }
    }
    // One pass of the program's loop, the test's clock one credits step on.
    void Pass() {
        m_now += CCreditsScreen::StepPeriod;
        Window().PumpInput();
        Dispatch();
        m_app->OnIdle(m_passes++);
    }
    bool PassesUntil(const std::function<bool()>& done, int most) {
        for (int i = 0; i < most && InTime() && !m_quit; ++i) {
            if (done())
                return true;
            Pass();
        }
        return done();
    }
    // Waits in real time, the game's clock standing, for a mouse message of the kind at the
    // point to come from the X server.
    bool AwaitMouse(UINT message, LONG x, LONG y) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            Window().PumpInput();
            Dispatch();
            for (const MSG& m : m_mouse)
                if (m.message == message && LOWORD(m.lParam) == x && HIWORD(m.lParam) == y) {
                    m_mouse.clear();
                    return true;
                }
            SDL_Delay(1);
        }
        return false;
    }
    bool MoveTo(LONG x, LONG y) {
        m_pointer->MoveTo(m_windowX + x, m_windowY + y);
        return AwaitMouse(WM_MOUSEMOVE, x, y);
    }
    ::testing::AssertionResult Click(POINT p) {
        if (!MoveTo(p.x, p.y))
            return ::testing::AssertionFailure() << "the pointer did not reach " << p.x << ", "
                                                 << p.y;
        Pass();
        m_pointer->Press();
        if (!AwaitMouse(WM_LBUTTONDOWN, p.x, p.y))
            return ::testing::AssertionFailure() << "the button press did not arrive";
        Pass();
        m_pointer->Release();
        if (!AwaitMouse(WM_LBUTTONUP, p.x, p.y))
            return ::testing::AssertionFailure() << "the button release did not arrive";
        Pass();
        return ::testing::AssertionSuccess();
    }
    // A point of the main menu's button: the pixel of its area in the mask nearest the middle
    // of its picture.
    POINT MenuButtonPoint(int button) {
        const auto* menu = dynamic_cast<const CMainMenuScreen*>(Window().MainMenuScreen);
        if (!menu)
            return {-1, -1};
        const CBmp256 mask("main\\graphics\\MainMenu\\MenuMask.bmp");
        const LONG w = mask.GetWidth(0), h = mask.GetHeight(0);
        const CRect picture = menu->NormalRect(button);
        const LONG cx = (picture.left + picture.right) / 2 - menu->Rect().left;
        const LONG cy = (picture.top + picture.bottom) / 2 - menu->Rect().top;
        const BYTE value =
            BYTE(CMainMenuScreen::FirstMaskValue + button * CMainMenuScreen::MaskStep);
        POINT best{-1, -1};
        LONG bestDistance = -1;
        for (LONG y = 0; y < h; ++y)
            for (LONG x = 0; x < w; ++x) {
                const LONG d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                if (mask.Pixels()[y * w + x] == value && (bestDistance < 0 || d < bestDistance)) {
                    bestDistance = d;
                    best = {x + menu->Rect().left, y + menu->Rect().top};
                }
            }
        return best;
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

    testing_support::TempDir m_dir;
    std::unique_ptr<testing_support::VirtualDisplay> m_display;
    std::unique_ptr<testing_support::XPointer> m_pointer;
    std::unique_ptr<CGameApp> m_app;
    std::chrono::steady_clock::time_point m_started;
    std::vector<MSG> m_mouse;
    ULONGLONG m_now = kClockStart;
    LONG m_passes = 0;
    bool m_quit = false;
    int m_windowX = 0;
    int m_windowY = 0;
};

TEST_F(CreditsWindow, TheCreditsRollFromTheMainMenuAndAClickEndsThem) {
    InstallGameParts();
    {
        testing_support::ScriptedMovies movies;
        movies.fallback.frames = 1;
        m_app = std::make_unique<CGameApp>("-window -noanimation -nomusic",
                                           testing_support::GameDir() + "/../tarvel");
        ASSERT_TRUE(m_app->InitInstance());
    }
    KeepDriverLibrariesLoaded();
    SDL_Window* window = nullptr;
    for (Uint32 id = 1; id < 16 && !window; ++id)
        window = SDL_GetWindowFromID(id);
    ASSERT_NE(window, nullptr);
    SDL_GetWindowPosition(window, &m_windowX, &m_windowY);

    // The main menu, on the real clock; then the window takes the focus.
    const auto menuBy = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(Window().ScreenFlags & ScreenMainMenu) && std::chrono::steady_clock::now() < menuBy)
        m_app->OnIdle(m_passes++), Window().PumpInput(), Dispatch();
    ASSERT_TRUE(Window().ScreenFlags & ScreenMainMenu);
    ASSERT_TRUE(MoveTo(ScreenWidth / 4, ScreenHeight / 4));
    m_pointer->FocusWindowUnderPointer();
    const auto focusBy = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Window().WindowActive && std::chrono::steady_clock::now() < focusBy) {
        Window().PumpInput();
        Dispatch();
        SDL_Delay(1);
    }
    ASSERT_TRUE(Window().WindowActive) << "the window did not get the focus";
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
