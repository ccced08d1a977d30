/*
 * Checks when the window creates, replaces and destroys its world host, and in what order that
 * happens relative to the battle view and the transport. The fake host, the transport's disconnect
 * hook and the view's recorded calls all append to one list of strings, so a single comparison
 * proves the order across all three. Tests clear that list after their setup, leaving just the
 * events of the step under test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/drivers.h"
#include "net/transport.h"
#include "shell/worldhost.h"
#include "tests/shell/mainwindowfixture.h"
#include "tests/shell/quiethost.h"

using namespace mainwindow_test;

namespace {

// What happened to hosts and the transport, in order.
std::vector<std::string>* g_events = nullptr;
void Event(const std::string& e) {
    // Events are dropped while no fixture has its list installed.
    if (g_events)
        g_events->push_back(e);
}

class Host : public CQuietHost {
public:
    explicit Host(int initResult) : m_initResult(initResult) {}
    ~Host() override { Event("host deleted"); }
    int Init(int mode) override {
        Event("init " + std::to_string(mode));
        return m_initResult;
    }
    void PrepareLocalGame() override { Event("prepare local game"); }

private:
    int m_initResult;
};

class Session : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        g_events = &events;
        g_viewCalls = &events;
        Open();
        transport.onDisconnect = [] { Event("disconnect"); };
        // The lambda reads initResult when a host is made, so a test can change it between
        // CreateWorldHost calls.
        m_previous = SetWorldHostFactory([this] { return std::make_unique<Host>(initResult); });
    }
    void TearDown() override {
        // The drivers let go of the transport and of each other before the window goes. The event
        // pointers are cleared after it, so a host deleted by the reset can still record.
        HostDriver().SetLlDriver(nullptr);
        ClientDriver().SetLlDriver(nullptr);
        ClientDriver().LinkLocal(nullptr);
        HostDriver().LinkLocal(nullptr);
        window.reset();
        SetWorldHostFactory(m_previous);
        g_events = nullptr;
        g_viewCalls = nullptr;
        MainWindowTest::TearDown();
    }
    std::vector<std::string> events;
    int initResult = 0;
    CQuietTransport transport;

private:
    WorldHostFactory m_previous;
};

} // namespace

TEST_F(Session, TheHostIsMadeOwnedAndDestroyedWithTheTransportsConnections) {
    // Init's result decides whether this process hosts the world.
    for (int result : {1, 2, 0}) {
        initResult = result;
        EXPECT_EQ(window->CreateWorldHost(3), result);
        // Results 1 and 2 still leave a host in place; just 0 marks it as local.
        EXPECT_EQ(window->LocalWorldHost, result == 0 ? 1 : 0);
        ASSERT_NE(WorldHost, nullptr);
    }
    // The old host is deleted before the new one's Init runs, and the third is still alive here.
    EXPECT_EQ(events, (std::vector<std::string>{"init 3", "host deleted", "init 3", "host deleted",
                                                "init 3"}));

    // One transport given to both drivers is disconnected once, after the host is gone.
    events.clear();
    HostDriver().SetLlDriver(&transport);
    ClientDriver().SetLlDriver(&transport);
    window->SetGameSpeed(4);
    window->DestroyWorldHost();
    EXPECT_EQ(events, (std::vector<std::string>{"host deleted", "disconnect"}));
    EXPECT_EQ(WorldHost, nullptr);
    EXPECT_EQ(window->LocalWorldHost, 1);
    EXPECT_FALSE(window->Ticks.IsRunning());

    // Without a maker there is no host: the static data did not load.
    SetWorldHostFactory(nullptr);
    // initResult is still 0 from the loop, so this 2 does not come from a host's Init.
    EXPECT_EQ(window->CreateWorldHost(2), 2);
    EXPECT_EQ(WorldHost, nullptr);
    EXPECT_EQ(window->LocalWorldHost, 0);
}

TEST_F(Session, ClosingInABattleEndsTheGameLeavesTheBattleAndDestroysTheHost) {
    ASSERT_EQ(window->CreateWorldHost(2), 0);
    HostDriver().SetLlDriver(&transport);
    ClientDriver().LinkLocal(&HostDriver());
    HostDriver().LinkLocal(&ClientDriver());
    ClientDriver().Update();
    HostDriver().Update();
    ASSERT_TRUE(ClientDriver().IsConnected());
    SessionMode = SessionSinglePlayer;
    window->ScreenFlags = ScreenBattle;
    events.clear();

    Send(WM_CLOSE);
    // No "init 2" appears because the list was cleared after creation.
    EXPECT_EQ(events, (std::vector<std::string>{"prepare local game", "clear objects 0",
                                                "stop loop sounds", "host deleted", "disconnect"}));
    EXPECT_EQ(window->ScreenFlags, 0);
    EXPECT_EQ(WorldHost, nullptr);
    EXPECT_EQ(window->RootControl, nullptr);
}

TEST_F(Session, DestroyedInABattleTheViewDropsEveryPlayerAndTheHostGoes) {
    ASSERT_EQ(window->CreateWorldHost(1), 0);
    SessionMode = SessionHostAndPlay;
    window->ScreenFlags = ScreenBattle;
    events.clear();

    Send(WM_DESTROY);
    // Unlike WM_CLOSE in the single-player test, no local game is prepared and the objects are
    // cleared with 1. No driver was given the transport, so no disconnect is recorded.
    EXPECT_EQ(events,
              (std::vector<std::string>{"clear objects 1", "stop loop sounds", "host deleted"}));
    EXPECT_EQ(window->ScreenFlags & ScreenBattle, 0);
    EXPECT_EQ(WorldHost, nullptr);
}
