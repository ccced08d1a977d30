// The campaign with the game's own host in this process, on the sample campaign map: what it
// sends the host after a won mission (the payment, the shop's price range), the heroes that
// join the party in the town, and the party it keeps from the world after a battle.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "battle/clientstate.h"
#include "battle/clientunit.h"
#include "campaign/commands/campaigncommands.h"
#include "campaign/state/campaign.h"
#include "campaign/state/partylist.h"
#include "campaign/town/town.h"
#include "frontend/frontendcommands.h"
#include "host/gameserver.h"
#include "tests/frontend/hostsession.h"
#include "world/lists/tokenmap.h"
#include "world/map/worldmap.h"
#include "world/npcs/npccatalogue.h"
#include "world/objects/player.h"

using namespace frontend_test;

namespace {

class CampaignHost : public HostSession {
protected:
    void SetUp() override {
        HostSession::SetUp();
        AppServices().currentMission = [] { return 1; };
        SetCampaignLog([this](const std::string& line) { log.push_back(line); });
        CampaignScreens().walkMarker = [this](bool home, int object) {
            walks.push_back(home ? -1 : object);
        };
    }
    void TearDown() override {
        CampaignScreens() = CCampaignScreens();
        SetCampaignLog({});
        AppServices().currentMission = nullptr;
        TheNpcCatalogue().Clear();
        HostSession::TearDown();
    }
    // The first campaign map's battle, started as the campaign starts it.
    void StartBattle() {
        OpenWithView("-nameBob");
        window->StartFromCommandLine();
        AppServices().heroFromCommandLine();
        ASSERT_TRUE(testView().ConnectToServer());
        ASSERT_TRUE(AppServices().waitForServer());
        ASSERT_EQ(window->StartBattle(0), 1);
        ASSERT_NE(testView().HeroUnit(), nullptr);
    }
    CGameServer& Host() { return static_cast<CGameServerHost*>(WorldHost)->Server(); }
    Player& HostPlayer() {
        Player* p = Host().GetWorld().Players().FindById(
            static_cast<WORD>(testView().OwnPlayerIndex()));
        EXPECT_NE(p, nullptr);
        return *p;
    }
    // The host takes what the client sent and runs a sub-step; the client takes what it sent.
    void Exchange() {
        WorldHost->ProcessAndFlush();
        WorldHost->Tick();
        testView().HandleServerMessages(0);
    }
    std::vector<CUnit*> OwnUnits() {
        std::vector<CUnit*> units;
        testView().Objects().ForEach([&](WORD, const std::unique_ptr<CGameObject>& o) {
            if (CUnit* u = AsUnit(o.get()); u && u->owner == testView().OwnPlayerIndex())
                units.push_back(u);
        });
        return units;
    }

    CCampaign campaign;
    std::vector<std::string> log;
    std::vector<int> walks;
};

// The sample campaign on the road a player takes, with the program's campaign and the town:
// the battle of the campaign's mission, its won notice's "go on", home to the town, the next
// mission taken and its battle.
class CampaignRoad : public HostSession {
protected:
    void SetUp() override {
        HostSession::SetUp();
        MountArchive("main.res");
        m_services = AppServices();
        m_client = ClientCampaign();
        InstallFrontEnd();
        InstallCampaignCommands();
        InstallCampaign();
        SetCampaignLog([this](const std::string& line) { log.push_back(line); });
        adjustFactory = [](CScreenFactory& f) {
            f.town = [](LONG id, const RECT& r) -> CPanel* { return new CTownScreen(id, r); };
        };
        TheCampaign().NewCampaign();
    }
    void TearDown() override {
        HostSession::TearDown();
        AppServices() = m_services;
        ClientCampaign() = m_client;
        TheCampaign().ReadGeneral();
        TheCampaign().documents.clear();
        TheNpcCatalogue().Clear();
        SetCampaignLog({});
    }
    CGameServer& Host() { return static_cast<CGameServerHost*>(WorldHost)->Server(); }
    Player& HostPlayer() {
        Player* p = Host().GetWorld().Players().FindById(
            static_cast<WORD>(testView().OwnPlayerIndex()));
        EXPECT_NE(p, nullptr);
        return *p;
    }
    void Exchange() {
        WorldHost->ProcessAndFlush();
        WorldHost->Tick();
        testView().HandleServerMessages(0);
    }

