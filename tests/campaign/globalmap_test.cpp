// The global map on the sample campaign: the hero walks the roads of the path map with its
// trail and the cross ahead, arrives and hands the main window the map point reached (1127);
// at home the taken missions lie as scrolls that unroll under the pointer and send the hero
// walking when clicked; a won mission (1053) shows the map with the hero walking home; Escape
// at home is a key like any other. Pictures in both 16-bit layouts.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "campaign/globalmap/globalmap.h"
#include "campaign/state/campaign.h"
#include "foundation/files/filesystem.h"
#include "foundation/files/registry.h"
#include "foundation/text/font.h"
#include "frontend/screenfiles.h"
#include "shell/gamecommands.h"
#include "shell/redrawgate.h"
#include "shell/toolkitmsg.h"
#include "tests/frontend/frontendwindow.h"
#include "tests/support/backbufferwatch.h"
#include "tests/support/goldenpicture.h"
#include "tests/support/tempdir.h"

using namespace mainwindow_test;

namespace {

constexpr UINT kShowMap = 1069;
// The sample sites: home (object 0) and mission 10's, 20's and 15's.
constexpr CMapPoint kHome{300, 300};
constexpr CMapPoint kMill{450, 330};
constexpr CMapPoint kCamp{200, 200};
constexpr int kCampObject = 2;

class GlobalMap : public frontend_test::FrontEndWindow {
protected:
    void SetUp() override {
        FrontEndWindow::SetUp();
        MountArchive("scenario.res");
        m_log = SetScreenLog([this](const std::string& line) { logged.push_back(line); });
        SetCampaignLog([this](const std::string& line) { campaignLog.push_back(line); });
        m_screens = CampaignScreens();
        m_block = TheCampaign().Block();
        Font1 = Font2 = nullptr;
        LoadFonts();
        InstallGlobalMap();
        TheCampaign().ReadGeneral();
        TheCampaign().level = 1;
    }
    void TearDown() override {
        window.reset();
        TheCampaign().ApplyBlock(m_block);
        TheCampaign().mapPictures.clear();
        CampaignScreens() = m_screens;
        FreeFonts();
        Font1 = Font2 = font.get();
        SetCampaignLog({});
        SetScreenLog(m_log);
        FrontEndWindow::TearDown();
    }

