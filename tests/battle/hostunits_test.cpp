// Units and players as the world host's notifier tells a client on another machine: the host's
// packets go through a recorded transport into the client's connection, and the battle view
// builds its units and player entries from them. With TARVEL_RECORD_SESSION naming a folder
// the packets are written there as units_players.bin (a seed of the client's fuzz target).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "battle/battleview.h"
#include "battle/clientunit.h"
#include "battle/structure.h"
#include "foundation/catalogues/artcatalogue.h"
#include "host/notify/hostnotifier.h"
#include "net/hldriver.h"
#include "net/msgtypes.h"
#include "tests/battle/unitfixture.h"
#include "tests/net/nettest.h"
#include "tests/world/mapfixture.h"
#include "tests/world/worldfakes.h"
#include "world/lists/tokenmap.h"
#include "world/lists/unitgroup.h"
#include "world/objects/effect.h"
#include "world/objects/player.h"
#include "world/objects/sack.h"
#include "world/objects/spell.h"
#include "world/objects/spelleffect.h"
#include "world/world.h"

namespace battle_test {
namespace {

using world_test::ScriptedUnit;

class HostUnitsTest : public UnitClientTest {
protected:
    void SetUp() override {
        UnitClientTest::SetUp();
        Open();
        WideLog();
        view().SetTerrainMap(FlatMap(64, 64));
        CBufferManager& end = ConnectRemote();
        end.SetPlayerId(1);
        m_stream = std::make_unique<CPacketStream>(end);
        host.SetLlDriver(&transport);
        transport.Accept((kClientIdBase + kClientIdStep) | 1)->SetPlayerId(1);
        host.Update();
        notifier.BindWorld(world);
        world.SetMap(world_test::MapSource(64, 64).Build());
    }
    void TearDown() override {
        m_stream.reset();
        host.SetLlDriver(nullptr);
        UnitClientTest::TearDown();
    }

    Player& AddPlayer(const char* name, int computerFlag) {
        auto p = std::make_unique<Player>(world);
        p->computerFlag = computerFlag;
        p->name = name;
        p->inMission = 1;
        return *world.Players().Add(std::move(p));
    }
    ScriptedUnit& AddUnit(Player& owner, int x, int y, WORD typeCode, BYTE level) {
        UnitGroup& group = *owner.groups.Add(std::make_unique<UnitGroup>());
        auto unit = std::make_unique<ScriptedUnit>(world, CLocation(x, y, world.Map()), &owner);
        ScriptedUnit& u = *unit;
        u.typeCode = typeCode;
        u.level = level;
        u.hitPoints = u.maxHitPoints = 40;
        group.AddUnit(std::move(unit));
        owner.units.Add(u);
        world.LiveUnits().AddWithNewId(u);
        return u;
    }

    // The host ends its sub-step; its packets reach the client, which applies them.
    void SubStep() {
        host.SendTick(static_cast<LONG>(world.subStepCounter++));
        for (const auto& [clientId, bytes] : transport.sent) {
            ASSERT_TRUE(m_stream->Feed(bytes.data(), bytes.size()));
            recorded.insert(recorded.end(), bytes.begin(), bytes.end());
        }
        transport.sent.clear();
        ASSERT_TRUE(view().HandleServerMessages(MsgTick)) << ClientErrorCode;
    }
    // Joining: the own record (as admission sends it), the others, then the world; the client
    // applies them.
    void JoinAs(Player& player) {
        CMsgText own;
        own.type = MsgPlayerInfo;
        own.SetInfo(static_cast<WORD>(player.id), 1, 0);
        own.SetText(player.name.c_str());
        own.destination = static_cast<WORD>(player.id);
        host.SendMessage(own);
        notifier.SendPlayerList(player);
        notifier.SendWorldToPlayer(player);
        SubStep();
    }
    void Record(const char* name) {
        const char* folder = std::getenv("TARVEL_RECORD_SESSION");
        if (!folder)
            return;
        std::ofstream out(std::string(folder) + "/" + name + ".bin", std::ios::binary);
        out.write(reinterpret_cast<const char*>(recorded.data()),
                  static_cast<std::streamsize>(recorded.size()));
    }

