/*
 * Runs the real game in this process on a virtual X display and steps its loop from the test.
 * Pointer events pass from the X server through SDL into the message queue; Dispatch hands them to
 * the game and keeps the mouse messages in m_mouse, where AwaitMouse finds them. SetUp has to come
 * before StartTheGame, which records the window position that MoveTo needs.
 */
#include "tests/shell/gamewindowfixture.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cstdlib>
#include <fstream>

#include "foundation/graphics/gamebitmap.h"
#include "frontend/mainmenu.h"
#include "program/gameparts.h"
#include "shell/appservices.h"
#include "shell/worldhost.h"
#include "tests/support/driverlibraries.h"
#include "tests/support/scripteddecoder.h"

// SDL's X11 driver loads the session bus library (for an input method) and the system's OpenGL
// driver, which keep what they allocated until the process ends: the leak checker would report
// it. They stay loaded (SDL would unload them at its end), so that the checker can name them.
extern "C" const char* __lsan_default_suppressions() {
    // Each line is matched against part of a module, function or file name in a leak's stack, so
    // the second covers libraries under a dri folder.
    return "leak:libdbus-1.so\nleak:/dri/\n";
}

namespace testing_support {
namespace {

} // namespace

void GameWindowTest::SetUp() {
    if (!XvfbInstalled())
        GTEST_SKIP() << "Xvfb is not installed (tools/install-deps.sh installs the package "
                        "xvfb): the game's window needs a virtual X display";
    m_display = std::make_unique<VirtualDisplay>();
    ASSERT_FALSE(m_display->Name().empty()) << "Xvfb did not start";
    m_pointer = std::make_unique<XPointer>(m_display->Name());
    ASSERT_TRUE(m_pointer->Ok()) << "no XTest extension on " << m_display->Name();
    ::setenv("DISPLAY", m_display->Name().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::setenv("TARVEL_CONFIG_DIR", (m_dir / "config").c_str(), 1);
    ::setenv("TARVEL_RUNTIME_DIR", (m_dir / "run").c_str(), 1);
    if (m_ownDataFolder)
        ::setenv("TARVEL_DATA_DIR", (m_dir / "data").c_str(), 1);
    m_started = std::chrono::steady_clock::now();
}

void GameWindowTest::CloseTheGame() {
    // Nothing is left to close when the test has already closed the game, or when SetUp skipped
    // and TearDown still runs.
    if (!m_app)
        return;
    if (m_app->MainWindow()) {
        ::PostMessage(m_app->MainWindow()->Window(), WM_CLOSE, 0, 0);
        // WM_CLOSE is only queued, so messages are dispatched until WM_QUIT sets m_quit. The limit
        // of 100 rounds keeps a game that does not quit from hanging the test.
        for (int i = 0; i < 100 && !m_quit; ++i)
            Dispatch();
    }
    m_app->ExitInstance();
    m_app.reset();
}

void GameWindowTest::TearDown() {
    CloseTheGame();
    SetWorldHostFactory(nullptr);
    // These services and the factory above are shared by the process and would reach the next
    // test.
    AppServices() = CAppServices{};
    m_pointer.reset();
    m_display.reset();
    for (const char* name :
         {"SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "TARVEL_CONFIG_DIR", "TARVEL_RUNTIME_DIR"})
        ::unsetenv(name);
    if (m_ownDataFolder)
        ::unsetenv("TARVEL_DATA_DIR");
}

void GameWindowTest::StartTheGame(const std::string& commandLine,
                                  const std::string& serverListFile) {
    InstallGameParts();
    {
        ScriptedMovies movies;
        movies.fallback.frames = 1;
        m_app = std::make_unique<CGameApp>(commandLine, GameDir() + "/../tarvel", serverListFile);
        // A failed ASSERT returns from this method alone, so callers have to check for a fatal
        // failure.
        ASSERT_TRUE(m_app->InitInstance());
    }
    testing_support::KeepDriverLibrariesLoaded();
    SDL_Window* window = nullptr;
    // SDL numbers its windows from 1 and gives null for an unknown number, so this finds the
    // lowest in use, up to 15.
    for (Uint32 id = 1; id < 16 && !window; ++id)
        window = SDL_GetWindowFromID(id);
    ASSERT_NE(window, nullptr);
    SDL_GetWindowPosition(window, &m_windowX, &m_windowY);
}

void GameWindowTest::AwaitTheMainMenu() {
    const auto menuBy = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(Window().ScreenFlags & ScreenMainMenu) && std::chrono::steady_clock::now() < menuBy)
        m_app->OnIdle(m_passes++), Window().PumpInput(), Dispatch();
    ASSERT_TRUE(Window().ScreenFlags & ScreenMainMenu);
}

void GameWindowTest::FocusTheWindow() {
    // The X server's pointer starts in the middle of its screen, and so of the window.
    ASSERT_TRUE(MoveTo(ScreenWidth / 4, ScreenHeight / 4));
    // The focus goes to what lies under the pointer, so the move has to come first.
    m_pointer->FocusWindowUnderPointer();
    const auto focusBy = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Window().WindowActive && std::chrono::steady_clock::now() < focusBy) {
        Window().PumpInput();
        Dispatch();
        SDL_Delay(1);
    }
    ASSERT_TRUE(Window().WindowActive) << "the window did not get the focus";
}

void GameWindowTest::Dispatch() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            m_quit = true;
            continue;
        }
        // Asked before the mouse list is filled: a message taken out is neither remembered nor
        // dispatched.
        if (TakesOut(msg))
            continue;
        if (msg.message >= WM_MOUSEMOVE && msg.message <= WM_RBUTTONUP)
            m_mouse.push_back(msg);
        DispatchMessage(&msg);
    }
}