    // The window as the program builds it, with the global map's maker.
    void OpenMap(bool format555 = false, bool town = true) {
        OpenWindow("", format555);
        window.reset();
        window = std::make_unique<CMainWindow>("");
        CScreenFactory f = mainwindow_test::FakeFactory();
        InstallFrontEndScreens(f);
        AppServices().installScreens(f);
        // The town is the shell tests' stand-in.
        f.town = town ? mainwindow_test::FakeFactory().town : nullptr;
        window->SetScreenFactory(f);
        window->CreateScreens();
        window->WindowActive = 1;
        ASSERT_NE(Map(), nullptr);
        AppServices().reloadGlobalMap();
    }
    CGlobalMapScreen* Map() { return dynamic_cast<CGlobalMapScreen*>(window->GlobalMapScreen); }
    // The map shown as the town's gate shows it.
    void Show() {
        Send(kShowMap);
        ASSERT_TRUE(Map()->IsActive());
        ASSERT_EQ(window->ScreenFlags & ScreenGlobalMap, ScreenGlobalMap);
    }
    // One pass of the message loop after the screen's period.
    void Tick() {
        now += CGlobalMapScreen::RedrawPeriod;
        Frame();
    }
    void Mouse(UINT message, WPARAM keys, POINT p) {
        const CRect r = Map()->Rect();
        input.SetCursorPos(r.left + p.x, r.top + p.y);
        Send(message, keys, MAKELPARAM(r.left + p.x, r.top + p.y));
    }
    void Click(POINT p) {
        Mouse(WM_MOUSEMOVE, 0, p);
        Mouse(WM_LBUTTONDOWN, MK_LBUTTON, p);
        Mouse(WM_LBUTTONUP, 0, p);
    }
    // Frames until something is posted (at most limit); what was posted.
    std::vector<Seen> WalkUntilPosted(int limit = 400) {
        for (int i = 0; i < limit; ++i) {
            Tick();
            std::vector<Seen> posted = TakePosted();
            if (!posted.empty())
                return posted;
        }
        return {};
    }
    // The missions of mission 20's inn taken, as home offers them.
    void AtHomeWithMission20() {
        CCampaign& c = TheCampaign();
        c.SetMission(20);
        c.TakeMission(20);
        c.TakeMission(15);
        Map()->PlaceMarker(true, 0);
    }
    static POINT Centre(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

    std::vector<std::string> logged;
    std::vector<std::string> campaignLog;

private:
    ScreenLogHook m_log;
    CCampaignScreens m_screens;
    CCampaignBlock m_block;
};

// From mission 10's site home: the route runs along the road from the mill to the town, the
// flag walks eight points a frame with the trail behind it, and arriving ends the screen with
// map point 0 for the main window.
TEST_F(GlobalMap, TheHeroWalksHomeAndArrives) {
    OpenMap();
    EXPECT_EQ(Map()->Marker(), kMill);
    EXPECT_FALSE(Map()->MarkerAtHome());
    Map()->WalkTo(true, 0);
    ASSERT_TRUE(Map()->IsActive());
    const CPointArray route = Map()->WalkRoute();
    ASSERT_GT(route.size(), 100u);
    EXPECT_EQ(route.front(), kMill);
    EXPECT_EQ(route.back(), kHome);
    EXPECT_TRUE(logged.empty()) << logged.front();
    Tick();
    EXPECT_EQ(Map()->Progress(), CGlobalMapScreen::StepPoints);
    Tick();
    EXPECT_EQ(Map()->Progress(), 2 * CGlobalMapScreen::StepPoints);
    // Frames in between do not walk.
    Frame();
    EXPECT_EQ(Map()->Progress(), 2 * CGlobalMapScreen::StepPoints);
    const std::vector<Seen> posted = WalkUntilPosted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].message, CMD_DIALOGDONE);
    EXPECT_EQ(posted[1].message, CommandMapBattle);
    EXPECT_EQ(posted[1].wParam, 0u);
    EXPECT_EQ(Map()->Marker(), kHome);
    EXPECT_TRUE(Map()->WalkRoute().empty());
    EXPECT_FALSE(Map()->IsActive());
}

// Any key makes a walk under way arrive at the next frame; a key while nothing walks, or a
// click beside the scrolls, changes nothing.
TEST_F(GlobalMap, AKeyMakesTheWalkArrive) {
    OpenMap();
    Show();
    Send(WM_KEYDOWN, VK_SPACE);
    Tick();
    EXPECT_TRUE(Map()->IsActive());
    EXPECT_TRUE(TakePosted().empty());
    Map()->WalkTo(false, kCampObject);
    ASSERT_FALSE(Map()->WalkRoute().empty());
    Tick();
    Send(WM_KEYDOWN, VK_SPACE);
    Tick();
    const std::vector<Seen> posted = TakePosted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1].message, CommandMapBattle);
    EXPECT_EQ(posted[1].wParam, WPARAM(kCampObject));
    EXPECT_EQ(Map()->Marker(), kCamp);
}

// At rest at home Escape is a key like any other, with a town screen or without one: no menu,
// and the inn and the school are not reached from the map.
TEST_F(GlobalMap, EscapeAtHomeOpensNothing) {
    for (const bool town : {true, false}) {
        OpenMap(false, town);
        Map()->PlaceMarker(true, 0);
        Show();
        ASSERT_EQ(window->TownScreen != nullptr, town);
        Send(WM_KEYDOWN, VK_ESCAPE);
        Tick();
        EXPECT_TRUE(TakePosted().empty()) << town;
        EXPECT_TRUE(Map()->IsActive()) << town;
        for (const UINT place : {1067u, 1068u}) {
            Send(place);
            EXPECT_TRUE(Map()->IsActive()) << place;
            EXPECT_EQ(window->ScreenFlags, ScreenGlobalMap) << place;
        }
        CloseWindow();
    }
}

