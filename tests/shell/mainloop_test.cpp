#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "foundation/graphics/display.h"
#include "foundation/graphics/pointer.h"
#include "net/drivers.h"
#include "net/msgtypes.h"
#include "net/netmsg.h"
#include "platform/clock.h"
#include "shell/passdue.h"
#include "shell/redrawgate.h"
#include "shell/toolkitmsg.h"
#include "shell/worldhost.h"
#include "tests/shell/mainwindowfixture.h"
#include "tests/shell/quiethost.h"

using namespace mainwindow_test;

namespace {

class CountingHost : public CQuietHost {
public:
    void Tick() override {
        ++ticks;
        if (clock)
            times.push_back(*clock);
        if (failAt && ticks == failAt)
            throw std::runtime_error("tick failed");
    }
    void ProcessAndFlush() override { ++flushes; }
    bool MissionRunning() const override { return running; }
    bool running = true;
    int ticks = 0;
    int flushes = 0;
    int failAt = 0;
    // The clock at each sub-step, when given one.
    const DWORD* clock = nullptr;
    std::vector<DWORD> times;
};

// A panel that counts its redraws.
class RedrawCounter : public CPanel {
public:
    RedrawCounter(int* count) : CPanel(77, CRect(0, 0, 100, 100)), m_count(count) {}
    void Redraw() override { ++*m_count; }

private:
    int* m_count;
};

// A panel whose animation steps `period` ms after each draw (at every millisecond unless told
// otherwise), drawn through its redraw gate with the step due on the rest clock's ticks or at its
// own time.
class GatedPanel : public CPanel {
public:
    explicit GatedPanel(bool onTicks, DWORD period = 1)
        : CPanel(78, CRect(0, 0, 100, 100)), m_onTicks(onTicks), m_period(period) {}
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        const DWORD now = timeGetTime();
        if (message == WM_DRAWFRAME && m_gate.Take(now)) {
            ++draws;
            if (m_onTicks)
                m_gate.DueAtTick(now + m_period);
            else
                m_gate.DueAt(now + m_period);
        }
        return CPanel::HandleMessage(message, wParam, lParam);
    }
    int draws = 0;

private:
    bool m_onTicks;
    DWORD m_period;
    CRedrawGate m_gate;
};

class MainLoop : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        Open();
        WorldHost = &host;
        window->LocalWorldHost = 1;
        window->WindowActive = 1;
    }
    void TearDown() override {
        WorldHost = nullptr;
        ClientDriver().LinkLocal(nullptr);
        HostDriver().LinkLocal(nullptr);
        MainWindowTest::TearDown();
    }
    // Idle passes every `step` ms for `duration` ms.
    void Passes(DWORD duration, DWORD step = 1) {
        for (DWORD t = 0; t < duration; t += step) {
            window->IdlePass();
            now += step;
        }
    }
    size_t RootSaw(UINT message) {
        size_t n = 0;
        for (const Seen& s : Panel(window->MiniMap)->seen)
            n += s.message == message;
        return n;
    }
    CountingHost host;
};

} // namespace

TEST_F(MainLoop, ABattleStepsTheWorldAndAClientFramePerSubStep) {
    SessionMode = SessionSinglePlayer;
    window->ScreenFlags = ScreenBattle;
    window->SetGameSpeed(4);
    Passes(2000);
    // About 2000 / 62 sub-steps (the exact table is the timer's own test).
    EXPECT_GE(host.ticks, 30);
    EXPECT_LE(host.ticks, 34);
    size_t frames = 0;
    for (int stop : view().serverCalls)
        frames += stop == 100;
    EXPECT_EQ(frames, size_t(host.ticks));

    // Paused by a modal dialog in single player: nothing steps.
    const int before = host.ticks;
    window->ScreenFlags = ScreenBattle | ScreenModal;
    Passes(1000);
    EXPECT_EQ(host.ticks, before);
    // Host and play is not paused by it.
    SessionMode = SessionHostAndPlay;
    Passes(1000);
    EXPECT_GT(host.ticks, before);
}

