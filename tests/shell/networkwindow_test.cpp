// A network game's set-up as a player goes through it: the game's own window on SDL's X11 driver
// under a virtual X display, started as the program starts, on the sample data, played with the
// X server's mouse. The main menu's network button opens the hero list (a hero saved on this
// server waits in the hero folder); OK goes on to the protocol dialog, where the player picks
// TCP/IP on the local network; the address dialog holds the address of the last game; the join
// dialog finds the session another machine hosts over UDP on 127.0.0.1, lists its players, and
// Join makes the game join that session under the hero's name.
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "foundation/gamebitmap.h"
#include "foundation/gameglobals.h"
#include "foundation/texttable.h"
#include "frontend/herofile.h"
#include "frontend/herolist.h"
#include "frontend/herolistscreen.h"
#include "frontend/mainmenu.h"
#include "frontend/netdialogs.h"
#include "net/hldriver.h"
#include "net/lldriver.h"
#include "platform/msgqueue.h"
#include "platform/regstore.h"
#include "platform/session/sessionsettings.h"
#include "platform/session/udp.h"
#include "platform/winmsg.h"
#include "shell/app.h"
#include "shell/appservices.h"
#include "shell/gamecommands.h"
#include "shell/gameparts.h"
#include "shell/mainwindow.h"
#include "shell/settings.h"
#include "shell/shellglobals.h"
#include "shell/worldhost.h"
#include "tests/shell/xinput.h"
#include "shell/controls/editfield.h"
#include "shell/textbutton.h"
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

// The other machine: a transport of this process hosting a session over UDP on 127.0.0.1; a
// thread keeps its driver taking in connections and counts the machines that joined.
struct Host {
    CHLDriver driver{1};
    CLlDriver ll{&driver};
    std::shared_ptr<CUdpProvider> udp;
    std::atomic<int> mostClients{0};
    std::atomic<bool> stop{false};
    std::thread watcher;

