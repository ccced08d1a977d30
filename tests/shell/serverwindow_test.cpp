// The dedicated server as its operator starts it: the game's own window on SDL's X11 driver
// under a virtual X display, started as the program starts, on the sample data. The operator
// clicks the main menu's dedicated-server button with the X server's mouse; the connection set-up
// chooses the game's own TCP/IP; the lobby lists the sample maps, the operator clicks the glade
// and OK; the battle starts and the screen is the server console, whose command line takes what
// the operator types.
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>

#include "frontend/gamecommands.h"
#include "frontend/mapselect.h"
#include "frontend/serverconsole.h"
#include "net/lldriver.h"
#include "shell/battleview.h"
#include "shell/controls/editfield.h"
#include "shell/gamecommands.h"
#include "shell/mainwindow.h"
#include "shell/textbutton.h"
#include "shell/worldhost.h"
#include "tests/shell/gamewindowfixture.h"

namespace {

// The main menu's dedicated-server button.
constexpr int kDedicatedServerButton = 5;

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
    ASSERT_NO_FATAL_FAILURE(StartTheGame("-window -noanimation -nomusic"));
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
    ASSERT_NO_FATAL_FAILURE(AwaitTheMainMenu());
    ASSERT_NO_FATAL_FAILURE(FocusTheWindow());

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