TEST_F(MainLoop, OutsideABattleTheHostAnswersAndTheViewDrains) {
    window->ScreenFlags = 0;
    Passes(10);
    EXPECT_EQ(host.ticks, 0);
    EXPECT_EQ(host.flushes, 10);
    EXPECT_EQ(view().serverCalls, std::vector<int>(10, 0));
}

TEST_F(MainLoop, TheEdgesScrollOnlyInAPlainBattle) {
    SessionMode = SessionSinglePlayer;
    window->ScreenFlags = ScreenBattle;
    window->SetGameSpeed(4);
    MousePointer.MoveTo(0, 0);
    window->IdlePass();
    EXPECT_EQ(view().scrolls, (std::vector<std::pair<int, int>>{{-1, 0}, {0, -1}}));
    EXPECT_EQ(RootSaw(MessagePanelsRefresh), 1u);

    view().scrolls.clear();
    MousePointer.MoveTo(ScreenWidth - 2, ScreenHeight - 1);
    window->IdlePass();
    EXPECT_EQ(view().scrolls, (std::vector<std::pair<int, int>>{{1, 0}, {0, 1}}));

    view().scrolls.clear();
    MousePointer.MoveTo(300, 200);
    window->IdlePass();
    MousePointer.MoveTo(0, 0);
    window->ScreenFlags = ScreenBattle | ScreenShop;
    window->IdlePass();
    EXPECT_TRUE(view().scrolls.empty());
}

TEST_F(MainLoop, ANetworkClientAsksForATickAtMostOnceASecond) {
    SessionMode = SessionClient;
    window->LocalWorldHost = 0;
    window->ScreenFlags = ScreenBattle;

    // Not connected: the root cancels and the window hears of the lost connection.
    window->IdlePass();
    std::vector<UINT> posted;
    for (const Seen& s : TakePosted())
        posted.push_back(s.message);
    EXPECT_EQ(posted, std::vector<UINT>{1116});

    // Connected to a host that sends nothing.
    ClientDriver().LinkLocal(&HostDriver());
    HostDriver().LinkLocal(&ClientDriver());
    ClientDriver().Update();
    HostDriver().Update();
    Passes(3500, 10);
    int asked = 0;
    while (CNetMessage* m = HostDriver().ReceiveMessage())
        asked += m->type == MsgTick;
    EXPECT_GE(asked, 3);
    EXPECT_LE(asked, 4);
}

TEST_F(MainLoop, CapturingStepsOncePerPassAndSavesEachDrawnFrame) {
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(m_dir.Path());
    window->ScreenFlags = ScreenBattle;
    window->CaptureFrames = 1;
    for (int i = 0; i < 3; ++i)
        window->IdlePass();
    window->WindowActive = 0;
    window->IdlePass();
    std::filesystem::current_path(here);

    EXPECT_EQ(host.ticks, 4);
    EXPECT_EQ(window->Ticks.Counter(), 4) << "capture counts on without wrapping";
    EXPECT_EQ(std::count(view().serverCalls.begin(), view().serverCalls.end(), 100), 4);
    int shots = 0;
    for (const auto& e : std::filesystem::directory_iterator(m_dir.Path()))
        shots += e.path().extension() == ".bmp";
    EXPECT_EQ(shots, 3) << "one screenshot per frame drawn with the focus";
}

TEST_F(MainLoop, ADedicatedServerStepsWithoutFramesAndRedrawsItsConsoleOncePerGroup) {
    SessionMode = SessionDedicatedServer;
    int redraws = 0;
    window->ServerConsolePanel = new RedrawCounter(&redraws);
    window->SetGameSpeed(4);
    Passes(2000);
    EXPECT_GE(host.ticks, 30);
    EXPECT_TRUE(view().serverCalls.empty());
    EXPECT_EQ(redraws, (host.ticks + 15) / 16);

    window->WindowActive = 0;
    const int before = redraws;
    Passes(2000);
    EXPECT_EQ(redraws, before);
}