    std::vector<std::string> log;

private:
    CAppServices m_services;
    CClientCampaign m_client;
};

} // namespace

// Mission 10 won, home to the town, mission 20 taken and started: the companion that mission
// 10 adds (NPC 21, in the look beside a male fighter) and the hero that mission 20 adds (NPC
// 3) joined in the town, and both stand on mission 20's map under the player, on the host and
// in the client's view.
TEST_F(CampaignRoad, TheHeroesOfTheMissionsJoinInTheTownAndComeIntoTheNextBattle) {
    ASSERT_EQ(TheCampaign().activeMission, 10);
    OpenWithView("-nameBob");
    window->StartFromCommandLine();
    AppServices().heroFromCommandLine();
    ASSERT_TRUE(testView().ConnectToServer());
    ASSERT_TRUE(AppServices().waitForServer());
    ASSERT_EQ(window->StartBattle(0), 1);
    ASSERT_EQ(Host().mapName, "10.tvm");
    const WORD heroId = testView().HeroUnit()->id;

    // The won notice's "go on", the walk home, the town.
    window->MissionEndShown = 1;
    Send(CommandAfterMission);
    EXPECT_EQ(TheCampaign().number, 20);
    Send(CommandMapBattle, 0);
    auto* town = dynamic_cast<CTownScreen*>(window->TownScreen);
    ASSERT_NE(town, nullptr);
    ASSERT_TRUE(town->IsActive());
    Exchange();
    ASSERT_TRUE(LoadNpcTable());
    std::vector<std::string> joined;
    for (const auto& [npc, look] : {std::pair{21, kNpcCompanionRow}, std::pair{3, 0}}) {
        int row = 0;
        std::string name;
        ASSERT_TRUE(CCampaign::JoinMessage(npc, false, false, &row, &name));
        if (look) {
            EXPECT_EQ(row, look) << "the companion beside a male fighter";
        }
        joined.push_back(name);
    }
    EXPECT_TRUE(log.empty()) << log.front();

    // Mission 20 taken (as the inn's guest gives it), and its battle from the global map.
    TheCampaign().TakeMission(20);
    Send(CommandMapBattle, 2);
    ASSERT_EQ(Host().mapName, "20.tvm");
    for (int i = 0; i < 4; ++i)
        Exchange();
    std::vector<std::string> onHost;
    TokenListIter it;
    for (Unit* u = it.First(HostPlayer().units); u; u = it.Next()) {
        if (u == HostPlayer().hero.Get())
            continue;
        onHost.push_back(u->templateName);
        EXPECT_TRUE(Host().GetWorld().LiveUnits().Contains(u)) << u->templateName;
        EXPECT_EQ(u->location.Map(), Host().GetWorld().Map()) << u->templateName;
    }
    EXPECT_EQ(onHost, joined);
    // The client's party: the hero first of its heroes (the shop's and the inn's customers),
    // the two who joined beside it.
    CPartyList party;
    party.Rebuild(testView());
    std::vector<std::string> inView;
    for (const CUnit* u : party.heroes)
        if (u->id != heroId)
            inView.emplace_back(u->name, strnlen(u->name, sizeof u->name));
    std::sort(inView.begin(), inView.end());
    std::sort(joined.begin(), joined.end());
    EXPECT_EQ(inView, joined);
    ASSERT_GE(party.FindMainHero(), 0);
    EXPECT_EQ(party.heroes[static_cast<size_t>(party.FindMainHero())]->id, heroId);
}

