// The training school with the game's own host in this process, on the sample campaign map and
// the sample art: between battles the school shows the hero's class on its pillar, asks the host
// the price of the skill chosen and orders the training, which the host charges. Teaching
// without a price or without the money sends nothing; leaving goes back to the town. The
// school in both 16-bit layouts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/unit.h"
#include "campaign/school/schoolscreen.h"
#include "campaign/state/campaign.h"
#include "foundation/font.h"
#include "host/requests.h"
#include "host/shellhost.h"
#include "platform/diskpath.h"
#include "platform/winmsg.h"
#include "shell/appservices.h"
#include "frontend/gamecommands.h"
#include "shell/gamecommands.h"
#include "shell/mainwindow.h"
#include "shell/toolkitmsg.h"
#include "tests/frontend/hostsession.h"
#include "tests/support/goldenpicture.h"
#include "world/objects/humanoid.h"
#include "world/objects/player.h"

using namespace frontend_test;
using namespace mainwindow_test;

namespace {

constexpr UINT kShowSchool = 1068;
// Points of the fighter's rings on the screen: the sword (code 1) and the axe (code 2).
constexpr POINT kSword = {240, 205};
constexpr POINT kAxe = {240, 232};
constexpr POINT kTeach = {550, 90};
constexpr POINT kLeave = {550, 140};

class School : public HostSession {
protected:
    void SetUp() override {
        HostSession::SetUp();
        MountArchive("movies.res");
        MountArchive("sfx.res");
        MountArchive("main.res");
        adjustFactory = [](CScreenFactory& f) { InstallSchoolScreen(f); };
        Font1 = Font2 = nullptr;
        LoadFonts();
        m_cwd = platform::GetCurrentDirectoryPath();
        ASSERT_TRUE(platform::SetCurrentDirectoryPath(m_dir.Path()));
        AddSearchPath(m_dir.Path().c_str());
        m_services = AppServices();
        InstallFrontEnd();
        AppServices().currentMission = [] { return 1; };
    }
    void TearDown() override {
        FreeFonts();
        Font1 = Font2 = font.get();
        HostSession::TearDown();
        AppServices() = m_services;
        platform::SetCurrentDirectoryPath(m_cwd);
    }
    std::string m_cwd;
    CAppServices m_services;

    // A single-player game whose first battle has been left: the hero in the view, the
    // town's screen flags.
    void OpenInTown(bool format555 = false) {
        OpenWithView("-nameBob");
        if (format555) {
            ShutdownDisplay();
            platform::HeadlessVideoOptions options;
            options.format555 = true;
            platform::UseHeadlessVideo(options);
            ASSERT_EQ(InitDisplay(), TRUE);
        }
        window->StartFromCommandLine();
        AppServices().heroFromCommandLine();
        ASSERT_TRUE(testView().ConnectToServer());
        ASSERT_TRUE(AppServices().waitForServer());
        ASSERT_EQ(window->StartBattle(0), 1);
        window->LeaveBattle();
        WorldHost->PrepareLocalGame();
        testView().HandleServerMessages(0);
        TakePosted();
        window->ScreenFlags = 0;
        window->WindowActive = 1;
        ASSERT_NE(testView().HeroUnit(), nullptr);
    }
    CSchoolScreen* Screen() { return dynamic_cast<CSchoolScreen*>(window->SchoolScreen); }
    CGameServer& Host() { return static_cast<CGameServerHost*>(WorldHost)->Server(); }
    // The host's player of the client: the one whose hero the client shows.
    Player& HostPlayer() {
        const WORD hero = testView().HeroUnit()->id;
        for (int id = 1; id <= Host().GetWorld().Players().MaxId(); ++id)
            if (Player* p = Host().GetWorld().Players().FindById(WORD(id));
                p && p->hero.Get() && p->hero.Get()->Id() == hero)
                return *p;
        ADD_FAILURE() << "no player of the hero";
        return *Host().GetWorld().Players().FindById(1);
    }
    Humanoid& HostHero() { return *dynamic_cast<Humanoid*>(HostPlayer().hero.Get()); }
    // The host answers what the client sent, and the client takes the answers in.
    void Exchange() {
        WorldHost->ProcessAndFlush();
        testView().HandleServerMessages(0);
    }
    void Mouse(UINT message, WPARAM keys, POINT p) {
        const CRect r = Screen()->Rect();
        input.SetCursorPos(r.left + p.x, r.top + p.y);
        Send(message, keys, MAKELPARAM(r.left + p.x, r.top + p.y));
    }
    void Click(POINT p) {
        Mouse(WM_MOUSEMOVE, 0, p);
        Mouse(WM_LBUTTONDOWN, MK_LBUTTON, p);
        Mouse(WM_LBUTTONUP, 0, p);
    }
    void Frame() { window->RootControl->HandleMessage(WM_DRAWFRAME, 0, 0); }
    // The host's gold for the player, and the client's word of it.
    void SetGold(int gold) {
        HostPlayer().AddMoney(gold - HostPlayer().money, 0);
        Exchange();
    }
};

} // namespace

