// The clients' requests through the host's dispatcher, type by type: leaving, saving, loading
// and shutting down, gold, shops and the tavern, training and money, diplomacy, the players'
// settings, hiring, the player's state, chat and relayed texts.
#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>

#include "ai/aicontroller.h"
#include "foundation/files/filesystem.h"
#include "host/requests.h"
#include "platform/clock.h"
#include "tests/host/requestfixture.h"
#include "tests/support/tempdir.h"
#include "world/lists/buildinglist.h"
#include "world/lists/sacklist.h"
#include "world/map/worldmap.h"
#include "world/npcs/npccatalogue.h"
#include "world/objects/building.h"
#include "world/objects/item.h"
#include "world/objects/multishop.h"
#include "world/objects/sack.h"
#include "world/objects/tavern.h"

using namespace host_test;

namespace {

int GoldOnGround(World& world) {
    int gold = 0;
    SackList::Iter it;
    for (Sack* s = it.First(world.Sacks()); s; s = it.Next())
        gold += s->gold;
    return gold;
}

} // namespace

TEST(SaveFileName, OnlyPlainSavedGameNamesPass) {
    for (const char* bad : {"..\\x.sav", "C:\\x.sav", "\\x.sav", "a/b.sav", "a\\b.sav", "/x.sav",
                            "x\x01.sav", "x\n.sav", "..", ".sav", "game.txt", "game", "", "a b.sav",
                            "passbase.txt", "World\\Data\\Units.csv"}) {
        EXPECT_FALSE(SaveFileName(bad).has_value()) << bad;
    }
    EXPECT_FALSE(SaveFileName(std::string(kMaxSaveNameLength, 'a') + ".sav").has_value());
    for (const char* good : {"game0001.sav", "Game9999.SAV", "my-save_2.sav"})
        EXPECT_EQ(SaveFileName(good), std::optional<std::string>(good));
}

TEST(TrainingPrice, GrowsByATenthPerLevel) {
    EXPECT_EQ(TrainingPrice(0), 200);
    EXPECT_EQ(TrainingPrice(1), 220);
    EXPECT_EQ(TrainingPrice(10), 518);
    EXPECT_EQ(TrainingPrice(10000), INT_MAX);
}

TEST_F(RequestTest, LeavingTheMissionClearsTheFlag) {
    Start();
    ASSERT_EQ(player->inMission, 1);
    SendSignal(MsgClientSignal5);
    EXPECT_EQ(player->inMission, 0);
}

TEST_F(RequestTest, OnlyTheLocalLinkOrAnAllowedPlayerSavesAndOnlyUnderAPlainName) {
    Start(kServerNetworkPlaying);
    std::vector<std::string> written;
    host->SetSaveWriter([&](const std::string& name) { written.push_back(name); });

    // A remote client: refused whatever the name, until the operator allows its player.
    SendText(MsgClientText7, 0, "game0001.sav");
    EXPECT_TRUE(written.empty());
    host->AllowRemoteSaves(kClient, true);
    for (const char* bad : {"..\\x.sav", "C:\\x.sav", "\\x.sav", "a/b.sav", "x\x02.sav"})
        SendText(MsgClientText7, 0, bad);
    EXPECT_TRUE(written.empty());
    SendText(MsgClientText7, 0, "game0002.sav");
    EXPECT_EQ(written, std::vector<std::string>{"game0002.sav"});
    host->AllowRemoteSaves(kClient, false);
    SendText(MsgClientText7, 0, "game0003.sav");
    EXPECT_EQ(written.size(), 1u);

    // The local link saves without leave, but also only under a plain name.
    LinkLocalClient();
    CMsgText save;
    save.type = MsgClientText7;
    save.SetText("..\\passbase.txt");
    SendLocal(save);
    save.SetText("game0004.sav");
    SendLocal(save);
    EXPECT_EQ(written, (std::vector<std::string>{"game0002.sav", "game0004.sav"}));
}

TEST_F(RequestTest, ASaveRequestWithoutAWriterSavesTheGameThatLoadsAgain) {
    Start(kServerNetworkPlaying);
    testing_support::TempDir dir;
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    LinkLocalClient();
    CMsgText save;
    save.type = MsgClientText7;
    save.SetText("game0005.sav");
    SendLocal(save);
    std::filesystem::current_path(before);

    ASSERT_TRUE(testing_support::Exists(dir / "game0005.sav"));
    EXPECT_TRUE(Posted("Saving to:game0005.sav"));
    EXPECT_EQ(host->LoadGame(dir / "game0005.sav"), 0);
}