// A won side mission without a next main mission: the host pays the side mission's payment,
// its enable list is applied, its record goes, the marker walks home and the host's shop
// takes the main mission's price range.
TEST_F(CampaignHost, AWonSideMissionIsPaidAndTheShopRestockedAtHome) {
    StartBattle();
    campaign.number = 10;
    campaign.activeMission = 15;
    campaign.payment = 100;
    campaign.shopMinPrice = 0;
    campaign.shopMaxPrice = 700;
    CMissionRecord side;
    side.number = 15;
    side.payment = 40;
    side.enableList = {3};
    campaign.records = {side};
    const int before = HostPlayer().money;
    ASSERT_NE(Host().CampaignShop(), nullptr);

    EXPECT_FALSE(campaign.AfterWonMission(&testView()));
    testView().HandleServerMessages(0);
    EXPECT_EQ(HostPlayer().money, before + 40);
    ASSERT_NE(testView().OwnPlayer(), nullptr);
    EXPECT_EQ(testView().OwnPlayer()->gold, before + 40) << "the client is told its money";
    EXPECT_EQ(Host().CampaignShop()->MaxPrice(), 700);
    EXPECT_EQ(campaign.enabledMercenaries, (std::vector<WORD>{3}));
    EXPECT_TRUE(campaign.records.empty());
    EXPECT_EQ(campaign.activeMission, 10);
    EXPECT_EQ(walks, (std::vector<int>{-1}));
}

// A won main mission with a next one: the main mission's payment, and the marker walks to the
// next mission's object; the shop is not restocked.
TEST_F(CampaignHost, AWonMainMissionIsPaidAndLeadsOnToTheNextOne) {
    StartBattle();
    campaign.number = 10;
    campaign.activeMission = 10;
    campaign.payment = 250;
    campaign.shopMaxPrice = 900;
    campaign.autoNextMission = 20;
    const int before = HostPlayer().money;
    const int shopMax = Host().CampaignShop()->MaxPrice();

    EXPECT_TRUE(campaign.AfterWonMission(&testView()));
    Exchange();
    EXPECT_EQ(HostPlayer().money, before + 250);
    EXPECT_EQ(Host().CampaignShop()->MaxPrice(), shopMax);
    EXPECT_EQ(campaign.number, 20);
    EXPECT_EQ(campaign.IsTaken(20), 1);
    EXPECT_EQ(walks, (std::vector<int>{campaign.mapObject}));
}

// The town's joining heroes: the host makes one unit for each, the human of the catalogue's
// kind named from the NPC names, for the player; the list is emptied so each joins once. An
// NPC the catalogue lacks is said on the log.
TEST_F(CampaignHost, HeroesJoinThePartyOnceEach) {
    StartBattle();
    ASSERT_TRUE(LoadNpcTable());
    ASSERT_FALSE(TheNpcCatalogue().Names().empty());
    const std::string name = TheNpcCatalogue().Names()[0];
    auto named = [&] {
        int n = 0;
        TokenListIter it;
        for (Unit* u = it.First(HostPlayer().units); u; u = it.Next())
            n += u->templateName == name;
        return n;
    };
    const int units = HostPlayer().units.Count();

    campaign.joiningHeroes = {1, 255};
    campaign.SendAddHeroes(&testView());
    EXPECT_TRUE(campaign.joiningHeroes.empty());
    Exchange();
    EXPECT_EQ(HostPlayer().units.Count(), units + 1);
    EXPECT_EQ(named(), 1) << name;
    EXPECT_EQ(log.size(), 1u) << "NPC 255 is not in the sample catalogue";

    campaign.SendAddHeroes(&testView());
    Exchange();
    EXPECT_EQ(HostPlayer().units.Count(), units + 1);
}

// The companions 21 to 24 take the look the hero's class and sex give them: kind row 26 plus
// the look, and the look's name line.
TEST_F(CampaignHost, ACompanionJoinsInTheLookBesideTheHero) {
    TheNpcCatalogue().Clear();
    CNpcRecord r;
    r.number = 21;
    r.conditions = "MySex !MyClass";
    r.kindRow = kNpcCompanionRow;
    TheNpcCatalogue().Set(r);
    std::vector<std::string> names(20);
    names.insert(names.end(), {"Mf", "Ff", "Mm", "Fm"});
    TheNpcCatalogue().SetNames(names);
    const struct {
        bool mage, female;
        int row;
        const char* name;
    } cases[] = {
        {false, false, 28, "Mm"}, {false, true, 29, "Fm"}, {true, false, 26, "Mf"},
        {true, true, 27, "Ff"},
    };
    for (const auto& k : cases) {
        int row = 0;
        std::string name;
        ASSERT_TRUE(CCampaign::JoinMessage(21, k.mage, k.female, &row, &name));
        EXPECT_EQ(row, k.row);
        EXPECT_EQ(name, k.name);
    }
}

