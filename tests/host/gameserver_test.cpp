// The world host's life: Init for each kind, the server lock and the static data, the mission
// start's names, the end of a mission, the shutdown notice, refusing clients, shops.
#include "tests/host/hostfixture.h"

#include "platform/instancelock.h"
#include "world/objects/building.h"
#include "world/objects/effect.h"
#include "world/objects/multishop.h"
#include "world/objects/spell.h"

using namespace host_test;

namespace {

// A timed effect of the kind on the unit: its duration in sub-steps.
void PutTimedEffect(Unit& unit, WORD duration) {
    // The effect is filled in while this function still owns it. Add takes over the pointer, so
    // nothing may go through the local variable after the move.
    auto effect = std::make_unique<Effect>(unit.GetWorld());
    effect->durationKind = kEffectTimed;
    effect->modifier = 6; // health
    effect->SetDuration(duration);
    unit.effects.Add(std::move(effect));
}

} // namespace

TEST_F(HostTest, InitSetsTheFlagsOfEachKind) {
    struct Row {
        int kind;
        bool multiplayer;
        int localPlayer;
        int charactersWithClients;
    };
    // One row per kind: the two network kinds differ in localPlayer, and the single-player kind is
    // the one that leaves multiplayer and charactersWithClients off.
    for (const Row& row : {Row{kServerNetwork, true, 0, 1}, Row{kServerNetworkPlaying, true, 1, 1},
                           Row{kServerSinglePlayer, false, 1, 0}}) {
        SCOPED_TRACE(row.kind);
        CGameServer& h = MakeHost(row.kind);
        EXPECT_EQ(h.GetWorld().multiplayerMission, row.multiplayer);
        EXPECT_EQ(h.localPlayer, row.localPlayer);
        EXPECT_EQ(h.charactersWithClients, row.charactersWithClients);
        EXPECT_FALSE(h.IsMissionRunning());
        EXPECT_EQ(h.mapName, "1.tvm");
        EXPECT_EQ(h.difficulty, 2);
        // Spell prototypes 1 to 28, each of its own id, and the object ids afresh.
        EXPECT_EQ(h.SpellPrototype(0), nullptr);
        // The valid ids run from 1 to kSpellPrototypes, so 0 and 29 probe the cell just outside
        // each end and must give null.
        EXPECT_EQ(h.SpellPrototype(29), nullptr);
        for (int id = 1; id <= kSpellPrototypes; ++id) {
            ASSERT_NE(h.SpellPrototype(id), nullptr);
            EXPECT_EQ(h.SpellPrototype(id)->spellId, id);
        }
        EXPECT_EQ(h.GetWorld().ObjectIds().FreeCount(), 65535);
        // Dropped by hand so that each pass starts with no host. MakeHost's assignment would
        // otherwise destroy the old host only after the new one had been constructed over the same
        // driver and tables.
        host.reset();
    }
}

TEST_F(HostTest, ANetworkHostHoldsTheMachinesServerLockUntilItGoes) {
    MakeHost(kServerNetworkPlaying);
    // Another network host of the machine is refused, a single-player one never looks.
    for (int kind : {kServerNetwork, kServerNetworkPlaying}) {
        // Each extra host gets tables of its own. The fixture's are already loaded by the first
        // host, so they could not show whether the refused one read anything.
        CStaticData data;
        CGameServer second(Parts(data));
        EXPECT_EQ(second.Init(kind), kHostAnotherServer);
        EXPECT_FALSE(data.IsLoaded()); // refused before anything was read
    }
    {
        CStaticData data;
        CGameServer single(Parts(data));
        EXPECT_EQ(single.Init(kServerSinglePlayer), kHostOk);
    }
    // Any other holder of the lock counts too (another process takes it the same way).
    host.reset();
    {
        CInstanceLock other;
        // The text has to match the lock name the host uses letter for letter, spelling included.
        // With any other name the two would not collide and Init would succeed.
        ASSERT_TRUE(other.TryAcquire("TARVEL Server Avalible"));
        CStaticData data;
        CGameServer second(Parts(data));
        EXPECT_EQ(second.Init(kServerNetwork), kHostAnotherServer);
    }
    // Once it is given up, a network host starts.
    CStaticData data;
    // The stand-alone lock ended with the block above, and so did the host it refused, so neither
    // stands in the way of this one.
    CGameServer next(Parts(data));
    EXPECT_EQ(next.Init(kServerNetwork), kHostOk);
}

