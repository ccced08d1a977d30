// Entering the mission: what a client is sent and in which order, the army placed once, the
// refusals without a hero and before a map, the relations of a multiplayer newcomer.
#include "tests/host/joinfixture.h"
#include "world/objects/human.h"
#include "world/objects/sack.h"

using namespace host_test;

namespace {

class EntryTest : public JoinTest {
protected:
    // A started mission on a host of the kind, and a client joined as the name with a hero.
    CBufferManager& Arrive(int kind, const std::string& name = "Anna") {
        loader.dropCells = {PackCell(20, 22)};
        CGameServer& h = MakeHost(kind);
        EXPECT_EQ(h.StartMission("1.tvm"), kHostOk);
        CBufferManager& c = Connect(1);
        Join(c, name);
        ChooseHero(c, 30, 30, 30, 30, 1, 0x01);
        Received(1);
        return c;
    }
};

// The position of the first message of the type, or npos.
size_t Find(const std::vector<int>& types, int type, size_t from = 0) {
    for (size_t i = from; i < types.size(); ++i)
        if (types[i] == type)
            return i;
    return std::string::npos;
}

} // namespace

TEST_F(EntryTest, TheEnteringClientGetsItsWorldInOrder) {
    CBufferManager& c = Arrive(kServerNetwork);
    Player& anna = *world().Players().FindById(c.GetPlayerId());
    // Something to see: a sack and a computer side's unit.
    Player& monsters = AddPlayer(2, 1, "Monsters");
    AddUnit(monsters, 70, 40, 40);
    std::unique_ptr<ItemList> none;
    world().Sacks().DropAt(CLocation(30, 30, world().Map()), none, 5);
    world().Map()->SetMark(10, 10);

    Enter(c, 0);
    const std::vector<Bytes> got = Received(1);
    const std::vector<int> types = notify_test::TypesOf(got);
    ASSERT_GE(types.size(), 8u);
    EXPECT_EQ(types[0], MsgLoadScenario);
    const auto scenario = notify_test::Decode<CMsgText>(got[0]);
    EXPECT_STREQ(scenario->text, "1.tvm");
    EXPECT_EQ(scenario->value, 1);
    // The other players, the relations, the hero's cell and update, the world, the sack, the
    // knowledge, the map's marks, the money, the start.
    const size_t info = Find(types, MsgPlayerInfo);
    const size_t diplomacy = Find(types, MsgDiplomacy);
    const size_t cell = Find(types, MsgSrvEvent171);
    const size_t knowledge = Find(types, MsgKnowledge);
    const size_t marks = Find(types, MsgSrvWords155);
    EXPECT_EQ(info, 1u);
    EXPECT_LT(info, diplomacy);
    EXPECT_EQ(cell, diplomacy + 1);
    EXPECT_EQ(types[cell + 1], MsgUnitUpdate);
    EXPECT_LT(cell, Find(types, MsgBackpackNew));
    EXPECT_LT(Find(types, MsgBackpackNew), knowledge);
    EXPECT_LT(knowledge, marks);
    EXPECT_EQ(std::vector<int>(types.end() - 3, types.end()),
              (std::vector<int>{MsgSrvWords155, MsgMoney, MsgSrvSignal3}));
    // The hero stands on the drop cell, and the client is told where.
    Unit* hero = anna.hero.Get();
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->location.X(), 20);
    EXPECT_EQ(hero->location.Y(), 22);
    const auto where = notify_test::Decode<CMsgEvent>(got[cell]);
    EXPECT_EQ(where->value1, 20);
    EXPECT_EQ(where->value2, 22);
    EXPECT_TRUE(world().LiveUnits().Contains(hero));
    EXPECT_EQ(anna.entered, 1);
    EXPECT_EQ(anna.inMission, 1);
    EXPECT_EQ(ai.entered, (std::vector<WORD>{anna.id}));
}