    nettest::FakeTransport transport{host};
    CHostNotifier notifier{host};
    world_test::RecordingConsole console;
    world_test::FakeHost services;
    World world{notifier, console, services};
    nettest::Bytes recorded;

private:
    std::unique_ptr<CPacketStream> m_stream;
};

TEST_F(HostUnitsTest, TheHostsUnitsAndPlayersBuildTheClientsView) {
    Player& ann = AddPlayer("Ann", 0);
    Player& wild = AddPlayer("Wild", 1);
    ASSERT_EQ(ann.id, 1);
    ScriptedUnit& hero = AddUnit(ann, 20, 20, 34, 3);
    ScriptedUnit& goblin = AddUnit(wild, 24, 20, 67, 1);
    ann.hero = &hero;

    JoinAs(ann);
    ASSERT_EQ(view().OwnPlayerIndex(), 1);
    ASSERT_NE(view().PlayerAt(2), nullptr);
    EXPECT_TRUE(view().PlayerAt(2)->IsComputer());
    EXPECT_EQ(view().OwnPlayer()->RelationTo(2), PlayerRelationHostile);
    for (const ScriptedUnit* w : {&hero, &goblin}) {
        const CUnit* c = AsUnit(view().ObjectAt(w->Id()));
        ASSERT_NE(c, nullptr) << w->Id();
        EXPECT_EQ(c->hitPoints, w->hitPoints);
        EXPECT_EQ(c->posX, w->location.FineX());
        EXPECT_EQ(c->posY, w->location.FineY());
        EXPECT_EQ(c->owner, w->Owner()->id);
    }
    const CUnit& h = *AsUnit(view().HeroUnit());
    EXPECT_EQ(h.id, hero.Id());
    // Of another player's creature the client learns no maxima.
    EXPECT_EQ(h.maxHitPoints, 40);
    EXPECT_EQ(AsUnit(view().ObjectAt(goblin.Id()))->maxHitPoints, 0);
    EXPECT_EQ(h.kind, 1);
    EXPECT_EQ(h.variant, 3);
    EXPECT_EQ(h.unitFlags & (UnitFlagFemale | UnitFlagHero), UnitFlagFemale | UnitFlagHero);
    CUnit& g = *AsUnit(view().ObjectAt(goblin.Id()));
    EXPECT_EQ(g.kind, 67);

    // The hero walks east one cell in 4 ticks; the client plays it out.
    notifier.SendUnitCommand(hero, 4, 4, 0);
    SubStep();
    CUnit& walker = *AsUnit(view().ObjectAt(hero.Id()));
    EXPECT_EQ(walker.command, CommandWalk);
    for (int i = 0; i < 4; ++i)
        walker.Tick();
    EXPECT_EQ(walker.posX, hero.location.FineX() + 256);

    // Updates of every mask width; a turn; the host takes the hero off the map and back.
    hero.mana = 7;
    hero.maxMana = 10;
    notifier.SendUnitUpdate(hero, &ann, UnitMana);
    notifier.SendUnitUpdate(hero, &ann, UnitHitPoints | UnitVision);
    notifier.SendUnitUpdate(hero, &ann, UnitSpells | UnitSpeed);
    notifier.SendUnitCommand(hero, 8, 2, MsgUnitTurn);
    CMsgEvent hide;
    hide.type = MsgObjectRemove;
    hide.value1 = hero.Id();
    hide.value2 = 1;
    hide.destination = 1;
    host.SendMessage(hide);
    SubStep();
    EXPECT_EQ(walker.mana, 7);
    EXPECT_EQ(walker.command, CommandTurn);
    EXPECT_TRUE(walker.unitFlags & UnitFlagHidden);
    hide.value2 = 0;
    host.SendMessage(hide);
    SubStep();
    EXPECT_FALSE(walker.unitFlags & UnitFlagHidden);

    // The goblin strikes, is hurt twice in one sub-step, and dies.
    goblin.preparationTime = 3;
    goblin.recoveryTime = 2;
    notifier.SendUnitAttack(goblin, &hero);
    goblin.hitPoints = 30;
    notifier.SendDamage(goblin);
    goblin.hitPoints = 25;
    notifier.SendDamage(goblin);
    SubStep();
    EXPECT_EQ(g.command, CommandStrike);
    EXPECT_EQ(g.hitPoints, 25);
    ASSERT_EQ(view().damageNumbers.size(), 1u);
    EXPECT_EQ(view().damageNumbers[0].value, 15);
    // Idle again, it shoots at the hero.
    g.ticksLeft = 0;
    goblin.reach = 4;
    goblin.target = &hero;
    notifier.SendUnitAttack(goblin, &hero);
    SubStep();
    EXPECT_EQ(g.command, CommandShoot);
    EXPECT_EQ(g.targetId, hero.Id());
    notifier.SendUnitDeath(goblin);
    SubStep();
    EXPECT_EQ(view().ObjectAt(goblin.Id()), nullptr);
    EXPECT_TRUE(view().damageNumbers.empty());

    // Texts, knowledge, diplomacy and the hero saved.
    notifier.SendText("the gate is open", &ann);
    notifier.SendSystemText(4, 1, &ann);
    notifier.SendKnowledge(&ann);
    notifier.SendDiplomacy(ann);
    ann.admitted = 1;
    notifier.SendHeroSaved(ann);
    CMsgEvent money;
    money.type = MsgMoney;
    money.value1 = 75;
    money.destination = 1;
    host.SendMessage(money);
    SubStep();
    EXPECT_EQ(view().OwnPlayer()->gold, 75);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"the gate is open", "Welcome back, Ann !",
                                                    "Hero saved", "You receive 75 gold"}));
    EXPECT_EQ(view().knowledgeWords.size(), 17u);
    EXPECT_EQ(view().OwnPlayer()->relations.size(), 32u);
    EXPECT_EQ(LastHeroSaveTime, window->ServerTime - 1);

    // The computer side leaves with its units.
    ScriptedUnit& skeleton = AddUnit(wild, 30, 30, 70, 1);
    notifier.SendUnitUpdate(skeleton, &ann,
                            UnitHitPoints | UnitPosition | UnitOwner | UnitTypeLevel);
    SubStep();
    EXPECT_EQ(view().Objects().Size(), 2u);
    CMsgEvent left;
    left.type = MsgPlayerLeft;
    left.value1 = wild.id;
    left.destination = 1;
    host.SendMessage(left);
    SubStep();
    EXPECT_EQ(view().Objects().Size(), 1u);
    EXPECT_EQ(view().PlayerAt(2), nullptr);
    EXPECT_TRUE(console.lines.empty());
    Record("units_players");
}

