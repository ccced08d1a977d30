/*
 * Checks what the host's notifier puts on the wire, from the exact bytes of single messages to
 * long runs of routed ones. A test builds a world with the fixture, calls a sender, then takes out
 * what a player's connection received; reading flushes the driver and empties that client's
 * record, so the next read starts from there. The state that matters between calls is a unit's
 * seenMask: it decides whether a player gets a unit update ahead of a message, and the senders
 * change it. The two long routing tests run twin worlds in step, one through the notifier's
 * routing and one through a plain loop over the players, and compare packets, traffic and masks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/host/notify/notifyfixture.h"
#include "tests/world/mapfixture.h"
#include "tests/world/tablesfixture.h"
#include "world/lists/itemlist.h"
#include "world/objects/building.h"
#include "world/objects/diary.h"
#include "world/objects/effect.h"
#include "world/objects/item.h"
#include "world/objects/sack.h"
#include "world/objects/spell.h"
#include "world/objects/spelleffect.h"
#include "world/staticdata/columns.h"

namespace notify_test {
namespace {

// Two clients' players in the mission (1 "Ann", 2 "Bob"), a unit of each seen by both, a
// building, a lasting area and a trap caster without owner.
struct Scene : NotifyFixture {
    // The members are built in this order after the fixture base, so the references bind to
    // players and units that the fixture already holds. The ids 1 and 2 and the unit ids 0x0101 to
    // 0x0103 reappear, low byte first, in the expected bytes.
    Player& me = AddClient(1);
    Player& other = AddClient(2);
    Unit& mine = AddUnit(0x0101, &me);
    Unit& theirs = AddUnit(0x0102, &other);
    Unit& trap = AddUnit(0x0103, nullptr);
    Building building{world, CLocation(40, 41, nullptr), &other};
    AreaEffect area{world, CLocation(50, 60, nullptr), 1};
    Spell spell;

    Scene() {
        me.name = "Ann";
        other.name = "Bob";
        for (Unit* u : {&mine, &theirs, &trap}) {
            // With the units already told to both players, a sender has no reason to put a unit
            // update ahead of the message under test. Without this the single-message comparisons
            // would see two messages.
            u->MarkSeenBy(me);
            u->MarkSeenBy(other);
        }
        // The trap stands away from the default cell (20, 30), so that its own position, 15 and
        // 16, can be recognised in the messages that carry a cell in place of a caster's id.
        trap.location.Set(15, 16, nullptr);
        theirs.hitPoints = 25;
        theirs.moveState.facing = 64; // sector 4
        theirs.target = &mine;
        building.id = 0x0300;
        building.typeCode = 34;
        building.footprintWidth = 3;
        building.footprintHeight = 2;
        building.hitPoints = 70;
        building.maxHitPoints = 80;
        area.id = 0x0400;
        area.typeCode = 25;
        // The lasting kind is what makes SendSpellArea send a mask of cells; an area of the wave
        // kind goes out as an animation instead.
        area.changed = kAreaLasting;
        spell.spellId = 4;
    }
};

// A customer's shelves: page p holds p slots, the first empty.
class Shelves : public CShopStockView {
public:
    class Page : public CShopShelfView {
    public:
        int SlotCount() const override { return static_cast<int>(items.size()); }
        // Gives null for the empty slot. The index is not checked, so a caller has to stay below
        // SlotCount.
        Item* SlotAt(int slot) const override { return items[static_cast<size_t>(slot)].get(); }
        std::vector<std::unique_ptr<Item>> items;
    };
    Shelves(World& world, Token& shop) : m_shop(shop) {
        // Page p starts with a null slot and then gets p - 1 items of type 0x0E00 + p. Page 3 thus
        // holds null, 0x0E03, 0x0E03, and page 1 nothing but the empty slot, so both the page and
        // the slot can be told from a record.
        for (int page = 1; page <= 4; ++page) {
            Page& shelf = m_shelves[static_cast<size_t>(page - 1)];
            shelf.items.emplace_back();
            for (int k = 1; k < page; ++k) {
                shelf.items.push_back(std::make_unique<Item>(world));
                shelf.items.back()->typeId = static_cast<WORD>(0x0E00 + page);
            }
        }
    }
    Token& Shop() const override { return m_shop; }
    // Pages count from 1 to 4 and the number is not checked here. A sender has to turn away a page
    // such as 0 or 5 before it asks for the shelf.
    const CShopShelfView& Shelf(int page) const override {
        return m_shelves[static_cast<size_t>(page - 1)];
    }

private:
    // Held by reference, so the shop has to outlive the shelves.
    Token& m_shop;
    std::array<Page, 4> m_shelves;
};

// One row of the table: the label shown on a failure, the call to make on a fresh scene, and the
// wire bytes that player 1 must then have received as a single message.
struct Golden {
    const char* name;
    std::function<void(Scene&)> send;
    Bytes bytes;
};

// Numbers of more than one byte are expected low byte first. A row therefore pins the type byte,
// the order and width of the fields and their byte order all at once, and a change in any of them
// breaks clients that read the old layout.
TEST(Senders, GoldenBytesOfEveryKind) {
    // The sack lives on the stack and is gone when the lambda returns, before the bytes are read,
    // so the sender has to be done with it by then. Of its value the message carries one small
    // byte: 4 for 12345, and 0 for the negative value.
    auto sack = [](Scene& s, int value) {
        Sack sack(s.world, CLocation(12, 13, nullptr));
        sack.value = value;
        s.notifier.SendTokenChange(&sack, &s.me, 0);
    };
    // In the two removal rows the position is a word per axis with the cell in the high byte and
    // 0x80 in the low byte: cell 20 gives 0x1480, sent as 0x80, 0x14. The sack rows use the same
    // form for cell (12, 13).
    const Golden cases[] = {
        {"unit update",
         [](Scene& s) { s.notifier.SendUnitUpdate(s.theirs, &s.me, UnitHitPoints); },
         {110, 0x02, 0x01, 0x01, 25, 0}},
        {"move",
         [](Scene& s) { s.notifier.SendUnitCommand(s.theirs, 3, 8, 0); },
         {107, 0x02, 0x01, 3, 8}},
        {"turn",
         [](Scene& s) { s.notifier.SendUnitCommand(s.theirs, 5, 2, MsgUnitTurn); },
         {109, 0x02, 0x01, 5, 2}},
        {"blow",
         [](Scene& s) { s.notifier.SendUnitAttack(s.theirs, &s.mine); },
         {113, 0x02, 0x01, 4, 12}},
        {"shot",
         [](Scene& s) {
             // The reach turns the same call from a blow (113) into a shot (114), which also names
             // the target's id, 0x0101.
             s.theirs.reach = 3;
             s.notifier.SendUnitAttack(s.theirs, &s.mine);
         },
         {114, 0x02, 0x01, 4, 12, 0x01, 0x01, 0, 0}},
        {"damage", [](Scene& s) { s.notifier.SendDamage(s.theirs); }, {115, 0x02, 0x01, 25, 0}},
        {"death of a unit",
         [](Scene& s) { s.notifier.SendUnitDeath(s.theirs); },
         {106, 0x02, 0x01, 4, 15, 0x80, 0x14, 0x80, 0x1E}},
        {"removal of another token",
         [](Scene& s) { s.notifier.SendUnitDeath(s.building); },
         {106, 0x00, 0x03, 0, 2, 0x80, 0x28, 0x80, 0x29}},
        {"sack", [&](Scene& s) { sack(s, 12345); }, {122, 1, 0, 0, 4, 0x80, 0x0C, 0x80, 0x0D}},
        {"sack of no worth",
         [&](Scene& s) { sack(s, -7); },
         {122, 1, 0, 0, 0, 0x80, 0x0C, 0x80, 0x0D}},
        {"building",
         [](Scene& s) { s.notifier.SendTokenChange(&s.building, &s.me, 0); },
         {130, 0x00, 0x03, 2, 40, 41, 3, 2, 34, 70, 0}},
        {"building that takes no damage",
         [](Scene& s) {
             // With no maximum the building's own 70 hit points are not sent; the field carries
             // 1000 instead, which is 0x03E8.
             s.building.maxHitPoints = 0;
             s.notifier.SendTokenChange(&s.building, &s.me, 0);
         },
         {130, 0x00, 0x03, 2, 40, 41, 3, 2, 34, 0xE8, 0x03}},
        {"effect on",
         [](Scene& s) {
             Effect e(s.world);
             e.typeCode = 18;
             s.notifier.SendObjectName(e, s.theirs, 0);
         },
         {136, 0x02, 0x01, 18}},
        {"effect ended",
         [](Scene& s) {
             Effect e(s.world);
             e.typeCode = 18;
             s.notifier.SendObjectName2(e, s.theirs);
         },
         {137, 0x02, 0x01, 18}},
        {"spell animation",
         [](Scene& s) { s.notifier.SendSpellAnim(s.area, 16); },
         {134, 0x00, 0x04, 25, 50, 60, 16, 0}},
        {"missile at a unit",
         [](Scene& s) { s.notifier.SendProjectile(&s.theirs, s.spell, &s.mine, 30); },
         {134, 0x02, 0x01, 16, 0x01, 0x01, 30, 0}},
        {"missile of a trap at a cell",
         [](Scene& s) {
             // A caster without an owner is not named by id: the message has another type (139 in
             // place of 134) and opens with the trap's cell 15, 16, followed further on by the
             // target cell 17, 18.
             s.notifier.SendProjectileAtPoint(&s.trap, s.spell, CLocation(17, 18, nullptr), 9);
         },
         {139, 15, 16, 16, 17, 18, 9, 0}},
        {"hits",
         [](Scene& s) {
             // The count is 3 for two hits because the caster's id 0x0102 is the first word of the
             // list; the units that were hit follow it.
             TokenMap hits;
             hits.Add(s.mine);
             hits.Add(s.trap);
             s.notifier.SendProjectileHits(&s.theirs, s.spell, hits);
         },
         {138, 3, 0, 0, 0, 0x02, 0x01, 0x01, 0x01, 0x03, 0x01}},
        {"hits of a trap",
         [](Scene& s) {
             // The trap's cell takes the place of the caster's id as the first word, 15 and 16 in
             // its two bytes, so the count is again one more than the number of hits.
             TokenMap hits;
             hits.Add(s.mine);
             s.notifier.SendProjectileHits(&s.trap, s.spell, hits);
         },
         {140, 2, 0, 0, 0, 15, 16, 0x01, 0x01}},
        {"area cells",
         [](Scene& s) {
             // The square of radius 1 around (50, 60) starts at (49, 59) and is 3 wide. Cell (50,
             // 59) is column 1 of row 0, bit 1; cell (51, 60) is column 2 of row 1, bit 3 + 2 = 5.
             // Together they give 0b00100010.
             s.world.SetMap(world_test::MapSource(64, 64).Build());
             s.world.Map()->AddEffectAtXY(s.area, 50, 59);
             s.world.Map()->AddEffectAtXY(s.area, 51, 60);
             s.notifier.SendSpellArea(s.area, true);
         },
         {135, 25, 49, 59, 3, 3, 1, 0b0010'0010, 0b0000'0000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"chat",
         [](Scene& s) { s.notifier.SendText("Hi", &s.me); },
         {145, 0, 0, 0, 0, 2, 'H', 'i', 0}},
        {"system text",
         [](Scene& s) { s.notifier.SendSystemText(4, 5, &s.me); },
         {146, 4, 0, 0, 0, 5, 0, 0, 0}},
        {"signal", [](Scene& s) { s.notifier.SendSignal(MsgSrvSignal183, &s.me); }, {183}},
        {"event",
         [](Scene& s) { s.notifier.SendEvent(MsgSrvEvent171, 20, -1, &s.me); },
         {171, 20, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"mission event",
         [](Scene& s) { s.notifier.SendEvent182(&s.me, 7, 0); },
         {182, 7, 0, 0, 0, 0, 0, 0, 0}},
        {"tick",
         [](Scene& s) {
             // Four different byte values show the order on the wire: the lowest byte, 4, comes
             // first.
             s.world.subStepCounter = 0x01020304;
             s.notifier.SendTickToPlayer(&s.me);
         },
         {100, 4, 3, 2, 1}},
        {"player list",
         [](Scene& s) { s.notifier.SendPlayerList(s.me); },
         {150, 2, 0, 2, 0, 3, 'B', 'o', 'b', 0}},
        {"diplomacy",
         [](Scene& s) {
             // The count 3 covers the ids 0 to 2. The words of id 0 and of the player itself stay
             // 0, and the relation to player 2 stands in the last word.
             s.ai.relations[{1, 2}] = 1;
             s.notifier.SendDiplomacy(s.me);
         },
         {185, 3, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
        {"knowledge",
         [](Scene& s) {
             // A level above 10 fills the 17 words with ones whatever the diary holds, so this row
             // needs no unit table.
             s.me.cheatLevel = 11;
             s.notifier.SendKnowledge(&s.me);
         },
         {186,  17,   0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"hero data",
         [](Scene& s) {
             // The data is two words, the hero's id and its hit points, which is why the count
             // before them is 2.
             s.me.hero = &s.mine;
             s.mine.hitPoints = 0x1234;
             s.notifier.SendHeroSaved(s.me);
         },
         {190, 2, 0, 0, 0, 0x01, 0x01, 0x34, 0x12}},
        {"item list",
         [](Scene& s) {
             // An empty list still goes out, as a header with zero counts; the client is told that
             // there is nothing rather than left without an answer.
             ItemList empty;
             s.notifier.SendShopTable(s.building, empty, &s.me, 4);
         },
         {118, 0x00, 0x03, 4, 0, 0, 0, 0, 0, 0}},
        {"shelf with an empty slot",
         [](Scene& s) {
             // Page 1 goes out as kind 5, four above the page number. Its single slot is empty and
             // still makes a record, so the slot positions on the client's side keep matching the
             // shelf.
             Shelves stock(s.world, s.building);
             s.notifier.SendShopStock(stock, &s.me, 1);
         },
         {118, 0x00, 0x03, 5, 1, 0, 7, 0, 7, 0, 0, 0, 1, 0, 0, 0, 0}},
    };
    for (const Golden& c : cases) {
        SCOPED_TRACE(c.name);
        // A scene of its own for each row, because the rows change hit points, reach and the map
        // and would otherwise leak into the rows after them.
        Scene s;
        c.send(s);
        // Comparing the whole list also catches a message too many, such as an unwanted unit
        // update ahead of the expected one.
        EXPECT_EQ(s.Received(1), std::vector<Bytes>{c.bytes});
    }
}

TEST(Senders, RoutingToThePlayersInTheMission) {
    NotifyFixture f;
    Player& told = f.AddClient(1);
    Player& untold = f.AddClient(2);
    f.AddClient(3, false);
    // The owner is a computer side without a connection. Neither client owns the unit, so what
    // they are sent depends on whether they have been told of it.
    Player& owner = f.AddSide(4, 1);
    Unit& u = f.AddUnit(0x40, &owner);
    u.MarkSeenBy(told);
    const std::vector<int> event = {MsgSrvEvent132};
    CMsgEvent m;
    m.type = MsgSrvEvent132;

    // A message with a destination goes there alone, and nobody is told of the token.
    m.destination = 2;
    // Player 1 has seen the unit and player 2 has not, yet player 2 alone receives the event and
    // no update comes with it: a set destination bypasses the telling as well as the round of
    // players.
    f.notifier.SendToMissionPlayers(m, u);
    EXPECT_EQ(f.Types(2), event);
    EXPECT_TRUE(f.Received(1).empty());
    EXPECT_TRUE(u.IsUnseenBy(untold));

    // Without one it goes to every player in the mission, a player not told of the unit
    // hearing of it first; the destination is left at the last player.
    m.destination = 0;
    // Player 1 gets the bare event, having been told before. Player 3 has a connection but is
    // outside the mission and gets nothing.
    f.notifier.SendToMissionPlayers(m, u);
    EXPECT_EQ(f.Types(1), event);
    EXPECT_EQ(f.Types(2), std::vector<int>({MsgUnitUpdate2, MsgSrvEvent132}));
    EXPECT_TRUE(f.Received(3).empty());
    EXPECT_EQ(m.destination, 2);
    EXPECT_TRUE(u.IsSeenBy(untold));

    Unit& v = f.AddUnit(0x41, &owner);
    // The previous call left 2 in the destination. Sent again as it is, the message would go to
    // player 2 alone, so a message that is reused for the whole mission has to be set back to 0
    // first.
    m.destination = 0;
    f.notifier.SendToMissionPlayersNoRefresh(m);
    EXPECT_EQ(f.Types(1), event);
    EXPECT_EQ(f.Types(2), event);
    // This sender is not given a token, so it has nobody to tell of one, and the new unit stays
    // unseen.
    EXPECT_TRUE(v.IsUnseenBy(told));

    // Other tokens: a building's record once to each player in the mission not told of it;
    // a sack's to every player concerned.
    Building building(f.world, CLocation(40, 41, nullptr));
    building.typeCode = 34;
    building.MarkSeenBy(told);
    for (int round = 0; round < 2; ++round) {
        // In the first round player 2 gets the record and is marked as told; in the second nobody
        // is left to tell. Player 1 was marked beforehand and gets nothing in either round.
        f.notifier.SendTokenToAll(building);
        EXPECT_TRUE(f.Received(1).empty());
        EXPECT_EQ(f.Types(2), round == 0 ? std::vector<int>{MsgBuilding} : std::vector<int>{});
        EXPECT_TRUE(f.Received(3).empty());
    }
    Sack sack(f.world, CLocation(12, 13, nullptr));
    // A null player stands for everyone concerned, where the golden rows name one player.
    f.notifier.SendTokenChange(&sack, nullptr, 0);
    EXPECT_EQ(f.Types(1), std::vector<int>{MsgBackpackNew});
    EXPECT_EQ(f.Types(2), std::vector<int>{MsgBackpackNew});
    EXPECT_TRUE(f.Received(3).empty());
    // A building without a type code, and a unit with a type other than damage: nothing.
    Building plain(f.world, CLocation(42, 41, nullptr));
    f.notifier.SendTokenToAll(plain);
    f.notifier.SendTokenChange(&u, nullptr, 0);
    // A null token is accepted and sends nothing, even with the damage type, which for a unit does
    // send a message.
    f.notifier.SendTokenChange(nullptr, nullptr, MsgUnitDamage);
    EXPECT_TRUE(f.Received(1).empty());
    EXPECT_TRUE(f.Received(2).empty());
    // A building that was not sent must not be marked as told either, or its record would be held
    // back later when there is something to send.
    EXPECT_TRUE(plain.IsUnseenBy(untold));
}

TEST(Senders, CommandsTellUnseenPlayersOfTheUnitFirst) {
    NotifyFixture f;
    Player& told = f.AddClient(1);
    f.AddClient(2);
    f.AddClient(3, false);
    Player& owner = f.AddSide(4, 1);
    Unit& u = f.AddUnit(0x33, &owner);
    u.MarkSeenBy(told);
    // A known counter makes the stamp below predictable: the command's second value, 6, is added
    // to it, 100 + 6 = 106.
    f.world.subStepCounter = 100;

    // A type of 0 stands for a move, so the players hear MsgUnitMove.
    f.notifier.SendUnitCommand(u, 2, 6, 0);
    EXPECT_EQ(f.Types(1), std::vector<int>({MsgUnitMove}));
    EXPECT_EQ(f.Types(2), std::vector<int>({MsgUnitUpdate2, MsgUnitMove}));
    EXPECT_TRUE(f.Received(3).empty()); // not in the mission
    EXPECT_EQ(u.actionEndStamp, 106u);

    // A death tells the unseen first too; every player in the mission hears it.
    Unit& v = f.AddUnit(0x34, &owner);
    v.MarkSeenBy(told);
    // The update has to come before the death, since player 2 would otherwise be told of the death
    // of a unit it does not know.
    f.notifier.SendUnitDeath(v);
    EXPECT_EQ(f.Types(1), std::vector<int>({MsgUnitDie}));
    EXPECT_EQ(f.Types(2), std::vector<int>({MsgUnitUpdate2, MsgUnitDie}));
    EXPECT_TRUE(f.Received(3).empty());

    // Damage goes to everyone concerned, told of the unit first.
    Unit& w = f.AddUnit(0x35, &owner);
    // Nobody was marked for this unit, so both clients get the update and then the damage.
    f.notifier.SendDamage(w);
    EXPECT_EQ(f.Types(1), std::vector<int>({MsgUnitUpdate2, MsgUnitDamage}));
    EXPECT_EQ(f.Types(2), std::vector<int>({MsgUnitUpdate2, MsgUnitDamage}));
}

// A row gives the centre and radius of an area, the cells it really lies on, and the message
// expected: the square after cutting at the map's edge and one bit per cell of it, row by row,
// lowest bit first.
struct AreaCase {
    const char* name;
    int x, y, radius;
    bool on;
    std::set<std::pair<int, int>> covered;
    BYTE left, top, width, height;
    std::array<BYTE, 12> mask;
};

// Radius 4 gives 9 by 9 = 81 cells, which fit the 96 bits of the mask. For it, cell (20, 20) is
// bit 4 * 9 + 4 = 40, the lowest bit of byte 5, and cell (24, 24) is bit 80, the lowest bit of
// byte 10.
TEST(Senders, AreaCellsAsAMaskOfTheSquare) {
    const std::set<std::pair<int, int>> corners = {
        {16, 16}, {24, 16}, {20, 20}, {16, 24}, {24, 24}};
    // Turning off sends the complement within the square: 0x11, 0x01 becomes 0xEE, 0x00, and the
    // bits past the ninth cell stay 0. At the corner, centre (1, 0) with radius 2 is cut to
    // columns 0 to 3 and rows 0 to 2, so cell (3, 2) is bit 2 * 4 + 3 = 11, which is 0x08 in byte
    // 1.
    const AreaCase cases[] = {
        {"radius 1 on", 10, 10, 1, true, {{9, 9}, {10, 10}, {11, 11}}, 9, 9, 3, 3, {0x11, 0x01}},
        {"radius 1 off", 10, 10, 1, false, {{9, 9}, {10, 10}, {11, 11}}, 9, 9, 3, 3, {0xEE, 0x00}},
        {"radius 4 on",
         20,
         20,
         4,
         true,
         corners,
         16,
         16,
         9,
         9,
         {0x01, 0x01, 0, 0, 0, 0x01, 0, 0, 0, 0x01, 0x01, 0}},
        {"radius 4 off",
         20,
         20,
         4,
         false,
         corners,
         16,
         16,
         9,
         9,
         {0xFE, 0xFE, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFE, 0x00, 0}},
        {"cut at the map's corner", 1, 0, 2, true, {{0, 0}, {3, 2}}, 0, 0, 4, 3, {0x01, 0x08}},
    };
    for (const AreaCase& c : cases) {
        SCOPED_TRACE(c.name);
        NotifyFixture f;
        f.AddClient(1);
        f.AddClient(2, false);
        AreaEffect area(f.world, CLocation(c.x, c.y, nullptr), static_cast<BYTE>(c.radius));
        area.id = 44;
        area.typeCode = 13;
        area.changed = kAreaLasting;
        f.world.SetMap(world_test::MapSource(64, 64).Build());
        for (const auto& [x, y] : c.covered)
            f.world.Map()->AddEffectAtXY(area, x, y);
        // Another area of the same layer lies beside the centre: its cell is not this area's.
        SpellEffect rival(f.world, CLocation(c.x + 1, c.y, nullptr));
        // For the first row this is cell (11, 10), bit 5, which is clear in the expected 0x11 when
        // turning on and set in 0xEE when turning off. A mask made from the presence of some
        // effect, rather than of this area, would fail both.
        f.world.Map()->AddEffectAtXY(rival, c.x + 1, c.y);
        f.notifier.SendSpellArea(area, c.on);
        const std::vector<Bytes> got = f.Received(1);
        // An assertion that stops the test, because the next line reads the first message.
        ASSERT_EQ(got.size(), 1u);
        const auto m = Decode<CMsgMapBlock>(got[0]);
        EXPECT_EQ(m->effectType, 13);
        EXPECT_EQ(m->on, c.on ? 1 : 0);
        EXPECT_EQ(std::vector<int>({m->left, m->top, m->width, m->height}),
                  std::vector<int>({c.left, c.top, c.width, c.height}));
        EXPECT_EQ(m->mask, c.mask);
        EXPECT_TRUE(f.Received(2).empty()); // not in the mission
    }
}

TEST(Senders, WavesAndLargeAreasAreAnimations) {
    NotifyFixture f;
    f.AddClient(1);
    // Radius 6 makes a square of 13 by 13 = 169 cells, more than the 96 bits of the mask, so this
    // lasting area cannot go out as cells.
    AreaEffect big(f.world, CLocation(30, 31, nullptr), 6);
    big.id = 45;
    big.typeCode = 15;
    big.changed = kAreaLasting;
    const Bytes animation = {134, 45, 0, 15, 30, 31, 22, 0};
    f.notifier.SendSpellArea(big, true);
    EXPECT_EQ(f.Received(1), std::vector<Bytes>{animation});
    f.notifier.SendSpellArea(big, false); // it marked no cells
    EXPECT_TRUE(f.Received(1).empty());

    // Now the square would fit the mask, so it is the wave kind alone that makes it an animation.
    // Unlike the large lasting area, a wave sends the same message for off as for on.
    big.radius = 1;
    big.changed = kAreaWave;
    for (bool on : {true, false}) {
        f.notifier.SendSpellArea(big, on);
        EXPECT_EQ(f.Received(1), std::vector<Bytes>{animation});
    }
}

// A word holds the player's relation to the other one, plus 8 when the other is allied to it in
// return. The words run from id 0 to the highest id present, here 5, so six go out and the ids
// without a player stay 0.
TEST(Senders, DiplomacyHasAWordPerPlayerId) {
    NotifyFixture f;
    Player& one = f.AddClient(1);
    f.AddClient(2);
    f.AddSide(5, 1);
    f.ai.relations[{1, 2}] = kRelationEnemy;
    f.ai.relations[{2, 1}] = kRelationAllied;     // 8 added to word 2
    f.ai.relations[{5, 1}] = kRelationAllied | 4; // only the alliance counts
    // Word 5 becomes 0x40 + 8 = 0x48: the relation in this direction is kept whole, while from the
    // other direction the 4 is dropped and the alliance counts.
    f.ai.relations[{1, 5}] = 0x40;
    f.ai.relations[{3, 1}] = kRelationAllied; // no player 3
    f.notifier.SendDiplomacy(one);
    const std::vector<Bytes> got = f.Received(1);
    ASSERT_EQ(got.size(), 1u);
    // Decode throws unless the bytes are exactly one message, so nothing may trail behind the
    // words.
    const auto m = Decode<CMsgWordArray>(got[0]);
    ASSERT_EQ(m->count, 6);
    EXPECT_EQ(std::vector<WORD>(m->words.begin(), m->words.begin() + 6),
              std::vector<WORD>({0, 0, 9, 0, 0, 0x48}));
}

// A creature's type code minus 64 picks the word, 0 to 16, and its level picks four bits of it,
// level 1 the lowest. They hold half the kills, rounded down and at most 7. Five kills at level 1
// give 2 and thirty at level 3 give 7, together 0x0702.
TEST(Senders, KnowledgeFromTheDiaryByCreatureKindAndLevel) {
    // Declared before the fixture so that it is destroyed after the world that reads it.
    world_test::Tables tables;
    NotifyFixture f;
    // The rows are filled in after this call and still count below, so the world has to read this
    // very table and not a copy taken now.
    f.world.SetTables(tables.tables);
    auto& units = tables.tables.units;
    struct Row {
        int index, typeCode, level;
        DWORD kills;
    };
    const Row rows[] = {
        {63, 64, 1, 9},  // below row 64: not an entry of the knowledge
        {64, 64, 1, 5},  // word 0, level 1: 2
        {65, 64, 3, 30}, // word 0, level 3: 7 at most
        {66, 80, 4, 2},  // word 16, level 4: 1
        {67, 81, 1, 9},  // no word 17
        {68, 63, 1, 9},  // no word -1
        {69, 65, 5, 9},  // no level 5
        {70, 65, 0, 9},  // no level 0
        {71, 65, 2, 0},  // no kills
        {72, 65, 2, 1},  // 1 / 2 is 0
    };
    for (const Row& r : rows) {
        auto& row = world_test::SetRow(units, r.index, "Creature", UnitColumn::Count);
        world_test::SetValue(row, UnitColumn::TypeCode, r.typeCode);
        world_test::SetValue(row, UnitColumn::SubCode, r.level);
    }
    Player& p = f.AddClient(1);
    // The diary is indexed by table row, not by type code. It is made longer than the table on
    // purpose, with 80 counters against 74 rows.
    p.diary->kills.assign(80, 0);
    for (const Row& r : rows)
        p.diary->kills[static_cast<size_t>(r.index)] = r.kills;
    p.diary->kills[73] = 9; // an empty row of the table
    p.diary->kills[79] = 9; // past the table's end
    // Cuts the table behind row 73, which was never filled. The kills at 73 then meet an empty row
    // and those at 79 no row at all, and neither may change a word or be read out of range.
    units.Resize(74);

    // The values 10 and 11 sit on both sides of the limit: 10 still gives the words from the
    // diary, 11 gives all ones.
    for (BYTE cheat : {0, 10, 11}) {
        SCOPED_TRACE(cheat);
        p.cheatLevel = cheat;
        f.notifier.SendKnowledge(&p);
        const std::vector<Bytes> got = f.Received(1);
        ASSERT_EQ(got.size(), 1u);
        const auto m = Decode<CMsgWordArray>(got[0]);
        ASSERT_EQ(m->count, 17);
        std::vector<WORD> expected(17, 0);
        expected[0] = 0x0702;
        expected[16] = 0x1000;
        if (cheat > 10)
            expected.assign(17, 0xFFFF);
        EXPECT_EQ(std::vector<WORD>(m->words.begin(), m->words.begin() + 17), expected);
    }
}

TEST(Senders, ShopStockByPage) {
    // A page number sends that page, -1 sends the four pages in order, and 0, 5 and -2 send
    // nothing. A page arrives as kind 4 + page, so page 3 is kind 7.
    const std::pair<int, std::vector<int>> cases[] = {{3, {7}}, {0, {}}, {-1, {5, 6, 7, 8}},
                                                      {4, {8}}, {5, {}}, {-2, {}}};
    for (const auto& [n, kinds] : cases) {
        SCOPED_TRACE(n);
        NotifyFixture f;
        Player& p = f.AddClient(1);
        Building shop(f.world, CLocation(30, 30, nullptr));
        shop.id = 0x0222;
        Shelves stock(f.world, shop);
        f.notifier.SendShopStock(stock, &p, n);
        std::vector<int> got;
        for (const Bytes& b : f.Received(1)) {
            const auto list = Decode<CMsgItemList>(b);
            EXPECT_EQ(list->owner, 0x0222);
            const int page = list->kind - 4;
            got.push_back(list->kind);
            // Page p has p slots, so the number of records also shows that the empty slot was not
            // left out.
            ASSERT_EQ(list->records, page);
            int offset = 0;
            // NextRecord moves the offset on from record to record and returns false at the end;
            // the ids are collected in shelf order.
            ItemRecordView r;
            std::vector<WORD> ids;
            while (list->NextRecord(offset, r))
                ids.push_back(r.typeId);
            std::vector<WORD> expected(static_cast<size_t>(page), static_cast<WORD>(0x0E00 + page));
            expected[0] = 0; // the empty slot
            EXPECT_EQ(ids, expected);
        }
        EXPECT_EQ(got, kinds);
    }
}

TEST(Senders, HeroSavesGoToAdmittedClientsWithAHero) {
    // The message and the save are expected apart. Admission decides whether the client is sent
    // its hero, but the host saves the hero of a client's player without it. A missing hero or a
    // computer side stops both.
    struct Case {
        int computerFlag;
        bool hero, admitted, sent, saved;
    };
    const Case cases[] = {
        {0, true, true, true, true},
        {0, true, false, false, true},
        {0, false, true, false, false},
        {1, true, true, false, false},
    };
    for (const Case& c : cases) {
        NotifyFixture f;
        Player& p = f.AddClient(1);
        // AddClient has made a normal, admitted player; the row's flags replace that afterwards,
        // while the connection stays in place and can still show a message sent by mistake.
        p.computerFlag = c.computerFlag;
        p.admitted = c.admitted ? 1 : 0;
        Unit& hero = f.AddUnit(0x0501, &p, 33);
        if (c.hero)
            p.hero = &hero;
        // The round of the save becomes the player's saveStamp. A number other than the untouched
        // -10000 tells a save from none.
        f.world.roundCounter = 77;
        f.notifier.SendHeroSaved(p);
        EXPECT_EQ(f.Types(1), c.sent ? std::vector<int>{MsgHeroData} : std::vector<int>{});
        EXPECT_EQ(f.host.savedHeroes.size(), c.saved ? 1u : 0u);
        EXPECT_EQ(p.saveStamp, c.saved ? 77 : -10000);
    }
}

TEST(Senders, TicksWithoutAPlayerReachEveryAdmittedClient) {
    NotifyFixture f;
    f.AddClient(1);
    f.AddClient(2, false);
    // The connection is accepted, but no player id is set on it as AddClient would do, which
    // leaves it unadmitted although its client id carries a 9.
    CBufferManager* waiting = f.transport.Accept((kClientIdBase + 9 * kClientIdStep) | 9);
    f.driver.Update(); // player id 0: not admitted
    f.world.subStepCounter = 5;
    // A null player sends the tick to player 2 as well, who is admitted but outside the mission:
    // the ticks do not depend on being in it.
    f.notifier.SendTickToPlayer(nullptr);
    const Bytes tick = {100, 5, 0, 0, 0};
    EXPECT_EQ(f.Received(1), std::vector<Bytes>{tick});
    EXPECT_EQ(f.Received(2), std::vector<Bytes>{tick});
    f.driver.FlushAll();
    // The packets of players 1 and 2 were taken out by the reads above, so whatever is left in the
    // record would have gone to someone else.
    for (const auto& [clientId, bytes] : f.transport.sent)
        EXPECT_NE(clientId, waiting->GetClientId());
}

TEST(Senders, InitialTicksAnswerALoginOnly) {
    NotifyFixture f;
    f.notifier.initValue = 0x0A0B0C0D;
    f.world.subStepCounter = 3;
    CBufferManager* c = f.transport.Accept((kClientIdBase + 9 * kClientIdStep) | 9);
    f.driver.Update();
    // A second driver with a connection of its own. That connection is given a login name, so the
    // one thing that can make the notifier refuse it is that it does not belong to the notifier's
    // driver.
    CHLDriver elsewhere(1);
    nettest::FakeTransport otherTransport(elsewhere);
    CBufferManager* foreign = otherTransport.Accept(kClientIdBase | 1);
    elsewhere.Update();
    foreign->SetLoginName("Cara");

    // Refusals are told by the result and must leave no bytes behind; the flush below would bring
    // out any that were queued.
    EXPECT_FALSE(f.notifier.SendInitialTicks(*c)); // no login yet
    EXPECT_FALSE(f.notifier.SendInitialTicks(*foreign));
    f.driver.FlushAll();
    EXPECT_TRUE(f.transport.sent.empty());
    EXPECT_TRUE(otherTransport.sent.empty());

    c->SetLoginName("Dan");
    EXPECT_TRUE(f.notifier.SendInitialTicks(*c));
    // No flush comes between the call and this check, so the packet can only have been sent by the
    // call itself.
    ASSERT_EQ(f.transport.sent.size(), 1u); // flushed at once
    const Bytes& packet = f.transport.sent[0].second;
    EXPECT_EQ(packet[7], 1); // one tick in the packet
    // Two messages in one packet: type 14 with initValue, low byte first, and then the tick with
    // the counter 3. The first is not counted as a tick, hence the single one in the header.
    EXPECT_EQ(Bytes(packet.begin() + kPacketHeaderSize, packet.end()),
              Bytes({14, 0x0D, 0x0C, 0x0B, 0x0A, 100, 3, 0, 0, 0}));
}

// A unit's commands to the mission, among players entering and leaving it and players not yet
// told of the unit, give each connection the bytes, packets and traffic that sending the
// command to each player in the mission in turn gives (each player not told of the unit first
// hearing of it).
TEST(Senders, CommandsToTheMissionGiveEachPlayerWhatSendingToEachInTurnGives) {
    const WORD ids[] = {1, 2, 3, 4, 5, 6};
    // Builds the same mission in both worlds: player 4 outside it, and players 4 and 5 not yet
    // told of the unit. The final reads empty the records, so the comparison covers what the steps
    // send.
    auto setUp = [&](NotifyFixture& f) -> Unit& {
        for (const WORD id : ids)
            f.AddClient(id, id != 4);
        Player& monsters = f.AddSide(9, 1);
        Unit& u = f.AddUnit(7, &monsters);
        for (const WORD id : ids)
            if (id != 4 && id != 5)
                u.MarkSeenBy(*f.world.Players().FindById(id));
        for (const WORD id : ids)
            f.Received(id);
        return u;
    };
    NotifyFixture round;
    NotifyFixture alone;
    Unit& ur = setUp(round);
    Unit& ua = setUp(alone);
    int untoldSteps = 0;
    for (int step = 0; step < 600; ++step) {
        // Player 4 enters the mission, 2 leaves it, a player without an id comes.
        for (NotifyFixture* f : {&round, &alone}) {
            if (step == 150)
                f->world.Players().FindById(4)->inMission = 1;
            if (step == 300)
                f->world.Players().FindById(2)->inMission = 0;
            // A player with id 0 has no connection, and as a destination 0 means the whole
            // mission, so both ways have to pass it over. Were it told of the unit, its scan bit
            // would change the mask and the count below would be 3.
            if (step == 450)
                f->AddSide(0, 0).inMission = 1;
        }
        // Noted before the command, since telling a player adds its bit to the mask during the
        // call.
        const WORD seenBefore = ur.seenMask;
        const BYTE a = static_cast<BYTE>(step % 8);
        const BYTE b = static_cast<BYTE>(1 + step % 5);
        round.notifier.SendUnitCommand(ur, a, b, step % 3 == 0 ? MsgUnitAttack : 0);
        untoldSteps += ur.seenMask != seenBefore;

        CMsgUnitCommand m;
        m.type = static_cast<BYTE>(step % 3 == 0 ? MsgUnitAttack : MsgUnitMove);
        m.unitId = ua.Id();
        m.value1 = a;
        m.value2 = b;
        // The loop below does not go through SendUnitCommand, so the stamp which that call set on
        // the other unit is copied by hand, before an update is sent from this one.
        ua.actionEndStamp = ur.actionEndStamp;
        CEncodedMessage encoded;
        PlayerListIter it;
        for (Player* p = it.First(alone.world.Players()); p; p = it.Next()) {
            if (!p->IsInMission() || p->id == 0)
                continue;
            // Tested anew for each player and sent ahead of the command, because SendUnitUpdate
            // marks the player as told. The next command then finds it seen and sends no second
            // update.
            if (ua.IsUnseenBy(*p))
                alone.notifier.SendUnitUpdate(ua, p, kAllUpdateFlags);
            m.destination = p->id;
            // The command is encoded at the first player found and the same bytes go to the rest;
            // the destination set above changes from player to player but the encoding does not.
            if (!encoded.IsValid())
                encoded.Encode(m);
            alone.driver.SendEncoded(encoded, p->id);
        }
    }
    EXPECT_EQ(untoldSteps, 2) << "player 5 at the first command, player 4 on entering";
    for (const WORD id : ids) {
        const DWORD clientId = round.connections.at(id)->GetClientId();
        ASSERT_NE(round.driver.GetTraffic(clientId), nullptr) << id;
        ASSERT_NE(alone.driver.GetTraffic(clientId), nullptr) << id;
        // Traffic is compared before the flush, so that the counters have to agree while messages
        // may still be waiting in the driver.
        EXPECT_EQ(round.driver.GetTraffic(clientId)->current,
                  alone.driver.GetTraffic(clientId)->current) << id;
        round.driver.FlushAll();
        alone.driver.FlushAll();
        const std::vector<Bytes> packets = TakePackets(round.transport, clientId);
        // Whole packets are compared and not just the messages in them, so a different split into
        // packets also fails.
        EXPECT_EQ(packets, TakePackets(alone.transport, clientId)) << id;
        // Player 4 is in the mission from step 150 and hears 450 commands, player 2 leaves at step
        // 300 and hears 300, the others 600. Players 4 and 5 get one unit update on top.
        const size_t commands = id == 4 ? 450 : id == 2 ? 300 : 600;
        EXPECT_EQ(ReadPackets(packets).size(), commands + (id == 4 || id == 5 ? 1 : 0)) << id;
    }
    EXPECT_EQ(ur.seenMask, ua.seenMask);
}

// Random missions: clients' players with ids of their own and ids that share a scan bit (1 and
// 17), players without a scan bit, players not in the mission and players entering and leaving
// it, units told to some players and forgotten by others. Each message routed to the mission
// gives every connection the bytes, packets and traffic that sending it to each player in the
// mission in turn gives (each first told of the token when it has not been), and leaves the
// same destination and the same players told.
TEST(Senders, RoutedMessagesInRandomMissionsGiveWhatSendingToEachInTurnGives) {
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // Takes the remainder of the raw generator instead of a standard distribution. The
        // sequence of mt19937 is fixed by the standard and that of the distributions is not, so a
        // seed gives the same mission with any library.
        const auto draw = [&](int n) { return static_cast<int>(random() % unsigned(n)); };
        NotifyFixture routed;
        NotifyFixture plain;
        std::vector<WORD> ids;
        const auto addClient = [&](WORD id, bool inMission, bool bitless) {
            // Both worlds get the same player in the same order; the draws are made once, outside,
            // so the twins cannot drift apart.
            for (NotifyFixture* f : {&routed, &plain}) {
                Player& p = f->AddClient(id, inMission);
                // A player without a bit leaves no mark in seenMask, so being told of a unit
                // cannot be recorded for it.
                if (bitless)
                    p.scanBit = 0;
            }
            ids.push_back(id);
        };
        // Seed 1: every player in the mission with a scan bit of its own, so that most
        // messages find everyone told.
        const int clients = seed == 1 ? 12 : 6 + draw(20);
        // Seed 1 takes the ids 1 to 12, whose bits 1 to 12 all differ. The other seeds skip about
        // a third of the ids and can go past 16, where bits repeat.
        for (WORD id = 1; ids.size() < static_cast<size_t>(clients) && id <= kMaxPlayerId; ++id)
            if (seed == 1 ? id < 16 : draw(3) != 0) {
                // Drawn one after the other: the order of a call's arguments is the compiler's.
                const bool inMission = seed == 1 || draw(5) != 0;
                // Seeds 2 and 3 take the bit from the first client and no other, the later seeds
                // from about one in twelve.
                const bool bitless =
                    seed == 2 || seed == 3 ? ids.empty() : seed != 1 && draw(12) == 0;
                addClient(id, inMission, bitless);
            }
        for (NotifyFixture* f : {&routed, &plain}) {
            f->AddSide(40, 1);
            // Seeds 5 and 6: a computer side in the mission (no connection, no scan bit).
            f->AddSide(41, 1).inMission = seed >= 5 ? 1 : 0;
        }
        Player* owners[2] = {routed.world.Players().FindById(40),
                             plain.world.Players().FindById(40)};
        std::vector<Unit*> units[2];
        for (WORD u = 0; u < 6; ++u) {
            units[0].push_back(&routed.AddUnit(static_cast<WORD>(50 + u), owners[0]));
            units[1].push_back(&plain.AddUnit(static_cast<WORD>(50 + u), owners[1]));
            for (const WORD id : ids)
                if (seed == 1 || draw(4) != 0)
                    for (int k = 0; k < 2; ++k)
                        units[k].back()->MarkSeenBy(
                            *(k == 0 ? routed : plain).world.Players().FindById(id));
        }
        for (const WORD id : ids) {
            routed.Received(id);
            plain.Received(id);
        }
        int allToldSends = 0;
        for (int step = 0; step < 400; ++step) {
            // Now and then a player enters or leaves the mission, forgets a unit, or comes.
            const int change = draw(40);
            if (change < 3 && !ids.empty()) {
                const WORD id = ids[static_cast<size_t>(draw(int(ids.size())))];
                for (NotifyFixture* f : {&routed, &plain}) {
                    Player& p = *f->world.Players().FindById(id);
                    p.inMission = p.inMission ? 0 : 1;
                }
            } else if (change < 5 && !ids.empty()) {
                const WORD id = ids[static_cast<size_t>(draw(int(ids.size())))];
                const size_t u = static_cast<size_t>(draw(6));
                for (int k = 0; k < 2; ++k) {
                    NotifyFixture& f = k == 0 ? routed : plain;
                    // Clears the player's scan bit. With a shared bit the other player forgets the
                    // unit too, and for a player without one nothing changes.
                    units[k][u]->seenMask = static_cast<WORD>(
                        units[k][u]->seenMask & ~f.world.Players().FindById(id)->scanBit);
                }
            } else if (change == 5 && seed != 1) {
                // Newcomers take the first free id from 17 up, so they tend to share a bit with an
                // early player: 17 % 16 is 1, the bit of player 1.
                for (WORD id = 17; id <= kMaxPlayerId; ++id)
                    if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
                        addClient(id, true, draw(4) == 0);
                        break;
                    }
            }
            const size_t u = static_cast<size_t>(draw(6));
            const int kind = draw(4); // 0, 1 commands; 2 an event about the unit; 3 no token
            const BYTE a = static_cast<BYTE>(draw(16));
            const BYTE b = static_cast<BYTE>(1 + draw(8));
            // Has to be worked out before the sends, which mark players as told. A message without
            // a token does not count.
            bool allTold = kind != 3;
            for (const WORD id : ids) {
                const Player& p = *routed.world.Players().FindById(id);
                if (p.IsInMission() && units[0][u]->IsUnseenBy(p))
                    allTold = false;
            }
            allToldSends += allTold;
            WORD destinations[2] = {0, 0};
            // Routed.
            if (kind < 2) {
                routed.notifier.SendUnitCommand(*units[0][u], a, b, kind == 0 ? 0 : MsgUnitAttack);
            } else {
                CMsgEvent m;
                m.type = MsgSrvEvent132;
                m.value1 = units[0][u]->Id();
                m.value2 = a;
                m.destination = 0;
                if (kind == 2)
                    routed.notifier.SendToMissionPlayers(m, *units[0][u]);
                else
                    routed.notifier.SendToMissionPlayersNoRefresh(m);
                // Just the events hand their destination back to the caller. SendUnitCommand takes
                // no message, so for the commands both entries are left out of the comparison.
                destinations[0] = m.destination;
            }
            // Each player in the mission in turn.
            CMsgUnitCommand command;
            command.type = static_cast<BYTE>(kind == 1 ? MsgUnitAttack : MsgUnitMove);
            command.unitId = units[1][u]->Id();
            command.value1 = a;
            command.value2 = b;
            units[1][u]->actionEndStamp = units[0][u]->actionEndStamp;
            CMsgEvent event;
            event.type = MsgSrvEvent132;
            event.value1 = units[1][u]->Id();
            event.value2 = a;
            // The cast gives both branches a common type; without it the conditional would have
            // two unrelated message classes to choose between.
            CNetMessage& m = kind < 2 ? static_cast<CNetMessage&>(command) : event;
            CEncodedMessage encoded;
            PlayerListIter it;
            for (Player* p = it.First(plain.world.Players()); p; p = it.Next()) {
                // A computer side in the mission passes this test although it has no connection.
                // It therefore counts as a player in turn, and when it comes last its id is the
                // destination left behind.
                if (!p->IsInMission() || p->id == 0)
                    continue;
                // Asked inside the loop and not beforehand, because players can share a bit: once
                // player 1 has been told, player 17 counts as told as well and gets the message
                // without an update.
                if (kind != 3 && units[1][u]->IsUnseenBy(*p))
                    plain.notifier.SendUnitUpdate(*units[1][u], p, kAllUpdateFlags);
                m.destination = p->id;
                if (!encoded.IsValid())
                    encoded.Encode(m);
                plain.driver.SendEncoded(encoded, p->id);
                destinations[1] = p->id;
            }
            if (kind >= 2) {
                // With nobody in the mission both stay 0, as the message was set up.
                ASSERT_EQ(destinations[0], destinations[1]) << step;
            }
            for (size_t k = 0; k < units[0].size(); ++k)
                ASSERT_EQ(units[0][k]->seenMask, units[1][k]->seenMask) << step << " " << k;
        }
        // Most messages find every player told where each has a scan bit.
        if (seed == 1) {
            // Guards the test itself: it would prove little if hardly any message met a mission
            // where everyone is told. A quarter of the 400 messages name no token on average, so
            // about 300 could count at most.
            EXPECT_GT(allToldSends, 200);
        } else if (seed == 4) {
            EXPECT_GT(allToldSends, 20);
        }
        for (const WORD id : ids) {
            SCOPED_TRACE(id);
            const DWORD clientId = routed.connections.at(id)->GetClientId();
            ASSERT_NE(routed.driver.GetTraffic(clientId), nullptr);
            ASSERT_NE(plain.driver.GetTraffic(clientId), nullptr);
            EXPECT_EQ(routed.driver.GetTraffic(clientId)->current,
                      plain.driver.GetTraffic(clientId)->current);
            routed.driver.FlushAll();
            plain.driver.FlushAll();
            // What is still queued was flushed just above in both worlds, so the last, partly
            // filled packet is compared too.
            EXPECT_EQ(TakePackets(routed.transport, clientId),
                      TakePackets(plain.transport, clientId));
        }
    }
}

TEST(Senders, TheWorldAtMissionEntry) {
    NotifyFixture f;
    Player& p = f.AddClient(1);
    Player& side = f.AddSide(2, 1);
    Unit& hero = f.AddUnit(0x10, &p, 33);
    p.hero = &hero;
    Unit& a = f.AddUnit(0x11, &side);
    f.world.LiveUnits().Add(a);
    f.world.LiveUnits().Add(hero);
    // The ids become 0x24 and 0x25. The corpse at stage 4 is sent and the one at stage 5 is not,
    // which puts the limit between them.
    for (BYTE decay : {4, 5}) {
        auto corpse = std::make_unique<Unit>(f.world, CLocation(9, 9, nullptr), &side);
        corpse->id = static_cast<WORD>(0x20 + decay);
        corpse->decayStage = decay;
        f.world.Corpses().Add(std::move(corpse));
    }
    auto building = std::make_unique<Building>(f.world, CLocation(5, 5, nullptr));
    building->typeCode = 16;
    f.world.Buildings().AddWithNewId(std::move(building));
    // The map has to be set before the sack is made, since the sack's location takes the pointer
    // to it.
    f.world.SetMap(world_test::MapSource(32, 32).Build());
    ASSERT_EQ(
        f.world.Sacks().Add(std::make_unique<Sack>(f.world, CLocation(12, 12, f.world.Map()))),
        nullptr);

    f.notifier.SendWorldToPlayer(p);
    std::vector<std::pair<int, int>> got; // type, object id
    // After the type byte, all the messages here start with the object's id, low byte first.
    for (const Bytes& b : f.Received(1))
        got.emplace_back(b[0], b[1] | b[2] << 8);
    const int update = MsgUnitUpdate;
    // AddWithNewId chose this id, so it is read back instead of being written into the expected
    // list.
    const int building1 = f.world.Buildings().Head()->Id();
    // The hero (its bag: it is of a human kind), the live units (the hero again), the corpse
    // still to be seen, the building.
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{update, 0x10},
                                                     {MsgItemList, 0x10},
                                                     {MsgUnitUpdate2, 0x11},
                                                     {update, 0x10},
                                                     {MsgItemList, 0x10},
                                                     {MsgUnitUpdate2, 0x24},
                                                     {MsgBuilding, building1}}));

    // The sack was absent from the world sent above; it comes with this call, which also marks it
    // as seen by the player.
    f.notifier.SendTokenList(p);
    const std::vector<Bytes> sacks = f.Received(1);
    ASSERT_EQ(sacks.size(), 1u);
    EXPECT_EQ(sacks[0][0], MsgBackpackNew);
    EXPECT_TRUE(f.world.Sacks().Head()->IsSeenBy(p));

    // The player's own objects again, in full, and its tick.
    p.units.Add(hero);
    // The hero appears twice, once as the player's hero and once from its list of units. Both go
    // out in full although the client has had them, and the tick comes last.
    f.notifier.SendPlayerState(p);
    EXPECT_EQ(f.Types(1), std::vector<int>({update, MsgItemList, update, MsgItemList, MsgTick}));
}

// The fixture reads what a client was sent as the client's driver reads it: item lists longer
// than a packet whole, every message between, each tick counted where it ends; and it refuses
// what the client's driver refuses.
TEST(Senders, TheFixtureReadsThePacketsAsTheClientsDriverDoes) {
    NotifyFixture f;
    Player& p = f.AddClient(1);
    // Builds a list with one word attribute per record. The values differ from record to record,
    // so a piece lost or doubled where the list crosses into the next packet changes the bytes.
    const auto list = [](WORD owner, int records) {
        CMsgItemList m;
        m.type = MsgItemList;
        m.Reset(owner, 5);
        for (int i = 0; i < records; ++i) {
            const int r = m.AddEntry();
            m.SetEntry(r, static_cast<WORD>(100 + i), static_cast<WORD>(i + 1));
            m.AddWordAttr(2, static_cast<WORD>(i * 7), r);
        }
        m.destination = 1;
        return m;
    };
    CMsgItemList first = list(40, 400);
    CMsgItemList second = list(41, 700);
    // Makes sure that the first list really runs over a packet's end; if packets grew, the test
    // would otherwise pass without checking that.
    ASSERT_GT(first.GetSize(), kPacketPayloadSize);
    f.notifier.SendText("before", &p);
    f.driver.SendMessage(first);
    f.driver.SendTick(1);
    f.driver.SendMessage(second);
    f.notifier.SendText("after", &p);
    f.driver.SendTick(2);
    // No flush is made here. The closing tick is nevertheless among the packets, as the types
    // below show, so SendTick has already sent out what was waiting.
    const std::vector<Bytes> packets = TakePackets(f.transport, f.connections.at(1)->GetClientId());
    ASSERT_GT(packets.size(), 3u);

    // The packets as a client over TCP/IP takes them in.
    const auto clientReads = [](const std::vector<Bytes>& sent) {
        // A driver in the client's role, with one connection that the stream fills. The packets
        // are fed in as they were sent, and Drain gives the messages the client would see.
        CHLDriver client{0};
        CBufferManager* end = client.CreateConnection(kClientIdBase);
        client.Update();
        CPacketStream stream(*end);
        for (const Bytes& packet : sent)
            stream.Feed(packet.data(), packet.size());
        return nettest::Drain(client);
    };
    const std::vector<Bytes> read = ReadPackets(packets);
    EXPECT_EQ(TypesOf(read), (std::vector<int>{MsgChat, MsgItemList, MsgTick, MsgItemList,
                                               MsgChat, MsgTick}));
    EXPECT_EQ(read[1], nettest::Wire(first));
    EXPECT_EQ(read[3], nettest::Wire(second));
    // The fixture's reader is held against the real client driver, because the other tests rely on
    // its cutting the stream in the same way.
    EXPECT_EQ(read, clientReads(packets));

    // A packet that counts a tick it does not hold, or misses one it holds: the client's driver
    // reads nothing past it, and the fixture throws.
    nettest::ReportCapture reports;
    for (const int change : {1, -1}) {
        SCOPED_TRACE(change);
        std::vector<Bytes> bad = packets;
        // The surplus tick goes to the first packet, which is filled by the text and the start of
        // the long list and holds no tick. The missing one is taken from the last packet, which
        // holds the closing tick, so its count is at least 1 and does not wrap.
        const size_t k = change > 0 ? 0 : packets.size() - 1;
        bad[k][kHdrTicks] = static_cast<BYTE>(bad[k][kHdrTicks] + change);
        EXPECT_THROW(ReadPackets(bad), std::runtime_error);
        // The client does not throw but stops reading, so it ends up with fewer messages than from
        // the sound packets.
        EXPECT_LT(clientReads(bad).size(), read.size());
    }
}

} // namespace
} // namespace notify_test