TEST_F(HostTest, InitGivesTwoWhenTheStaticDataDoNotLoadAndLetsTheLockGo) {
    // SetUp has already pointed BaseDir at the sample game, so it is moved to an empty folder
    // before Init reads it.
    SetBaseDir(dir.MakeDir("empty"));
    host = std::make_unique<CGameServer>(Parts(tables));
    EXPECT_EQ(host->Init(kServerNetwork), kHostNoStaticData);
    EXPECT_EQ(host->SpellPrototype(1), nullptr);
    // The store said why on the host's console.
    EXPECT_NE(std::find(console.lines.begin(), console.lines.end(), "Error loading .csv files"),
              console.lines.end());

    SetBaseDir(testing_support::GameDir());
    CStaticData data;
    CGameServer next(Parts(data));
    // The failed host is still alive in the fixture. This success therefore shows that the failing
    // Init itself gave the lock up, rather than the host's destructor.
    EXPECT_EQ(next.Init(kServerNetwork), kHostOk);
}

TEST_F(HostTest, TheBaseFolderComesFromTheSettingsWithASeparator) {
    // A backslash is added unless the value already ends in either kind of separator, and an empty
    // value stays empty. The last row is cut before the separator goes on: 300 letters become 255,
    // plus one backslash makes 256 characters.
    const std::pair<std::string, std::string> rows[] = {
        {"", ""},
        {"srv", "srv\\"},
        {"data\\srv\\", "data\\srv\\"},
        {"/opt/tarvel/", "/opt/tarvel/"},
        {std::string(300, 'a'), std::string(255, 'a') + "\\"},
    };
    for (const auto& [value, expected] : rows) {
        SetBaseDir(value);
        EXPECT_EQ(ReadServerBaseDir(), expected) << value;
    }
}

TEST_F(HostTest, TheMapNameGivesTheMissionAndItsDescription) {
    struct Row {
        const char* map;
        int result;
        int mission;
        const char* description;
    };
    // An all-digit name gives the mission number, so 12 gives 12, while "7b" gives 0 and not 7.
    // The extension is matched in either case. The description's path comes out in lower case
    // ("maps\7b.ini"), but the map's name reaches the loader as typed.
    const Row rows[] = {
        {"12.TVM", kHostOk, 12, "12.ini"},
        {"abc.tvm", kHostOk, 0, "abc.ini"},
        {"Maps\\7b.tvm", kHostOk, 0, "maps\\7b.ini"},
        {"abc.map", kHostNoMapName, 0, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.map);
        CGameServer& h = MakeHost();
        // The log belongs to the fixture and outlives each host, so the previous row's calls have
        // to be cleared before the exact comparison.
        loader.calls.clear();
        EXPECT_EQ(h.StartMission(row.map), row.result);
        // The name is stored even when the start is refused, as the "abc.map" row shows.
        EXPECT_EQ(h.mapName, row.map);
        if (row.description) {
            const std::string base = testing_support::GameDir() + "\\";
            // Comparing the whole list fixes the order too: description and number come before the
            // map, and everything placed on the map comes after it.
            EXPECT_EQ(loader.calls,
                      (std::vector<std::string>{
                          "description " + base + "World\\Mission\\" + row.description,
                          "number " + std::to_string(row.mission), std::string("map ") + row.map,
                          "outposts", "players", "items alt", "items 0"}));
            EXPECT_TRUE(h.IsMissionRunning());
        } else {
            EXPECT_TRUE(loader.calls.empty());
            EXPECT_FALSE(h.IsMissionRunning());
        }
        EXPECT_EQ(h.missionNumber, row.mission);
        host.reset();
    }
}

