// The inn with the game's own host in this process, on the sample campaign and its art: the
// host's offer gives one row per mercenary kind the mission lists and the campaign enables,
// then the guests; squads are hired at the inn's price while the money lasts and join the
// player when the inn is left; talking to a guest takes its mission on leaving. Rows hold unit
// ids: a unit gone while the inn is open is skipped. The inn in both 16-bit layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "battle/clientstate.h"
#include "campaign/state/campaign.h"
#include "foundation/catalogues/interfaceart.h"
#include "foundation/graphics/display.h"
#include "foundation/graphics/pointer.h"
#include "foundation/text/texttable.h"
#include "platform/clock.h"
#include "platform/crtrand.h"
#include "platform/ddraw.h"
#include "shell/controls/tipspanel.h"
#include "shell/gamecommands.h"
#include "shell/toolkitmsg.h"
#include "tests/campaign/townfixture.h"
#include "tests/support/backbufferwatch.h"
#include "tests/support/goldenpicture.h"
#include "world/objects/tavern.h"

using namespace frontend_test;
using namespace mainwindow_test;

namespace {

constexpr UINT kShowInn = 1067;
constexpr POINT kHireButton = {550, 66};
constexpr POINT kTalkButton = {550, 113};

// The first cell (row 0) and the cell of row i.
POINT Cell(int i) {
    return {176 + 48 * (i % 6) + 24, 480 - 64 * (i / 6) - 32};
}

class InnVisit : public town_test::TownFixture {
protected:
    void SetUp() override {
        TownFixture::SetUp();
        InstallCampaign();
        AppServices().currentMission = [] { return 1; };
        TheCampaign().ReadGeneral();
    }
    void TearDown() override {
        TownFixture::TearDown();
        ClientCampaign() = CClientCampaign();
        TheCampaign().ReadGeneral();
    }
    // At the present of the next step the inn shows the whole picture.
    void ExpectAStepPresentsTheWholePicture() {
        struct WholeAtPresent : CDisplayPointerHooks {
            std::function<void()> check;
            void RestoreBackBuffer(const RECT*, size_t) override {
                if (auto c = std::exchange(check, nullptr))
                    c();
            }
            ~WholeAtPresent() override { SetDisplayPointerHooks(nullptr); }
        } hooks;
        SetDisplayPointerHooks(&hooks);
        hooks.check = [this] { testing_support::ExpectWholeDrawShown([this] { Inn()->Draw(); }); };
        for (int i = 0; i < 100 && hooks.check; ++i) {
            now += 10;
            Frame();
        }
        EXPECT_FALSE(hooks.check) << "a step presented";
    }
    // The campaign at main mission 30, whose inn lists kinds 5, 10 and 2 and the guest NPC 31.
    void AtMission30() {
        CCampaign& c = TheCampaign();
        c.SetMission(20);
        c.SetMission(30);
        for (int kind : {5, 10, 2})
            c.EnableMercenary(kind);
    }
    void Open(int gold) {
        OpenInTown();
        AtMission30();
        SetGold(gold);
        Send(kShowInn);
        ASSERT_NE(Inn(), nullptr);
        ASSERT_TRUE(Inn()->IsActive());
    }
    int RowOfKind(int kind) {
        for (int r = 0; r < Inn()->MercenaryRows(); ++r)
            if (Inn()->Rows()[size_t(r)].npc == kind)
                return r;
        return -1;
    }
    int UnitsOfKind(int kind) {
        int n = 0;
        const Player& p = HostPlayer();
        for (int i = 0; i < p.units.Count(); ++i)
            n += p.units.At(i)->npcIndex == kind;
        return n;
    }
};

} // namespace