TEST_F(RequestTest, LoadingIsRefusedAndOnlyTheLocalLinkStopsTheHost) {
    Start(kServerNetworkPlaying);
    SendText(MsgClientText8, 0, "game0001.sav");
    EXPECT_TRUE(Posted("Loading not suppported now."));

    SendSignal(MsgClientSignal9);
    EXPECT_EQ(host->stopRequested, 0);
    EXPECT_FALSE(Posted("Client request shutdown."));
    LinkLocalClient();
    CNetMessage stop(MsgClientSignal9);
    SendLocal(stop);
    EXPECT_EQ(host->stopRequested, 1);
    EXPECT_TRUE(Posted("Client request shutdown."));
}

TEST_F(RequestTest, DroppedGoldLandsWithinTwoCellsOrAtTheUnit) {
    Start();
    player->money = 100;
    struct Case {
        LONG amount;
        int dx, dy;
        int moneyAfter;
        int atX, atY; // where the sack lies; 0 for none
    };
    const Case cases[] = {
        {0, 0, 0, 100, 0, 0},   {-5, 0, 0, 100, 0, 0}, {101, 0, 0, 100, 0, 0},
        {10, 2, -2, 90, 22, 18}, {10, 3, 0, 80, 20, 20}, {10, 0, -3, 70, 20, 20},
    };
    Received(kClient);
    int moneyBefore = player->money;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        SendEvent(MsgClientEvent35, c.amount, (20 + c.dx) | (20 + c.dy) << 8);
        EXPECT_EQ(player->money, c.moneyAfter);
        EXPECT_EQ(GoldOnGround(world()), 100 - c.moneyAfter);
        // The client is told its new total when the gold was dropped, and nothing otherwise.
        const auto told = Events(Received(kClient), MsgMoney);
        if (c.moneyAfter == moneyBefore) {
            EXPECT_TRUE(told.empty());
        } else {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0]->value1, c.moneyAfter);
        }
        moneyBefore = c.moneyAfter;
        if (c.atX != 0) {
            Sack* sack = world().Sacks().SackAtCell(static_cast<WORD>(c.atX | c.atY << 8));
            ASSERT_NE(sack, nullptr);
        }
    }
    EXPECT_EQ(GoldOnGround(world()), 30);
}

TEST_F(RequestTest, AHeroEntersAndLeavesTheCampaignShop) {
    Unit& h = Start();
    Shop& shop = *host->CampaignShop();
    SendWord(50, h.Id());
    EXPECT_NE(shop.Trade().FindInstance(h), nullptr);
    EXPECT_EQ(player->lastShopCell, 20 | 20 << 8);
    SendWord(54, h.Id());
    EXPECT_EQ(shop.Trade().FindInstance(h), nullptr);

    // Another player's unit can't be sent in.
    Player& other = AddPlayer(3, 1, "Orcs");
    Unit& theirs = AddUnit(other, 70, 30, 30);
    SendWord(50, theirs.Id());
    EXPECT_EQ(shop.Trade().FindInstance(theirs), nullptr);
    EXPECT_TRUE(Posted("Order error: Player 16 have no unit #" + std::to_string(theirs.Id())));
}

TEST_F(RequestTest, OnAMultiplayerHostTheShopStandingThereServesAndTheHeroLeavesTheMap) {
    Unit& h = Start(kServerNetworkPlaying);
    host->campaignShop = 0;
    // No shop near the hero: nothing.
    SendWord(50, h.Id());
    EXPECT_EQ(host->CampaignShop()->Trade().FindInstance(h), nullptr);
    EXPECT_TRUE(world().LiveUnits().Contains(&h));

    Shop& shop = static_cast<Shop&>(
        *world().Buildings().Add(std::make_unique<Shop>(world(), CLocation(19, 19, world().Map()))));
    SendWord(50, h.Id());
    EXPECT_NE(shop.Trade().FindInstance(h), nullptr);
    EXPECT_FALSE(world().LiveUnits().Contains(&h));
    EXPECT_NE(h.flags & kUnitOffMap, 0);
    SendWord(54, h.Id());
    EXPECT_EQ(shop.Trade().FindInstance(h), nullptr);
    EXPECT_TRUE(world().LiveUnits().Contains(&h));
    EXPECT_EQ(h.flags & kUnitOffMap, 0);
}