// At home the taken missions are scrolls, left to right, the home scroll at the right edge.
// Under the pointer a scroll unrolls to its briefing and payment ("Payment: 250" and a CR);
// away from it it rolls up again. Clicking mission 20's scroll takes it and the hero walks to
// its site; from then on the scrolls no longer roll.
TEST_F(GlobalMap, ScrollsOfferTheTakenMissions) {
    OpenMap();
    AtHomeWithMission20();
    Show();
    const std::vector<CMapObjectRecord>& scrolls = Map()->Scrolls();
    ASSERT_EQ(scrolls.size(), 3u);
    EXPECT_EQ(scrolls[0].mission, 20);
    EXPECT_EQ(scrolls[1].mission, 15);
    EXPECT_EQ(scrolls[2].mission, 0);
    EXPECT_EQ(scrolls[2].scroll.right, 640);
    EXPECT_EQ(scrolls[0].title, "The Bandit Camp");
    ASSERT_FALSE(scrolls[0].lines.empty());
    EXPECT_EQ(scrolls[0].lines.back(), std::string(TextLine(262)) + ": 250\r");
    EXPECT_EQ(scrolls[2].lines.empty(), false);
    const LONG lineHeight = Font2->LineHeight();
    EXPECT_EQ(scrolls[0].full, int(double(scrolls[0].lines.size()) * lineHeight / 20 + 0.9) + 1);
    EXPECT_EQ(scrolls[0].shown, 1);

    const POINT onFirst = Centre(scrolls[0].scroll);
    Mouse(WM_MOUSEMOVE, 0, onFirst);
    EXPECT_EQ(scrolls[0].shown, scrolls[0].full);
    EXPECT_EQ(Map()->HoveredPoint(), kCampObject);
    Mouse(WM_MOUSEMOVE, 0, {320, 400});
    EXPECT_EQ(scrolls[0].shown, 1);
    EXPECT_EQ(Map()->HoveredPoint(), -1);

    TheCampaign().SelectMission(15);
    Click(onFirst);
    EXPECT_EQ(scrolls[0].chosen, 1);
    EXPECT_EQ(TheCampaign().activeMission, 20);
    EXPECT_EQ(Map()->Target(), kCamp);
    EXPECT_EQ(Map()->WalkRoute().front(), kHome);
    EXPECT_EQ(Map()->WalkRoute().back(), kCamp);
    EXPECT_EQ(Map()->HoverScrolls(Map()->Rect().left + onFirst.x, Map()->Rect().top + onFirst.y),
              -1);
    const std::vector<Seen> posted = WalkUntilPosted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1].wParam, WPARAM(kCampObject));
}

// The home scroll walks from home to home: the cross shows at home, then the main window hears
// of point 0 and opens the town; the offers of the current mission stay where they are offered.
TEST_F(GlobalMap, TheHomeScrollLeadsHome) {
    OpenMap();
    Map()->PlaceMarker(true, 0);
    Show();
    ASSERT_EQ(Map()->Scrolls().size(), 1u);
    Click(Centre(Map()->Scrolls()[0].scroll));
    EXPECT_EQ(Map()->WalkRoute(), (CPointArray{kHome, kHome}));
    std::vector<Seen> posted = WalkUntilPosted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1].message, CommandMapBattle);
    EXPECT_EQ(posted[1].wParam, 0u);
    // Mission 20's offers (main mission 20 and side mission 15 at the inn).
    TheCampaign().SetMission(20);
    for (const Seen& s : posted)
        Send(s.message, s.wParam, s.lParam);
    EXPECT_FALSE(Map()->IsActive());
    ASSERT_NE(window->TownScreen, nullptr);
    EXPECT_TRUE(window->TownScreen->IsActive());
    EXPECT_EQ(window->ScreenFlags, 0u);
    EXPECT_EQ(TheCampaign().innMissions, (std::vector<WORD>{20, 15}));
    EXPECT_EQ(TheCampaign().FirstTaken(), -1);
}

// A won mission of a single-player game goes on over the map: payment and enable list, mission
// 20 current, and the hero walking from the mill home.
TEST_F(GlobalMap, AWonMissionWalksHome) {
    OpenMap();
    window->MissionEndShown = 1;
    SessionMode = SessionSinglePlayer;
    Send(CommandAfterMission);
    ASSERT_TRUE(Map()->IsActive());
    EXPECT_EQ(TheCampaign().number, 20);
    EXPECT_EQ(TheCampaign().activeMission, 20);
    EXPECT_TRUE(TheCampaign().IsMercenaryEnabled(5));
    EXPECT_EQ(Map()->WalkRoute().front(), kMill);
    EXPECT_EQ(Map()->Target(), kHome);
    const std::vector<Seen> posted = WalkUntilPosted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1].wParam, 0u);
}