    Host() {
        CUdpSettings settings;
        settings.bindAddress = "127.0.0.1";
        settings.port = 0;
        udp = std::make_shared<CUdpProvider>(settings);
        auto table = std::make_shared<CSessionProviders>();
        table->Add(DPSPGUID_TCPIP, "TCP/IP on the local network", udp);
        ll.SetSessionProviders(table);
        driver.SetLlDriver(&ll);
    }
    bool Start() {
        if (ll.SetConnectionKind(ConnKindDpTcp) != 1 || ll.StartServer(4, "Zephyr", nullptr) != 1)
            return false;
        watcher = std::thread([this] {
            while (!stop) {
                mostClients = std::max(mostClients.load(), ll.ConnectedClients());
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        return true;
    }
    ~Host() {
        stop = true;
        if (watcher.joinable())
            watcher.join();
        ll.Disconnect();
        driver.SetLlDriver(nullptr);
    }
};

class NetworkWindow : public ::testing::Test {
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
        if (!m_start.empty())
            SetStartDirectory(m_start.c_str());
        SetWorldHostFactory(nullptr);
        AppServices() = CAppServices{};
        TheHeroList() = CHeroList();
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
    void Pass() {
        Window().PumpInput();
        Dispatch();
        m_app->OnIdle(m_passes++);
    }
    bool PassesUntil(const std::function<bool()>& done, int seconds = 10) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end && !m_quit) {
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
                // Two clicks close in time make a double click of the second.
                if ((m.message == message ||
                     (message == WM_LBUTTONDOWN && m.message == WM_LBUTTONDBLCLK)) &&
                    LOWORD(m.lParam) == x && HIWORD(m.lParam) == y) {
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
        // The clicks of a player who reads each screen first: never two quick enough to make
        // a double click.
        const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
        while (std::chrono::steady_clock::now() < settle) {
            Pass();
            SDL_Delay(5);
        }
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
    template <typename T>
    T* Top() {
        const auto& children = Window().RootControl->Children();
        return children.empty() ? nullptr : dynamic_cast<T*>(children.back());
    }

    testing_support::TempDir m_dir;
    std::unique_ptr<testing_support::VirtualDisplay> m_display;
    std::unique_ptr<testing_support::XPointer> m_pointer;
    std::unique_ptr<CGameApp> m_app;
    std::chrono::steady_clock::time_point m_started;
    std::vector<MSG> m_mouse;
    std::string m_start;
    LONG m_passes = 0;
    bool m_quit = false;
    int m_windowX = 0;
    int m_windowY = 0;
};

TEST_F(NetworkWindow, TheMenusLeadFromTheNetworkButtonToJoiningASessionFound) {
    Host host;
    ASSERT_TRUE(host.Start());
    // The settings of the last game: the session port and where searches go, the protocol row
    // and the address.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kSessionSettingsKey, &key), ERROR_SUCCESS);
    SetText(key, "BroadcastAddress", "127.0.0.1");
    SetText(key, "BindAddress", "127.0.0.1");
    const DWORD port = host.udp->BoundPort();
    RegSetValueEx(key, "Port", REG_DWORD, reinterpret_cast<const BYTE*>(&port), 4);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, ProductKey, &key), ERROR_SUCCESS);
    SetText(key, "lastip", "127.0.0.1");
    RegCloseKey(key);
    // A hero finished on this server waits in the hero folder.
    const std::string heroes = m_dir.MakeDir("heroes");
    CHeroFile hero;
    SetFieldText(hero.name, "Ann");
    hero.recordFlags = HeroRecordShort | HeroRecordCompleted;
    hero.body = hero.reaction = hero.mind = hero.spirit = 25;
    hero.skill = 1;
    hero.face = 1;
    testing_support::TempDir::WriteTo(heroes + "/" + CHeroList::GetFileName(0),
                                      [&] {
                                          const std::vector<BYTE> b = HeroFileBytes(hero);
                                          return std::string(b.begin(), b.end());
                                      }());

    InstallGameParts();
    {
        testing_support::ScriptedMovies movies;
        movies.fallback.frames = 1;
        m_app = std::make_unique<CGameApp>("-window -noanimation -nomusic",
                                           testing_support::GameDir() + "/../tarvel");
        ASSERT_TRUE(m_app->InitInstance());
    }
    char start[1024] = {};
    GetStartDirectory(start, static_cast<int>(sizeof start) - 1);
    m_start = start;
    SetStartDirectory(heroes.c_str());
    KeepDriverLibrariesLoaded();
    SDL_Window* window = nullptr;
    for (Uint32 id = 1; id < 16 && !window; ++id)
        window = SDL_GetWindowFromID(id);
    ASSERT_NE(window, nullptr);
    SDL_GetWindowPosition(window, &m_windowX, &m_windowY);

    ASSERT_TRUE(PassesUntil([&] { return (Window().ScreenFlags & ScreenMainMenu) != 0; }));
    ASSERT_TRUE(MoveTo(ScreenWidth / 4, ScreenHeight / 4));
    m_pointer->FocusWindowUnderPointer();
    ASSERT_TRUE(PassesUntil([&] { return Window().WindowActive != 0; }))
        << "the window did not get the focus";

    // The network button: the hero list with Ann and the new-hero row.
    const POINT network = MenuButtonPoint(1);
    ASSERT_GE(network.x, 0) << "the main menu is not there";
    ASSERT_TRUE(Click(network));
    ASSERT_TRUE(PassesUntil([&] { return (Window().ScreenFlags & ScreenHeroList) != 0; }))
        << "the hero list did not open";
    auto* list = dynamic_cast<CHeroListScreen*>(Window().HeroListScreen);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(TheHeroList().names, (std::vector<std::string>{"Ann", TextLine(120)}));
    EXPECT_EQ(list->ListPanel()->Selected(), 0);

    // OK: the protocol dialog; the player picks TCP/IP on the local network.
    ASSERT_TRUE(Click(Middle(list->Buttons()->ButtonRect(0))));
    ASSERT_TRUE(PassesUntil([&] { return Top<CProtocolDialog>() != nullptr; }))
        << "the protocol dialog did not open";
    CProtocolDialog* protocol = Top<CProtocolDialog>();
    EXPECT_EQ(Window().Hero.name, "Ann");
    const std::vector<std::string> rows = protocol->List()->Rows();
    const auto tcp = std::find(rows.begin(), rows.end(), "TCP/IP on the local network");
    ASSERT_NE(tcp, rows.end());
    const LONG row = static_cast<LONG>(tcp - rows.begin());
    const CRect listRect = protocol->List()->ScreenRect();
    const LONG line = protocol->List()->LineHeight();
    ASSERT_TRUE(Click({listRect.left + 40, listRect.top + row * line + line / 2}));
    EXPECT_EQ(protocol->List()->GetCurSel(), row);
    ASSERT_TRUE(Click(Middle(protocol->FindChild(CTextDialog::FirstButtonId)->ScreenRect())));
    ASSERT_TRUE(PassesUntil([&] { return Top<CAddressDialog>() != nullptr; }))
        << "the address dialog did not open";
    EXPECT_EQ(Window().ProtocolChoice, row);

    // The address of the last game; OK searches.
    CAddressDialog* address = Top<CAddressDialog>();
    EXPECT_EQ(address->Edit()->Contents(), "127.0.0.1");
    ASSERT_TRUE(Click(Middle(address->FindChild(CTextDialog::FirstButtonId)->ScreenRect())));
    ASSERT_TRUE(PassesUntil([&] {
        const CJoinGameDialog* join = Top<CJoinGameDialog>();
        return join && !join->Sessions()->Rows().empty();
    })) << "the join dialog found no session; on top: "
        << [&] {
               if (Window().RootControl->Children().empty())
                   return std::string("nothing");
               const CVisualObject& top = *Window().RootControl->Children().back();
               return std::string(typeid(top).name());
           }()
        << ", connection kind " << Window().Transport().GetConnectionKind() << ", address "
        << Window().Transport().AddressText();
    CJoinGameDialog* join = Top<CJoinGameDialog>();
    EXPECT_EQ(join->Sessions()->Rows(), (std::vector<std::string>{"Zephyr"}));
    EXPECT_EQ(join->Players()->Rows(), (std::vector<std::string>{"Zephyr"}));
    EXPECT_TRUE(join->JoinButton()->TestFlags(VoEnabled));

    // Join: the game joins the session found, as Ann. The other machine hosts no game, so the
    // game's wait for its answer ends with a message, which the player clicks away.
    const std::function<void()> pump = Window().InputPump();
    std::vector<std::string> boxes;
    const CMessageDialog* answered = nullptr;
    Window().SetInputPump([&] {
        if (pump)
            pump();
        const CMessageDialog* box = Top<CMessageDialog>();
        if (!box || !box->IsActive()) {
            answered = nullptr; // the box clicked away has ended
            return;
        }
        if (box == answered)
            return;
        answered = box;
        boxes.push_back(box->Text());
        const POINT ok = Middle(box->FindChild(CTextDialog::FirstButtonId)->ScreenRect());
        m_pointer->MoveTo(m_windowX + ok.x, m_windowY + ok.y);
        m_pointer->Press();
        m_pointer->Release();
    });
    ASSERT_TRUE(Click(Middle(join->JoinButton()->ScreenRect())));
    ASSERT_TRUE(PassesUntil([&] { return host.mostClients.load() >= 1; }, 20))
        << "the host saw nobody join";
    ASSERT_NE(Window().SessionChoice.Chosen(), nullptr);
    EXPECT_STREQ(Window().SessionChoice.Chosen()->name, "Zephyr");
    EXPECT_EQ(Window().SessionChoice.playerName, "Ann");
    ASSERT_TRUE(PassesUntil([&] { return !boxes.empty() && !Top<CMessageDialog>(); }, 20))
        << "the message was not clicked away";
    EXPECT_EQ(boxes.size(), 1u);
    Window().SetInputPump(pump);
    EXPECT_TRUE(InTime()) << "the test took longer than its deadline";
}

} // namespace
