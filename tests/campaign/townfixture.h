// The town's screens with the game's own host in this process, on the sample campaign map and
// the sample art: a single-player game whose first battle has been left, the hero in the view,
// the screens' makers installed as the program installs them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/clientunit.h"
#include "campaign/commands/campaigncommands.h"
#include "campaign/inn/innscreen.h"
#include "campaign/school/schoolscreen.h"
#include "foundation/catalogues/unitcatalogue.h"
#include "foundation/text/font.h"
#include "frontend/frontendcommands.h"
#include "host/shellhost.h"
#include "platform/diskpath.h"
#include "platform/winmsg.h"
#include "shell/appservices.h"
#include "shell/mainwindow.h"
#include "tests/frontend/hostsession.h"
#include "world/objects/humanoid.h"
#include "world/objects/player.h"

namespace town_test {

using namespace frontend_test;
using namespace mainwindow_test;

class TownFixture : public frontend_test::HostSession {
protected:
    void SetUp() override {
        HostSession::SetUp();
        MountArchive("movies.res");
        MountArchive("sfx.res");
        MountArchive("main.res");
        adjustFactory = [](CScreenFactory& f) {
            InstallInnScreen(f);
            InstallSchoolScreen(f);
        };
        Font1 = Font2 = nullptr;
        LoadFonts();
        // The catalogue the game reads at start-up: the kinds of the units the host sends.
        LoadUnitCatalogue();
        AddSearchPath(m_dir.Path().c_str());
        m_services = AppServices();
        InstallFrontEnd();
        InstallCampaignCommands();
        AppServices().currentMission = [] { return 1; };
    }
    void TearDown() override {
        FreeFonts();
        FreeUnitCatalogue();
        Font1 = Font2 = font.get();
        HostSession::TearDown();
        AppServices() = m_services;
    }
    CAppServices m_services;

    // A single-player game whose first battle has been left: the hero in the view, the
    // town's screen flags. The command line chooses the hero (a fighter named Bob unless it says
    // otherwise).
    void OpenInTown(bool format555 = false, const char* commandLine = "-nameBob") {
        OpenWithView(commandLine);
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
        // Left as a won mission is left: the mission's objects go, the party stays.
        testView().EndMission();
        window->LeaveBattle();
        WorldHost->PrepareLocalGame();
        testView().HandleServerMessages(0);
        TakePosted();
        window->ScreenFlags = 0;
        window->WindowActive = 1;
        ASSERT_NE(testView().HeroUnit(), nullptr);
        m_heroId = testView().HeroUnit()->id;
    }
    WORD m_heroId = 0;
    CSchoolScreen* Screen() { return dynamic_cast<CSchoolScreen*>(window->SchoolScreen); }
    CInnScreen* Inn() { return dynamic_cast<CInnScreen*>(window->InnScreen); }
    CGameServer& Host() { return static_cast<CGameServerHost*>(WorldHost)->Server(); }
    // The host's player of the client: the one whose hero the client shows.
    Player& HostPlayer() {
        const WORD hero = m_heroId;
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

} // namespace town_test
