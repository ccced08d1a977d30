// The town on the sample art: shown by 1070 as the main window shows it, its five places are
// read from the mask, each click leads where its place leads (the gate to the global map only
// with a taken mission, else to the gatekeeper's word), the gate stays shut and the guards
// step out while no mission is taken, and the heroes the mission adds join once. The town in
// both 16-bit layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "campaign/state/campaign.h"
#include "campaign/talk/npctalk.h"
#include "campaign/town/town.h"
#include "foundation/catalogues/interfaceart.h"
#include "foundation/graphics/pointer.h"
#include "foundation/text/font.h"
#include "frontend/screenfiles.h"
#include "platform/clock.h"
#include "platform/crtrand.h"
#include "platform/winmsg.h"
#include "shell/gamecommands.h"
#include "shell/settings.h"
#include "shell/toolkitmsg.h"
#include "tests/frontend/frontendwindow.h"
#include "tests/support/backbufferwatch.h"
#include "tests/support/goldenpicture.h"

using namespace mainwindow_test;

namespace {

class Town : public frontend_test::FrontEndWindow {
protected:
    void SetUp() override {
        FrontEndWindow::SetUp();
        MountArchive("main.res");
        m_log = SetScreenLog([this](const std::string& line) { logged.push_back(line); });
        m_tips = GameOptions.TipsMode;
        GameOptions.TipsMode = 0;
        CCampaign& c = TheCampaign();
        m_saved = {c.number, c.taken, c.records, c.joiningHeroes};
        c.number = 10;
        c.taken = 0;
        c.records.clear();
        c.joiningHeroes.clear();
        adjustFactory = [](CScreenFactory& f) {
            f.town = [](LONG id, const RECT& r) -> CPanel* { return new CTownScreen(id, r); };
        };
        Font1 = Font2 = nullptr;
        LoadFonts();
    }
    void TearDown() override {
        FreeFonts();
        Font1 = Font2 = font.get();
        CCampaign& c = TheCampaign();
        c.number = m_saved.number;
        c.taken = m_saved.taken;
        c.records = m_saved.records;
        c.joiningHeroes = m_saved.joiningHeroes;
        GameOptions.TipsMode = m_tips;
        SetScreenLog(m_log);
        FrontEndWindow::TearDown();
    }
    void Open(bool format555 = false) {
        OpenWindow("", format555);
        LoadInterfaceArt();
        Send(CommandTown);
        ASSERT_NE(Screen(), nullptr);
        ASSERT_TRUE(Screen()->IsActive());
        ASSERT_EQ(window->ScreenFlags, 0u);
    }
    // The town opened with its tips panel shown, its figures left half a second to settle.
    void OpenWithTips() {
        GameOptions.TipsMode = 1;
        crt_srand(7);
        Open();
        ASSERT_NE(Screen()->FindChild(CTownScreen::TipsId), nullptr);
        for (int i = 0; i < 50; ++i) {
            now += 10;
            window->IdlePass();
        }
    }
    // The pixels one idle pass draws, each given to `drawn(x, y)`.
    long long PassDrawing(const std::function<void(LONG, LONG)>& drawn) {
        now += 10;
        return testing_support::ForEachPixelDrawn([this] { window->IdlePass(); }, drawn);
    }