// Between battles (its lobby) a dedicated server's world stands still, and its host answers the
// clients at every pass, as a host does outside a battle.
TEST_F(MainLoop, ADedicatedServerBetweenBattlesAnswersItsClientsAtEveryPass) {
    SessionMode = SessionDedicatedServer;
    window->SetGameSpeed(4);
    host.running = false;
    Passes(500);
    EXPECT_EQ(host.ticks, 0);
    EXPECT_EQ(host.flushes, 500);
    EXPECT_EQ(window->IdleWait(now), CMainWindow::kIdleWaitMax);

    // While a mission runs: the sub-steps by the clock, which take the clients' messages.
    host.running = true;
    host.flushes = 0;
    Passes(500);
    EXPECT_GE(host.ticks, 7);
    EXPECT_EQ(host.flushes, 0);
}

TEST_F(MainLoop, AClientPlaysAFramePerTickReceived) {
    SessionMode = SessionClient;
    window->LocalWorldHost = 0;
    window->ScreenFlags = ScreenBattle;
    ClientDriver().LinkLocal(&HostDriver());
    HostDriver().LinkLocal(&ClientDriver());
    ClientDriver().Update();
    HostDriver().Update();
    HostDriver().LocalLink()->SetPlayerId(1);
    for (int i = 1; i <= 3; ++i)
        HostDriver().SendTick(i);
    ClientDriver().Update();
    ASSERT_EQ(ClientDriver().PendingTicks(), 3);

    // A view that takes its messages up to each tick: one frame per tick, all in one pass.
    view().onServerMessages = [](int) {
        while (CNetMessage* m = ClientDriver().ReceiveMessage())
            if (m->type == MsgTick)
                break;
    };
    now += 5000;
    window->IdlePass();
    EXPECT_EQ(view().serverCalls, (std::vector<int>{100, 100, 100}));
    EXPECT_EQ(ClientDriver().PendingTicks(), 0);
    EXPECT_EQ(window->LastTickRequestTime, now);

    // A view that takes nothing does not hold the pass.
    HostDriver().SendTick(4);
    ClientDriver().Update();
    view().onServerMessages = nullptr;
    view().serverCalls.clear();
    window->IdlePass();
    EXPECT_EQ(view().serverCalls, std::vector<int>{100});
}

TEST_F(MainLoop, AFailingBattleTickGivesTheDesktopBackAndGoesOn) {
    SessionMode = SessionSinglePlayer;
    window->ScreenFlags = ScreenBattle;
    ASSERT_EQ(SetFullscreenMode(), TRUE);
    ASSERT_TRUE(DirectDraw->IsExclusive());
    window->SetGameSpeed(4);
    host.failAt = 2;
    EXPECT_THROW(Passes(1000), std::runtime_error);
    EXPECT_FALSE(DirectDraw->IsExclusive());
}

// The application sleeps for IdleWait after each pass (or less, when input comes). On the fake
// clock, passes that sleep exactly that long take every sub-step at the same time as passes
// that come every millisecond.
TEST_F(MainLoop, SleepingUntilTheNextSubStepMakesNoneLateAndSkipsNone) {
    host.clock = &now;
    struct Case {
        const char* name;
        int session;
        int speed;
    };
    for (const Case& c : {Case{"single player, speed 0", SessionSinglePlayer, 0},
                          Case{"host and play, speed 4", SessionHostAndPlay, 4},
                          Case{"single player, speed 8", SessionSinglePlayer, 8},
                          Case{"dedicated server, speed 5", SessionDedicatedServer, 5}}) {
        SCOPED_TRACE(c.name);
        SessionMode = c.session;
        window->ScreenFlags = c.session == SessionDedicatedServer ? 0 : ScreenBattle;
        const DWORD start = now;
        auto run = [&](bool sleep) {
            now = start;
            window->SetGameSpeed(c.speed);
            host.times.clear();
            int passes = 0;
            while (now - start < 3000) {
                window->IdlePass();
                ++passes;
                const DWORD wait = sleep ? window->IdleWait(now) : 1;
                EXPECT_LE(wait, CMainWindow::kIdleWaitMax);
                now += wait;
            }
            return passes;
        };
        const int everyMillisecond = run(false);
        const std::vector<DWORD> due = host.times;
        const int sleeping = run(true);
        ASSERT_GE(due.size(), size_t(3000 / window->Ticks.Period() - 2));
        EXPECT_EQ(host.times, due);
        EXPECT_LT(sleeping * 5, everyMillisecond) << "the passes between sub-steps sleep";
        now = start + 3000;
    }
}