// The sample multiplayer map "fords.tvm" on the game's host, as the game folder has it (its
// description, the NPC catalogue), with a client that joined, chose its hero and entered.
class SampleShopTest : public JoinTest {
protected:
    void SetUp() override {
        JoinTest::SetUp();
        saved = ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
        MountArchive("scenario.res");
        MountArchive("main.res");
        ASSERT_TRUE(npcs.Load());
        HostSetup setup;
        setup.driver = &driver;
        setup.console = &console;
        setup.tables = &tables;
        setup.npcs = &npcs;
        host = std::make_unique<CGameServer>(GameHostSetup(setup));
        ASSERT_EQ(host->Init(kServerNetwork), kHostOk);
        ASSERT_EQ(host->StartMission("fords.tvm"), kHostOk);
        for (WORD n : {1, 2}) {
            CBufferManager& c = Connect(n);
            Join(c, n == 1 ? "Anna" : "Bert", n, 0);
            ChooseHero(c, 30, 30, 30, 30, 1, 1);
            Enter(c, 0);
        }
        anna = world().Players().FindByName("Anna");
        ASSERT_NE(anna, nullptr);
        ASSERT_NE(anna->hero.Get(), nullptr);
        Building* building = world().Buildings().FindIf(
            [](const Building& b) { return b.IsKindOf(Shop::Class); });
        ASSERT_NE(building, nullptr);
        shop = static_cast<Shop*>(building);
    }
    void TearDown() override {
        JoinTest::TearDown();
        ReplaceFileSystem(std::move(saved));
    }
    // Puts Anna's hero on a free cell at the shop's door.
    void HeroToTheShop() {
        Unit& hero = *anna->hero.Get();
        CWorldMap& map = *world().Map();
        for (int dy = 3; dy >= -1; --dy)
            for (int dx = 3; dx >= -1; --dx) {
                const int x = shop->location.X() + dx;
                const int y = shop->location.Y() + dy;
                if (host->FindShop(CLocation(x, y, &map)) == shop && map.CanTeleportTo(hero, x, y)) {
                    ASSERT_TRUE(map.TeleportUnit(hero, x, y));
                    return;
                }
            }
        FAIL() << "no free cell at the shop's door";
    }
    void ShopRequest(BYTE type) {
        CMsgWordParam m;
        m.type = type;
        m.value = anna->hero.Get()->Id();
        Send(*ConnectionOf(1), m);
    }
    CBufferManager* ConnectionOf(WORD n) {
        for (CBufferManager* c : driver.Connections())
            if (c->GetClientId() == ClientId(n))
                return c;
        return nullptr;
    }

    CNpcCatalogue npcs;
    std::unique_ptr<CFileSystem> saved;
    Player* anna = nullptr;
    Shop* shop = nullptr;
};

// Entering the shop sends the customer its four pages whole, each slot of each page a record
// of the item there, though the pages run past a packet; leaving it, every player hears of the
// shop again.
TEST_F(SampleShopTest, AClientEnteringTheShopReceivesEveryPageWholeAndAllHearItLeave) {
    HeroToTheShop();
    Received(1);
    Received(2);
    ShopRequest(50);
    const CMultiShopInstance* inside = shop->Trade().FindInstance(*anna->hero.Get());
    ASSERT_NE(inside, nullptr);
    const std::vector<Bytes> got = Received(1);
    size_t bytes = 0;
    for (const Bytes& m : got)
        bytes += m.size();
    EXPECT_GT(bytes, static_cast<size_t>(kPacketPayloadSize)) << "more than one packet";

    // The item lists of pages 1 to 4 are of kinds 5 to 8.
    constexpr int kFirstPageList = 5;
    const auto lists = OfType<CMsgItemList>(got, MsgItemList);
    for (int page = 1; page <= kShopPages; ++page) {
        SCOPED_TRACE(page);
        const CShopShelfView& shelf = inside->Shelf(page);
        ASSERT_GT(shelf.SlotCount(), 0);
        const auto list = std::find_if(lists.begin(), lists.end(), [page](const auto& l) {
            return l->kind == kFirstPageList + page - 1;
        });
        ASSERT_NE(list, lists.end());
        EXPECT_EQ((*list)->owner, shop->Id());
        ASSERT_EQ((*list)->records, shelf.SlotCount());
        int offset = 0;
        ItemRecordView record;
        for (int slot = 0; slot < shelf.SlotCount(); ++slot) {
            ASSERT_TRUE((*list)->NextRecord(offset, record)) << slot;
            const Item* item = shelf.SlotAt(slot);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(record.typeId, item->typeId) << slot;
            EXPECT_EQ(record.count, item->count) << slot;
        }
        EXPECT_FALSE((*list)->NextRecord(offset, record));
    }

    ShopRequest(54);
    EXPECT_EQ(shop->Trade().FindInstance(*anna->hero.Get()), nullptr);
    for (WORD n : {1, 2}) {
        SCOPED_TRACE(n);
        const auto buildings = OfType<CMsgBuilding>(Received(n), MsgBuilding);
        ASSERT_EQ(buildings.size(), 1u);
        EXPECT_EQ(buildings[0]->buildingId, shop->Id());
    }
}