// The host's spells and missiles reach a client on another machine: a unit's cast at a unit, a
// trap's missile to a cell, an area's animation, chain lightning from a caster and from a trap,
// and an effect marker on and off. With TARVEL_RECORD_SESSION the packets are written as
// spells.bin.
TEST_F(HostUnitsTest, TheHostsSpellsAndMissilesBuildTheClientsProjectiles) {
    LoadProjectileCatalogue();
    Player& ann = AddPlayer("Ann", 0);
    Player& wild = AddPlayer("Wild", 1);
    ScriptedUnit& hero = AddUnit(ann, 20, 20, 34, 3);
    ScriptedUnit& goblin = AddUnit(wild, 24, 20, 67, 1);
    ann.hero = &hero;
    ScriptedUnit trap(world, CLocation(30, 22, world.Map()), nullptr);
    JoinAs(ann);
    CUnit& g = *AsUnit(view().ObjectAt(goblin.Id()));
    CUnit& h = *AsUnit(view().ObjectAt(hero.Id()));

    // Spell 2 is projectile kind 12, the homing iceball; spell 1 the fireball (kind 10).
    Spell ice, fire, lightning;
    ice.spellId = 2;
    fire.spellId = 1;
    lightning.spellId = 13;
    notifier.SendProjectile(&goblin, ice, &hero, 30);
    notifier.SendProjectileAtPoint(&trap, fire, CLocation(22, 21, world.Map()), 9);
    AreaEffect area{world, CLocation(26, 24, world.Map()), 1};
    area.id = 0x0400;
    area.typeCode = 13;
    notifier.SendSpellAnim(area, 16);
    SubStep();
    EXPECT_EQ(g.command, CommandCast);
    EXPECT_EQ(g.spellId, 12);
    EXPECT_EQ(g.targetId, hero.Id());
    ASSERT_EQ(view().Projectiles().Size(), 2u);
    const CGameObject& missile = *view().ProjectileAt(0);
    EXPECT_EQ(missile.kind, 10);
    EXPECT_EQ(missile.posX, trap.location.FineX());
    EXPECT_EQ(missile.targetX, 22 * 256 + 128);
    EXPECT_EQ(missile.targetY, 21 * 256 + 128);
    EXPECT_EQ(missile.ticksLeft, 9);
    const CGameObject& blast = *view().ProjectileAt(1);
    EXPECT_EQ(blast.kind, 13);
    EXPECT_EQ(blast.posX, 26 * 256 + 128);
    EXPECT_EQ(blast.posY, 24 * 256 + 128);
    EXPECT_EQ(blast.ticksLeft, 16);

    g.ticksLeft = 0;
    TokenMap hits;
    hits.Add(hero);
    notifier.SendProjectileHits(&goblin, lightning, hits);
    hits.Add(goblin);
    notifier.SendProjectileHits(&trap, lightning, hits);
    Effect marker(world);
    marker.typeCode = 18;
    notifier.SendObjectName(marker, hero, 0);
    SubStep();
    EXPECT_EQ(g.spellId, 36);
    EXPECT_EQ(g.targetList, (std::vector<WORD>{hero.Id()}));
    ASSERT_EQ(view().Projectiles().Size(), 3u);
    const CGameObject& chain = *view().ProjectileAt(2);
    EXPECT_EQ(chain.kind, 36);
    EXPECT_EQ(chain.posX, trap.location.FineX());
    EXPECT_EQ(chain.targetList, (std::vector<WORD>{hero.Id(), goblin.Id()}));
    EXPECT_EQ(h.effects, (std::vector<DWORD>{18u << 16 | 0xFFFF}));
    notifier.SendObjectName2(marker, hero);
    SubStep();
    EXPECT_TRUE(h.effects.empty());
    EXPECT_TRUE(console.lines.empty());
    FreeProjectileCatalogue();
    Record("spells");
}