// A walk to a point that no road reaches (here one that is no map point) goes straight there
// and arrives, instead of leaving the hero standing on a map that never ends.
TEST_F(GlobalMap, AWalkWithoutARoadGoesStraightThere) {
    OpenMap();
    Show();
    const CMapPoint nowhere{20, 460};
    Map()->MoveHeroTo(Map()->Marker(), nowhere);
    EXPECT_EQ(Map()->WalkRoute(), (CPointArray{kMill, nowhere}));
    const std::vector<Seen> posted = WalkUntilPosted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1].message, CommandMapBattle);
    EXPECT_EQ(posted[1].wParam, Map()->MapPoints().size());
}

// The last main mission won: no map, the credits roll (the hall of fame follows them).
TEST_F(GlobalMap, TheLastMissionWonRollsTheCredits) {
    OpenMap();
    TheCampaign().SetMission(40);
    ASSERT_TRUE(TheCampaign().Finished());
    window->MissionEndShown = 1;
    SessionMode = SessionSinglePlayer;
    Send(CommandAfterMission);
    EXPECT_FALSE(Map()->IsActive());
    bool credits = false;
    for (const Seen& s : TakePosted())
        credits = credits || s.message == CommandCredits;
    EXPECT_TRUE(credits);
    EXPECT_EQ(TheCampaign().number, 40);
}

// The map at home with the scroll of mission 20 unrolled and the hero's walk to the camp half
// done, in both 16-bit layouts.
// At rest at home only the flags wave: the hero's, and with a scroll unrolled under the pointer
// the flag of its mission's site too. Each tick draws and presents each flag's place alone (not
// the rectangle round both, which holds the map between them), and what the map shows after
// many such ticks is what drawing it whole at every tick shows.
TEST_F(GlobalMap, AtRestATickDrawsTheWavingFlagsAlone) {
    for (const bool scroll : {false, true}) {
        SCOPED_TRACE(scroll ? "a scroll unrolled" : "no scroll");
        std::vector<BYTE> pictures[2];
        for (const bool whole : {false, true}) {
            now = 500000;
            TheCampaign().ReadGeneral();
            OpenMap();
            AtHomeWithMission20();
            // The sites' pictures of the missions won, over the map.
            TheCampaign().mapPictures.clear();
            TheCampaign().AddMapPicture(10);
            TheCampaign().AddMapPicture(20);
            Show();
            if (scroll) {
                Mouse(WM_MOUSEMOVE, 0, Centre(Map()->Scrolls()[0].scroll));
                ASSERT_GT(Map()->HoveredPoint(), 0);
            }
            Tick();
            Tick();
            for (int i = 0; i < 20; ++i) {
                // Something came to the window: the map draws whole.
                if (whole)
                    NoteInterfaceChange();
                now += CGlobalMapScreen::RedrawPeriod;
                const long long drawn =
                    testing_support::PixelsDrawnIntoBackBuffer([this] { Frame(); });
                if (!whole) {
                    EXPECT_GT(drawn, 0) << "tick " << i;
                    EXPECT_LT(drawn, (scroll ? 2 : 1) * 32 * 40) << "tick " << i;
                }
            }
            // Twenty ticks more, kept: the pictures of both ways are compared.
            for (int i = 0; i < 20; ++i) {
                if (whole)
                    NoteInterfaceChange();
                Tick();
            }
            const BYTE* pixels = BackBuffer->Pixels();
            pictures[whole ? 1 : 0].assign(
                pixels, pixels + size_t(BackBuffer->Pitch()) * BackBuffer->Height());
            CloseWindow();
        }
        EXPECT_TRUE(pictures[0] == pictures[1]);
    }
}

