// The dedicated server as its operator starts it: the game's own window on SDL's X11 driver
// under a virtual X display, started as the program starts, on the sample data. The operator
// clicks the main menu's dedicated-server button with the X server's mouse; the protocol dialog
// offers TCP/IP on the local network alone, the operator picks it and OK; the address dialog holds
// the address of the last game and its OK hosts the session over UDP on 127.0.0.1; the lobby lists
// the sample maps, the operator clicks the glade and OK; the battle starts and the screen is the
// server console, whose command line takes what the operator types.
#include <SDL.h>
#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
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
#include "frontend/netdialogs.h"
#include "frontend/serverconsole.h"
#include "net/hldriver.h"
#include "net/lldriver.h"
#include "platform/msgqueue.h"
#include "platform/regstore.h"
#include "platform/session/sessionsettings.h"
#include "platform/session/udp.h"
#include "platform/winmsg.h"
#include "shell/app.h"
#include "shell/appservices.h"
#include "shell/battleview.h"
#include "shell/controls/editfield.h"
#include "shell/gamecommands.h"
#include "shell/gameparts.h"
#include "shell/mainwindow.h"
#include "shell/settings.h"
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

void SetText(HKEY key, const char* name, const std::string& text) {
    RegSetValueEx(key, name, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                  static_cast<DWORD>(text.size() + 1));
}

// A UDP port of 127.0.0.1 nobody holds at the moment (0 when none is found).
DWORD FreeLoopbackUdpPort() {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0)
        return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t size = sizeof a;
    DWORD port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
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
    // The settings of the last game: the session service takes and sends its datagrams on
    // 127.0.0.1 alone, on a port nobody holds; the address is 127.0.0.1.
    const DWORD port = FreeLoopbackUdpPort();
    ASSERT_NE(port, 0u) << "no free UDP port on 127.0.0.1";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kSessionSettingsKey, &key), ERROR_SUCCESS);
    SetText(key, "BroadcastAddress", "127.0.0.1");
    SetText(key, "BindAddress", "127.0.0.1");
    RegSetValueEx(key, "Port", REG_DWORD, reinterpret_cast<const BYTE*>(&port), 4);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, ProductKey, &key), ERROR_SUCCESS);
    SetText(key, "lastip", "127.0.0.1");
    RegCloseKey(key);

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

    // The dedicated-server button.
    const POINT server = MenuButtonPoint(kDedicatedServerButton);
    ASSERT_GE(server.x, 0) << "the main menu is not there";
    ASSERT_TRUE(Click(server));

    // The dialogs on top of the screen.
    auto top = [&]() -> CVisualObject* {
        const auto& children = Window().RootControl->Children();
        return children.empty() ? nullptr : children.back();
    };
    auto protocol = [&] { return dynamic_cast<CProtocolDialog*>(top()); };
    auto address = [&] { return dynamic_cast<CAddressDialog*>(top()); };
    // The operator reads each dialog before clicking: no two clicks close enough in time to
    // make a double click.
    auto read = [&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
        while (std::chrono::steady_clock::now() < end) {
            Pass();
            SDL_Delay(5);
        }
    };

    // The protocol dialog: a dedicated server offers TCP/IP on the local network alone; the
    // operator picks it and OK.
    ASSERT_TRUE(PassesUntil([&] { return protocol() != nullptr; }, 2000))
        << "the protocol dialog did not open";
    EXPECT_EQ(SessionMode, SessionDedicatedServer);
    EXPECT_EQ(protocol()->List()->Rows(),
              (std::vector<std::string>{"TCP/IP on the local network"}));
    const CRect protocolRows = protocol()->List()->ScreenRect();
    const LONG line = protocol()->List()->LineHeight();
    read();
    ASSERT_TRUE(Click({protocolRows.left + 40, protocolRows.top + line / 2}));
    EXPECT_EQ(protocol()->List()->GetCurSel(), 0);
    read();
    ASSERT_TRUE(Click(Middle(protocol()->FindChild(CTextDialog::FirstButtonId)->ScreenRect())));
    ASSERT_TRUE(PassesUntil([&] { return address() != nullptr; }, 2000))
        << "the address dialog did not open";
    EXPECT_EQ(Window().ProtocolChoice, 0);
    EXPECT_EQ(Window().Transport().GetConnectionKind(), ConnKindDpTcp);

    // The address of the last game; OK hosts the session, the server starts and the lobby lists
    // the sample maps.
    EXPECT_EQ(address()->Edit()->Contents(), "127.0.0.1");
    read();
    ASSERT_TRUE(Click(Middle(address()->FindChild(CTextDialog::FirstButtonId)->ScreenRect())));
    auto lobby = [&] { return dynamic_cast<CMapSelectDialog*>(Window().MapSelectDialog); };
    ASSERT_TRUE(PassesUntil([&] { return lobby() && lobby()->Maps().size() == 2; }, 2000))
        << "the lobby did not open with the sample maps";
    EXPECT_EQ(SessionMode, SessionDedicatedServer);
    ASSERT_NE(WorldHost, nullptr);
    EXPECT_TRUE(lobby()->IsHost());
    // Another machine's search on 127.0.0.1 finds the session, named as the server.
    {
        CHLDriver driver{0};
        CLlDriver other{&driver};
        CUdpSettings udp;
        udp.bindAddress = "127.0.0.1";
        udp.announceAddress = "127.0.0.1";
        udp.port = static_cast<WORD>(port);
        auto providers = std::make_shared<CSessionProviders>();
        providers->Add(DPSPGUID_TCPIP, "TCP/IP on the local network",
                       std::make_shared<CUdpProvider>(udp));
        other.SetSessionProviders(providers);
        driver.SetLlDriver(&other);
        ASSERT_EQ(other.SetConnectionKind(ConnKindDpTcp), 1);
        ASSERT_EQ(other.PrepareForConnect("127.0.0.1", nullptr), 1);
        const CSessionRecord* sessions = nullptr;
        int count = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        EXPECT_EQ(
            other.GetActiveServers(
                sessions, count, [&] { return std::chrono::steady_clock::now() < end; }, 2000),
            1);
        ASSERT_EQ(count, 1) << "no session found on 127.0.0.1:" << port;
        EXPECT_EQ(std::string(sessions[0].name, strnlen(sessions[0].name, sizeof sessions[0].name)),
                  Window().Hero.name);
        other.Disconnect();
        driver.SetLlDriver(nullptr);
    }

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