    void Close() {
        FreeInterfaceArt();
        CloseWindow();
    }
    CTownScreen* Screen() { return dynamic_cast<CTownScreen*>(window->TownScreen); }
    // A point of the place, relative to the screen's corner.
    POINT PointOf(int place) {
        const CRect r = Screen()->ScreenRect();
        for (LONG y = r.top; y < r.bottom; y += 4)
            for (LONG x = r.left; x < r.right; x += 4)
                if (Screen()->HitTest(x, y) == place)
                    return {x, y};
        return {-1, -1};
    }
    void Move(POINT p) {
        input.SetCursorPos(p.x, p.y);
        MousePointer.Update();
        Send(WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
    }
    void Click(POINT p) {
        Move(p);
        Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
        Send(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    }
    std::vector<std::string> logged;

private:
    ScreenLogHook m_log;
    int m_tips = 0;
    // What the tests change of the program's campaign.
    struct Saved {
        int number = 0;
        int taken = 0;
        std::vector<CMissionRecord> records;
        std::vector<WORD> joiningHeroes;
    } m_saved;
};

TEST(TownPlaces, MaskIndicesAndTooltips) {
    const struct {
        int index, place, line;
    } cases[] = {{144, TownShop, 233}, {128, TownInn, 236},  {192, TownSchool, 234},
                 {160, TownGate, 237}, {176, TownExit, 235}, {129, TownNone, -1},
                 {0, TownNone, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(CTownScreen::HotSpotOfIndex(c.index), c.place) << c.index;
        EXPECT_EQ(CTownScreen::TooltipLine(c.place), c.line) << c.index;
    }
}

// Every place of the sample mask is found, and a click on each leads where it should: the
// shop, inn and school close the town and post their command; the exit posts the town menu
// and the town stays; the gate without a taken mission gives the gatekeeper's word.
TEST_F(Town, EveryPlaceLeadsWhereItShould) {
    Open();
    EXPECT_TRUE(logged.empty()) << logged.front();
    const struct {
        int place;
        UINT command;
        bool closes;
    } cases[] = {{TownShop, 1066, true},
                 {TownInn, 1067, true},
                 {TownSchool, 1068, true},
                 {TownExit, 1055, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        const POINT p = PointOf(c.place);
        ASSERT_GE(p.x, 0);
        Move(p);
        EXPECT_EQ(Screen()->HotSpot(), c.place);
        Click(p);
        EXPECT_EQ(Screen()->IsActive() == FALSE, c.closes);
        const std::vector<UINT> posted = Posted();
        EXPECT_NE(std::find(posted.begin(), posted.end(), c.command), posted.end());
        if (c.closes) {
            Send(CommandTown);
            ASSERT_TRUE(Screen()->IsActive());
        }
        Posted();
    }
    // The gate, with no mission taken: the gatekeeper speaks and the town stays.
    const POINT gate = PointOf(TownGate);
    ASSERT_GE(gate.x, 0);
    Click(gate);
    auto* talk = dynamic_cast<CNpcTalkWindow*>(Top());
    ASSERT_NE(talk, nullptr);
    EXPECT_EQ(talk->TalkName(), CTownScreen::GateTalk);
    EXPECT_EQ(talk->Page(), 1);
    EXPECT_TRUE(Screen()->IsActive());
    for (int page = 0; page < 4 && talk->IsActive(); ++page)
        Send(CNpcTalkWindow::CommandNextPage);
    EXPECT_FALSE(talk->IsActive());
    for (const Seen& s : TakePosted())
        Send(s.message, s.wParam, s.lParam);
    // With a mission taken the gate leads to the global map.
    TheCampaign().taken = 1;
    Click(gate);
    EXPECT_FALSE(Screen()->IsActive());
    const std::vector<UINT> posted = Posted();
    EXPECT_NE(std::find(posted.begin(), posted.end(), 1069u), posted.end());
    Close();
}

// Without a taken mission the gate stays shut under the pointer and the guards step out; the
// pointer elsewhere sends them back.
TEST_F(Town, TheGateStaysShutAndTheGuardsStepOut) {
    Open();
    const int guardsRest = Screen()->GuardsFrame();
    Move(PointOf(TownGate));
    EXPECT_EQ(Screen()->GuardsDirection(), -1);
    for (int i = 0; i < 3; ++i)
        Screen()->StepAnimations();
    EXPECT_EQ(Screen()->GateFrame(), 8);
    EXPECT_EQ(Screen()->GuardsFrame(), std::max(0, guardsRest - 3));
    Move(PointOf(TownShop));
    EXPECT_EQ(Screen()->GuardsDirection(), 1);
    Screen()->StepAnimations();
    EXPECT_EQ(Screen()->GuardsFrame(), std::max(0, guardsRest - 3) + 1);
    Close();
}

// The heroes the mission adds are handed over when the town is shown, once.
TEST_F(Town, TheMissionsHeroesJoinOnce) {
    TheCampaign().joiningHeroes = {3, 8};
    Open();
    EXPECT_TRUE(TheCampaign().joiningHeroes.empty());
    Close();
}

// At rest a frame draws nothing until the figures' next step falls due; the pointer's move draws
// the town at the next frame.
TEST_F(Town, AtRestAFrameDrawsOnlyWhenSomethingMayHaveChanged) {
    DWORD now = 1000000;
    platform::SetClockSource([&now] { return now; });
    struct Restore {
        ~Restore() { platform::SetClockSource(nullptr); }
    } restore;
    Open();
    const auto frame = [this] { return testing_support::DrawsIntoBackBuffer([this] { Frame(); }); };
    EXPECT_TRUE(frame()) << "the first frame";
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(frame()) << "frame " << i << " at rest";
    const DWORD shown = now;
    now = shown + CTownScreen::StepPeriod;
    EXPECT_FALSE(frame());
    now = shown + CTownScreen::StepPeriod + 1;
    EXPECT_TRUE(frame()) << "the figures' step";
    EXPECT_FALSE(frame());
    Move(PointOf(TownShop));
    EXPECT_TRUE(frame()) << "after the pointer moved";
    EXPECT_FALSE(frame());
    Move(POINT{0, 0});
    EXPECT_EQ(Screen()->HitTest(0, 0), TownNone);
    Close();
}

// At rest under a still pointer the town presents at the rest clock's ticks only, ten a second
// (idle passes every 10 ms over three seconds), where its figures' own clock would present at
// each of their steps; the figures keep their pace, a step every 68 ms.
TEST_F(Town, AtRestItPresentsOnTheRestClocksTicksAndTheFiguresKeepTheirPace) {
    Open();
    const int dervish = Screen()->DervishFrames();
    ASSERT_GT(dervish, 1);
    ASSERT_NE(m_video, nullptr);
    for (int i = 0; i < 50; ++i) {
        now += 10;
        window->IdlePass();
    }
    ASSERT_FALSE(MousePointer.IsAnimated());
    // The passes that present (a pass presents each rectangle that changed).
    int presents = 0;
    int steps = 0;
    for (int i = 0; i < 300; ++i) {
        const int before = Screen()->DervishFrame();
        const int shown = m_video->ShowCount();
        now += 10;
        window->IdlePass();
        presents += m_video->ShowCount() > shown;
        steps += (Screen()->DervishFrame() - before + dervish) % dervish;
    }
    EXPECT_LE(presents, 31);
    EXPECT_GE(presents, 25);
    EXPECT_GE(steps, 3000 / 68 - 2);
    EXPECT_LE(steps, 3000 / 68 + 1);
    Close();
}

// At rest a step of the figures draws and presents only the figures that changed, with what
// lies under them: over three seconds of idle passes (a step every 68 ms) the town draws and
// shows a small part of what drawing it whole at each step drew (the dervish walks, the guards,
// the horse and the old woman come and go).
TEST_F(Town, AtRestAStepDrawsAndPresentsOnlyWhatChanged) {
    Open();
    ASSERT_NE(m_video, nullptr);
    for (int i = 0; i < 50; ++i) {
        now += 10;
        window->IdlePass();
    }
    const LONGLONG screen = 640 * 480;
    const LONGLONG shownBefore = m_video->ShownPixels();
    long long drawn = 0;
    int draws = 0;
    for (int i = 0; i < 300; ++i) {
        now += 10;
        const long long pass =
            testing_support::PixelsDrawnIntoBackBuffer([this] { window->IdlePass(); });
        drawn += pass;
        draws += pass > 0;
    }
    const LONGLONG shown = m_video->ShownPixels() - shownBefore;
    ASSERT_GE(draws, 20) << "the figures step at rest";
    // Drawn whole, each draw was the whole screen; presented, the rows from the first to the
    // last that changed.
    EXPECT_LT(drawn, draws * screen / 8) << draws << " draws";
    EXPECT_LT(shown, draws * screen / 8) << draws << " draws";
    Close();
}

// What the town shows after many draws of its changes alone is what it shows drawn whole: over
// twenty seconds of idle passes, the pointer now and then over a place (its lit picture, its
// figure's run), the back buffer at each second is the whole town drawn at the same moment;
// without and with the tips panel over it (redrawn where a change meets it).
TEST_F(Town, ItsChangesAloneAddUpToTheWholeTown) {
    for (const int tips : {0, 1}) {
        SCOPED_TRACE(tips ? "with the tips" : "without the tips");
        GameOptions.TipsMode = tips;
        crt_srand(7);
        Open();
        ASSERT_EQ(Screen()->FindChild(CTownScreen::TipsId) != nullptr, tips == 1);
        const POINT places[] = {PointOf(TownShop), PointOf(TownSchool), PointOf(TownInn), {0, 0}};
        for (int second = 0; second < 20; ++second) {
            if (second % 3 == 0)
                Move(places[size_t(second / 3) % 4]);
            for (int i = 0; i < 100; ++i) {
                now += 10;
                window->IdlePass();
            }
            // On to a pass that draws (the figures step at the rest clock's ticks): the town drawn
            // whole at that moment shows the same step.
            BYTE* pixels = BackBuffer->Pixels();
            const size_t size = size_t(BackBuffer->Pitch()) * BackBuffer->Height();
            std::vector<BYTE> partial(pixels, pixels + size);
            for (int i = 0; i < 100; ++i) {
                now += 10;
                window->IdlePass();
                if (!std::equal(partial.begin(), partial.end(), pixels))
                    break;
            }
            partial.assign(pixels, pixels + size);
            Screen()->Redraw();
            const std::vector<BYTE> whole(pixels, pixels + size);
            EXPECT_TRUE(partial == whole) << "second " << second;
        }
        Close();
    }
}

// Under the tips panel a step of the figures draws only what changed, the panel again over it
// where the change meets it, not the whole town: over twenty seconds of idle passes the birds
// and the weathervane step under the panel, and no pass draws the whole screen.
TEST_F(Town, UnderTheTipsAStepDrawsOnlyWhatChanged) {
    ASSERT_NO_FATAL_FAILURE(OpenWithTips());
    const CRect tips = Screen()->FindChild(CTownScreen::TipsId)->ScreenRect();
    int underTips = 0;
    long long most = 0;
    for (int i = 0; i < 2000; ++i) {
        // The pixels the pass drew, and whether any lie in the panel.
        bool inTips = false;
        const long long drawn = PassDrawing(
            [&](LONG x, LONG y) { inTips = inTips || tips.PtInRect(CPoint(x, y)); });
        most = std::max(most, drawn);
        underTips += inTips;
    }
    EXPECT_GE(underTips, 5) << "steps under the panel";
    EXPECT_LT(most, 640 * 480 / 2);
    Close();
}

// A change under the tips panel's middle, which its frame and text cover whatever lies under
// them, shows nothing and is not drawn: over twenty seconds of idle passes the birds fly under
// the panel and the weathervane turns at its edge, the steps draw the panel's edge where they
// meet it and nothing of its middle (the inner pieces of its frame, 32 pixels in from each side
// and the shadow's margin), and the pictures stay those of a whole draw.
TEST_F(Town, UnderTheTipsPanelsMiddleAStepDrawsNothing) {
    ASSERT_NO_FATAL_FAILURE(OpenWithTips());
    const CRect tips = Screen()->FindChild(CTownScreen::TipsId)->ScreenRect();
    const CRect middle(tips.left + 32, tips.top + 32, tips.right - 8 - 32, tips.bottom - 8 - 32);
    BYTE* pixels = BackBuffer->Pixels();
    const size_t size = size_t(BackBuffer->Pitch()) * BackBuffer->Height();
    int compared = 0;
    long long inMiddle = 0;
    for (int i = 0; i < 2000; ++i) {
        // The pixels the pass drew in the panel and in its middle; what it did not draw is what
        // the pass before showed.
        bool drewInTips = false;
        const long long drew = PassDrawing([&](LONG x, LONG y) {
            if (!tips.PtInRect(CPoint(x, y)))
                return;
            drewInTips = true;
            inMiddle += middle.PtInRect(CPoint(x, y));
        });
        // After a pass that drew a step that met the panel, the town drawn whole at the same
        // moment shows the same.
        if (drewInTips && drew > 0) {
            const std::vector<BYTE> partial(pixels, pixels + size);
            Screen()->Redraw();
            ASSERT_TRUE(std::equal(partial.begin(), partial.end(), pixels)) << "pass " << i;
            ++compared;
        }
    }
    EXPECT_GE(compared, 5) << "steps that met the panel";
    EXPECT_EQ(inMiddle, 0) << "pixels drawn in the panel's middle";
    Close();
}

// The town as the player first sees it, in both 16-bit layouts.
TEST_F(Town, Picture) {
    const std::string folder = testing_support::SourceDir() + "/tests/campaign/golden";
    // The figures' step clock and the birds' wait last the whole run: after a visit in another
    // test of the same process the first frame would take a step, and the generator would be
    // elsewhere. A visit at the same moment leaves no step due; then the generator starts anew.
    platform::SetClockSource([] { return DWORD{2000000}; });
    struct Restore {
        ~Restore() { platform::SetClockSource(nullptr); }
    } restore;
    Open();
    Frame();
    Close();
    crt_srand(1);
    for (const bool format555 : {false, true}) {
        Open(format555);
        Frame();
        EXPECT_TRUE(testing_support::MatchesGolden(
            folder, std::string("town_") + (format555 ? "555" : "565"), RECT{0, 0, 640, 480}));
        Close();
    }
}

} // namespace
