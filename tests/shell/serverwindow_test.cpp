// The dedicated server as its operator starts it: the game's own window on SDL's X11 driver
// under a virtual X display, started as the program starts, on the sample data. The operator
// clicks the main menu's dedicated-server button with the X server's mouse; the protocol dialog
// offers TCP/IP on the local network alone, the operator picks it and OK; the address dialog holds
// the address of the last game and its OK hosts the session over UDP on 127.0.0.1; the lobby lists
// the sample maps, the operator clicks the glade and OK; the battle starts and the screen is the
// server console; two players join from the local network (scripted clients) and play, and the
// console's table shows them; its command line takes what the operator types, which they hear.
#include <SDL.h>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "frontend/frontendcommands.h"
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
#include "shell/battleviewbase.h"
#include "shell/controls/editfield.h"
#include "shell/gamecommands.h"
#include "shell/mainwindow.h"
#include "shell/settings.h"
#include "shell/textbutton.h"
#include "shell/worldhost.h"
#include "tests/shell/gamewindowfixture.h"
#include "tests/shell/networkgamefixture.h"
#include "tests/support/scriptedclient.h"

namespace {

// How long a scripted client's wait may take (real time).
constexpr std::chrono::milliseconds kClientLimit{20000};
// The main menu's dedicated-server button.
constexpr int kDedicatedServerButton = 5;

using netgame_support::FreeLoopbackUdpPort;
using netgame_support::SetTheNetworkSettings;

class ServerWindow : public testing_support::GameWindowTest {
protected:
    bool PassesUntil(const std::function<bool()>& done, int most) {
        for (int i = 0; i < most && InTime() && !m_quit; ++i) {
            if (done())
                return true;
            Pass();
            SDL_Delay(1);
        }
        return done();
    }
};

TEST_F(ServerWindow, TheDedicatedServerStartedFromTheMenuShowsTheConsole) {
    // The settings of the last game: the session service takes and sends its datagrams on
    // 127.0.0.1 alone, on a port nobody holds; the address is 127.0.0.1.
    const DWORD port = FreeLoopbackUdpPort();
    ASSERT_NE(port, 0u) << "no free UDP port on 127.0.0.1";
    ASSERT_NO_FATAL_FAILURE(SetTheNetworkSettings(port));

    ASSERT_NO_FATAL_FAILURE(StartTheGame("-window -noanimation -nomusic"));

    // The main menu; then the window takes the focus.
    ASSERT_NO_FATAL_FAILURE(AwaitTheMainMenu());
    ASSERT_NO_FATAL_FAILURE(FocusTheWindow());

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

    // Two players join the running game from the local network: scripted clients of this
    // process, whose waits run the game's passes.
    CUdpSettings udp;
    udp.bindAddress = "127.0.0.1";
    udp.announceAddress = "127.0.0.1";
    udp.port = static_cast<WORD>(port);
    std::vector<std::unique_ptr<scripted::ScriptedClient>> players;
    for (const char* name : {"Anna", "Bert"}) {
        players.push_back(std::make_unique<scripted::ScriptedClient>(name));
        scripted::ScriptedClient& c = *players.back();
        c.SetPump([this] {
            Pass();
            SDL_Delay(1);
        });
        ASSERT_TRUE(c.ConnectToSession(udp, "127.0.0.1", kClientLimit)) << name;
        ASSERT_TRUE(c.Join(static_cast<DWORD>(100 + players.size()), 1, kClientLimit))
            << name << " " << c.ServerError();
        c.ChooseHero(30, 20, 10, 10, 1, 0);
    }

    // They enter the mission and the console's table shows them; Anna's hero walks and Bert
    // sees it where it went.
    scripted::ScriptedClient& anna = *players[0];
    scripted::ScriptedClient& bert = *players[1];
    for (auto& c : players)
        ASSERT_TRUE(c->Enter(kClientLimit)) << c->Name();
    std::vector<std::string> names;
    for (const CConsoleClient& row : WorldHost->ConsoleClients(CServerConsolePanel::TableRows))
        names.push_back(row.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Anna", "Bert"}));
    const WORD hero = anna.HeroId();
    const auto at = [](const scripted::UnitView* u, int x, int y) {
        return u && (u->x >> 8) == x && (u->y >> 8) == y;
    };
    anna.Move({hero}, 15, 16);
    EXPECT_TRUE(bert.WaitFor([&] { return at(bert.FindUnit(hero), 15, 16); }, kClientLimit))
        << "Bert did not see Anna's hero at 15, 16";

    // What the operator types goes to the command line; Enter says it to every client and
    // puts it into the log.
    ASSERT_TRUE(m_pointer->Type("hello"));
    ASSERT_TRUE(PassesUntil([&] { return console()->CommandLine()->Contents() == "hello"; }, 500));
    ASSERT_TRUE(m_pointer->Key("Return"));
    const CMessageLog& log = Window().BattleView->MessageLog;
    EXPECT_TRUE(PassesUntil(
        [&] { return log.Count() > 0 && log.Line(log.Count() - 1).rfind("hello", 0) == 0; }, 500));
    EXPECT_EQ(console()->CommandLine()->Contents(), "");
    for (auto& c : players)
        EXPECT_TRUE(c->WaitFor(
            [&] {
                return std::any_of(c->Chat().begin(), c->Chat().end(),
                                   [](const scripted::ChatLine& l) {
                                       return l.text.find("hello") != std::string::npos;
                                   });
            },
            kClientLimit))
            << c->Name() << " did not hear the operator";
    EXPECT_TRUE(InTime()) << "the test took longer than its deadline";
}

} // namespace