TEST_F(InnVisit, TheOfferGivesARowPerListedKindThenTheGuests) {
    Open(100000);
    EXPECT_EQ(window->ScreenFlags, ScreenInn);
    // The offered units of kinds 5, 10 and 2 (3, 2 and 2 of the scenario's counts), then the
    // guest.
    std::vector<int> offered;
    testView().Objects().ForEach([&](WORD, const std::unique_ptr<CGameObject>& o) {
        if (const CUnit* u = AsUnit(o.get());
            u && (u->npcId == 5 || u->npcId == 10 || u->npcId == 2))
            offered.push_back(u->npcId);
    });
    EXPECT_EQ(Inn()->MercenaryRows(), int(offered.size()));
    EXPECT_GE(RowOfKind(5), 0);
    EXPECT_GE(RowOfKind(10), 0);
    ASSERT_EQ(Inn()->Rows().size(), offered.size() + 1);
    EXPECT_TRUE(Inn()->Rows().back().guest);
    EXPECT_EQ(Inn()->Rows().back().npc, 31);
    EXPECT_EQ(Inn()->SelectedRow(), 0);
    // Kind 5: price step 10 at mission 30, base 20 and 5 for each of its 3 mercenaries.
    const int row = RowOfKind(5);
    ASSERT_GE(row, 0);
    int count = 0, maximum = 0, price = 0;
    ASSERT_TRUE(Inn()->RowPrice(row, &count, &maximum, &price));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(maximum, 3);
    EXPECT_EQ(price, 10 * (20 + 5 * 3));
    EXPECT_EQ(CInnScreen::PriceStep(29), 0);
    EXPECT_EQ(CInnScreen::PriceStep(159), 10000);
    EXPECT_EQ(CInnScreen::PriceStep(160), 0);
}

// A squad's statistics sheet is titled with the name the NPC catalogue gives its kind (a name a
// player reads, at most the 11 characters a unit's name is sent with), not the humans row it is
// made from ("NPC05_1"); the machines keep their own names.
TEST_F(InnVisit, TheSquadsSheetsAreTitledWithTheNamesOfTheirKinds) {
    Open(100000);
    ASSERT_GE(Inn()->MercenaryRows(), 2);
    const CTextTable& names = GameText(TextNpcNames);
    ASSERT_TRUE(names.IsLoaded());
    for (int r = 0; r < Inn()->MercenaryRows(); ++r) {
        const CUnit* unit = Inn()->UnitOfRow(r);
        ASSERT_NE(unit, nullptr) << r;
        const int kind = Inn()->Rows()[size_t(r)].npc;
        const std::string name(unit->Name());
        EXPECT_FALSE(name.empty()) << "kind " << kind;
        EXPECT_EQ(name.find("NPC"), std::string::npos) << "kind " << kind << ": " << name;
        if (kind > 2) {
            EXPECT_EQ(name, std::string(names.GetText(kind - 1)).substr(0, 11)) << "kind " << kind;
        }
    }
}

TEST_F(InnVisit, AHiredSquadIsPaidAndJoinsThePlayerOnLeaving) {
    Open(100000);
    const int row = RowOfKind(5);
    Click(Cell(row));
    EXPECT_EQ(Inn()->SelectedRow(), row);
    EXPECT_EQ(Inn()->ButtonCaption(), TextLine(CInnScreen::HireLine));
    Click(kHireButton);
    EXPECT_NE(TheCampaign().hired[4], 0);
    EXPECT_EQ(Inn()->ButtonCaption(), TextLine(CInnScreen::DismissLine));
    Inn()->UpdateMoney();
    EXPECT_EQ(Inn()->MoneyLeft(), 100000 - 350);
    // A double click on the cell toggles it back, and again.
    Mouse(WM_LBUTTONDBLCLK, MK_LBUTTON, Cell(row));
    EXPECT_EQ(TheCampaign().hired[4], 0);
    Mouse(WM_LBUTTONDBLCLK, MK_LBUTTON, Cell(row));
    EXPECT_NE(TheCampaign().hired[4], 0);

    const int before = UnitsOfKind(5);
    Send(WM_KEYDOWN, VK_ESCAPE);
    EXPECT_FALSE(Inn()->IsActive());
    Exchange();
    EXPECT_EQ(UnitsOfKind(5), before + 3);
    EXPECT_EQ(HostPlayer().money, 100000 - 350);
    const std::vector<Seen> posted = TakePosted();
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted.back().message, CommandTown);
}