// At rest the application's loop sleeps until the map's next frame (it asks for it): over three
// seconds of the hand-driven clock a pass for each of its ten frames a second, where a loop passing
// every 30 ms (its pace before) took 100 passes and drew at the first pass after each 100 ms.
TEST_F(GlobalMap, AtRestTheLoopSleepsUntilTheNextFrame) {
    now = 500000;
    TheCampaign().ReadGeneral();
    OpenMap();
    AtHomeWithMission20();
    Show();
    RunLoop(500, 10);
    const int shown = m_video->ShowCount();
    const int passes = RunLoop(3000, 0);
    EXPECT_LE(passes, 3000 / 100 + 1);
    EXPECT_GE(m_video->ShowCount() - shown, 3000 / 100 - 1) << "a present at each frame";
    CloseWindow();
}

TEST_F(GlobalMap, Picture) {
    const std::string folder = testing_support::SourceDir() + "/tests/campaign/golden";
    const RECT screen{0, 0, 640, 480};
    for (const bool format555 : {false, true}) {
        TheCampaign().ReadGeneral();
        OpenMap(format555);
        AtHomeWithMission20();
        TheCampaign().AddMapPicture(20);
        Show();
        Map()->WalkTo(false, kCampObject);
        for (int i = 0; i < 8; ++i)
            Tick();
        Mouse(WM_MOUSEMOVE, 0, Centre(Map()->Scrolls()[0].scroll));
        Tick();
        EXPECT_TRUE(testing_support::MatchesGolden(
            folder, std::string("globalmap_") + (format555 ? "555" : "565"), screen));
        CloseWindow();
    }
    EXPECT_TRUE(logged.empty()) << logged.front();
}

} // namespace

namespace {

// A global map file of the player's own: sites far more than the screen reads, a site whose
// rectangle runs past the 32 bits its edges are kept in, and sites without their point or their
// rectangle, which are left out.
TEST(GlobalMapFile, SitesBeyondTheLimitAndHugeRectanglesAreHeldAndShortOnesLeftOut) {
    testing_support::TempDir dir;
    const std::string source = dir.Write("Scenario/GlobalMap.reg.txt", R"([General]
ObjectCount=2000000000

[MapObject1]
MapPoint=300,300
MapRect=2000000000,2000000000,2000000000,2000000000
Picture=none

[MapObject2]
MapPoint=10,20
Picture=far

[MapObject3]
MapPoint=40,50
MapRect=30,40,20,20
)");
    CRegistry reg;
    reg.ImportText(source.c_str(), (dir / "Scenario/GlobalMap.reg").c_str());
    auto saved = ReplaceFileSystem(std::make_unique<CFileSystem>(dir.Path().c_str()));
    std::vector<std::string> logged;
    ScreenLogHook before = SetScreenLog([&](const std::string& line) { logged.push_back(line); });
    {
        CGlobalMapScreen screen(1050, RECT{0, 0, 640, 480});
        screen.LoadGlobalMap();
        ASSERT_EQ(screen.MapPoints().size(), size_t(CGlobalMapScreen::kMaxSites));
        EXPECT_EQ(screen.MapPoints()[0], (CMapPoint{300, 300}));
        EXPECT_EQ(screen.MapRects()[0].right, INT32_MAX);
        EXPECT_EQ(screen.MapRects()[0].bottom, INT32_MAX);
        // A site without its rectangle is left out, which the log says: it keeps its number
        // (the sites after it keep theirs), but it is no place of the map; its point is home's.
        EXPECT_FALSE(screen.SiteLeftOut(0));
        EXPECT_TRUE(screen.SiteLeftOut(1));
        EXPECT_FALSE(screen.SiteLeftOut(2));
        EXPECT_EQ(screen.SitePoint(1), (CMapPoint{300, 300}));
        EXPECT_EQ(screen.SitePoint(2), (CMapPoint{40, 50}));
        EXPECT_TRUE(CRect(screen.MapRects()[1]).IsRectEmpty());
        // So is every site the file does not hold, in one line.
        EXPECT_TRUE(screen.SiteLeftOut(CGlobalMapScreen::kMaxSites - 1));
        ASSERT_EQ(logged.size(), 2u);
        EXPECT_NE(logged[0].find("2000000000"), std::string::npos) << logged[0];
        EXPECT_NE(logged[1].find("left out: 2, 4, 5, "), std::string::npos) << logged[1];
        EXPECT_NE(logged[1].find("(1022 in all)"), std::string::npos) << logged[1];
    }
    SetScreenLog(before);
    ReplaceFileSystem(std::move(saved));
}

} // namespace