TEST_F(School, AChosenRingIsPricedByTheHostAndTaughtForItsPrice) {
    OpenInTown();
    Send(kShowSchool);
    ASSERT_NE(Screen(), nullptr);
    ASSERT_TRUE(Screen()->IsActive());
    EXPECT_EQ(window->ScreenFlags, ScreenSchool);
    EXPECT_FALSE(Screen()->HeroIsMage());
    EXPECT_EQ(Screen()->PillarPosition(), CSchoolScreen::FighterSide);
    SetGold(100000);

    Humanoid& hero = HostHero();
    hero.damage.skills[kSkillBlade] = 10;
    Click(kSword);
    EXPECT_EQ(Screen()->ChosenCode(), 1);
    Exchange();
    EXPECT_EQ(Screen()->Cost(), TrainingPrice(10));
    Screen()->UpdateMoney();
    EXPECT_EQ(Screen()->MoneyAfter(), 100000 - TrainingPrice(10));

    Click(kTeach);
    Exchange();
    EXPECT_EQ(hero.damage.skills[kSkillBlade], 11);
    EXPECT_EQ(HostPlayer().money, 100000 - TrainingPrice(10));
    // The client heard of the payment.
    Screen()->UpdateMoney();
    EXPECT_EQ(Screen()->Money(), 100000 - TrainingPrice(10));
    // The price of the next level came back.
    EXPECT_EQ(Screen()->Cost(), TrainingPrice(11));
    // The band of a skill of 10 was heard; it is heard once until a loaded game.
    EXPECT_FALSE(Screen()->RemarkPending(0));
    TheCampaign().ApplyBlock(TheCampaign().Block());
    Screen()->ResetRemarkFlags();
    EXPECT_TRUE(Screen()->RemarkPending(0));

    // Another ring: its own price. The same ring again un-chooses it: no price, no request.
    Click(kAxe);
    Exchange();
    EXPECT_EQ(Screen()->ChosenCode(), 2);
    EXPECT_EQ(Screen()->Cost(), TrainingPrice(hero.damage.skills[kSkillAxe]));
    Click(kAxe);
    EXPECT_EQ(Screen()->ChosenCode(), -1);
    EXPECT_EQ(Screen()->Cost(), 0);
    const short axe = hero.damage.skills[kSkillAxe];
    EXPECT_FALSE(Screen()->Teach());
    Exchange();
    EXPECT_EQ(hero.damage.skills[kSkillAxe], axe);
}

TEST_F(School, WithoutTheMoneyNothingIsOrderedAndTheHostRefusesACraftedOrder) {
    OpenInTown();
    Send(kShowSchool);
    SetGold(100);
    Humanoid& hero = HostHero();
    hero.damage.skills[kSkillAxe] = 5;
    Click(kAxe);
    Exchange();
    ASSERT_EQ(Screen()->Cost(), TrainingPrice(5));
    Screen()->UpdateMoney();
    EXPECT_LT(Screen()->MoneyAfter(), 0);
    EXPECT_FALSE(Screen()->Teach());
    // A client that orders all the same: the host charges nothing and teaches nothing.
    testView().SendEvent61(HostHero().Id(), 2);
    Exchange();
    EXPECT_EQ(hero.damage.skills[kSkillAxe], 5);
    EXPECT_EQ(HostPlayer().money, 100);
}

TEST_F(School, RemarksGoByBand) {
    const struct {
        int value, band;
        const char* fighter;
    } cases[] = {{20, 0, "Speech\\training\\npc33s3l1.wav"},
                 {21, 1, "Speech\\training\\npc33s3l2.wav"},
                 {50, 1, "Speech\\training\\npc33s3l2.wav"},
                 {51, 2, "Speech\\training\\npc33s3l3.wav"}};
    for (const auto& c : cases) {
        EXPECT_EQ(CSchoolScreen::RemarkBand(c.value), c.band) << c.value;
        EXPECT_EQ(CSchoolScreen::RemarkFile(3, c.band, false), c.fighter);
    }
    EXPECT_EQ(CSchoolScreen::RemarkFile(5, 0, true), "Speech\\training\\npc34s5l1.wav");
    constexpr int kCodes[CSchoolScreen::Columns] = {1, 2, 4, 3, 5};
    for (int column = 0; column < CSchoolScreen::Columns; ++column)
        EXPECT_EQ(CSchoolScreen::SkillCodeOfColumn(column), kCodes[column]);
}

TEST_F(School, EscapeAndLeaveGoBackToTheTown) {
    OpenInTown();
    for (const bool escape : {true, false}) {
        Send(kShowSchool);
        ASSERT_TRUE(Screen()->IsActive());
        if (escape) {
            Send(WM_KEYDOWN, VK_ESCAPE);
        } else {
            Mouse(WM_MOUSEMOVE, 0, kLeave);
            Mouse(WM_LBUTTONDOWN, MK_LBUTTON, kLeave);
            Mouse(WM_LBUTTONUP, 0, kLeave);
        }
        EXPECT_FALSE(Screen()->IsActive()) << escape;
        std::vector<UINT> posted;
        for (const Seen& s : TakePosted()) {
            posted.push_back(s.message);
            if (s.message == CMD_DIALOGDONE)
                Send(s.message, s.wParam, s.lParam);
        }
        EXPECT_EQ(posted, (std::vector<UINT>{CMD_DIALOGDONE, CommandTown})) << escape;
        EXPECT_EQ(window->ScreenFlags & ScreenSchool, 0) << escape;
        window->ScreenFlags = 0;
    }
}

// The school with the sword chosen, in both 16-bit layouts.
TEST_F(School, Picture) {
    const std::string folder = testing_support::SourceDir() + "/tests/campaign/golden";
    for (const bool format555 : {false, true}) {
        OpenInTown(format555);
        GameOptions.TipsMode = 0;
        Send(kShowSchool);
        SetGold(5000);
        Click(kSword);
        Exchange();
        Mouse(WM_MOUSEMOVE, 0, {100, 100});
        Frame();
        EXPECT_TRUE(testing_support::MatchesGolden(
            folder, std::string("school_") + (format555 ? "555" : "565"), {0, 0, 640, 480}));
        GameOptions.TipsMode = 1;
        window->LeaveBattle();
        window->DestroyWorldHost();
        window.reset();
        ShutdownDisplay();
    }
}