TEST_F(HostTest, AStartedMissionRunsFromSubStepZeroAndTellsTheClients) {
    CGameServer& h = MakeHost(kServerNetworkPlaying);
    // The client joins before the start so that it is there to be sent the start signal.
    AddClient(16);
    // These two options take "outposts" and "items 0" out of the expected calls, while "items alt"
    // still comes.
    h.options.skipOutposts = 1;
    h.options.skipItems = 1;
    // A value other than zero, so that the zero checked below must come from StartMission.
    world().subStepCounter = 40;
    ASSERT_EQ(h.StartMission("3.tvm"), kHostOk);
    EXPECT_EQ(loader.calls,
              (std::vector<std::string>{"description " + testing_support::GameDir() +
                                            "\\World\\Mission\\3.ini",
                                        "number 3", "map 3.tvm", "players", "items alt"}));
    EXPECT_EQ(world().subStepCounter, 0u);
    EXPECT_EQ(world().roundCounter, 0u);
    EXPECT_NE(world().Map(), nullptr);
    EXPECT_EQ(world().Ai(), h.Ai());
    EXPECT_EQ(Types(16), std::vector<int>{MsgSrvSignal183});

    // With a mission number set, the number names the description whatever the map is.
    loader.calls.clear();
    // The number 3 is left from the first start. Without it this name would be refused, because it
    // lacks the .tvm extension, as "abc.map" is in the test above.
    EXPECT_EQ(h.StartMission("other.map"), kHostOk);
    EXPECT_EQ(loader.calls.front(),
              "description " + testing_support::GameDir() + "\\World\\Mission\\3.ini");
}

TEST_F(HostTest, AnUnreadableMapStartsNothing) {
    CGameServer& h = MakeHost(kServerNetworkPlaying);
    AddClient(16);
    // The fake loader then posts its error and returns before it sets a map or makes an AI, which
    // is why the world's map is still null below.
    loader.mapFails = true;
    EXPECT_EQ(h.StartMission("5.tvm"), kHostMapUnreadable);
    EXPECT_FALSE(h.IsMissionRunning());
    EXPECT_EQ(world().Map(), nullptr);
    EXPECT_TRUE(Types(16).empty());
    // The line comes from the fake loader. Finding it last shows that the host posts nothing of
    // its own after it.
    EXPECT_EQ(console.lines.back(), "Map error :File not found, in 5.tvm");
}

TEST_F(HostTest, WithoutALoaderNoMapIsRead) {
    HostSetup setup = Parts(tables);
    // MakeHost would always install the fake loader, so the setup is changed and the host made by
    // hand.
    setup.missionLoader = nullptr;
    host = std::make_unique<CGameServer>(setup);
    ASSERT_EQ(host->Init(kServerSinglePlayer), kHostOk);
    EXPECT_EQ(host->StartMission("1.tvm"), kHostMapUnreadable);
    EXPECT_FALSE(host->IsMissionRunning());
}