TEST_F(RequestTest, TrainingCostsItsPriceAndRaisesTheSkill) {
    Humanoid& h = Start();
    player->money = 1000;
    const short before = h.damage.skills[kSkillAxe];
    SendEvent(61, h.Id(), kSkillAxe);
    EXPECT_EQ(player->money, 1000 - TrainingPrice(before));
    EXPECT_EQ(h.damage.skills[kSkillAxe], before + 1);
    auto updates = Received(kClient);
    EXPECT_FALSE(updates.empty());

    h.damage.skills[kSkillAxe] = 10;
    SendEvent(64, h.Id(), kSkillAxe);
    auto prices = Events(Received(kClient), MsgSrvEvent132);
    ASSERT_EQ(prices.size(), 1u);
    EXPECT_EQ(prices[0]->value1, 518);
    h.damage.skills[kSkillBlade] = 0;
    SendEvent(64, h.Id(), kSkillBlade);
    prices = Events(Received(kClient), MsgSrvEvent132);
    ASSERT_EQ(prices.size(), 1u);
    EXPECT_EQ(prices[0]->value1, 200);
    player->money = 1000;
    // Too dear, a skill outside 1..5, or an index outside 0..5: nothing.
    player->money = 10;
    SendEvent(61, h.Id(), kSkillBlade);
    player->money = 1000;
    SendEvent(61, h.Id(), 0);
    SendEvent(61, h.Id(), 6);
    SendEvent(64, h.Id(), 6);
    EXPECT_EQ(player->money, 1000);
    EXPECT_TRUE(Events(Received(kClient), MsgSrvEvent132).empty());
}

TEST_F(RequestTest, SinglePlayerRequestsDoNothingOnAMultiplayerHost) {
    Humanoid& h = Start(kServerNetworkPlaying);
    player->money = 1000;
    const int units = player->units.Count();
    SendEvent(61, h.Id(), kSkillAxe);
    SendEvent(62, 500);
    SendEvent(63, 0, 500);
    SendEvent(64, h.Id(), kSkillAxe);
    SendText(MsgClientText73, 1, "Hired");
    SendEvent(MsgTalkToNpc, 50);
    EXPECT_EQ(player->money, 1000);
    EXPECT_EQ(player->units.Count(), units);
    EXPECT_TRUE(Received(kClient).empty());
    EXPECT_EQ(host->CampaignTavern()->Offered(1), nullptr);
}

TEST_F(RequestTest, MoneyAndRestockInSinglePlayer) {
    Start();
    player->money = 100;
    SendEvent(62, 50);
    EXPECT_EQ(player->money, 150);
    auto money = Events(Received(kClient), MsgMoney);
    ASSERT_EQ(money.size(), 1u);
    EXPECT_EQ(money[0]->value1, 150);

    SendEvent(63, 0, 500);
    EXPECT_EQ(host->CampaignShop()->MaxPrice(), 500);
    EXPECT_GT(host->CampaignShop()->Trade().Shelf(4).SlotCount(), 0);
}

// The campaign's shop takes its price range (63: the minimum, then the maximum) and restocks
// its armour, weapons and magic items within it: nothing cheaper than the minimum.
TEST_F(RequestTest, TheShopRestocksWithinTheCampaignsPriceRange) {
    Start();
    Shop& shop = *host->CampaignShop();
    for (const auto& [low, high] : {std::pair{20, 500}, std::pair{50, 800}, std::pair{0, 150}}) {
        SCOPED_TRACE(low);
        SendEvent(63, low, high);
        EXPECT_EQ(shop.MinPrice(), low);
        EXPECT_EQ(shop.MaxPrice(), high);
        int priced = 0, cheapest = INT_MAX;
        for (int page = 1; page <= 3; ++page) {
            const CMultiShopShelf& shelf = shop.Trade().Shelf(page);
            for (int slot = 0; slot < shelf.SlotCount(); ++slot, ++priced)
                cheapest = std::min(cheapest, shelf.SlotAt(slot)->Price());
        }
        EXPECT_GT(priced, 0);
        EXPECT_GE(cheapest, low);
    }
    // A minimum below 0 is none.
    SendEvent(63, -5, 300);
    EXPECT_EQ(shop.MinPrice(), 0);
}

