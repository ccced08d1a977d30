// A main window with the game's own host in this process, on the built sample data: the real
// battle view (its senders the client lacks go to the host or are recorded), the hero list's
// hooks, and the host made by the game's maker.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "battle/battleview.h"
#include "foundation/catalogues/artcatalogue.h"
#include "foundation/catalogues/terraintiles.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "frontend/herolist.h"
#include "host/basedir.h"
#include "host/shellhost.h"
#include "net/drivers.h"
#include "net/hldriver.h"
#include "net/msgtypes.h"
#include "net/netmsg.h"
#include "platform/diskpath.h"
#include "platform/input_sdl.h"
#include "platform/regstore.h"
#include "platform/video_sdl.h"
#include "program/hostgame.h"
#include "shell/appservices.h"
#include "shell/gamecommands.h"
#include "shell/worldhost.h"
#include "tests/shell/mainwindowfixture.h"
#include "tests/support/quietworld.h"
#include "world/staticdata/staticdata.h"

namespace frontend_test {

using namespace mainwindow_test;

// The real view; of the senders the client has not got yet, the mission entry goes to the
// host as its message, and what was sent is recorded.
class TestView : public CBattleView {
public:
    using CBattleView::CBattleView;
    // The client parameters go to the host as well (the options dialog's tests).
    bool parametersToHost = false;
    void SendEvent4(int value) override {
        sent.push_back("event4 " + std::to_string(value));
        CMsgEvent m;
        m.type = MsgClientEvent4;
        m.value1 = value;
        m.destination = 0;
        ClientDriver().SendMessage(m);
    }
    void SendEvent70(int value) override {
        sent.push_back("wimpy " + std::to_string(value));
        if (parametersToHost)
            CBattleView::SendEvent70(value);
    }
    void SendEvent70b(int value) override {
        sent.push_back("autocast " + std::to_string(value));
        if (parametersToHost)
            CBattleView::SendEvent70b(value);
    }
    void SendEvent70c(int value) override {
        sent.push_back("formation " + std::to_string(value));
        if (parametersToHost)
            CBattleView::SendEvent70c(value);
    }
    std::vector<std::string> sent;
};

class HostSession : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // What the game writes beside itself (saves, the autosave of every battle started)
        // goes to the scratch folder, never to the folder the tests were started in.
        m_sessionCwd = platform::GetCurrentDirectoryPath();
        ASSERT_TRUE(platform::SetCurrentDirectoryPath(m_dir.Path()));
        ::setenv("TARVEL_RUNTIME_DIR", (m_dir / "run").c_str(), 1);
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kServerSettingsKey, &key), ERROR_SUCCESS);
        const std::string base = testing_support::GameDir() + "/";
        RegSetValueEx(key, kBaseDirValue, REG_SZ, reinterpret_cast<const BYTE*>(base.c_str()),
                      static_cast<DWORD>(base.size() + 1));
        RegCloseKey(key);
        MountArchive("scenario.res");
        MountArchive("graphics.res");
        HostSetup setup;
        setup.tables = &tables;
        setup.console = &console;
        m_previous = SetWorldHostFactory(GameServerFactory(GameHostSetup(setup)));
        InstallHeroList();
        TheHeroList() = CHeroList();
    }
    void TearDown() override {
        if (window) {
            window->LeaveBattle();
            window->DestroyWorldHost();
        }
        window.reset();
        m_input.reset();
        for (CHLDriver* d : {&HostDriver(), &ClientDriver()}) {
            d->SetLlDriver(nullptr);
            d->LinkLocal(nullptr);
        }
        HostDriver().Update();
        ClientDriver().Update();
        while (ClientDriver().ReceiveMessage()) {
        }
        while (HostDriver().ReceiveMessage()) {
        }
        FreeTerrainTiles();
        AppServices().heroFromCommandLine = nullptr;
        AppServices().waitForServer = nullptr;
        SetWorldHostFactory(m_previous);
        ::unsetenv("TARVEL_RUNTIME_DIR");
        MainWindowTest::TearDown();
        if (!m_sessionCwd.empty())
            platform::SetCurrentDirectoryPath(m_sessionCwd);
    }

    void OpenWithView(const char* commandLine, bool sdl = false, bool format555 = false) {
        window = std::make_unique<CMainWindow>(commandLine);
        CScreenFactory f = FakeFactory();
        f.battleView = [](const RECT& r) -> CBattleViewBase* {
            return new TestView(r.left, r.top, r.right, r.bottom);
        };
        f.messageDialog = nullptr;
        if (adjustFactory)
            adjustFactory(f);
        window->SetScreenFactory(f);
        window->CreateScreens();
        if (sdl) {
            ::setenv("SDL_VIDEODRIVER", "dummy", 1);
            platform::UseSdlVideo();
            m_input = std::make_unique<platform::CSdlInput>();
            m_input->SetTarget(window->Window());
            window->SetInputPump([this] { m_input->Pump(); });
        } else {
            platform::HeadlessVideoOptions options;
            options.format555 = format555;
            platform::UseHeadlessVideo(options);
        }
        ASSERT_EQ(InitDisplay(), TRUE);
    }
    TestView& testView() { return *static_cast<TestView*>(window->BattleView); }
    // The single-player battle of the first campaign map, started from the command line with
    // the hero the host accepted.
    void StartCommandLineBattle(const char* commandLine) {
        OpenWithView(commandLine);
        window->StartFromCommandLine();
        AppServices().heroFromCommandLine();
        ASSERT_TRUE(testView().ConnectToServer());
        ASSERT_TRUE(AppServices().waitForServer());
        ASSERT_EQ(window->StartBattle(0), 1);
    }
    // Runs the queue until it is empty (at most n messages).
    void RunQueue(int n = 50) {
        MSG msg;
        while (n-- > 0 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            if (msg.message != WM_QUIT)
                DispatchMessage(&msg);
    }

    CStaticData tables;
    testing_support::QuietConsole console;
    // Changes the makers before the window builds its screens.
    std::function<void(CScreenFactory&)> adjustFactory;
    std::unique_ptr<platform::CSdlInput> m_input;

private:
    WorldHostFactory m_previous;
    std::string m_sessionCwd;
};

// A message dialog that is answered at once with the third choice ("yes").
class YesDialog : public CPanel {
public:
    using CPanel::CPanel;
    void Activate() override {
        CPanel::Activate();
        Deactivate(1095);
        ::PostMessage(MainWindowHandle, CMD_DIALOGDONE,
                      reinterpret_cast<WPARAM>(static_cast<CVisualObject*>(this)), 0);
    }
};

} // namespace frontend_test