// After a mission: computer players and "Self" are gone, a client's player keeps its human
// units healed and its other units are deleted; the clients hear 184 and a tick of 1.
TEST_F(HostTest, EndingAMissionKeepsTheClientsHumansForTheNext) {
    CGameServer& h = MakeHost(kServerNetworkPlaying);
    Unit* human = nullptr;
    Unit* pet = nullptr;
    // This runs inside LoadMap once the map and the AI exist, which AddUnit needs to place units.
    // The pointers are captured by reference for the checks after the mission.
    loader.build = [&](CGameServer&) {
        Player& client = AddClient(16, "Alice");
        client.entered = 1;
        human = &AddUnit(client, 40);
        human->maxHitPoints = 50;
        human->hitPoints = 3;
        human->maxMana = 20;
        human->mana = 1;
        // Lasts well past the 20 ticks run below, so an empty effect list at the end means
        // EndMission removed it, not that it ran out.
        PutTimedEffect(*human, 100);
        // AddUnit puts each unit in a group of its own, so the pet's group can be deleted without
        // touching the human's.
        pet = &AddUnit(client, 70);
        client.hero = human;
        Player& monsters = AddPlayer(2, 1, "Monsters");
        AddUnit(monsters, 70);
        Player& self = AddPlayer(1, 0, "Self");
        AddUnit(self, 40);
    };
    ASSERT_EQ(h.StartMission("1.tvm"), kHostOk);
    for (int i = 0; i < 20; ++i)
        h.Tick();
    // Throws away what the start and the ticks sent, leaving only the messages of the end for the
    // later check.
    Received(16);
    // The pet is deleted by EndMission, which would leave the raw pointer dangling. The Ref reads
    // null instead.
    const Ref<Unit> petRef(pet);
    // Decaying once the rounds are over (a round would find the hero gone and end the party).
    human->decayStage = 1;

    h.EndMission();
    EXPECT_FALSE(h.IsMissionRunning());
    // With the number back at 0, the next start takes its mission from the map's name again.
    EXPECT_EQ(h.missionNumber, 0);
    EXPECT_EQ(world().subStepCounter, 0u);
    EXPECT_EQ(world().Map(), nullptr);
    EXPECT_EQ(h.Ai(), nullptr);
    EXPECT_EQ(world().Ai(), nullptr);
    // The fake AI counts its own destruction, so 1 means it was destroyed exactly once.
    EXPECT_EQ(ai.deleted, 1);
    EXPECT_TRUE(world().LiveUnits().IsEmpty());
    EXPECT_EQ(loader.calls.back(), "end");

    PlayerList& players = world().Players();
    EXPECT_EQ(players.FindByName("Monsters"), nullptr);
    EXPECT_EQ(players.FindByName("Self"), nullptr);
    Player* alice = players.FindByName("Alice");
    ASSERT_NE(alice, nullptr);
    EXPECT_EQ(alice->entered, 0);
    EXPECT_EQ(alice->units.Count(), 1);
    EXPECT_EQ(alice->units.Head(), human);
    EXPECT_EQ(petRef.Get(), nullptr); // deleted with its group
    EXPECT_EQ(human->hitPoints, 50);
    EXPECT_EQ(human->mana, 20);
    EXPECT_EQ(human->decayStage, 0);
    EXPECT_TRUE(human->effects.IsEmpty());

    const std::vector<Bytes> sent = Received(16);
    // Other messages may come first, so only the last two are pinned: the signal and then the
    // tick. The tick's value is one above the counter, which is back at 0, hence 1.
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[sent.size() - 2][0], MsgSrvSignal184);
    EXPECT_EQ(TickValues({sent.back()}), std::vector<LONG>{1});

    // A Tick after the end changes and sends nothing.
    h.Tick();
    EXPECT_EQ(world().subStepCounter, 0u);
    EXPECT_TRUE(Received(16).empty());
}

TEST_F(HostTest, TheLocalGameKeepsSelfForTheNextMission) {
    CGameServer& h = MakeHost(kServerSinglePlayer);
    loader.build = [&](CGameServer&) {
        Player& self = AddPlayer(1, 0, "Self");
        Unit& hero = AddUnit(self, 33);
        // Wounded on purpose, so that full hit points afterwards can only come from the healing.
        hero.hitPoints = 1;
        AddUnit(self, 64);
        AddPlayer(2, 1, "Orcs");
    };
    ASSERT_EQ(h.StartMission("2.tvm"), kHostOk);
    // An arbitrary value away from 2, so that the check at the end proves the id counter was set
    // back.
    world().Players().nextId = 9;
    h.PrepareLocalGame();
    Player* self = world().Players().FindByName("Self");
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->units.Count(), 1);
    EXPECT_EQ(self->units.Head()->hitPoints, self->units.Head()->maxHitPoints);
    EXPECT_EQ(world().Players().FindByName("Orcs"), nullptr);
    EXPECT_EQ(world().Players().nextId, 2); // single player
}

TEST_F(HostTest, TheShutdownNoticeAndALastTickGoOutWhenTheHostGoes) {
    CGameServer& h = MakeHost(kServerNetworkPlaying);
    AddClient(16);
    ASSERT_EQ(h.StartMission("1.tvm"), kHostOk);
    for (int i = 0; i < 5; ++i)
        h.Tick();
    Received(16);
    host.reset();
    // The messages can still be read because the driver and the transport belong to the fixture
    // and outlive the host.
    const std::vector<Bytes> sent = Received(16);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0][0], MsgServerShutdown);
    // Five ticks brought the counter to 5, and the last tick carries the next value, 6.
    EXPECT_EQ(TickValues(sent), std::vector<LONG>{6});
    EXPECT_EQ(ai.deleted, 1);
}