// What the inn shows is what the host makes and charges: at mission 20 the price step is 0 and
// the squad comes for nothing; at 30 it costs what its cell shows. Leaving the inn makes it.
TEST_F(InnVisit, TheHostMakesAndChargesWhatTheInnShows) {
    const struct {
        int mission;
        int price;
    } cases[] = {{20, 0}, {30, 10 * (20 + 5 * 3)}};
    for (const auto& c : cases) {
        OpenInTown();
        CCampaign& campaign = TheCampaign();
        for (int m = 20; m <= c.mission; m += 10)
            campaign.SetMission(m);
        campaign.EnableMercenary(5);
        SetGold(5000);
        Send(kShowInn);
        ASSERT_TRUE(Inn()->IsActive()) << c.mission;
        const int row = RowOfKind(5);
        ASSERT_GE(row, 0) << c.mission;
        int count = 0, maximum = 0, price = -1;
        ASSERT_TRUE(Inn()->RowPrice(row, &count, &maximum, &price));
        EXPECT_EQ(price, c.price) << c.mission;
        Click(Cell(row));
        Click(kHireButton);
        ASSERT_NE(campaign.hired[4], 0) << c.mission;
        Inn()->UpdateMoney();
        EXPECT_EQ(Inn()->MoneyLeft(), 5000 - c.price) << c.mission;
        const int before = UnitsOfKind(5);
        Send(WM_KEYDOWN, VK_ESCAPE);
        Exchange();
        EXPECT_EQ(UnitsOfKind(5), before + count) << c.mission;
        EXPECT_EQ(HostPlayer().money, 5000 - c.price) << c.mission;
        EXPECT_EQ(testView().OwnPlayer()->gold, 5000 - c.price) << c.mission;
        campaign.ClearHired();
        window->LeaveBattle();
        window->DestroyWorldHost();
        window.reset();
        ShutdownDisplay();
        campaign.ReadGeneral();
    }
}

TEST_F(InnVisit, WithoutTheMoneyNothingIsHired) {
    Open(500);
    // Kind 5 costs 350, kind 10 250; the two cannot both be paid.
    Inn()->SelectRow(RowOfKind(5));
    EXPECT_TRUE(Inn()->Hire());
    Inn()->SelectRow(RowOfKind(10));
    int count = 0, maximum = 0, price = 0;
    ASSERT_TRUE(Inn()->RowPrice(RowOfKind(10), &count, &maximum, &price));
    ASSERT_GT(price, 500 - 350);
    EXPECT_FALSE(Inn()->Hire());
    EXPECT_EQ(TheCampaign().hired[9], 0);
    EXPECT_NE(TheCampaign().hired[4], 0);
}

TEST_F(InnVisit, ARowWhoseUnitIsGoneIsSkipped) {
    Open(100000);
    const int row = RowOfKind(10);
    const WORD id = Inn()->Rows()[size_t(row)].unitId;
    Inn()->SelectRow(row);
    testView().RemoveObject(id);
    EXPECT_EQ(Inn()->UnitOfRow(row), nullptr);
    EXPECT_FALSE(Inn()->Hire());
    EXPECT_EQ(TheCampaign().hired[9], 0);
    EXPECT_TRUE(Inn()->ButtonCaption().empty() ||
                Inn()->ButtonCaption() == TextLine(CInnScreen::HireLine));
    Inn()->Talk();
    Frame();
    EXPECT_TRUE(Inn()->QueuedMissions().empty());
    Send(WM_KEYDOWN, VK_ESCAPE);
    Exchange();
    EXPECT_EQ(UnitsOfKind(10), 0);
}

TEST_F(InnVisit, TalkingToAGuestTakesItsMissionOnLeaving) {
    std::vector<std::string> talks;
    InnTalk() = [&](const std::string& name) { talks.push_back(name); };
    Open(100000);
    Click(Cell(Inn()->MercenaryRows()));
    Click(kTalkButton);
    Click(kTalkButton);
    EXPECT_EQ(talks, (std::vector<std::string>{"inn\\NPC\\npc31m30", "inn\\NPC\\npc31m30"}));
    EXPECT_EQ(Inn()->QueuedMissions(), (std::vector<int>{30, 30}));
    Inn()->SelectRow(RowOfKind(10));
    Inn()->Talk();
    EXPECT_EQ(talks.back(), "inn\\mercenary\\npc10");
    Send(WM_KEYDOWN, VK_ESCAPE);
    EXPECT_EQ(TheCampaign().IsTaken(30), 1);
    EXPECT_TRUE(TheCampaign().innNpcs.empty());
    InnTalk() = nullptr;
}