// Buildings, sacks and items reach a client on another machine: a house and a bridge, a sack
// the notifier describes, a monster's worn item ids, the hero's worn items and inventory and a
// shop list. With TARVEL_RECORD_SESSION the packets are written as objects_items.bin.
TEST_F(HostUnitsTest, TheHostsBuildingsSacksAndItemsBuildTheClientsObjects) {
    LoadStructureCatalogue();
    LoadItemNames();
    Player& ann = AddPlayer("Ann", 0);
    Player& wild = AddPlayer("Wild", 1);
    ScriptedUnit& hero = AddUnit(ann, 20, 20, 34, 3);
    ScriptedUnit& goblin = AddUnit(wild, 24, 20, 67, 1);
    ann.hero = &hero;
    JoinAs(ann);
    ASSERT_NE(view().ObjectAt(hero.Id()), nullptr);
    AsUnit(view().ObjectAt(hero.Id()))->unitFlags |= UnitFlagHero;

    auto send = [&](CNetMessage& m) {
        m.destination = 1;
        host.SendMessage(m);
    };
    CMsgBuilding house;
    house.type = MsgBuilding;
    house.buildingId = 900;
    house.owner = static_cast<BYTE>(wild.id);
    house.cellX = 30;
    house.cellY = 31;
    house.typeCode = 1;
    house.hitPoints = 120;
    send(house);
    CMsgBuilding bridge = house;
    bridge.buildingId = 901;
    bridge.owner = 0;
    bridge.cellX = 12;
    bridge.width = 2;
    bridge.height = 5;
    bridge.typeCode = 33;
    bridge.hitPoints = 1000;
    send(bridge);
    Sack sack(world, CLocation(26, 22, world.Map()));
    sack.value = 4500;
    notifier.SendTokenChange(&sack, &ann, 0);
    SubStep();
    auto* h = dynamic_cast<CStructure*>(view().ObjectAt(900));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->owner, wild.id);
    EXPECT_EQ(h->posX, 30 * 256 + 128);
    EXPECT_EQ(h->hitPoints, 120);
    auto* b = dynamic_cast<CVerticalWoodenBridge*>(view().ObjectAt(901));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetWidthCells(), 2);
    EXPECT_EQ(b->GetHeightCells(), 5);
    const CGameObject* s = view().ObjectAt(sack.Id());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->ClassTag(), GameObjectClass::BackPack);
    EXPECT_EQ(s->kind, 3);
    EXPECT_EQ(s->posX, sack.location.FineX());

    // Worn item ids of the goblin; the hero's worn list, inventory and a shop list.
    ASSERT_GE(ItemNames.size(), 2u);
    const WORD sword = ItemNames.begin()->first, other = std::next(ItemNames.begin())->first;
    CMsgItem worn;
    worn.type = MsgItem;
    worn.unitId = goblin.Id();
    worn.weapon = sword;
    worn.slots[5] = other;
    send(worn);
    CMsgItemList list;
    list.type = MsgItemList;
    list.Reset(hero.Id(), 1);
    for (int i = 0; i < 12; ++i) {
        const int r = list.AddEntry();
        list.SetEntry(r, i == 0 ? sword : WORD(0), 1);
    }
    send(list);
    list.Reset(hero.Id(), 2);
    int r = list.AddEntry();
    list.SetEntry(r, other, 3);
    list.AddByteAttr(2, 4, r);
    list.SetEntryFlags(r, 0x40);
    send(list);
    list.Reset(0, 4);
    r = list.AddEntry();
    list.SetEntry(r, sword, 1);
    list.AddDwordAttr(1, 250, r);
    send(list);
    SubStep();
    const CUnit& g = *AsUnit(view().ObjectAt(goblin.Id()));
    ASSERT_NE(g.wornItems[0], nullptr);
    EXPECT_EQ(g.wornItems[0]->type, sword);
    ASSERT_NE(g.wornItems[7], nullptr);
    EXPECT_EQ(g.wornItems[7]->type, other);
    const CUnit& u = *AsUnit(view().ObjectAt(hero.Id()));
    ASSERT_NE(u.wornItems[0], nullptr);
    EXPECT_EQ(u.wornItems[0]->type, sword);
    EXPECT_EQ(u.wornItems[1], nullptr);
    ASSERT_EQ(u.items.size(), 2u);
    EXPECT_EQ(u.items[0]->type, other);
    EXPECT_EQ(u.items[0]->count, 3);
    EXPECT_EQ(u.items[1]->type, ItemCodeMoney);
    EXPECT_TRUE(console.lines.empty());
    ItemNames.clear();
    FreeStructureCatalogue();
    Record("objects_items");
}