TEST_F(MainLoop, WithNoSubStepToWaitForTheLoopStillPassesEveryFewMilliseconds) {
    // A screen of a running game after a pass that saw something.
    window->ScreenFlags = 0;
    NoteInterfaceChange();
    window->IdlePass();
    EXPECT_EQ(window->IdleWait(now), CMainWindow::kIdleWaitMax);
    // A network client's battle comes back soon for the ticks its host sends.
    SessionMode = SessionClient;
    window->LocalWorldHost = 0;
    window->ScreenFlags = ScreenBattle;
    EXPECT_EQ(window->IdleWait(now), CMainWindow::kClientWaitMax);
    // A battle whose timer has not started waits no sub-step either.
    SessionMode = SessionSinglePlayer;
    window->LocalWorldHost = 1;
    window->Ticks.Stop();
    EXPECT_EQ(window->IdleWait(now), CMainWindow::kIdleWaitMax);
    // Frame capture takes a sub-step every pass: no sleep at all.
    window->CaptureFrames = 1;
    EXPECT_EQ(window->IdleWait(now), 0u);
    // The credits come back for each of their steps.
    window->CaptureFrames = 0;
    window->ScreenFlags = ScreenCredits;
    EXPECT_EQ(window->IdleWait(now), CMainWindow::kCreditsWaitMax);
    // After a pass in which nothing came they wait for the row they ask for, as the screens at
    // rest do.
    SessionMode = SessionSinglePlayer;
    window->IdlePass();
    EXPECT_EQ(window->IdleWait(now), CMainWindow::kMenuWaitMax);
}

TEST_F(MainLoop, TheMainMenuOutsideASessionWaitsForThePlayerOrThePointer) {
    WorldHost = nullptr;
    window->ScreenFlags = ScreenMainMenu;
    EXPECT_EQ(window->IdleWait(now), CMainWindow::kMenuWaitMax);
    // A tooltip about to appear: the pass comes when it is due.
    MousePointer.SetTooltipsEnabled(true);
    MousePointer.MoveTo(10, 10);
    MousePointer.Update();
    EXPECT_EQ(window->IdleWait(now + CMousePointer::TooltipDelay - 30), 30u);
    EXPECT_EQ(window->IdleWait(now + CMousePointer::TooltipDelay), 0u);
    MousePointer.SetTooltipsEnabled(false);
    EXPECT_EQ(window->IdleWait(now), CMainWindow::kMenuWaitMax);
    // After a pass that saw something, another screen, a world host or a live network
    // transport paces the passes as before.
    NoteInterfaceChange();
    window->IdlePass();
    window->ScreenFlags = ScreenMainMenu | ScreenModal;
    EXPECT_EQ(window->IdleWait(now), CMainWindow::kIdleWaitMax);
    window->ScreenFlags = ScreenMainMenu;
    WorldHost = &host;
    EXPECT_EQ(window->IdleWait(now), CMainWindow::kIdleWaitMax);
    WorldHost = nullptr;
    for (CHLDriver* driver : {&ClientDriver(), &HostDriver()}) {
        CTransport* const before = driver->GetLlDriver();
        CQuietTransport transport;
        driver->SetLlDriver(&transport);
        EXPECT_EQ(window->IdleWait(now), CMainWindow::kMenuWaitMax);
        transport.active = true;
        EXPECT_EQ(window->IdleWait(now), CMainWindow::kIdleWaitMax);
        driver->SetLlDriver(before);
    }
    // After a game the drivers' local link stays with no host behind it: the menu waits as at
    // the start.
    ClientDriver().LinkLocal(&HostDriver());
    HostDriver().LinkLocal(&ClientDriver());
    EXPECT_EQ(window->IdleWait(now), CMainWindow::kMenuWaitMax);
}

