#include "frontend/heroscreens.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "battle/battleview.h"
#include "battle/clientunit.h"
#include "frontend/frontendcommands.h"
#include "frontend/herocreate.h"
#include "frontend/herolist.h"
#include "frontend/herolistscreen.h"
#include "frontend/heroselect.h"
#include "platform/winmsg.h"
#include "shell/appservices.h"
#include "shell/gamecommands.h"
#include "shell/mainwindow.h"
#include "shell/screenfactory.h"
#include "shell/shellglobals.h"
#include "shell/toolkitmsg.h"

namespace {

int g_newGameMission = 0;

// Where the hero's join errors are told.
const RECT kErrorRect = {64, 100, 594, 380};

CUnit* HeroUnitOf(CMainWindow& w) {
    auto* view = dynamic_cast<CBattleView*>(w.BattleView);
    return view ? AsUnit(view->HeroUnit()) : nullptr;
}

void SelectionEnded(CMainWindow& w, CHeroSelectScreen& screen) {
    CHeroList& hero = TheHeroList();
    if (screen.Result() != CMD_OK) {
        // The hero made for the screen goes with the objects.
        if (auto* view = dynamic_cast<CBattleView*>(w.BattleView); view && view->Objects().Size())
            view->ForgetObjects();
        if (SessionMode == SessionSinglePlayer)
            w.PostMessage(CommandMainMenu, 0, 0);
        else if (w.HeroListScreen)
            w.ShowHeroList();
        else
            TellNotThereYet(w, "hero list");
        return;
    }
    const std::string name = screen.GetName();
    hero.name = name.substr(0, std::min(name.size(), CHeroList::NameLength));
    w.Level = screen.LevelChoice();
    if (AppServices().setCampaignLevel)
        AppServices().setCampaignLevel(w.Level);
    hero.heroFlags = CHeroSelectScreen::HeroFlags(screen.HeroChoice());
    w.Hero.name = hero.name;
    w.Hero.flags = static_cast<int>(hero.heroFlags);
    if (CUnit* unit = HeroUnitOf(w)) {
        std::memset(unit->name, 0, sizeof unit->name);
        std::memcpy(unit->name, hero.name.data(), std::min(hero.name.size(), sizeof unit->name));
    }
    // The starting values of the kind of hero, and its display unit rebuilt.
    hero.CreateNpcHero();
    w.ShowHeroCreate();
}

void CreationEnded(CMainWindow& w, CHeroCreateScreen& screen) {
    if (screen.Result() != CMD_OK) {
        w.ShowHeroSelect();
        return;
    }
    CHeroList& hero = TheHeroList();
    hero.recordFlags |= HeroRecordCompleted;
    if (SessionMode != SessionSinglePlayer) {
        // A file that can't be written is said; the hero goes on in memory, and the host's data
        // will try the file again.
        if (!hero.WriteHeroFile(nullptr, 0))
            w.RunMessageDialog(kErrorRect, hero.LastError().c_str(), 0, 0);
        w.PostMessage(CommandNetworkSetUp, 0, 0);
        return;
    }
    // The host of this process takes the hero; the battle starts only with the hero accepted.
    if (!w.BattleView || !w.BattleView->ConnectToServer()) {
        w.PostMessage(CommandMainMenu, 0, 0);
        return;
    }
    if (!hero.WaitForServer()) {
        w.RunMessageDialog(kErrorRect, ClientErrorText(ClientErrorCode), 0, 0);
        w.PostMessage(CommandMainMenu, 0, 0);
        return;
    }
    w.PlayCutScene(2);
    w.PostMessage(CommandBattle, 0, 0);
}

// The hero list has ended: a complete hero goes on to the connection; any other is made on the
// selection and creation screens first. Cancel goes back to the main menu, or ends a game
// started for a server-list file.
void HeroListEnded(CMainWindow& w, CHeroListScreen& screen) {
    CHeroList& hero = TheHeroList();
    if (screen.Result() == CMD_OK) {
        w.Hero.name = hero.name;
        w.Hero.flags = static_cast<int>(hero.heroFlags);
        if (hero.recordFlags & HeroRecordCompleted)
            w.PostMessage(CommandNetworkSetUp, 0, 0);
        else
            w.ShowHeroSelect();
        return;
    }
    w.PostMessage(w.ServerListFile.empty() ? CommandMainMenu : WM_CLOSE, 0, 0);
}

} // namespace

void InstallHeroScreens(CScreenFactory& factory) {
    factory.heroList = [](LONG id, const RECT& rect) -> CPanel* {
        return new CHeroListScreen(id, rect);
    };
    factory.heroSelect = [](LONG id, const RECT& rect) -> CPanel* {
        return new CHeroSelectScreen(id, rect);
    };
    factory.heroCreate = [](LONG id, const RECT& rect) -> CPanel* {
        return new CHeroCreateScreen(id, rect);
    };
}

void InstallHeroServices() {
    CAppServices& services = AppServices();
    services.setHeroChoice = [](CPanel* screen, const std::string& name, int level, int choice) {
        if (auto* select = dynamic_cast<CHeroSelectScreen*>(screen))
            select->SetChoice(name, level, choice);
    };
    if (!services.currentMission)
        services.currentMission = [] { return NewGameMission(); };
}

int NewGameMission() {
    return g_newGameMission;
}

void StartNewGame(CMainWindow& w) {
    w.PlayCutScene(1);
    w.ServerTime = 0;
    w.LocalWorldHost = 1;
    w.StartFromCommandLine();
    // A new campaign, at level 1 with its first mission taken: the global map shows its site's
    // picture.
    CAppServices& services = AppServices();
    if (services.newCampaign)
        services.newCampaign();
    if (services.reloadGlobalMap)
        services.reloadGlobalMap();
    w.Level = 1;
    g_newGameMission = FirstCampaignMission;
    TheHeroList().Enumerate();
    TheHeroList().SetHeroFromCommandLine(0, nullptr, nullptr);
    w.ShowHeroSelect();
}

bool HeroScreenEnded(CMainWindow& w, CVisualObject* screen) {
    if (!screen)
        return false;
    if (screen == w.HeroSelectScreen) {
        if (auto* select = dynamic_cast<CHeroSelectScreen*>(screen)) {
            SelectionEnded(w, *select);
            return true;
        }
    } else if (screen == w.HeroListScreen) {
        if (auto* list = dynamic_cast<CHeroListScreen*>(screen)) {
            HeroListEnded(w, *list);
            return true;
        }
    } else if (screen == w.HeroCreateScreen) {
        if (auto* create = dynamic_cast<CHeroCreateScreen*>(screen)) {
            CreationEnded(w, *create);
            return true;
        }
    }
    return false;
}