TEST_F(RequestTest, DiplomacyWordsSetTheSendersRowUpToTheTable) {
    Start(kServerNetworkPlaying);
    Player& orcs = AddPlayer(3, 1, "Orcs");
    Player& far = AddPlayer(60, 1, "Far");
    CAiController& controller = dynamic_cast<CAiController&>(*host->Ai());
    controller.AddPlayer(orcs);

    CMsgWordArray m;
    m.type = MsgClientWords69;
    m.count = 61;
    m.words[3] = 0x0A; // only the low three bits count
    m.words[60] = 1;
    Send(Client(), m);
    EXPECT_EQ(controller.Relation(kClient, 3), 2);
    EXPECT_EQ(RelationBetween(&controller, kClient, far.id), 0);

    // Fewer words than the ids: the players past them keep their relations.
    m.count = 2;
    m.words[3] = 1;
    Send(Client(), m);
    EXPECT_EQ(controller.Relation(kClient, 3), 2);
}

TEST_F(RequestTest, ParametersSetTheAiSettingsAndTheStrength) {
    Humanoid& h = Start();
    struct Case {
        int value, percent;
    };
    for (const Case& c : {Case{1, 50}, Case{95, 95}, Case{101, 95}, Case{0, 100}, Case{-1, 100}}) {
        SendEvent(MsgClientEvent70, 3, c.value);
        EXPECT_EQ(player->manaReservePercent, c.percent) << c.value;
    }
    SendEvent(MsgClientEvent70, 1, 2);
    ASSERT_NE(h.ai, nullptr);
    EXPECT_EQ(h.ai->retreatThreshold, h.maxHitPoints * 30 / 100);
    EXPECT_EQ(h.ai->fleeThreshold, 0);
    SendEvent(MsgClientEvent70, 1, 0);
    EXPECT_EQ(h.ai->retreatThreshold, 0);
    SendEvent(MsgClientEvent70, 2, 2);
    ASSERT_NE(player->ai, nullptr);
    EXPECT_EQ(player->ai->formationMode, 1);
    SendEvent(MsgClientEvent70, 2, 0);
    EXPECT_EQ(player->ai->formationMode, 0);

    SendEvent(MsgClientEvent70, 7, 1);
    EXPECT_TRUE(Posted("Request to set unknown parameter 7 unprocessed"));
}

TEST_F(RequestTest, TheWimpyRequestScalesARangedUnitsThresholds) {
    Humanoid& h = Start();
    h.ai->retreatClass = 1;
    struct Case {
        int value, retreatPercent, fleePercent;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{1, 20, 10}, Case{2, 60, 30}, Case{3, 0, 0},
                          Case{-1, 0, 0}}) {
        SendEvent(MsgClientEvent70, 1, c.value);
        EXPECT_EQ(h.ai->retreatThreshold, h.maxHitPoints * c.retreatPercent / 100) << c.value;
        EXPECT_EQ(h.ai->fleeThreshold, h.maxHitPoints * c.fleePercent / 100) << c.value;
    }
}

TEST_F(RequestTest, DebugKeysCountOnlyAboveCheatLevelFifty) {
    Start();
    CAiController& controller = dynamic_cast<CAiController&>(*host->Ai());
    constexpr int kTurnTracing = 'd' - 'a';
    constexpr int kSafeMode = 'q' - 'a';
    player->cheatLevel = 50;
    SendEvent(MsgClientEvent70, 128, kTurnTracing);
    SendEvent(MsgClientEvent70, 128, kSafeMode);
    EXPECT_EQ(host->debugSwitches.words[0], 0u);
    EXPECT_FALSE(controller.safeMode);
    Received(kClient);

    player->cheatLevel = 51;
    SendEvent(MsgClientEvent70, 128, kTurnTracing);
    SendEvent(MsgClientEvent70, 128, kSafeMode);
    EXPECT_EQ(host->debugSwitches.words[0], 1u) << "the host's switch, saved with the game";
    EXPECT_TRUE(controller.safeMode);
    std::vector<std::string> told;
    for (const auto& t : Texts(Received(kClient), MsgChat))
        told.push_back(t->Text());
    EXPECT_EQ(told, (std::vector<std::string>{"Turn tracing turned on.\n", "Safe mode turned on.\n"}));
    EXPECT_FALSE(Posted("Request to set unknown parameter 128 unprocessed"));
}