// A single player's battle paused under a dialog and the screens outside a battle whose clocks
// ask for their passes (the town, the inn, the global map, the hero selection, the credits, the
// dialogs, the hall of fame) step nothing else on their own: after a pass in which nothing came
// the loop waits as on the main menu, for the pointer, the music or what a screen or a control
// asked for during the pass (a step, a caret's next blink); after a pass that saw something, a
// live network transport, or on the other screens (a battle, the hero list, the logos), it
// keeps the usual pace.
TEST_F(MainLoop, ScreensThatStandStillWaitForThePlayerThePointerOrWhatAControlAsked) {
    SessionMode = SessionSinglePlayer;
    window->SetGameSpeed(0);
    const struct {
        int flags;
        bool still;
    } screens[] = {
        {ScreenBattle | ScreenModal, true},    {ScreenModal, true},
        {ScreenFameHall, true},                {ScreenBattle, false},
        {ScreenBattle | ScreenNotice, false},  {0, true},
        {ScreenModal | ScreenGlobalMap, true}, {ScreenInn, true},
        {ScreenHeroSelect, true},              {ScreenHeroList, false},
        {ScreenLogo, false},
    };
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.flags);
        window->ScreenFlags = screen.flags;
        window->IdlePass();
        window->IdlePass();
        const DWORD wait = window->IdleWait(now);
        if (!screen.still) {
            EXPECT_LE(wait, CMainWindow::kIdleWaitMax);
            continue;
        }
        EXPECT_EQ(wait, CMainWindow::kMenuWaitMax);
        WantPassBy(DWORD(now) + 40);
        EXPECT_EQ(window->IdleWait(now), 40u);
        EXPECT_EQ(window->IdleWait(now + 40), 0u);
        // The next pass forgets the ask; the control asks again if its clock still runs.
        window->IdlePass();
        EXPECT_EQ(window->IdleWait(now), CMainWindow::kMenuWaitMax);
        // Something came: the pass after it keeps the usual pace, the one after that rests.
        NoteInterfaceChange();
        window->IdlePass();
        EXPECT_EQ(window->IdleWait(now), CMainWindow::kIdleWaitMax);
        window->IdlePass();
        EXPECT_EQ(window->IdleWait(now), CMainWindow::kMenuWaitMax);
        // A tooltip about to appear brings the pass when it is due.
        MousePointer.SetTooltipsEnabled(true);
        MousePointer.MoveTo(10, 10);
        MousePointer.Update();
        EXPECT_EQ(window->IdleWait(now + CMousePointer::TooltipDelay - 30), 30u);
        MousePointer.SetTooltipsEnabled(false);
        MousePointer.Update();
        CQuietTransport transport;
        transport.active = true;
        CTransport* const before = ClientDriver().GetLlDriver();
        ClientDriver().SetLlDriver(&transport);
        EXPECT_EQ(window->IdleWait(now), CMainWindow::kIdleWaitMax);
        ClientDriver().SetLlDriver(before);
    }
    // A network game's battle is never paused by a dialog.
    SessionMode = SessionHostAndPlay;
    window->SetGameSpeed(4);
    window->ScreenFlags = ScreenBattle | ScreenModal;
    window->IdlePass();
    window->IdlePass();
    EXPECT_LE(window->IdleWait(now), CMainWindow::kIdleWaitMax);
    // Nor does a network game's host rest between battles: it serves its clients.
    window->ScreenFlags = 0;
    window->IdlePass();
    window->IdlePass();
    EXPECT_EQ(window->IdleWait(now), CMainWindow::kIdleWaitMax);
}