TEST_F(HostTest, ARefusedClientHearsWhyUnderTheRefusedIdAndIsDropped) {
    MakeHost(kServerNetworkPlaying);
    // A client with a player that happens to carry the refused id must hear nothing of it.
    CBufferManager* bystander = transport.Accept(ClientId(3));
    CBufferManager* refused = transport.Accept(ClientId(4));
    // As in AddClient, the driver is updated after Accept and before a player id is set on the
    // connection.
    driver.Update();
    bystander->SetPlayerId(kRefusedPlayerId);
    const DWORD bystanderId = ClientId(3);
    const DWORD refusedId = ClientId(4);

    host->RejectClient(*refused, 0, "Incorrect password");
    // Checked before TakePackets, which removes the refused client's packets from the same list.
    for (const auto& [client, packet] : transport.sent)
        EXPECT_NE(client, bystanderId);
    const std::vector<Bytes> sent =
        notify_test::ReadPackets(notify_test::TakePackets(transport, refusedId));
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0][0], MsgChat);
    EXPECT_STREQ(notify_test::Decode<CMsgText>(sent[0])->Text(), "Incorrect password");
    EXPECT_EQ(sent[1][0], MsgServerError);
    const auto error = notify_test::Decode<CMsgEvent>(sent[1]);
    EXPECT_EQ(error->value1, 0);
    EXPECT_EQ(error->value2, 0);
    EXPECT_EQ(sent[2][0], MsgTick);
    EXPECT_EQ(transport.dropped, std::vector<DWORD>{refusedId});

    // Without a text only the error and the tick.
    transport.sent.clear();
    CBufferManager* second = transport.Accept(ClientId(5));
    driver.Update();
    host->RejectClient(*second, 7, "");
    EXPECT_EQ(notify_test::TypesOf(
                  notify_test::ReadPackets(notify_test::TakePackets(transport, ClientId(5)))),
              (std::vector<int>{MsgServerError, MsgTick}));
    // Taking the second client's packets emptied the list, so nobody else was sent anything.
    EXPECT_TRUE(transport.sent.empty());
}

TEST_F(HostTest, ARefusedPlayerHearsWhyAndHasLeft) {
    CGameServer& h = MakeHost(kServerNetworkPlaying);
    // AddClient sets both admitted and inMission to 1, so the zeros below are the work of
    // RejectPlayer.
    Player& p = AddClient(16);
    h.RejectPlayer(p, 5, "Server full");
    EXPECT_EQ(Types(16), (std::vector<int>{MsgChat, MsgServerError, MsgTick}));
    EXPECT_EQ(p.admitted, 0);
    EXPECT_EQ(p.inMission, 0);
}

TEST_F(HostTest, ShopsAreTheCampaignsWhileItsFlagIsSet) {
    CGameServer& h = MakeHost(kServerSinglePlayer);
    loader.build = [&](CGameServer& server) {
        World& w = server.GetWorld();
        // The shop goes in first, which is why Head() below returns it. The plain building is
        // there to show that a building of another class does not count as a shop.
        w.Buildings().AddWithNewId(std::make_unique<Shop>(w, CLocation(30, 30, w.Map())));
        w.Buildings().AddWithNewId(std::make_unique<Building>(w, CLocation(40, 40, w.Map())));
    };
    ASSERT_EQ(h.StartMission("1.tvm"), kHostOk);
    ASSERT_NE(h.CampaignShop(), nullptr);
    // One cell in from the corner given to each building, so the lookup has to cover the
    // building's area and not just its own location.
    const CLocation atShop(31, 31, world().Map());
    const CLocation atHouse(41, 41, world().Map());
    const CLocation nowhere(5, 5, world().Map());
    // While the flag is set the cell makes no difference: even an empty one gives the campaign's
    // shop.
    EXPECT_EQ(h.FindShopAt(nowhere), h.CampaignShop());
    EXPECT_EQ(h.FindShopAt(atShop), h.CampaignShop());

    // With the flag off the lookup goes by the cell, and a house or bare ground gives null, which
    // callers have to expect.
    h.campaignShop = 0;
    Building* shop = world().Buildings().Head();
    EXPECT_EQ(h.FindShopAt(atShop), shop);
    EXPECT_EQ(h.FindShopAt(atHouse), nullptr);
    EXPECT_EQ(h.FindShopAt(nowhere), nullptr);
}