// Sacks the host's sack list lays reach a client on another machine, and one that a unit picks
// up goes from the client's map while the other stays.
TEST_F(HostUnitsTest, ASackPickedUpLeavesTheClientsMap) {
    Player& ann = AddPlayer("Ann", 0);
    ScriptedUnit& hero = AddUnit(ann, 20, 20, 34, 3);
    ann.hero = &hero;
    JoinAs(ann);
    std::unique_ptr<ItemList> none;
    const Sack* here = world.Sacks().DropAtAndNotify(hero.location, none, 30);
    const Sack* there = world.Sacks().DropAtAndNotify(CLocation(23, 20, world.Map()), none, 5);
    ASSERT_NE(here, nullptr);
    ASSERT_NE(there, nullptr);
    const WORD hereId = here->Id(), thereId = there->Id();
    SubStep();
    for (WORD id : {hereId, thereId}) {
        ASSERT_NE(view().ObjectAt(id), nullptr) << id;
        EXPECT_EQ(view().ObjectAt(id)->ClassTag(), GameObjectClass::BackPack);
    }

    hero.actionCode = kActionPickUp;
    hero.Unit::Act();
    SubStep();
    EXPECT_EQ(world.Sacks().Count(), 1);
    EXPECT_EQ(ann.money, 30);
    EXPECT_EQ(view().ObjectAt(hereId), nullptr);
    EXPECT_NE(view().ObjectAt(thereId), nullptr);
    EXPECT_NE(view().ObjectAt(hero.Id()), nullptr);
    EXPECT_TRUE(console.lines.empty());
}

} // namespace
} // namespace battle_test