// A join (73) names the kind of human the NPC is made from, as the catalogue's DataBinID does:
// the human of that kind comes next to the hero under the name the message gives. The
// companions' kinds from 26 on are humans too, not the tavern's machines of the units table's
// rows 26 and 27; a kind no human has, or none, makes nobody.
TEST_F(RequestTest, AJoinMakesTheHumanOfItsKindNextToTheHeroUnderItsName) {
    Humanoid& h = Start();
    const struct {
        int kind;
        const char* name;
    } joins[] = {{2, "Gerold"}, {kNpcCompanionRow, "Aldric"}, {kNpcCompanionRow + 3, "Delia"}};
    int units = player->units.Count();
    for (const auto& j : joins) {
        SCOPED_TRACE(j.kind);
        const HumanLine* human = tables.humans.At(tables.FindHumanRowByKind(j.kind));
        ASSERT_NE(human, nullptr);
        ASSERT_FALSE(human->name.empty());
        SendText(MsgClientText73, j.kind, j.name);
        ASSERT_EQ(player->units.Count(), ++units);
        Unit* hired = nullptr;
        TokenListIter it;
        for (Unit* u = it.First(player->units); u; u = it.Next())
            if (u->templateName == j.name)
                hired = u;
        ASSERT_NE(hired, nullptr);
        EXPECT_TRUE(hired->IsHumanoid());
        EXPECT_EQ(hired->staticRow, human) << "made from the human of the kind";
        EXPECT_NE(hired, &h);
        EXPECT_LE(std::abs(hired->location.X() - 20), 3);
        EXPECT_LE(std::abs(hired->location.Y() - 20), 3);
    }
    // No kind, a kind of no human (the table's reserved rows), one past every human: nobody.
    for (const int kind : {0, -1, 24, 100000})
        SendText(MsgClientText73, kind, "Nobody");
    EXPECT_EQ(player->units.Count(), units);
}

TEST_F(RequestTest, ChatTakesOneOfFourRoutes) {
    Start(kServerNetworkPlaying);
    Player& bert = AddClient(17, "Bert");
    Player& cora = AddClient(18, "Cora");
    host->Ai()->SetRelation(kClient, bert.id, kRelationAllied);
    Received(kClient);
    Received(17);
    Received(18);
    const auto lines = [&](WORD id) {
        std::vector<std::pair<LONG, std::string>> out;
        for (const auto& t : Texts(Received(id), MsgChat))
            out.emplace_back(t->value, t->Text());
        return out;
    };
    using Lines = std::vector<std::pair<LONG, std::string>>;

    SendText(MsgChat, 0, "hello all");
    EXPECT_TRUE(Posted("16|Anna: hello all"));
    for (WORD id : {kClient, WORD{17}, WORD{18}})
        EXPECT_EQ(lines(id), (Lines{{kClient, "hello all"}}));

    SendText(MsgChat, 0, ":to friends");
    EXPECT_EQ(lines(17), (Lines{{kClient, ":to friends"}}));
    EXPECT_TRUE(lines(18).empty());
    Received(kClient);

    SendText(MsgChat, cora.id, "psst");
    EXPECT_EQ(lines(kClient), (Lines{{kClient, "psst"}}));
    EXPECT_EQ(lines(18), (Lines{{kClient, "psst"}}));
    EXPECT_TRUE(lines(17).empty());

    // A command is not relayed; an empty text is nothing at all.
    SendText(MsgChat, 0, "#show map");
    SendText(MsgChat, 0, "");
    for (WORD id : {kClient, WORD{17}, WORD{18}})
        EXPECT_TRUE(lines(id).empty());
    // Format directives are text like any other.
    SendText(MsgChat, 0, "%s%n%d");
    EXPECT_TRUE(Posted("16|Anna: %s%n%d"));
}

// Control bytes (a terminal's escape sequences among them) reach neither the console nor any
// client; a line of nothing else is not passed on.
TEST_F(RequestTest, ChatLinesKeepPrintableCharactersOnly) {
    Start(kServerNetworkPlaying);
    AddClient(17, "Bert");
    Received(17);
    SendText(MsgChat, 0, "hi\x1b[2J\x07 there\x7f \xe9t\xe9");
    const auto got = Texts(Received(17), MsgChat);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_STREQ(got[0]->Text(), "hi[2J there \xe9t\xe9");
    EXPECT_TRUE(Posted("16|Anna: hi[2J there \xe9t\xe9"));
    SendText(MsgChat, 0, "\x1b\x07\r\n");
    EXPECT_TRUE(Texts(Received(17), MsgChat).empty());
}