TEST_F(InnVisit, NoMoreRowsThanCellsAndFiguresStayInMemory) {
    OpenInTown();
    AtMission30();
    CCampaign& c = TheCampaign();
    for (int i = 0; i < 30; ++i) {
        c.innNpcs.push_back(1);
        c.innMissions.push_back(0);
    }
    Send(kShowInn);
    EXPECT_EQ(Inn()->Rows().size(), size_t(CInnScreen::Cells));
    // The party's hero seen in the left panel: composed once, kept by its id in memory.
    CUnit* mercenary = Inn()->UnitOfRow(0);
    ASSERT_NE(mercenary, nullptr);
    Frame();
    if (mercenary->unitFlags & (UnitFlagComposedHuman | UnitFlagHuman)) {
        EXPECT_TRUE(Inn()->HasFigure(mercenary->id));
    }
    char name[32];
    std::snprintf(name, sizeof name, "tarvel%d.$$$", mercenary->id);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::temp_directory_path() / name));
    Send(WM_KEYDOWN, VK_ESCAPE);
}

// The inn with its squads and a guest, the first squad hired, in both 16-bit layouts.
// At rest a frame draws nothing until the bar's candle and cauldron step (each 100 ms, a step
// shown at the frame after it) or the chosen row's figure steps; a click draws the inn at the
// next frame.
TEST_F(InnVisit, AtRestAFrameDrawsOnlyWhenSomethingMayHaveChanged) {
    DWORD now = 1000000;
    platform::SetClockSource([&now] { return now; });
    struct Restore {
        ~Restore() { platform::SetClockSource(nullptr); }
    } restore;
    Open(100);
    const auto frame = [this] { return testing_support::DrawsIntoBackBuffer([this] { Frame(); }); };
    EXPECT_TRUE(frame()) << "the first frame";
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(frame()) << "frame " << i << " at rest";
    const DWORD shown = now;
    const auto at = [&](DWORD t, bool draws) {
        now = shown + t;
        EXPECT_EQ(frame(), draws) << "at " << t << " ms";
    };
    // The chosen row's figure steps every 125 ms, shown as it steps.
    ASSERT_GE(Inn()->SelectedRow(), 0);
    at(100, false);
    at(101, false); // the bar's step, which shows at the next draw
    at(102, true);  // shown
    at(103, false);
    at(125, false);
    at(126, true); // the figure's step
    at(127, false);
    at(201, false);
    at(202, false);
    at(203, true);
    at(204, false);
    // The host's passes at rest send only its ticks, which show on no screen.
    for (int i = 0; i < 3; ++i) {
        Exchange();
        EXPECT_FALSE(frame()) << "after the host's pass " << i;
    }
    Click(Cell(0));
    EXPECT_TRUE(frame()) << "after a click";
    EXPECT_FALSE(frame());
}

// At rest a step of the bar or of the chosen figure draws the figures' panel alone (the bar and
// the cells, 320 x 480 at column 160), not the whole inn, and presents only it.
TEST_F(InnVisit, AtRestAStepDrawsTheFiguresPanelAlone) {
    DWORD now = 1000000;
    platform::SetClockSource([&now] { return now; });
    struct Restore {
        ~Restore() { platform::SetClockSource(nullptr); }
    } restore;
    Open(100);
    Frame();
    auto& video = dynamic_cast<platform::CHeadlessVideo&>(DirectDraw->Backend());
    const CRect panel = Inn()->Figures()->ScreenRect();
    const DWORD shown = now;
    int steps = 0;
    for (DWORD t = 1; t <= 1000; ++t) {
        now = shown + t;
        const int presents = video.ShowCount();
        const long long drawn = testing_support::PixelsDrawnIntoBackBuffer([this] { Frame(); });
        if (drawn == 0)
            continue;
        ++steps;
        EXPECT_LE(drawn, LONGLONG(panel.Width()) * panel.Height()) << "at " << t << " ms";
        if (video.ShowCount() > presents) {
            CRect within;
            within.IntersectRect(video.LastShown(), panel);
            EXPECT_EQ(within, video.LastShown()) << "at " << t << " ms";
        }
    }
    EXPECT_GE(steps, 10);
}