TEST_F(EntryTest, ASecondArrivalPlacesNothingAndSendsEverythingAgain) {
    CBufferManager& c = Arrive(kServerNetwork);
    Enter(c, 0);
    const std::vector<int> first = notify_test::TypesOf(Received(1));
    Player& anna = *world().Players().FindById(c.GetPlayerId());
    Unit* hero = anna.hero.Get();
    ASSERT_TRUE(world().Map()->TeleportUnit(*hero, 40, 41));
    Received(1);

    Enter(c, 0);
    EXPECT_EQ(hero->location.X(), 40);
    EXPECT_EQ(hero->location.Y(), 41);
    const std::vector<int> second = notify_test::TypesOf(Received(1));
    EXPECT_EQ(second, first);
    // One entry counted.
    EXPECT_EQ(ai.entered.size(), 1u);
    // Asking for the world again (not arriving) places nothing either.
    Enter(c, 1);
    EXPECT_EQ(hero->location.X(), 40);
    EXPECT_EQ(notify_test::TypesOf(Received(1)), first);
}

TEST_F(EntryTest, WithoutAHeroOnlyTheScenarioAndTheRefusalGo) {
    loader.dropCells = {PackCell(20, 22)};
    CGameServer& h = MakeHost(kServerNetwork);
    ASSERT_EQ(h.StartMission("1.tvm"), kHostOk);
    CBufferManager& c = Connect(1);
    Join(c, "Anna");
    Received(1);
    Enter(c, 0);
    const std::vector<Bytes> got = Received(1);
    EXPECT_EQ(notify_test::TypesOf(got), (std::vector<int>{MsgLoadScenario, MsgChat}));
    EXPECT_STREQ(Texts(got, MsgChat)[0]->text, "You can't enter mission without Hero");
    EXPECT_TRUE(Posted("Client Anna tries to enter mission without Hero. Rejected."));
    EXPECT_EQ(world().Players().FindById(16)->entered, 0);
    EXPECT_TRUE(ai.entered.empty());
}

TEST_F(EntryTest, EnteringBeforeAMapIsRefused) {
    MakeHost(kServerNetwork);
    CBufferManager& c = Connect(1);
    Join(c, "Anna");
    ChooseHero(c, 30, 30, 30, 30, 1, 0x01);
    Received(1);
    Enter(c, 0);
    EXPECT_TRUE(Received(1).empty());
    EXPECT_EQ(world().Players().FindById(16)->entered, 0);
    EXPECT_TRUE(Posted("Client Anna tries to enter mission before it started. Rejected."));
    // A connection that has not joined can't enter at all.
    CBufferManager& d = Connect(2);
    Enter(d, 0);
    EXPECT_TRUE(Received(2).empty());
}

TEST_F(EntryTest, AMultiplayerNewcomerTakesTheRelationsOfTheMapsSide) {
    loader.build = [this](CGameServer&) {
        AddPlayer(1, 1, "Self");
        AddPlayer(2, 1, "Monsters");
        AddPlayer(3, 1, "Guards");
    };
    CBufferManager& c = Arrive(kServerNetwork);
    CBufferManager& b = Connect(2);
    Join(b, "Bert");
    ai.relations[{1, 2}] = kRelationEnemy;
    ai.relations[{3, 1}] = kRelationAllied;
    const WORD anna = c.GetPlayerId();
    Enter(c, 0);
    EXPECT_EQ(ai.relations[std::make_pair(2, int{anna})], kRelationEnemy); // as 2 toward Self
    EXPECT_EQ(ai.relations[std::make_pair(int{anna}, 2)], kRelationEnemy);
    EXPECT_EQ(ai.relations[std::make_pair(1, int{anna})], kRelationAllied);
    EXPECT_EQ(ai.relations[std::make_pair(int{anna}, 17)], 0);
    EXPECT_EQ(ai.relations[std::make_pair(17, int{anna})], 0);
}

TEST_F(EntryTest, InSinglePlayerTheRelationsStayAsTheyAre) {
    loader.build = [this](CGameServer&) {
        AddPlayer(1, 0, "Hero");
        AddPlayer(2, 1, "Monsters");
    };
    Arrive(kServerSinglePlayer, "Self");
    ai.relations.clear();
    Enter(*driver.Connections().back(), 0);
    EXPECT_TRUE(ai.relations.empty());
    EXPECT_EQ(ai.entered.size(), 1u);
}