// Repeatable requests cost their sender: past a burst, chat lines and entries go at their
// rate and the rest is dropped, the sender told so once in a while; others hear only what
// passed. Orders and the local link are not counted.
TEST_F(RequestTest, RequestsPastTheBudgetAreDroppedWithANotice) {
    ULONGLONG now = 1000000;
    platform::SetClockSource64([&] { return now; });
    struct Restore {
        ~Restore() { platform::SetClockSource64(nullptr); }
    } restore;
    Start(kServerNetworkPlaying);
    AddClient(17, "Bert");
    Received(17);
    const auto count = [&](WORD id, const std::string& prefix) {
        int n = 0;
        for (const auto& t : Texts(Received(id), MsgChat))
            n += std::string(t->Text()).rfind(prefix, 0) == 0;
        return n;
    };
    const std::string notice = "You send too much: some of your requests were dropped.";

    for (int i = 0; i < 100; ++i)
        SendText(MsgChat, 0, "flood " + std::to_string(i));
    EXPECT_EQ(count(17, "flood"), 8);
    {
        const auto own = Texts(Received(kClient), MsgChat);
        std::vector<std::string> lines;
        for (const auto& t : own)
            lines.push_back(t->Text());
        EXPECT_EQ(std::count(lines.begin(), lines.end(), notice), 1);
        EXPECT_EQ(lines.size(), 9u);
    }
    // The sender saw its eight lines, and the notice once.
    ASSERT_NE(host->BudgetOf(kClient), nullptr);
    EXPECT_EQ(host->BudgetOf(kClient)->Dropped(), 92u);

    // A second on, two more lines pass; the notice is not repeated within five seconds.
    now += 1000;
    for (int i = 0; i < 10; ++i)
        SendText(MsgChat, 0, "flood");
    EXPECT_EQ(count(17, "flood"), 2);
    EXPECT_EQ(count(kClient, notice), 0);
    now += 5000;
    for (int i = 0; i < 20; ++i)
        SendText(MsgChat, 0, "again");
    EXPECT_EQ(count(kClient, notice), 1);

    // Entering again re-sends the world: four, then one every five seconds.
    Received(kClient);
    for (int i = 0; i < 50; ++i)
        SendEvent(MsgClientEvent4, 1);
    EXPECT_EQ(Texts(Received(kClient), MsgLoadScenario).size(), 4u);
    now += 5000;
    for (int i = 0; i < 50; ++i)
        SendEvent(MsgClientEvent4, 1);
    EXPECT_EQ(Texts(Received(kClient), MsgLoadScenario).size(), 1u);

    // Bert, who was quiet, chats as he likes.
    SendText(MsgChat, 0, "hello", 17);
    EXPECT_EQ(count(kClient, "hello"), 1);
}

TEST_F(RequestTest, OnlyTheLocalLinkRelaysAndThenToEveryone) {
    Start(kServerNetworkPlaying);
    AddClient(17, "Bert");
    Received(17);
    SendText(MsgRelay, 0, "glade");
    EXPECT_TRUE(Texts(Received(17), MsgRelay).empty());

    LinkLocalClient();
    CMsgText relay;
    relay.type = MsgRelay;
    relay.SetText("fords");
    SendLocal(relay);
    auto relayed = Texts(Received(17), MsgRelay);
    ASSERT_EQ(relayed.size(), 1u);
    EXPECT_STREQ(relayed[0]->Text(), "fords");
}

// Outside a battle the host's idle pass ends what it sent with a tick for every client that
// plays a player, not only for its own user's link: a client reads a batch once its tick has
// come, so without one the lobby's relayed choice of map would wait unread until the battle.
TEST_F(RequestTest, TheIdlePassClosesTheRelayWithATickForEveryClient) {
    host = std::make_unique<CGameServer>(GameHostSetup(Parts(tables)));
    ASSERT_EQ(host->Init(kServerNetworkPlaying), kHostOk);
    AddPlayer(kClient, 0, "Anna").admitted = 1;
    CBufferManager* remote = transport.Accept(ClientId(kClient));
    driver.Update();
    ASSERT_NE(remote, nullptr);
    remote->SetPlayerId(kClient);
    // A client still being admitted hears nothing.
    ASSERT_NE(transport.Accept(ClientId(17)), nullptr);
    driver.Update();
    LinkLocalClient();
    Received(kClient);
    notify_test::TakeSent(driver, transport, ClientId(17));

    CMsgText relay;
    relay.type = MsgRelay;
    relay.SetText("The Glade");
    localClient->SendMessage(relay);
    host->ProcessAndFlush();
    const std::vector<int> types = notify_test::TypesOf(Received(kClient));
    const auto sent = std::find(types.begin(), types.end(), MsgRelay);
    ASSERT_NE(sent, types.end());
    EXPECT_NE(std::find(sent, types.end(), MsgTick), types.end()) << "no tick after the relay";
    EXPECT_TRUE(notify_test::TakeSent(driver, transport, ClientId(17)).empty());
    // The own user's link has its tick as before.
    std::vector<int> local;
    while (const CNetMessage* got = localClient->ReceiveMessage())
        local.push_back(got->type);
    EXPECT_EQ(std::count(local.begin(), local.end(), MsgTick), 1);
}