// The idle bartender waits 3000 ms and a sixteenth of a run-time draw (0 to 32767) before he
// drinks or breathes: 3000 to 5047 ms, and both kinds of round come.
TEST(InnBartender, WaitsThreeToFiveSeconds) {
    crt_srand(7);
    DWORD least = 0xFFFFFFFF, most = 0;
    int odd = 0;
    for (int i = 0; i < 4096; ++i) {
        const DWORD wait = CInnFigurePanel::BartenderWait();
        least = std::min(least, wait);
        most = std::max(most, wait);
        odd += int(wait & 1);
    }
    EXPECT_GE(least, 3000u);
    EXPECT_LE(least, 3010u);
    EXPECT_LE(most, 5047u);
    EXPECT_GE(most, 5037u);
    EXPECT_GT(odd, 1500);
    EXPECT_LT(odd, 2600);
}

// At rest with a guest chosen, under a still pointer, the inn presents at the rest clock's ticks
// only, ten a second (idle passes every 10 ms over three seconds), where the bar's and the
// figure's own clocks would present at each of their steps; the guest's figure keeps its pace, a
// step every 126 ms.
TEST_F(InnVisit, AtRestWithAGuestChosenItPresentsOnTheRestClocksTicks) {
    Open(100);
    const int guest = int(Inn()->Rows().size()) - 1;
    ASSERT_TRUE(Inn()->Rows()[size_t(guest)].guest);
    Click(Cell(guest));
    ASSERT_EQ(Inn()->SelectedRow(), guest);
    const int frames = Inn()->Figures()->FigureFrames(guest);
    ASSERT_GT(frames, 1);
    auto& video = dynamic_cast<platform::CHeadlessVideo&>(DirectDraw->Backend());
    for (int i = 0; i < 50; ++i) {
        now += 10;
        window->IdlePass();
    }
    ASSERT_FALSE(MousePointer.IsAnimated());
    const int presents = video.ShowCount();
    int steps = 0;
    for (int i = 0; i < 300; ++i) {
        const int before = Inn()->Figures()->FigureFrame(guest);
        now += 10;
        window->IdlePass();
        steps += (Inn()->Figures()->FigureFrame(guest) - before + frames) % frames;
    }
    EXPECT_LE(video.ShowCount() - presents, 31);
    EXPECT_GE(steps, 3000 / 126 - 2);
    EXPECT_LE(steps, 3000 / 126 + 1);
}