// Outside a battle a screen's steps due on the rest clock draw at its ticks only: under a still
// pointer once more than RestTickPeriod ms have passed, on that pace (passes every 10 ms: ten
// draws a second where its own clock would draw at every pass; the ticks of an animated pointer
// are its frame's changes, as the screens' tests show); a step due at its own time draws at
// every pass, and a frame sent outside a pass draws when due.
TEST_F(MainLoop, OutsideABattleStepsOnTheRestClockDrawAtItsTicks) {
    WorldHost = nullptr;
    window->ScreenFlags = 0;
    MousePointer.SetImage(nullptr, 0, 0, 0, 0);
    ASSERT_FALSE(MousePointer.IsAnimated());
    auto* ticked = new GatedPanel(true);
    auto* own = new GatedPanel(false);
    window->RootControl->AddChild(ticked);
    window->RootControl->AddChild(own);
    Passes(100, 10);
    ticked->draws = own->draws = 0;
    Passes(2000, 10);
    EXPECT_GE(ticked->draws, 19);
    EXPECT_LE(ticked->draws, 21);
    EXPECT_EQ(own->draws, 200);
    // Outside a pass the step draws when due.
    ticked->draws = 0;
    now += 1;
    window->RootControl->HandleMessage(WM_DRAWFRAME, 0, 0);
    EXPECT_EQ(ticked->draws, 1);
    EXPECT_TRUE(RestTicks());
    window->RootControl->RemoveChild(ticked);
    window->RootControl->RemoveChild(own);
    delete ticked;
    delete own;
}

// At rest outside a battle the loop sleeps until the step a screen's redraw gate waits for (the
// gate asks for its pass): a step of its own clock every 83 ms, a step at every draw (at the
// loop's usual pace, every 30 ms, as when the loop passed that often), a step on the rest clock's
// ticks (ten a second under a still pointer). Over a second of the hand-driven clock each draws
// as often as that, in as many passes as draws (a loop passing every 30 ms took 33).
TEST_F(MainLoop, AtRestTheLoopSleepsUntilTheStepAScreensGateWaitsFor) {
    window->ScreenFlags = ScreenSchool;
    MousePointer.SetImage(nullptr, 0, 0, 0, 0);
    const struct {
        const char* name;
        bool onTicks;
        DWORD period;
        int draws;
    } cases[] = {{"its own clock", false, 83, 12},
                 {"every draw", false, 1, 33},
                 {"the rest clock's ticks", true, 1, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* panel = new GatedPanel(c.onTicks, c.period);
        window->RootControl->AddChild(panel);
        RunLoop(300, 10);
        panel->draws = 0;
        const int passes = RunLoop(1000, 0);
        EXPECT_NEAR(panel->draws, c.draws, 1);
        EXPECT_LE(passes, panel->draws + 1);
        window->RootControl->RemoveChild(panel);
        delete panel;
    }
}

// The steps an animation's clock owes: one each period + 1 ms, the clock moving on by whole
// steps; far behind, one step from now.
TEST(RestClock, AClockTakesTheStepsDueAndKeepsItsPhase) {
    struct Case {
        DWORD last, period, now;
        int steps;
        DWORD lastAfter;
    } cases[] = {
        {1000, 100, 1100, 0, 1000}, {1000, 100, 1101, 1, 1101}, {1000, 100, 1150, 1, 1101},
        {1000, 100, 1202, 2, 1202}, {1000, 66, 1120, 1, 1067},  {1000, 66, 1134, 2, 1134},
        {1000, 100, 1600, 5, 1505}, {1000, 100, 1601, 1, 1601}, {0xFFFFFFF0, 100, 0x60, 1, 0x55},
    };
    for (const Case& c : cases) {
        DWORD last = c.last;
        EXPECT_EQ(TakeSteps(last, c.period, c.now), c.steps) << c.last << " " << c.now;
        EXPECT_EQ(last, c.lastAfter) << c.last << " " << c.now;
    }
}
