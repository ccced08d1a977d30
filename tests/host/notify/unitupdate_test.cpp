/*
 * Sends unit updates, equipment and item lists through the notifier and checks which players hear
 * them and with which bytes. Each test puts clients and a unit into a NotifyFixture, sets the
 * unit's fields, calls one of the notifier's Send methods and takes what arrived with Received,
 * which empties that player's queue. Whether a player has been told of the unit is state kept on
 * the unit itself: MarkSeenBy sets it beforehand, and a first update sets it too, so the order of
 * sends matters. Two tests drive a second fixture in step with the first, to compare one send to
 * everybody with separate sends to each player.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/notify/updatefields.h"
#include "tests/host/notify/notifyfixture.h"
#include "world/objects/effect.h"
#include "world/objects/item.h"
#include "world/objects/spell.h"

namespace notify_test {
namespace {

using world_test::WearingUnit;

// One row of the filter test. The types are the first bytes of the messages player 1 should get,
// in order; a mask of 0 also stands for rows whose first message is no unit update, so there is no
// mask to read.
struct UpdateCase {
    const char* name;
    bool humanoid;
    WORD typeCode;
    bool own;
    bool mana;
    bool extras; // a spellbook, an NPC index and a template name
    bool multiplayer;
    DWORD flags;
    DWORD mask; // of the update, 0 for none
    std::vector<int> types;
};

// Player 1 is the one told in every row, either as the unit's owner or as a stranger to it. The
// type code, the owner, the kind of mission and what the unit has decide which of the requested
// flags survive.
TEST(UnitUpdate, WhatAPlayerMayKnowOfAUnit) {
    const DWORD all = kAllUpdateFlags;
    // Neighbouring rows differ in one thing, so a changed bit can be traced to it. Types 26, 27
    // and 69 add 0x1000 to 0x407B, which gives 0x507B; a unit without mana loses 0x0002, which
    // gives 0x4079. A second 118 after the 108 is the bag, which the last row shows being withheld
    // from a player who doesn't own the human.
    const UpdateCase cases[] = {
        {"creature of another player", false, 70, false, true, true, false, all, 0x407B, {111}},
        {"its maxima for type 26", false, 26, false, true, true, false, all, 0x507B, {111}},
        {"its maxima for type 27", false, 27, false, true, true, false, all, 0x507B, {111}},
        {"its maxima for type 69", false, 69, false, true, true, false, all, 0x507B, {111}},
        {"creature without mana", false, 70, false, false, true, false, all, 0x4079, {111}},
        {"humanoid creature of another player, seen",
         true,
         70,
         false,
         true,
         true,
         false,
         all,
         0x50FB,
         {111}},
        {"equipment alone of an own human",
         true,
         33,
         true,
         true,
         true,
         false,
         UnitEquipment,
         0,
         {118}},
        {"equipment alone of another's creature",
         false,
         70,
         false,
         true,
         true,
         false,
         UnitEquipment,
         0,
         {}},
        {"human kind of another player", true, 34, false, true, true, false, all, all, {108, 118}},
        {"own human", true, 34, true, true, true, false, all, all, {108, 118, 118}},
        {"own human in a multiplayer mission",
         true,
         34,
         true,
         true,
         true,
         true,
         all,
         all & ~UnitNpc,
         {108, 118, 118}},
        {"own creature without book, NPC or name",
         false,
         70,
         true,
         true,
         false,
         false,
         all,
         all & ~(UnitSpells | UnitNpc | UnitName),
         {108}},
        {"the bag of another player's human", true, 34, false, true, true, false, UnitBag, 0, {}},
    };
    for (const UpdateCase& c : cases) {
        SCOPED_TRACE(c.name);
        NotifyFixture f;
        Player& me = f.AddClient(1);
        Player& other = f.AddClient(2);
        f.world.multiplayerMission = c.multiplayer;
        Player* owner = c.own ? &me : &other;
        Unit& u = c.humanoid ? static_cast<Unit&>(f.AddUnit<WearingUnit>(7, owner, c.typeCode))
                             : f.AddUnit(7, owner, c.typeCode);
        // The mana bit depends on the maximum, not on the current value: a maximum of 0 takes the
        // field out of the update even when all flags are asked for.
        u.maxMana = c.mana ? 10 : 0;
        // Without these three the own creature's update lacks UnitSpells, UnitNpc and UnitName,
        // since there is nothing to send for them.
        if (c.extras) {
            u.AddSpellbook();
            u.npcIndex = 3;
            u.templateName = "Somebody";
        }
        // Marked before the send, or it would count as first sight and the whole unit would go out
        // whatever c.flags asks for. The rows that ask for equipment or the bag alone depend on
        // this.
        u.MarkSeenBy(me);
        f.notifier.SendUnitUpdate(u, &me, c.flags);
        const std::vector<Bytes> got = f.Received(1);
        std::vector<int> types;
        for (const Bytes& m : got)
            types.push_back(m[0]);
        EXPECT_EQ(types, c.types);
        // The update comes ahead of the item lists, so its mask is read from the first message.
        // The check for an empty list keeps got[0] valid when the comparison of types has already
        // failed.
        if (c.mask != 0 && !got.empty()) {
            EXPECT_EQ(Decode<CMsgUnitUpdate>(got[0])->Mask(), c.mask);
        }
        // An update addressed to one player stays with that player, even in the rows where player
        // 2 owns the unit.
        EXPECT_TRUE(f.Received(2).empty());
    }
}

// Fields follow the mask from its lowest bit to its highest, with the low byte of each word first.
// The values are chosen so that a wrong width, a missing clamp or a swapped field changes the
// bytes.
TEST(UnitUpdate, FieldValuesGoInFlagOrder) {
    NotifyFixture f;
    Player& me = f.AddClient(1);
    // Prices are found one below the NPC index: index 3 takes the third entry. Each price goes out
    // as one byte, so 0x1234 arrives as 0x34.
    f.host.npcPrices = {{}, {}, {0x1234, 0x56}};
    // The id needs both its bytes and arrives as 07 02, while of the type code 0x147 just the low
    // byte 0x47 is sent.
    Unit& u = f.AddUnit(0x0207, &me, 0x147);
    u.MarkSeenBy(me);
    u.level = 3;
    u.hitPoints = -2;
    // A cell is 256 fine units wide and its middle lies at 128, so 17 * 256 + 128 = 0x1180 and 10
    // * 256 + 128 = 0x0A80.
    u.location.SetFine(0x1180, 0x0A80); // centred on cell (17, 10)
    u.moveState.facing = 250;           // sector 0
    u.damage.physicalMin = 200;
    u.damage.magicMin = 100; // the sum stops at 255
    u.damage.secondSpan = 3;
    // More than a byte holds, to show that a resistance is cut to its low byte: 0x155 is sent as
    // 0x55.
    u.defence.resistances[kElementAstral] = 0x155;
    u.damage.skills[1] = 9;
    u.npcIndex = 3;
    u.templateName = "A long template name";
    // The astral flag lies four places above the first resistance flag, at 0x100000. Together the
    // ten flags make 0xC1104271, the four mask bytes expected below.
    const DWORD flags = UnitHitPoints | UnitFacing | UnitPosition | UnitOwner | UnitDamage |
                        UnitTypeLevel | (UnitResistance1 << 4) | UnitSkill1 | UnitNpc | UnitName;
    f.notifier.SendUnitUpdate(u, &me, flags);
    const std::vector<Bytes> got = f.Received(1);
    ASSERT_EQ(got.size(), 1u);
    // Type 108 carries a mask of four bytes. The name is cut to 11 letters, so "A long template
    // name" arrives as "A long temp" with its closing 0.
    const Bytes expected = {108,  0x07, 0x02, 0x71, 0x42, 0x10, 0xC1, // id, mask
                            0xFE, 0xFF,                               // hit points
                            0x00,                                     // facing
                            0x80, 0x11, 0x80, 0x0A,                   // position
                            0x01,                                     // owner
                            0xFF, 0x03,                               // damage minimum and span
                            0x47, 0x03,                               // type code, level
                            0x55,                                     // astral resistance
                            0x09,                                     // skill 1
                            0x03, 0x34, 0x56,                         // NPC index and prices
                            'A',  ' ',  'l',  'o',  'n',  'g',  ' ',
                            't',  'e',  'm',  'p',  0}; // 11 letters and a 0
    EXPECT_EQ(got[0], expected);

    // A unit between cells is shown where its step leads.
    u.location.SetFine(0x1100, 0x0A80);
    // The unit now stands on a cell's edge at x 0x1100. What is sent is the middle of the next
    // cell instead: 18 * 256 + 128 = 0x1280, with y still 0x0A80.
    u.moveState.nextCell = PackCell(18, 10);
    f.notifier.SendUnitUpdate(u, &me, UnitPosition);
    // A mask that fits in one byte goes out as type 110 with a single mask byte, here 0x20 for the
    // position.
    EXPECT_EQ(f.Received(1), std::vector<Bytes>({{110, 0x07, 0x02, 0x20, 0x80, 0x12, 0x80, 0x0A}}));
}

// Player 1 is asked to be told of hit points alone but hasn't been told of the unit, so the
// request widens to everything it may know, followed by the effect names and the note that the
// unit is off the map. The same call repeated sends just the hit points.
TEST(UnitUpdate, FirstSightBringsTheWholeUnitAndItsEffectNamesOnce) {
    NotifyFixture f;
    Player& me = f.AddClient(1);
    f.AddClient(3);
    Player& them = f.AddClient(2, false); // owns it, not in the mission
    Unit& u = f.AddUnit(9, &them);
    u.flags |= kUnitOffMap;
    // The type codes come out as 18, 8 and 22. The effect of kind 0 is there to show that it
    // brings no name message.
    for (BYTE spell : {5, 0, 7}) {
        auto e = std::make_unique<Effect>(f.world);
        e->kind = spell;
        e->typeCode = static_cast<WORD>(spell * 2 + 8);
        u.effects.Add(std::move(e));
    }
    // Each holds the message type, the unit's id as a word and the effect's type code: 5 * 2 + 8 =
    // 18 and 7 * 2 + 8 = 22, in the order the effects were added.
    const Bytes names[] = {{136, 9, 0, 18}, {136, 9, 0, 22}};

    f.notifier.SendUnitUpdate(u, &me, UnitHitPoints);
    std::vector<Bytes> got = f.Received(1);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(Decode<CMsgUnitUpdate>(got[0])->Mask(), 0x4079u); // all it may know
    EXPECT_EQ(got[1], names[0]);
    EXPECT_EQ(got[2], names[1]);
    EXPECT_EQ(got[3], Bytes({116, 9, 0, 0, 0, 1, 0, 0, 0})); // off the map
    // The names go to everyone in the mission; the unit is seen only by the player told.
    EXPECT_EQ(f.Received(3), std::vector<Bytes>(std::begin(names), std::end(names)));
    // Owning the unit is not enough to hear the names: player 2 is out of the mission.
    EXPECT_TRUE(f.Received(2).empty());
    EXPECT_TRUE(u.IsSeenBy(me));

    // The first send has marked the unit as seen by player 1, so this one keeps to the flag asked
    // for and the names are not repeated to player 3.
    f.notifier.SendUnitUpdate(u, &me, UnitHitPoints);
    got = f.Received(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Decode<CMsgUnitUpdate>(got[0])->Mask(), UnitHitPoints);
    EXPECT_TRUE(f.Received(3).empty());

    // A computer side is never marked: nothing is said on its account.
    Player& side = f.AddSide(4, 1);
    side.inMission = 1;
    // Sent twice because the side stays unmarked. If that were taken for first sight, players 1
    // and 3 would hear the effect names again at each call.
    for (int i = 0; i < 2; ++i)
        f.notifier.SendUnitUpdate(u, &side, UnitHitPoints);
    EXPECT_TRUE(f.Received(1).empty());
    EXPECT_TRUE(f.Received(3).empty());
}

// A null player means a round of the players: those in the mission, and the owner even when it is
// away. Player 4 is away and owns nothing, so it hears nothing.
TEST(UnitUpdate, WithoutAPlayerEveryoneInTheMissionAndTheOwnerHears) {
    NotifyFixture f;
    Player& a = f.AddClient(1);
    Player& owner = f.AddClient(2, false);
    Player& b = f.AddClient(3);
    f.AddClient(4, false);
    Unit& u = f.AddUnit(9, &owner);
    // All three are marked so that no first sight widens a mask; what differs between them then
    // comes from ownership alone.
    for (Player* p : {&a, &b, &owner})
        u.MarkSeenBy(*p);
    // The owner may know the maxima, the others not: each gets its own cut.
    const DWORD flags = UnitHitPoints | UnitMaxima;
    const std::pair<WORD, DWORD> expected[] = {{1, UnitHitPoints}, {2, flags}, {3, UnitHitPoints}};
    // The second round has new hit points, so a message left over from the first or built from old
    // values would fail.
    for (int round = 0; round < 2; ++round) {
        u.hitPoints = static_cast<short>(10 + round);
        f.notifier.SendUnitUpdate(u, nullptr, flags);
        for (const auto& [id, mask] : expected) {
            const std::vector<Bytes> got = f.Received(id);
            ASSERT_EQ(got.size(), 1u) << id;
            const auto m = Decode<CMsgUnitUpdate>(got[0]);
            EXPECT_EQ(m->Mask(), mask) << id;
            EXPECT_EQ(m->FieldWord(UnitHitPoints), 10 + round) << id;
        }
        EXPECT_TRUE(f.Received(4).empty());
    }
}

// Going round the players, each hears its own cut whatever the order: those told of the unit
// the same bytes, one not yet told the whole unit, the owner the maxima too; a side without an
// id hears nothing and makes nobody else hear more.
TEST(UnitUpdate, WithoutAPlayerEachHearsItsCutInAnyOrder) {
    NotifyFixture f;
    Player& a = f.AddClient(1);
    Player& fresh = f.AddClient(2);
    Player& c = f.AddClient(3);
    Player& nameless = f.AddSide(4, 0);
    // Being in the mission, this side is reached by the round, but an id of 0 gives it no client
    // to send to. It stands between real players in the order, where a mistake would spill over to
    // those after it.
    nameless.id = 0;
    nameless.inMission = 1;
    Player& owner = f.AddClient(5, false);
    Player& e = f.AddClient(6);
    Unit& u = f.AddUnit(9, &owner);
    // Everyone but the fresh player is marked, so the first round mixes plain updates, one first
    // sight and the owner's wider cut.
    for (Player* p : {&a, &c, &nameless, &owner, &e})
        u.MarkSeenBy(*p);
    const DWORD flags = UnitHitPoints | UnitMaxima;
    // The filter itself gives the mask expected at first sight. It is worked out before any send
    // and must differ from plain hit points, or the test could not tell the two cuts apart.
    const DWORD whole = FilterUpdateFlags(u, fresh, kAllUpdateFlags, f.world.multiplayerMission);
    ASSERT_NE(whole, UnitHitPoints);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        u.hitPoints = static_cast<short>(20 + round);
        f.notifier.SendUnitUpdate(u, nullptr, flags);
        // Built anew in each round because player 2's row changes: the whole unit in the first,
        // then hit points like the other strangers, since the first round marked it.
        const std::pair<WORD, DWORD> expected[] = {{1, UnitHitPoints},
                                                   {2, round == 0 ? whole : UnitHitPoints},
                                                   {3, UnitHitPoints},
                                                   {5, flags},
                                                   {6, UnitHitPoints}};
        std::vector<Bytes> told;
        for (const auto& [id, mask] : expected) {
            const std::vector<Bytes> got = f.Received(id);
            ASSERT_EQ(got.size(), 1u) << id;
            const auto m = Decode<CMsgUnitUpdate>(got[0]);
            EXPECT_EQ(m->Mask(), mask) << id;
            EXPECT_EQ(m->FieldWord(UnitHitPoints), 20 + round) << id;
            if (mask == UnitHitPoints)
                told.push_back(got[0]);
        }
        // Equal masks are not enough: those with the same cut must get identical bytes. Three
        // players are compared in the first round and four in the second.
        for (const Bytes& b : told)
            EXPECT_EQ(b, told.front());
        EXPECT_TRUE(u.IsSeenBy(fresh));
    }
}

// Every player a round of the players reaches hears, message for message, what the same
// update sent to it alone would tell it: owners in and out of the mission, players told and not
// yet told of the unit, a player out of the mission, for a creature, a humanoid and a human.
TEST(UnitUpdate, ARoundOfThePlayersTellsEachWhatItAloneWouldHear) {
    // The flags of each row mix fields that strangers may know with others that depend on owner or
    // kind, so the players' cuts differ within a round.
    struct RoundCase {
        const char* name;
        bool humanoid;
        WORD typeCode;
        bool ownerInMission;
        DWORD flags;
    };
    const RoundCase cases[] = {
        {"creature, owner in the mission", false, 70, true, UnitHitPoints | UnitMaxima},
        {"creature, owner away", false, 70, false, UnitHitPoints | UnitPosition | UnitFacing},
        {"humanoid creature", true, 70, true, UnitHitPoints | UnitEquipment | UnitPosition},
        {"human", true, 34, false, UnitHitPoints | UnitBag | UnitEquipment | UnitMana},
        {"everything", true, 34, true, kAllUpdateFlags},
    };
    constexpr WORD kOwner = 3;
    const WORD ids[] = {1, 2, kOwner, 4, 5, 6};
    // Ids 2 and 5 have not been told of the unit; 4 is out of the mission.
    auto setUp = [&](NotifyFixture& f, const RoundCase& c) -> Unit& {
        // Filled in the order of ids, so players[2] is the one with the id kOwner. Changing the
        // order of ids would silently change the owner.
        std::vector<Player*> players;
        for (const WORD id : ids)
            players.push_back(&f.AddClient(id, id == kOwner ? c.ownerInMission : id != 4));
        Player* owner = players[2];
        Unit& u = c.humanoid ? static_cast<Unit&>(f.AddUnit<WearingUnit>(9, owner, c.typeCode))
                             : f.AddUnit(9, owner, c.typeCode);
        u.maxMana = 10;
        u.AddSpellbook();
        u.templateName = "Somebody";
        for (Player* p : players)
            if (p->id != 2 && p->id != 5)
                u.MarkSeenBy(*p);
        // Throws away whatever the set-up sent, so that the later comparison holds messages of the
        // updates alone.
        for (const WORD id : ids)
            f.Received(id);
        return u;
    };
    for (const RoundCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Two worlds built alike are needed, since sending changes who has seen the unit; one unit
        // used for both ways would meet the second with its marks already set.
        NotifyFixture round;
        NotifyFixture alone;
        Unit& ur = setUp(round, c);
        Unit& ua = setUp(alone, c);
        // In the first step players 2 and 5 get their first sight; in the second everyone reached
        // has been told, so both paths are covered in each case.
        for (int step = 0; step < 2; ++step) {
            SCOPED_TRACE(step);
            for (Unit* u : {&ur, &ua}) {
                u->hitPoints = static_cast<short>(30 + step);
                // A quarter of a cell to the east, so the position isn't the same in both steps.
                u->location.SetFine(static_cast<WORD>(u->location.FineX() + 64),
                                    u->location.FineY());
            }
            round.notifier.SendUnitUpdate(ur, nullptr, c.flags);
            PlayerListIter it;
            // Sends one at a time under the rule of the round, in the mission or owner of the
            // unit, and in the order of the same player list, which keeps messages for everybody
            // in the same place.
            for (Player* p = it.First(alone.world.Players()); p; p = it.Next())
                if (p->IsInMission() || ua.Owner() == p)
                    alone.notifier.SendUnitUpdate(ua, p, c.flags);
            for (const WORD id : ids) {
                // Kept in a variable because Received empties the queue, and the messages are
                // needed for both checks.
                const std::vector<Bytes> got = round.Received(id);
                EXPECT_EQ(got, alone.Received(id)) << id;
                EXPECT_EQ(got.empty(), id == 4) << id;
            }
        }
        // Both ways must also leave the same players marked, or later updates would drift apart.
        EXPECT_EQ(ur.seenMask, ua.seenMask);
    }
}

// A player not yet told of a unit under a spell makes every player in the mission hear the
// spell's name as the round reaches it: those before it in the round hear the update first,
// as they would if each were sent the update alone. Over many packets each hears the same
// bytes and is counted the same traffic as when sent the updates alone.
TEST(UnitUpdate, ARoundKeepsTheOrderOfWhatEachHears) {
    constexpr WORD kUnseen = 3;
    const WORD ids[] = {1, 2, kUnseen, 4};
    auto setUp = [&](NotifyFixture& f) -> Unit& {
        std::vector<Player*> players;
        for (const WORD id : ids)
            players.push_back(&f.AddClient(id));
        // A computer side owns the unit, so all four clients are strangers to it and get the same
        // cut apart from the first sight.
        Player& monsters = f.AddSide(9, 1);
        Unit& u = f.AddUnit(7, &monsters);
        Effect& e = *u.effects.Add(std::make_unique<Effect>(f.world));
        e.kind = 5;
        e.typeCode = 18;
        for (Player* p : players)
            if (p->id != kUnseen)
                u.MarkSeenBy(*p);
        for (const WORD id : ids)
            f.Received(id);
        return u;
    };
    NotifyFixture round;
    NotifyFixture alone;
    Unit& ur = setUp(round);
    Unit& ua = setUp(alone);
    for (Unit* u : {&ur, &ua})
        u->hitPoints = 12;
    round.notifier.SendUnitUpdate(ur, nullptr, UnitHitPoints);
    // The calls follow the order of ids. Sent in another order, player 3's first sight would put
    // the spell's name elsewhere among the others' messages.
    for (const WORD id : ids)
        alone.notifier.SendUnitUpdate(ua, alone.world.Players().FindById(id), UnitHitPoints);
    for (const WORD id : ids) {
        const std::vector<int> types = alone.Types(id);
        EXPECT_EQ(round.Types(id), types) << id;
        // The update, and the spell's name before or after it.
        ASSERT_EQ(types.size(), 2u) << id;
        // Players 1 and 2 have their update before the round reaches player 3, whose first sight
        // sends the name to all, so the name is their second message. Player 3 gets its own update
        // first as well; player 4 hears the name before its update.
        EXPECT_EQ(types[id <= kUnseen ? 1 : 0], MsgObjectName) << id;
    }
    // Enough updates to fill several packets: the same bytes, split the same way, and the
    // same traffic counted.
    for (int step = 0; step < 600; ++step) {
        for (Unit* u : {&ur, &ua}) {
            u->hitPoints = static_cast<short>(step);
            u->location.SetFine(static_cast<WORD>(step * 7), u->location.FineY());
        }
        // Every third update also carries the position, so message lengths vary and packets don't
        // all fill up at the same count.
        const DWORD flags = step % 3 == 0 ? (UnitHitPoints | UnitPosition) : UnitHitPoints;
        round.notifier.SendUnitUpdate(ur, nullptr, flags);
        for (const WORD id : ids)
            alone.notifier.SendUnitUpdate(ua, alone.world.Players().FindById(id), flags);
    }
    for (const WORD id : ids) {
        // The id taken from the first fixture serves for both, as both connect their clients in
        // the same order. The traffic is compared before the flush.
        const DWORD clientId = round.connections.at(id)->GetClientId();
        ASSERT_NE(round.driver.GetTraffic(clientId), nullptr) << id;
        ASSERT_NE(alone.driver.GetTraffic(clientId), nullptr) << id;
        EXPECT_EQ(round.driver.GetTraffic(clientId)->current,
                  alone.driver.GetTraffic(clientId)->current) << id;
        // Pushes out the last packet, which may be only partly filled; without it the count of 600
        // messages could fall short.
        round.driver.FlushAll();
        alone.driver.FlushAll();
        const std::vector<Bytes> packets = TakePackets(round.transport, clientId);
        // With a single packet the comparison would say nothing about where the stream is split.
        EXPECT_GT(packets.size(), 2u) << id;
        EXPECT_EQ(packets, TakePackets(alone.transport, clientId)) << id;
        EXPECT_EQ(ReadPackets(packets).size(), 600u) << id;
    }
}

// One row of the equipment test, where seen tells whether player 1 was told of the unit before the
// send.
struct EquipmentCase {
    const char* name;
    bool humanoid;
    WORD typeCode;
    bool own;
    bool seen;
    int type; // of the message sent, 0 for none
};

// A humanoid creature's equipment goes out at first sight alone, as records to its owner and as
// type ids to others. A human's goes out as records to both, seen or not.
TEST(UnitUpdate, EquipmentByKindOwnerAndSight) {
    const EquipmentCase cases[] = {
        {"a creature that wears nothing", false, 70, false, false, 0},
        {"another's humanoid creature, first sight", true, 70, false, false, MsgItem},
        {"another's humanoid creature, seen", true, 70, false, true, 0},
        {"an own humanoid creature, first sight", true, 70, true, false, MsgItemList},
        {"an own humanoid creature, seen", true, 70, true, true, 0},
        {"another's human", true, 33, false, true, MsgItemList},
        {"an own human", true, 36, true, true, MsgItemList},
    };
    for (const EquipmentCase& c : cases) {
        SCOPED_TRACE(c.name);
        NotifyFixture f;
        Player& me = f.AddClient(1);
        Player& other = f.AddClient(2);
        Player* owner = c.own ? &me : &other;
        Unit& u = c.humanoid ? static_cast<Unit&>(f.AddUnit<WearingUnit>(5, owner, c.typeCode))
                             : f.AddUnit(5, owner, c.typeCode);
        if (c.seen)
            u.MarkSeenBy(me);
        f.notifier.SendUnitEquipment(u, &me);
        const std::vector<Bytes> got = f.Received(1);
        ASSERT_EQ(got.size(), c.type == 0 ? 0u : 1u);
        // Nothing was sent in these rows, so got[0] below would read past the end.
        if (c.type == 0)
            continue;
        EXPECT_EQ(got[0][0], c.type);
        if (c.type == MsgItemList) {
            const auto list = Decode<CMsgItemList>(got[0]);
            // The list names the unit by its id. Kind 1 marks worn things, as against 2 for the
            // bag, and there are 12 records even though nothing is worn.
            EXPECT_EQ(list->owner, 5);
            EXPECT_EQ(list->kind, 1);
            EXPECT_EQ(list->records, 12);
        }
    }
}

// The weapon takes the first of 12 places and worn[3] and worn[12] take the third and the twelfth.
// The second stays 0 although worn[2] is set. Neither player is marked as having seen the unit,
// which a humanoid creature needs for its equipment to be sent.
TEST(UnitUpdate, WornItemsAsTypeIdsOrRecords) {
    NotifyFixture f;
    Player& me = f.AddClient(1);
    Player& other = f.AddClient(2);
    auto& u = f.AddUnit<WearingUnit>(5, &other, 70);
    auto item = [&](WORD typeId) {
        auto i = std::make_unique<Item>(f.world);
        i->typeId = typeId;
        return i;
    };
    u.weapon = item(0x0111);
    u.worn[3] = item(0x0303);
    u.worn[12] = item(0x0C0C);
    u.worn[2] = item(0x0202); // not shown

    f.notifier.SendUnitEquipment(u, &me);
    EXPECT_EQ(f.Received(1),
              std::vector<Bytes>({{156, 5, 0, 0x11, 0x01, 0, 0, 0x03, 0x03, 0, 0, 0,    0,   0,
                                   0,   0, 0, 0,    0,    0, 0, 0,    0,    0, 0, 0x0C, 0x0C}}));

    // The owner gets the records, a blank one for each empty place.
    f.notifier.SendUnitEquipment(u, &other);
    const std::vector<Bytes> got = f.Received(2);
    ASSERT_EQ(got.size(), 1u);
    const auto list = Decode<CMsgItemList>(got[0]);
    std::vector<WORD> ids;
    int offset = 0;
    ItemRecordView r;
    // NextRecord moves the offset on and returns false at the end, so the loop gathers every
    // record, blank ones included; those have a type id of 0 and still a count of 1.
    while (list->NextRecord(offset, r)) {
        ids.push_back(r.typeId);
        EXPECT_EQ(r.count, 1);
    }
    EXPECT_EQ(ids, std::vector<WORD>({0x0111, 0, 0x0303, 0, 0, 0, 0, 0, 0, 0, 0, 0x0C0C}));
}

TEST(UnitUpdate, TheBagGoesToTheOwnerOfAHuman) {
    NotifyFixture f;
    Player& me = f.AddClient(1);
    Player& other = f.AddClient(2);
    auto& human = f.AddUnit<WearingUnit>(5, &me, 35);
    for (WORD typeId : {0x0E01, 0x0E02}) {
        auto item = std::make_unique<Item>(f.world);
        item->typeId = typeId;
        human.bag->Add(std::move(item));
    }
    // A null player here means the owner alone, unlike SendUnitUpdate, where it means a round of
    // the players.
    f.notifier.SendItemList(human, nullptr);
    const std::vector<Bytes> got = f.Received(1);
    ASSERT_EQ(got.size(), 1u);
    const auto list = Decode<CMsgItemList>(got[0]);
    EXPECT_EQ(list->kind, 2);
    EXPECT_EQ(list->records, 2);
    EXPECT_TRUE(f.Received(2).empty());
    // A player named outright gets the list without owning the human; it is the unit update that
    // keeps a stranger from the bag.
    f.notifier.SendItemList(human, &other);
    EXPECT_EQ(f.Types(2), std::vector<int>{MsgItemList});

    // A bag of a type 70 unit isn't sent even to its owner, though the object is of the same class
    // as the human above.
    auto& creature = f.AddUnit<WearingUnit>(6, &me, 70);
    f.notifier.SendItemList(creature, &me);
    EXPECT_TRUE(f.Received(1).empty());
}

TEST(UnitUpdate, SackPoseIsTheWholeLogarithm) {
    // The pairs sit on both sides of a power of ten, such as 999 giving 2 and 1000 giving 3.
    // Values below 1 have no logarithm to use and give 0; the largest int has ten digits and gives
    // 9.
    const std::pair<int, int> cases[] = {{-5, 0},   {0, 0},      {1, 0},         {9, 0},
                                         {10, 1},   {99, 1},     {100, 2},       {999, 2},
                                         {1000, 3}, {999999, 5}, {2147483647, 9}};
    for (const auto& [value, pose] : cases)
        EXPECT_EQ(SackPose(value), pose) << value;
}

} // namespace
} // namespace notify_test