// At rest the inn's steps draw and present only the places they changed, the tips over them:
// the candle's and the cauldron's frames, the bartender's while he breathes or drinks (after 3
// to 5 s), the chosen guest's cell, no longer the whole figures' panel; after ten seconds of
// them the inn shows what a whole draw gives.
TEST_F(InnVisit, AtRestItsStepsDrawOnlyWhatTheyChanged) {
    GameOptions.TipsMode = 1;
    Open(100);
    ASSERT_NE(Inn()->Tips(), nullptr);
    const int guest = int(Inn()->Rows().size()) - 1;
    ASSERT_TRUE(Inn()->Rows()[size_t(guest)].guest);
    Click(Cell(guest));
    ASSERT_EQ(Inn()->SelectedRow(), guest);
    Mouse(WM_MOUSEMOVE, 0, {600, 460});
    Frame();
    auto& video = dynamic_cast<platform::CHeadlessVideo&>(DirectDraw->Backend());
    const LONGLONG cursor = LONGLONG(CRect(MousePointer.CursorRect()).Width()) *
                            CRect(MousePointer.CursorRect()).Height();
    // The candle, the cauldron, the bartender and a cell: less than a seventh of the panel, which
    // every step drew and presented whole before.
    constexpr LONGLONG kMostAStep = 320 * 480 / 7;
    LONGLONG most = 0, total = 0;
    int drawing = 0;
    for (int i = 0; i < 1000; ++i) {
        now += 10;
        const LONGLONG shown = video.ShownPixels();
        const LONGLONG drawn = testing_support::PixelsDrawnIntoBackBuffer([this] { Frame(); });
        most = std::max(most, drawn);
        total += drawn;
        drawing += drawn > 0;
        EXPECT_LE(video.ShownPixels() - shown, kMostAStep + cursor) << "at " << 10 * i << " ms";
    }
    EXPECT_LE(most, kMostAStep);
    EXPECT_GE(drawing, 80) << "the bar's and the figure's steps";
    EXPECT_LE(total, LONGLONG(drawing) * kMostAStep);
    // The back buffer was put back after each of those: ten seconds more, then at the present
    // of a step (before the bar takes the steps it shows at its next draw) the picture is the
    // whole one.
    Mouse(WM_MOUSEMOVE, 0, {601, 460});
    for (int i = 0; i < 1000; ++i) {
        now += 10;
        Frame();
    }
    ExpectAStepPresentsTheWholePicture();
}

// The candle stands under the tips panel, whose frame and text cover it whatever it shows: its
// steps draw nothing under the panel's middle (the inner pieces of its frame, 32 pixels in from
// each side and the shadow's margin), the other steps still draw, and the picture stays the
// whole one (AtRestItsStepsDrawOnlyWhatTheyChanged).
TEST_F(InnVisit, UnderTheTipsTheCandlesStepsDrawNothing) {
    GameOptions.TipsMode = 1;
    // The interface art the game loads with the display (the tips' frame).
    OpenInTown();
    LoadInterfaceArt();
    struct FreeArt {
        ~FreeArt() { FreeInterfaceArt(); }
    } freeArt;
    AtMission30();
    SetGold(100);
    Send(kShowInn);
    ASSERT_NE(Inn(), nullptr);
    ASSERT_NE(Inn()->Tips(), nullptr);
    Mouse(WM_MOUSEMOVE, 0, {600, 460});
    Frame();
    const CRect tips = Inn()->Tips()->ScreenRect();
    const CRect middle(tips.left + 32, tips.top + 32, tips.right - 8 - 32, tips.bottom - 8 - 32);
    long long inMiddle = 0;
    int drawing = 0;
    for (int i = 0; i < 1000; ++i) {
        now += 10;
        // The pixels the frame drew, and those in the panel's middle; what it did not draw is
        // what the frame before left.
        drawing += testing_support::ForEachPixelDrawn([this] { Frame(); }, [&](LONG x, LONG y) {
                       inMiddle += middle.PtInRect(CPoint(x, y));
                   }) > 0;
    }
    EXPECT_GE(drawing, 80) << "the bar's steps";
    EXPECT_EQ(inMiddle, 0) << "pixels drawn in the panel's middle";
    // At the present of a step the picture is the whole one.
    ExpectAStepPresentsTheWholePicture();
}

TEST_F(InnVisit, Picture) {
    const std::string folder = testing_support::SourceDir() + "/tests/campaign/golden";
    for (const bool format555 : {false, true}) {
        OpenInTown(format555);
        GameOptions.TipsMode = 0;
        AtMission30();
        SetGold(5000);
        Send(kShowInn);
        Inn()->SelectRow(0);
        Inn()->Hire();
        Mouse(WM_MOUSEMOVE, 0, {300, 100});
        Frame();
        EXPECT_TRUE(testing_support::MatchesGolden(
            folder, std::string("inn_") + (format555 ? "555" : "565"), {0, 0, 640, 480}));
        GameOptions.TipsMode = 1;
        TheCampaign().ClearHired();
        window->LeaveBattle();
        window->DestroyWorldHost();
        window.reset();
        ShutdownDisplay();
    }
}
