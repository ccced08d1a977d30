// A game played over loopback TCP/IP: the host started as the game starts an internet server
// ("-internetserver": the transport given to the host's driver, a server of 16 clients on the
// game's TCP/IP, the host made with mode 0, the map from "-map" started), stepped by the main
// loop's idle passes on a clock that moves one sub-step per pass, and scripted clients that play
// it. Checks look only at what the clients received. A pass begins once the host holds all the
// clients sent, and the clients take all the host sent before the test looks again, so a test
// plays the same game in every run, however busy the machine.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/basedir.h"
#include "host/passwords/passwordfile.h"
#include "host/shellhost.h"
#include "net/drivers.h"
#include "net/hldriver.h"
#include "net/lldriver.h"
#include "platform/clock.h"
#include "platform/regstore.h"
#include "program/hostgame.h"
#include "shell/gamecommands.h"
#include "shell/worldhost.h"
#include "tests/shell/mainwindowfixture.h"
#include "tests/support/scriptedclient.h"
#include "world/staticdata/staticdata.h"

namespace scripted_test {

using namespace mainwindow_test;
using namespace std::chrono_literals;
using scripted::PlayerView;
using scripted::ScriptedClient;
using scripted::UnitView;

// The longest any one wait of a test may take (real time); the waits end as soon as what
// they wait for came.
inline constexpr scripted::Millis kLimit = 20s;
// The longest one look at the host's input sleeps while a wait goes on (ms).
inline constexpr DWORD kPace = 2;

// The host's console lines, kept for the messages of failed checks.
class RecordingConsole final : public CWorldConsole {
public:
    void Post(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

class ScriptedGame : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ::setenv("TARVEL_RUNTIME_DIR", (m_dir / "run").c_str(), 1);
        // The AI seeds its draws from the calendar: the same seconds every run.
        platform::SetCalendarSource([] { return LONGLONG{1700000000}; });
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kServerSettingsKey, &key), ERROR_SUCCESS);
        const std::string base = testing_support::GameDir() + "/";
        RegSetValueEx(key, kBaseDirValue, REG_SZ, reinterpret_cast<const BYTE*>(base.c_str()),
                      static_cast<DWORD>(base.size() + 1));
        RegCloseKey(key);
        MountArchive("scenario.res");
        // The internet server opens "passbase.txt" in the current folder.
        m_oldFolder = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.Path());
        for (const char* name : kNames) {
            std::string error;
            ASSERT_TRUE(SetPasswordRecord(m_dir / "passbase.txt", Login(name), Password(name),
                                          kMinPasswordCost, &error))
                << error;
        }
        HostSetup setup;
        setup.tables = &tables;
        setup.console = &console;
        setup.serverFolder = m_dir / "server";
        // The host is kept to finish its login checks within the step that reads the logins.
        m_previous = SetWorldHostFactory([this, make = GameServerFactory(GameHostSetup(setup))] {
            std::unique_ptr<CWorldHost> host = make();
            m_host = dynamic_cast<CGameServerHost*>(host.get());
            return host;
        });
    }

    void TearDown() override {
        StopServer();
        clients.clear();
        SetWorldHostFactory(m_previous);
        std::filesystem::current_path(m_oldFolder);
        platform::SetCalendarSource(nullptr);
        ::unsetenv("TARVEL_RUNTIME_DIR");
        MainWindowTest::TearDown();
    }

    // The internet server of the command line's kind on the map, on a free loopback port.
    void StartServer(const std::string& map) {
        std::string commandLine = "-internetserver -ip\"127.0.0.1\" -session\"Scripted\"";
        if (!map.empty())
            commandLine += " -map\"" + map + "\"";
        window = std::make_unique<CMainWindow>(commandLine.c_str());
        window->SetScreenFactory(FakeFactory());
        window->CreateScreens();
        platform::UseHeadlessVideo({});
        ASSERT_EQ(InitDisplay(), TRUE);
        CTcpSettings tcp;
        tcp.gamePort = 0;
        tcp.pingPort = 0;
        window->Transport().SetTcpSettings(tcp);
        // The main menu starts the server the command line names, which takes the map.
        ::PostMessage(window->Window(), CommandMainMenu, 0, 0);
        Pump();
        ASSERT_EQ(SessionMode, SessionDedicatedServer);
        ASSERT_NE(WorldHost, nullptr);
        ASSERT_EQ(window->LocalWorldHost, 1);
        ASSERT_TRUE(window->Transport().IsServerMode());
        port = window->Transport().BoundGamePort();
        ASSERT_NE(port, 0);
        Settle();
    }

    // The same server without a map: it waits for its operator, who loads a saved game.
    void StartServerForLoading() { StartServer(""); }

    void StopServer() {
        m_links.clear();
        m_host = nullptr;
        if (window) {
            window->DestroyWorldHost();
            window.reset();
        }
        HostDriver().SetLlDriver(nullptr);
        ClientDriver().SetLlDriver(nullptr);
        HostDriver().Update();
        ClientDriver().Update();
        while (HostDriver().ReceiveMessage()) {
        }
        while (ClientDriver().ReceiveMessage()) {
        }
    }

    // One idle pass of the main loop, on a clock that has moved on by one sub-step. The game
    // runs the same whatever the threads do: the pass begins once the host holds everything
    // the clients sent since the last one, so each message is taken in at the sub-step that
    // follows its sending.
    void Step() {
        Deliver();
        // A login read by the host's login reader is answered in this step, every run.
        if (m_host)
            m_host->Server().FinishLoginChecks(60000);
        now += static_cast<DWORD>(window->Ticks.Period());
        window->IdlePass();
        Settle();
    }
    // A sub-step of the host, and every client takes all the host sent in it, so that what a
    // test sees after a sub-step, and so what it does next, is the same in every run.
    void StepAll() {
        Step();
        const scripted::Clock::time_point end = scripted::Clock::now() + kLimit;
        for (auto& c : clients) {
            c->Poll();
            const auto it = m_links.find(c.get());
            if (it == m_links.end() || !c->Connected())
                continue;
            // A connection the host has closed and let go brought all it sent before the end.
            const CBufferManager* link = HostLink(it->second);
            const unsigned long sent = link ? link->TicksSent() : ~0UL;
            const auto left = std::chrono::duration_cast<scripted::Millis>(
                std::max(end - scripted::Clock::now(), scripted::Clock::duration::zero()));
            EXPECT_TRUE(c->WaitForTicks(sent, left))
                << c->Name() << " lacks the host's batches: " << c->TicksOfConnection() << " of "
                << sent;
        }
    }
    // The host's connection of the transport's client id, null once it is gone.
    static const CBufferManager* HostLink(DWORD clientId) {
        for (const CBufferManager* c : HostDriver().Connections())
            if (c->GetClientId() == clientId)
                return c;
        return nullptr;
    }

    // Waits (the host's driver taking in new and lost connections, and every driver sending
    // what it holds, which is where a TCP/IP host finds a connection whose peer closed) until
    // the host's side holds; false, with a failure, after kLimit.
    bool WaitOnHost(const std::function<bool()>& test, const char* what) {
        const scripted::Clock::time_point end = scripted::Clock::now() + kLimit;
        for (;;) {
            for (auto& c : clients)
                c->Driver().Update();
            HostDriver().FlushAll();
            HostDriver().Update();
            if (test())
                return true;
            if (scripted::Clock::now() >= end) {
                ADD_FAILURE() << "the host never got " << what;
                return false;
            }
            HostDriver().WaitForInput(kPace);
        }
    }
    // Until the host holds every batch the clients sent since the last pass (each message a
    // client sends is a batch of its own).
    void Deliver() {
        const long sent = SentByClients() - m_sentAtPass;
        if (sent > 0)
            WaitOnHost([&] { return HostHeld() >= m_pendingAtPass + sent; },
                       "the clients' messages");
    }
    // What the host holds and the clients sent, as a pass leaves them.
    void Settle() {
        m_pendingAtPass = HostHeld();
        m_sentAtPass = SentByClients();
    }
    // The batches the host holds, and those its login reader took: a connection whose login
    // was read took the batch of its login.
    static long HostHeld() {
        long n = HostDriver().PendingTicks();
        for (const CBufferManager* c : HostDriver().Connections()) {
            const LoginState login = c->GetLoginState();
            if (!c->IsDropped() && (login == LoginState::checking || login == LoginState::named))
                ++n;
        }
        return n;
    }
    long SentByClients() const {
        long n = 0;
        for (const auto& c : clients)
            n += c->Sent();
        return n;
    }
    // A client connected over loopback, not logged in yet.
    ScriptedClient& Connect(const std::string& name) {
        clients.push_back(std::make_unique<ScriptedClient>(name));
        ScriptedClient& c = *clients.back();
        c.SetPump([this] { StepAll(); });
        EXPECT_TRUE(Reconnect(c)) << name;
        return c;
    }
    // A client connected over loopback whose connection the host's main loop has not taken in
    // yet: no pass has run since.
    ScriptedClient& ConnectUnseen(const std::string& name) {
        clients.push_back(std::make_unique<ScriptedClient>(name));
        ScriptedClient& c = *clients.back();
        c.SetPump([this] { StepAll(); });
        EXPECT_TRUE(c.Connect("127.0.0.1", port)) << name;
        return c;
    }
    // Until the host's login worker has checked n logins in all (its receive threads read them
    // as they come), without a pass of the host; then the host's stepping takes the answers,
    // as a sub-step does, before the driver's next update.
    bool CheckLoginsWithoutAPass(size_t n) {
        CGameServer& server = m_host->Server();
        const scripted::Clock::time_point end = scripted::Clock::now() + kLimit;
        while (server.LoginChecks().Checked() < n && scripted::Clock::now() < end)
            HostDriver().WaitForInput(kPace);
        if (!server.FinishLoginChecks(60000) || server.LoginChecks().Checked() < n)
            return false;
        Settle();
        return true;
    }
    // Connects the client (again); the host takes the connection in before its next sub-step.
    bool Reconnect(ScriptedClient& c) {
        Deliver();
        std::vector<DWORD> before;
        for (const CBufferManager* link : HostDriver().Connections())
            before.push_back(link->GetClientId());
        const auto added = [&] {
            for (const CBufferManager* link : HostDriver().Connections())
                if (std::find(before.begin(), before.end(), link->GetClientId()) == before.end()) {
                    m_links[&c] = link->GetClientId();
                    return true;
                }
            return false;
        };
        m_links.erase(&c);
        const bool connected =
            c.Connect("127.0.0.1", port) && WaitOnHost(added, "the new connection");
        Settle();
        return connected;
    }
    // The client's socket closes without a word; the host sees the connection go before its
    // next sub-step (what the client sent before is in its hands first).
    void Vanish(ScriptedClient& c) {
        Deliver();
        const auto it = m_links.find(&c);
        c.Vanish();
        if (it != m_links.end()) {
            const DWORD id = it->second;
            m_links.erase(it);
            WaitOnHost(
                [&] {
                    const CBufferManager* link = HostLink(id);
                    return !link || link->IsDropped();
                },
                "the lost connection");
        }
        Settle();
    }

    // Logs in and joins under the name with a character id of its own.
    void LogInAndJoin(ScriptedClient& c, DWORD id) {
        ASSERT_TRUE(c.Login(Login(c.Name()), Password(c.Name()), kLimit))
            << c.Name() << " connected " << c.Connected() << " ticks " << c.Ticks()
            << " host's clients " << window->Transport().ConnectedClients() << "\n"
            << ConsoleText();
        ASSERT_TRUE(c.Join(id, 1, kLimit)) << c.Name() << " " << c.ServerError();
    }
    // The four players of kNames, each with a new hero in the mission: the second a mage.
    void JoinAll() {
        for (size_t i = 0; i < std::size(kNames); ++i) {
            ScriptedClient& c = Connect(kNames[i]);
            LogInAndJoin(c, static_cast<DWORD>(100 + i));
            if (i == 1)
                c.ChooseHero(10, 10, 30, 30, 1, 0x40);
            else
                c.ChooseHero(30, 20, 10, 10, 1, 0);
            ASSERT_TRUE(c.Enter(kLimit)) << c.Name();
        }
    }

    // Runs host sub-steps (every client taking what came) until the test holds.
    bool Until(const std::function<bool()>& test, scripted::Millis limit = kLimit) {
        return clients.front()->WaitFor(test, limit);
    }

    // A player's name on a server with passwords is its login name.
    static std::string Login(const std::string& name) { return name; }
    static std::string Password(const std::string& name) { return "pw-" + Login(name); }

    // The console's lines, for a failed check's message.
    std::string ConsoleText() const {
        std::string text;
        for (const std::string& line : console.lines)
            text += line + "\n";
        return text;
    }

    static constexpr const char* kNames[] = {"Anna", "Bert", "Cora", "Dirk"};

    CStaticData tables;
    RecordingConsole console;
    WORD port = 0;
    std::vector<std::unique_ptr<ScriptedClient>> clients;

private:
    WorldHostFactory m_previous;
    CGameServerHost* m_host = nullptr;
    std::filesystem::path m_oldFolder;
    // Each client's connection on the host, by the transport's client id.
    std::map<const ScriptedClient*, DWORD> m_links;
    int m_pendingAtPass = 0;
    long m_sentAtPass = 0;
};

} // namespace scripted_test
