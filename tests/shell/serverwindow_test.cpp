// The dedicated server as its operator starts it: the game's own window on SDL's X11 driver
// under a virtual X display, started as the program starts, on the sample data. The operator
// clicks the main menu's dedicated-server button with the X server's mouse; the connection set-up
// chooses the game's own TCP/IP; the lobby lists the sample maps, the operator clicks the glade
// and OK; the battle starts and the screen is the server console, whose command line takes what
// the operator types.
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
#include "frontend/gamecommands.h"
#include "frontend/mainmenu.h"
#include "frontend/mapselect.h"
#include "frontend/serverconsole.h"
#include "net/lldriver.h"
#include "platform/msgqueue.h"
#include "platform/winmsg.h"
#include "shell/app.h"
#include "shell/appservices.h"
#include "shell/battleview.h"
#include "shell/controls/editfield.h"
#include "shell/gamecommands.h"
#include "shell/gameparts.h"
#include "shell/mainwindow.h"
#include "shell/textbutton.h"
#include "shell/worldhost.h"
#include "tests/shell/xinput.h"
#include "tests/support/scripteddecoder.h"
#include "tests/support/tempdir.h"
#include "tests/support/virtualdisplay.h"

// SDL's X11 driver loads the session bus library and the system's OpenGL driver, which keep
// what they allocated until the process ends (as in the first battle's test).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:/dri/\n";
}

namespace {

constexpr auto kDeadline = std::chrono::seconds(120);
// The main menu's dedicated-server button.
constexpr int kDedicatedServerButton = 5;

void KeepDriverLibrariesLoaded() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const size_t path = line.find('/');
        if (path != std::string::npos && (line.find("/dri/") != std::string::npos ||
                                          line.find("/libdbus-1.so") != std::string::npos))
            ::dlopen(line.c_str() + path, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
}

class ServerWindow : public ::testing::Test {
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
        SetWorldHostFactory(nullptr);
        AppServices() = CAppServices{};
        m_pointer.reset();
        m_display.reset();
        for (const char* name : {"SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "TARVEL_CONFIG_DIR",
                                 "TARVEL_RUNTIME_DIR", "TARVEL_DATA_DIR"})
            ::unsetenv(name);
    }

    CMainWindow& Window() { return *m_app->MainWindow(); }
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
    // One pass of the program's loop, on the real clock.
    void Pass() {
        Window().PumpInput();
        Dispatch();
        m_app->OnIdle(m_passes++);
    }
    bool PassesUntil(const std::function<bool()>& done, int most) {
        for (int i = 0; i < most && InTime() && !m_quit; ++i) {
            if (done())
                return true;
            Pass();
            SDL_Delay(1);
        }
        return done();
    }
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
            return ::testing::AssertionFailure()
                   << "the pointer did not reach " << p.x << ", " << p.y;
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
    static POINT Middle(const CRect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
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

    testing_support::TempDir m_dir;
    std::unique_ptr<testing_support::VirtualDisplay> m_display;
    std::unique_ptr<testing_support::XPointer> m_pointer;
    std::unique_ptr<CGameApp> m_app;
    std::chrono::steady_clock::time_point m_started;
    std::vector<MSG> m_mouse;
    LONG m_passes = 0;
    bool m_quit = false;
    int m_windowX = 0;
    int m_windowY = 0;
};

TEST_F(ServerWindow, TheDedicatedServerStartedFromTheMenuShowsTheConsole) {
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
    // The connection set-up's dialogs are not part of this test: the protocol choice stands at
    // the game's own TCP/IP on free ports, as its dialog would leave it, and goes on to the
    // join step, which a dedicated server replaces by its start.
    Window().SetGameCommandHandler([](UINT command, WPARAM wParam, LPARAM lParam) {
        CMainWindow* w = GetMainWindow();
        if (command == CommandNetworkSetUp && w) {
            CTcpSettings tcp;
            tcp.gamePort = 0;
            tcp.pingPort = 0;
            w->Transport().SetTcpSettings(tcp);
            w->Transport().SetConnectionKind(ConnKindTcp);
            w->PostMessage(CommandJoinOrServe, 0, 0);
            return;
        }
        RunFrontEndCommand(command, wParam, lParam);
    });

    // The main menu; then the window takes the focus.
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

    // The dedicated-server button: the server starts and the lobby lists the sample maps.
    const POINT server = MenuButtonPoint(kDedicatedServerButton);
    ASSERT_GE(server.x, 0) << "the main menu is not there";
    ASSERT_TRUE(Click(server));
    auto lobby = [&] { return dynamic_cast<CMapSelectDialog*>(Window().MapSelectDialog); };
    ASSERT_TRUE(PassesUntil([&] { return lobby() && lobby()->Maps().size() == 2; }, 2000))
        << "the lobby did not open with the sample maps";
    EXPECT_EQ(SessionMode, SessionDedicatedServer);
    ASSERT_NE(WorldHost, nullptr);
    EXPECT_TRUE(lobby()->IsHost());

    // The glade, then OK.
    CMapListBox* list = lobby()->MapList();
    const CRect rows = list->ScreenRect();
    ASSERT_TRUE(
        Click({rows.left + 60, rows.top + 2 + list->LineHeight() + list->LineHeight() / 2}));
    EXPECT_EQ(lobby()->CurrentRow(), 1);
    ASSERT_TRUE(Click(Middle(lobby()->FindChild(CMapSelectDialog::OkId)->ScreenRect())));
    auto console = [&] { return dynamic_cast<CServerConsolePanel*>(Window().ServerConsolePanel); };
    ASSERT_TRUE(PassesUntil([&] { return console() && console()->IsActive(); }, 2000))
        << "the console did not come";
    EXPECT_EQ(Window().MapSelectDialog, nullptr);
    EXPECT_EQ(Window().MapFileName, "glade.tvm");
    EXPECT_EQ(WorldHost->DedicatedBattle, 1);
    CConsoleStatus status;
    EXPECT_TRUE(WorldHost->ConsoleStatus(&status)) << "the mission runs";

    // What the operator types goes to the command line; Enter says it to every client and
    // puts it into the log.
    ASSERT_TRUE(m_pointer->Type("hello"));
    ASSERT_TRUE(PassesUntil([&] { return console()->CommandLine()->Contents() == "hello"; }, 500));
    ASSERT_TRUE(m_pointer->Key("Return"));
    const CMessageLog& log = Window().BattleView->MessageLog;
    EXPECT_TRUE(PassesUntil(
        [&] { return log.Count() > 0 && log.Line(log.Count() - 1).rfind("hello", 0) == 0; }, 500));
    EXPECT_EQ(console()->CommandLine()->Contents(), "");
    EXPECT_TRUE(InTime()) << "the test took longer than its deadline";
}

} // namespace
