#include "program/gameparts.h"

#include <memory>
#include <optional>

#include "battle/battleview.h"
#include "battle/clientitem.h"
#include "battle/monsters.h"
#include "campaign/commands/campaigncommands.h"
#include "campaign/documents/documents.h"
#include "campaign/famehall/famehall.h"
#include "campaign/globalmap/globalmap.h"
#include "campaign/inn/innscreen.h"
#include "campaign/school/schoolscreen.h"
#include "campaign/shop/shopscreen.h"
#include "campaign/state/campaign.h"
#include "campaign/town/town.h"
#include "frontend/frontendcommands.h"
#include "frontend/herolist.h"
#include "host/shellhost.h"
#include "program/hostgame.h"
#include "shell/appservices.h"
#include "shell/screenfactory.h"
#include "shell/worldhost.h"
#include "view3d/d3dview.h"
#include "world/npcs/npccatalogue.h"
#include "world/objects/item.h"
#include "world/objects/itemmaking.h"

void InstallGameParts() {
    // The sessions make this world host, with the game's AI and mission loader.
    SetWorldHostFactory(GameServerFactory(GameHostSetup()));
    // The NPC catalogue is read at start-up and freed at exit (a catalogue that can't be read
    // is said on the host's console when a mission first needs it).
    AppServices().loadNpcTable = [] { LoadNpcTable(); };
    AppServices().freeNpcTable = [] { TheNpcCatalogue().Clear(); };
    // The battle view, the hero list's part of the sessions, and the monster prototypes from
    // the rule tables of the host in this process.
    AppServices().installScreens = [](CScreenFactory& factory) { InstallBattleView(factory); };
    InstallHeroList();
    // The game commands the shell leaves, and the front end's dialogs; the campaign's commands
    // before the front end's.
    InstallFrontEnd();
    InstallCampaignCommands();
    // The hall of fame, the documents, and the town's inn and training school.
    auto frontEnd = AppServices().installScreens;
    AppServices().installScreens = [frontEnd](CScreenFactory& factory) {
        if (frontEnd)
            frontEnd(factory);
        InstallFameHallScreen(factory);
        InstallDocumentsScreen(factory);
        InstallInnScreen(factory);
        InstallSchoolScreen(factory);
    };
    // The single-player campaign: its scenario, hall of fame, current mission and saved
    // block, the global map it walks over between battles, and the town at home.
    InstallCampaign();
    InstallGlobalMap();
    InstallTown();
    // The shop, opened from the town and from shop buildings in a battle.
    InstallShop();
    // The terrain view's maker, for a display that selects it (nothing does), unless a test
    // chose another.
    if (auto chosen = SetD3DViewFactory(nullptr))
        SetD3DViewFactory(std::move(chosen));
    else
        InstallD3DView();
    AppServices().buildUnitPrototypes = [] {
        if (auto* host = dynamic_cast<CGameServerHost*>(WorldHost))
            FillMonsterPrototypes(host->Server().GetWorld());
    };
    // The level line of a spell item's tooltip: the level byte of the world's item that the
    // item factory makes from the code on the rule tables of the host in this process (the
    // one byte of a world item that no rule sets, so 0 for every item made); none without a
    // host or for a code that makes no item.
    ItemLevelSource() = [](WORD code) -> std::optional<int> {
        auto* host = dynamic_cast<CGameServerHost*>(WorldHost);
        if (!host)
            return std::nullopt;
        const std::unique_ptr<Item> item = MakeItemFromCode(host->Server().GetWorld(), code);
        if (!item)
            return std::nullopt;
        return item->spare;
    };
}