void GameWindowTest::Pass() {
    Window().PumpInput();
    Dispatch();
    m_app->OnIdle(m_passes++);
}

// Searches everything remembered so far, so a message that came before the call counts too.
// Coordinates are unpacked as unsigned words: a point of -1, -1 matches none and the wait runs its
// full ten seconds.
bool GameWindowTest::AwaitMouse(UINT message, LONG x, LONG y) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        Window().PumpInput();
        Dispatch();
        for (const MSG& m : m_mouse)
            if ((m.message == message ||
                 (message == WM_LBUTTONDOWN && m.message == WM_LBUTTONDBLCLK)) &&
                LOWORD(m.lParam) == x && HIWORD(m.lParam) == y) {
                // Older messages go too, so that none of them can answer a later wait.
                m_mouse.clear();
                return true;
            }
        SDL_Delay(1);
    }
    return false;
}

bool GameWindowTest::MoveTo(LONG x, LONG y) {
    // With the window at 100, 50, the game's point 30, 20 is 130, 70 on the X screen.
    m_pointer->MoveTo(m_windowX + x, m_windowY + y);
    return AwaitMouse(WM_MOUSEMOVE, x, y);
}

::testing::AssertionResult GameWindowTest::Click(POINT p) {
    if (!MoveTo(p.x, p.y))
        return ::testing::AssertionFailure() << "the pointer did not reach " << p.x << ", " << p.y;
    // AwaitMouse runs no idle pass, so this one lets the game act on the move before the button
    // goes down.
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

POINT GameWindowTest::MenuButtonPoint(int button) {
    const auto* menu = dynamic_cast<const CMainMenuScreen*>(Window().MainMenuScreen);
    if (!menu)
        return {-1, -1};
    const CBmp256 mask("main\\graphics\\MainMenu\\MenuMask.bmp");
    const LONG w = mask.GetWidth(0), h = mask.GetHeight(0);
    const CRect picture = menu->NormalRect(button);
    // Brings the middle into the mask's coordinates, which start at the menu's corner: a middle at
    // 300 with the menu's left at 100 gives 200.
    const LONG cx = (picture.left + picture.right) / 2 - menu->Rect().left;
    const LONG cy = (picture.top + picture.bottom) / 2 - menu->Rect().top;
    // Button 2, for example, is marked by FirstMaskValue + 2 * MaskStep.
    const BYTE value = BYTE(CMainMenuScreen::FirstMaskValue + button * CMainMenuScreen::MaskStep);
    POINT best{-1, -1};
    LONG bestDistance = -1;
    for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x) {
            const LONG d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            // Squared distances order the pixels without a root: one 2 to the right of the middle
            // (4) beats one 3 below it (9). Ties keep the first found, and without a matching
            // pixel the result stays -1, -1.
            if (mask.Pixels()[y * w + x] == value && (bestDistance < 0 || d < bestDistance)) {
                bestDistance = d;
                best = {x + menu->Rect().left, y + menu->Rect().top};
            }
        }
    return best;
}

} // namespace testing_support