TEST_F(RequestTest, ThePlayersStateComesBackOnRequest) {
    Start();
    SendSignal(MsgClientSignal74);
    const std::vector<int> types = notify_test::TypesOf(Received(kClient));
    EXPECT_FALSE(types.empty());
    EXPECT_EQ(types.back(), MsgTick);
}

namespace {

// The host with the sample NPC catalogue, whose prices the tavern charges.
class TavernRequestTest : public RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        saved = ReplaceFileSystem(std::make_unique<CFileSystem>(testing_support::GameDir().c_str()));
        MountArchive("scenario.res");
        ASSERT_TRUE(npcs.Load());
    }
    void TearDown() override {
        RequestTest::TearDown();
        ReplaceFileSystem(std::move(saved));
    }
    void StartTavern() {
        HostSetup setup = Parts(tables);
        setup.npcs = &npcs;
        host = std::make_unique<CGameServer>(GameHostSetup(setup));
        ASSERT_EQ(host->Init(kServerSinglePlayer), kHostOk);
        loader.build = [this](CGameServer&) {
            player = &AddClient(kClient, "Anna");
            hero = &AddUnit<Humanoid>(*player, kHeroFighterKind, 20, 20);
            player->hero = hero;
        };
        ASSERT_EQ(host->StartMission("1.tvm"), kHostOk);
        Received(kClient);
    }
    void SendHire(const std::vector<WORD>& words) {
        auto m = std::make_unique<CMsgWordArray>();
        m->type = MsgClientWords56;
        m->count = static_cast<LONG>(words.size());
        std::copy(words.begin(), words.end(), m->words.begin());
        Send(Client(), *m);
    }
    int UnitsOfIndex(int npcIndex) const {
        int n = 0;
        for (int i = 0; i < player->units.Count(); ++i)
            n += player->units.At(i)->npcIndex == npcIndex;
        return n;
    }
    CNpcCatalogue npcs;
    std::unique_ptr<CFileSystem> saved;
};

} // namespace

// A crafted client that hires beyond its money, beyond the offer, at another level or without
// an offer: the host refuses, and nothing is paid, made or taken from the offer.
TEST_F(TavernRequestTest, HiresBeyondTheMoneyOrTheOfferAreRefusedWithNothingChanged) {
    StartTavern();
    const NpcPrices prices = host->NpcPricesOf(3);
    ASSERT_GT(prices.base + prices.perUnit, 0) << "the sample catalogue prices NPC index 3";
    const int one = (prices.base + prices.perUnit) * LevelFactor(35);
    std::vector<WORD> past(17, 0);
    past[0] = 35;
    past[16] = 1;
    const struct {
        const char* what;
        bool offer;
        int money;
        std::vector<WORD> request;
    } cases[] = {
        {"too poor", true, one - 1, {35, 0, 0, 1}},
        {"more than the offer holds", true, 1000000, {35, 0, 0, WORD(Tavern::kMaxHireCount + 1)}},
        {"a position past the offer", true, 1000000, past},
        {"another level", true, 1000000, {36, 0, 0, 1}},
        {"no offer", false, 1000000, {35, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        StartTavern();
        player->money = c.money;
        if (c.offer)
            SendEvent(MsgTalkToNpc, 35);
        const int units = player->units.Count();
        SendHire(c.request);
        EXPECT_EQ(player->money, c.money) << c.what;
        EXPECT_EQ(player->units.Count(), units) << c.what;
        EXPECT_EQ(host->CampaignTavern()->PendingTotal(*player), 0) << c.what;
        if (c.offer) {
            EXPECT_NE(host->CampaignTavern()->Offered(3), nullptr) << c.what;
        }
    }
    // The same hire paid for: one unit of index 3 joins the player.
    StartTavern();
    player->money = one;
    SendEvent(MsgTalkToNpc, 35);
    SendHire({35, 0, 0, 1});
    EXPECT_EQ(player->money, 0);
    EXPECT_EQ(UnitsOfIndex(3), 1);
}

// A lesson's payment is told to the player as every payment is.
TEST_F(RequestTest, TheClientHearsTheGoldALessonLeaves) {
    Humanoid& h = Start();
    player->money = 1000;
    const short before = h.damage.skills[kSkillAxe];
    SendEvent(61, h.Id(), kSkillAxe);
    const auto money = Events(Received(kClient), MsgMoney);
    ASSERT_FALSE(money.empty());
    EXPECT_EQ(money.back()->value1, 1000 - TrainingPrice(before));
}