// After a battle the campaign keeps, of each hired kind, the mercenaries that lived. The
// battle's view holds the hero and its companion from the map, and the inn's mercenaries as
// they arrive (humans with their kind as NPC number) of kinds 1 to 3, some dead; a unit of
// another player and one of kind 20, which is no kind at all, count for nothing.
TEST_F(CampaignHost, ThePartyIsKeptFromTheWorldAfterABattle) {
    StartBattle();
    const int own = testView().OwnPlayerIndex();
    const struct {
        int kind, owner, life;
        DWORD flags;
    } units[] = {
        {1, own, 3, UnitFlagHuman}, {1, own, 0, UnitFlagHuman},
        {2, own, 2, UnitFlagHuman | UnitFlagMage}, {2, own, 0, UnitFlagHuman | UnitFlagMage},
        {3, own, 0, UnitFlagHuman}, {3, own + 1, 0, UnitFlagHuman},
        {20, own, 0, UnitFlagHuman}, {1, own, 0, 0},
    };
    WORD id = 40000;
    for (const auto& u : units) {
        std::unique_ptr<CUnit> unit = MakeUnit(false);
        unit->id = id++;
        unit->owner = u.owner;
        unit->npcId = static_cast<BYTE>(u.kind);
        unit->lifeState = static_cast<BYTE>(u.life);
        unit->unitFlags = u.flags;
        testView().AddObject(std::move(unit));
    }
    campaign.mercenaryMaxima = {4, 4, 4, 4};
    campaign.mercenaryCounts = {2, 2, 2, 2};
    for (int kind = 1; kind <= 4; ++kind)
        campaign.EnableMercenary(kind);
    for (int kind = 1; kind <= 3; ++kind)
        ASSERT_EQ(campaign.HireMercenary(kind), 1);

    campaign.StorePartyFromWorld(&testView());
    // One of each hired kind lived; kind 4, not hired, comes back by one.
    EXPECT_EQ(campaign.mercenaryCounts, (std::array<WORD, 15>{1, 1, 1, 3}));
    EXPECT_EQ(campaign.hired, (std::array<int, 15>{}));
    const CPartyList& list = ThePartyList();
    EXPECT_EQ(list.army.size(), 4u);
    EXPECT_EQ(list.armyFighters, 3);
    EXPECT_EQ(list.armyMages, 1);
    ASSERT_EQ(list.heroes.size(), 2u) << "the hero and its companion";
    ASSERT_GE(list.FindMainHero(), 0);
    EXPECT_EQ(list.heroes[static_cast<size_t>(list.FindMainHero())], testView().HeroUnit());
}

// The winner of the campaign enters the hall with the own hero's name and experience, the
// enemies killed and the time played; without a hero nothing happens.
TEST_F(CampaignHost, TheWinnerEntersTheHallOfFame) {
    campaign.AddToFameHall(nullptr);
    EXPECT_TRUE(campaign.fameEntries.empty());
    StartBattle();
    auto* hero = AsUnit(testView().HeroUnit());
    ASSERT_NE(hero, nullptr);
    hero->infoValueC = 1000;
    campaign.enemiesKilled = 50;
    campaign.timePlayed = 100;
    campaign.fameEntries = {{"Above", 60, 0, 0}, {"Below", 40, 0, 0}};
    campaign.AddToFameHall(&testView());
    ASSERT_EQ(campaign.fameEntries.size(), 3u);
    EXPECT_EQ(campaign.fameEntries[1], (CFameEntry{"Bob", 50, 0, 0}));
}
