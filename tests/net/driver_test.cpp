/*
 * Runs pairs and single instances of the network driver in one process and checks what arrives, in
 * what order, and what is counted. Messages are filled into prototypes shared by class, written to
 * a connection's output packet, flushed, queued at the peer and read back one at a time. A queued
 * message becomes readable only once a tick behind it has arrived, so most tests send a tick
 * before they read. Connections made or removed take effect at the driver's next Update, and a
 * host reaches a connection by player id, so tests call Update and then SetPlayerId before
 * sending.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "nettest.h"

using namespace nettest;

namespace {

// Fills the prototype of a type's class with a payload that depends on the type.
CNetMessage& FillSample(BYTE type) {
    const NetClass cls = FactoryClass(type);
    // The result is the shared prototype itself, not a copy. A second call for a type of the same
    // class, or receiving a message of that class, overwrites it, so callers take the wire bytes
    // before going on.
    CNetMessage& m = PrototypeOf(cls);
    // Clearing first removes what an earlier type of the same class left behind, such as units or
    // list entries. The type is set after it so that clearing cannot undo it.
    m.Clear();
    m.type = type;
    m.destination = 0;
    // The payload differs from type to type, so a message mixed up with another of its class shows
    // in the bytes: type 10 gives 31, type 11 gives 34.
    const WORD k = static_cast<WORD>(type * 3 + 1);
    switch (cls) {
    case NetClass::wordParam:
        static_cast<CMsgWordParam&>(m).value = k;
        break;
    case NetClass::unitOrder: {
        auto& o = static_cast<CMsgUnitOrder&>(m);
        o.cellX = k;
        o.cellY = static_cast<WORD>(k + 1);
        o.target = static_cast<WORD>(k + 2);
        o.param = static_cast<WORD>(k + 3);
        // The unit list has 0 to 6 entries depending on the type, so the variable length is
        // covered down to the empty list: type 14 adds none, type 20 adds six, 100 to 105.
        for (int i = 0; i < type % 7; ++i)
            o.AddUnit(static_cast<WORD>(100 + i));
        break;
    }
    case NetClass::fixed10: {
        auto& f = static_cast<CMsgFixed10&>(m);
        f.unitId = k;
        f.source = 2;
        f.dest = 3;
        f.param1 = 4;
        f.param2 = 0x0302;
        f.param3 = 6;
        break;
    }
    case NetClass::join: {
        auto& j = static_cast<CMsgJoin&>(m);
        j.value1 = 11;
        j.value2 = -22;
        j.SetName("Hero");
        break;
    }
    case NetClass::event: {
        auto& e = static_cast<CMsgEvent&>(m);
        e.value1 = type == MsgPlayerLeft ? 3 : k;
        // Negative on purpose, to show that the sign survives the wire: type 10 gives -31.
        e.value2 = -k;
        break;
    }
    case NetClass::intValue:
        // Adding 0x10000 puts a bit above the low 16, so a value cut to a word on the way would
        // not compare equal.
        static_cast<CMsgInt&>(m).value = 0x10000 + k;
        break;
    case NetClass::text: {
        auto& t = static_cast<CMsgText&>(m);
        // The player info type fills its value through SetInfo with three numbers; the other text
        // types set the value directly.
        if (type == MsgPlayerInfo)
            t.SetInfo(4, 4, 1);
        else
            t.value = type == MsgChat ? 2 : k;
        t.SetText(("text of " + std::to_string(type)).c_str());
        break;
    }
    case NetClass::unitCommand: {
        auto& u = static_cast<CMsgUnitCommand&>(m);
        u.unitId = k;
        u.value1 = 5;
        u.value2 = 6;
        break;
    }
    case NetClass::objectPlace: {
        auto& o = static_cast<CMsgObjectPlace&>(m);
        o.objectId = k;
        o.facing = 1;
        o.pose = 15;
        o.x = 0x1280;
        o.y = 0x3480;
        break;
    }
    case NetClass::projectile: {
        auto& p = static_cast<CMsgProjectile&>(m);
        p.source = k;
        p.spell = 8;
        p.target = 9;
        p.param = 10;
        break;
    }
    case NetClass::objectName: {
        auto& o = static_cast<CMsgObjectName&>(m);
        o.objectId = k;
        o.effectType = 44;
        break;
    }
    case NetClass::mapBlock: {
        auto& b = static_cast<CMsgMapBlock&>(m);
        b.effectType = 3;
        b.left = 4;
        b.top = 5;
        b.width = b.height = 9;
        b.on = 1;
        // One byte set among cleared ones shows that the mask keeps its positions, not just its
        // length.
        b.mask[3] = 0x5A;
        break;
    }
    case NetClass::rangedAttack: {
        auto& r = static_cast<CMsgRangedAttack&>(m);
        r.unitId = k;
        r.facing = 2;
        r.duration = 30;
        r.target = 77;
        break;
    }
    case NetClass::wordArray: {
        auto& w = static_cast<CMsgWordArray&>(m);
        // Two types have word counts of their own, 17 and 6. The others get 40 plus the type, so
        // lengths differ between types: type 60 carries 100 words.
        w.count = type == MsgKnowledge ? 17 : (type == MsgDiplomacy ? 6 : 40 + type);
        for (int i = 0; i < w.count; ++i)
            w.words[i] = static_cast<WORD>(k * i);
        break;
    }
    case NetClass::itemList: {
        auto& l = static_cast<CMsgItemList&>(m);
        l.Reset(k, 5);
        for (int i = 0; i < 3; ++i) {
            // AddEntry returns the position of the new record, and SetEntry and the attribute
            // calls need it to say which record they fill.
            const int r = l.AddEntry();
            l.SetEntry(r, static_cast<WORD>(200 + i), 1);
            l.AddDwordAttr(1, 99 + i, r);
            l.AddByteAttr(42, static_cast<BYTE>(i), r);
        }
        break;
    }
    case NetClass::building: {
        auto& b = static_cast<CMsgBuilding&>(m);
        b.buildingId = k;
        b.owner = 2;
        b.cellX = 10;
        b.cellY = 11;
        b.width = 2;
        b.height = 3;
        b.typeCode = 12;
        b.hitPoints = 1000;
        break;
    }
    case NetClass::item: {
        auto& it = static_cast<CMsgItem&>(m);
        it.unitId = k;
        it.weapon = 5;
        it.shield = 6;
        it.slots[9] = 7;
        break;
    }
    case NetClass::damage: {
        auto& d = static_cast<CMsgDamage&>(m);
        d.unitId = k;
        d.hitPoints = 33;
        break;
    }
    case NetClass::unitUpdate: {
        auto& u = static_cast<CMsgUnitUpdate&>(m);
        u.Reset(k);
        u.AddWord(UnitHitPoints, 40);
        // The update types carry growing sets of fields: the first has hit points only, others add
        // the type and level word, MsgUnitUpdate3 also the speed byte, and MsgUnitUpdate all four,
        // including the dword.
        if (type != MsgUnitUpdate1)
            u.AddWord(UnitTypeLevel, 0x0222);
        if (type == MsgUnitUpdate3 || type == MsgUnitUpdate)
            u.AddByte(UnitSpeed, 4);
        if (type == MsgUnitUpdate)
            u.AddDword(UnitStats, 0x01020304);
        break;
    }
    // Classes without a case go out as cleared, with only the type and destination set.
    default:
        break;
    }
    return m;
}

// Counts the connection handlers.
class CountingDriver : public CHLDriver {
public:
    using CHLDriver::CHLDriver;
    // Both overrides count and then pass on to the base handler, so the driver still does its
    // normal work on a connection coming or going.
    void OnClientConnected(CBufferManager& c) override {
        ++connected;
        CHLDriver::OnClientConnected(c);
    }
    void OnClientDisconnected(CBufferManager& c) override {
        ++disconnected;
        CHLDriver::OnClientDisconnected(c);
    }
    int connected = 0;
    int disconnected = 0;
};

} // namespace

// Sends one message per client type and reads it back with the tick the client adds by itself,
// comparing wire bytes before and after the trip.
TEST(LocalLink, EveryClientTypeReachesTheHost) {
    ReportCapture reports;
    LinkedPair link;
    for (const NetTypeEntry& e : ClientToHostTypes()) {
        SCOPED_TRACE(e.name + std::string(" ") + std::to_string(e.type));
        CNetMessage& m = FillSample(e.type);
        // The bytes must be taken before the prototype is cleared below, since nothing else keeps
        // the expected content.
        const Bytes sent = Wire(m);
        link.client.SendMessage(m);
        m.Clear(); // the receiver must fill it again
        EXPECT_EQ(link.host.PendingTicks(), 1);

        CNetMessage* got = link.host.ReceiveMessage();
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->type, e.type);
        // Receiving decodes into the shared prototype of the class. The pointer is therefore valid
        // only until the next message of that class is received or filled.
        EXPECT_EQ(got, &PrototypeOf(e.cls));
        EXPECT_EQ(got->sender, 1); // the player id of the host's connection
        EXPECT_EQ(got->subKind, UnitOrderSubKind(e.type));
        EXPECT_EQ(Wire(*got), sent);
        // The client's send closed the batch with a tick of value 1, which is why no SendTick is
        // needed here and why one batch was pending above.
        CNetMessage* tick = link.host.ReceiveMessage();
        ASSERT_NE(tick, nullptr);
        EXPECT_EQ(tick->type, MsgTick);
        EXPECT_EQ(static_cast<CMsgInt*>(tick)->value, 1);
        EXPECT_EQ(link.host.ReceiveMessage(), nullptr);
    }
    EXPECT_TRUE(reports.warnings.empty());
}

TEST(LocalLink, EveryHostTypeReachesTheClientInItsTickBatch) {
    ReportCapture reports;
    LinkedPair link;
    LONG step = 0;
    for (const NetTypeEntry& e : HostToClientTypes()) {
        // Each round ends with a tick of its own, so a tick as the tested message would end the
        // batch early and upset the order checked below.
        if (e.type == MsgTick)
            continue;
        SCOPED_TRACE(e.name + std::string(" ") + std::to_string(e.type));
        CNetMessage& m = FillSample(e.type);
        m.destination = 1;
        const Bytes sent = Wire(m);
        link.host.SendMessage(m);
        m.Clear();
        EXPECT_EQ(link.client.ReceiveMessage(), nullptr); // not flushed, no tick
        // SendTick both writes the tick and sends the packet, so the message and its tick become
        // readable together. The rising step shows that each round reads its own tick and not one
        // left over.
        link.host.SendTick(++step);

        CNetMessage* got = link.client.ReceiveMessage();
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->type, e.type);
        EXPECT_EQ(got->sender, 0);
        EXPECT_EQ(Wire(*got), sent);
        CNetMessage* tick = link.client.ReceiveMessage();
        ASSERT_NE(tick, nullptr);
        EXPECT_EQ(tick->type, MsgTick);
        EXPECT_EQ(static_cast<CMsgInt*>(tick)->value, step);
        EXPECT_EQ(link.client.ReceiveMessage(), nullptr);
    }
    EXPECT_TRUE(reports.warnings.empty());
}

// The numbers rest on a packet payload of 2024 bytes: 1500 are taken by the integers, so 524 bytes
// of the 1000-byte list fit and 476 go into the next packet.
TEST(LocalLink, AMessageSplitAcrossPacketsWaitsForItsTick) {
    LinkedPair link;
    // 1500 bytes in the current packet: 300 five-byte messages.
    CMsgInt& v = Prototype<CMsgInt>();
    for (int i = 0; i < 300; ++i) {
        v.type = MsgInitValue;
        v.value = i;
        v.destination = 1;
        link.host.SendMessage(v);
    }
    // A 1000-byte item list: ten records of 7 + 92 bytes.
    CMsgItemList& list = Prototype<CMsgItemList>();
    list.Reset(42, 2);
    for (int r = 0; r < 10; ++r) {
        const int at = list.AddEntry();
        list.SetEntry(at, static_cast<WORD>(r + 1), 1);
        // Each byte attribute takes two bytes, so 46 of them make the 92 bytes per record. Ten
        // records of 99 bytes and 10 bytes ahead of them give the 1000 asserted below.
        for (int a = 0; a < 46; ++a)
            list.AddByteAttr(static_cast<BYTE>(10 + a), static_cast<BYTE>(r), at);
    }
    list.destination = 1;
    ASSERT_EQ(list.GetSize(), 1000);
    const Bytes listWire = Wire(list);
    link.host.SendMessage(list);

    // The full packet went out with 524 bytes of the list; nothing is readable.
    CBufferManager* in = link.client.LocalLink();
    EXPECT_EQ(in->QueuedPackets(), 1u);
    // The first packet holds complete integers, but no tick has come, so even those must wait.
    EXPECT_EQ(link.client.PendingTicks(), 0);
    EXPECT_EQ(link.client.ReceiveMessage(), nullptr);
    EXPECT_EQ(link.host.LocalLink()->Output().WritePos(), 476);

    // The second packet carries the remaining 476 bytes and the five of the tick. That one tick
    // releases everything queued before it, in both packets.
    link.host.SendTick(7);
    EXPECT_EQ(in->QueuedPackets(), 2u);
    for (int i = 0; i < 300; ++i) {
        CNetMessage* m = link.client.ReceiveMessage();
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(static_cast<CMsgInt*>(m)->value, i);
    }
    CNetMessage* m = link.client.ReceiveMessage();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Wire(*m), listWire);
    m = link.client.ReceiveMessage();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->type, MsgTick);
    EXPECT_EQ(link.client.ReceiveMessage(), nullptr);
}

// Fills a packet to the last byte with a tick at its end: 224 events of 9 bytes make 2016, a word
// message of 3 makes 2019, and the tick of 5 makes 2024.
TEST(LocalLink, ATickEndingAPacketCountsInThatPacket) {
    LinkedPair link;
    CMsgEvent& e = Prototype<CMsgEvent>();
    for (int i = 0; i < 224; ++i) { // 2016 bytes
        e.type = MsgMoney;
        e.value1 = i;
        e.destination = 1;
        link.host.SendMessage(e);
    }
    CMsgWordParam& w = Prototype<CMsgWordParam>();
    w.type = 50;
    w.destination = 1;
    link.host.SendMessage(w); // 2019 bytes
    CMsgInt& tick = Prototype<CMsgInt>();
    tick.type = MsgTick;
    tick.value = 1;
    tick.destination = 0;
    // Sent as an ordinary message rather than through SendTick, so the full packet stays in the
    // output and its position and tick count can be looked at.
    link.host.SendMessage(tick); // exactly fills the packet
    EXPECT_EQ(link.host.LocalLink()->Output().WritePos(), kPacketPayloadSize);
    EXPECT_EQ(link.host.LocalLink()->Output().GetTicks(), 1);
    link.host.SendMessage(e); // goes into the next packet, sending the full one
    CBufferManager* in = link.client.LocalLink();
    ASSERT_EQ(in->QueuedPackets(), 1u);
    EXPECT_EQ(in->QueuedTicks(), 1);

    int read = 0;
    while (CNetMessage* m = link.client.ReceiveMessage()) {
        ++read;
        if (m->type == MsgTick)
            break;
    }
    // 224 events, the word message and the tick.
    EXPECT_EQ(read, 226);
    EXPECT_EQ(link.client.ReceiveMessage(), nullptr); // the last event waits for its tick
    link.host.SendTick(2);
    EXPECT_EQ(Drain(link.client).size(), 2u);
}

// A flush moves the packet to the peer, but without a tick in it the packet counts as queued only
// and nothing can be read.
TEST(LocalLink, NoTickNoMessage) {
    LinkedPair link;
    CMsgEvent& e = Prototype<CMsgEvent>();
    e.type = MsgMoney;
    e.destination = 1;
    link.host.SendMessage(e);
    link.host.FlushAll();
    EXPECT_EQ(link.client.LocalLink()->QueuedPackets(), 1u);
    EXPECT_EQ(link.client.PendingTicks(), 0);
    EXPECT_EQ(link.client.ReceiveMessage(), nullptr);
}

TEST(LocalLink, ClientSendsEachMessageInABatchOfItsOwn) {
    LinkedPair link;
    // A destination no connection of the client has goes through the local link.
    CMsgEvent& e = Prototype<CMsgEvent>();
    e.type = MsgClientEvent4;
    e.destination = 5;
    link.client.SendMessage(e);
    EXPECT_EQ(link.host.PendingTicks(), 1);

    // A tick sent by itself is not followed by another one.
    link.client.SendTick(1);
    EXPECT_EQ(link.host.PendingTicks(), 2);
    // The event with the tick added to it, then the lone tick. A tick that was given another one
    // would make four messages.
    std::vector<Bytes> got = Drain(link.host);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0][0], MsgClientEvent4);
    EXPECT_EQ(got[1][0], MsgTick);
    EXPECT_EQ(got[2][0], MsgTick);
}

// Proves that buffers go back to the pool: after a short warm-up the count of created buffers must
// stay the same over 10000 rounds.
TEST(LocalLink, TenThousandRoundTripsAllocateNoNewBuffers) {
    LinkedPair link;
    auto roundTrip = [&](int i) {
        CMsgText& chat = Prototype<CMsgText>();
        chat.type = MsgChat;
        chat.value = 0;
        chat.SetText("ping");
        chat.destination = 0;
        link.client.SendMessage(chat);
        // Reading until null empties the host's queue. Packets left there would hold on to their
        // buffers and the count would grow for a reason other than the one tested.
        while (link.host.ReceiveMessage()) {
        }
        CMsgUnitUpdate& u = Prototype<CMsgUnitUpdate>();
        u.Reset(static_cast<WORD>(i));
        u.AddWord(UnitHitPoints, static_cast<WORD>(i));
        u.destination = 0;
        link.host.SendMessage(u);
        link.host.SendTick(i);
        int n = 0;
        while (link.client.ReceiveMessage())
            ++n;
        return n;
    };
    // The warm-up lets the pool reach its working size, so later rounds can be held to creating
    // nothing at all. Each round yields two messages at the client, the update and its tick.
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(roundTrip(i), 2);
    const size_t created = link.host.BuffersCreated();
    EXPECT_EQ(link.client.BuffersCreated(), created); // one pool for both sides
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(roundTrip(i), 2);
    EXPECT_EQ(link.host.BuffersCreated(), created);
}

TEST(LocalLink, ReplacingOrDroppingTheLink) {
    ReportCapture reports;
    LinkedPair link;
    const TrafficRecord* before = link.client.GetTraffic(kLocalClientId);
    ASSERT_NE(before, nullptr);

    // A second link replaces the first; the new one keeps its traffic record.
    link.client.LinkLocal(&link.host);
    link.client.Update();
    EXPECT_EQ(link.client.Connections().size(), 1u);
    EXPECT_NE(link.client.GetTraffic(kLocalClientId), nullptr);
    CMsgEvent& e = Prototype<CMsgEvent>();
    e.type = MsgClientEvent4;
    e.destination = 0;
    link.client.SendMessage(e);
    // The event and its tick arrive once, so the replaced link delivers no second copy.
    EXPECT_EQ(Drain(link.host).size(), 2u);

    // The host drops its end: the client's next flush has nowhere to go and says so.
    link.host.DropConnection(link.host.LocalLink());
    link.host.Update();
    EXPECT_TRUE(link.host.Connections().empty());
    link.client.SendMessage(e);
    EXPECT_TRUE(reports.Warned("No linked driver; packet lost."));
}

// The two drivers are destroyed in both orders while linked. The one that remains must neither
// lose packets it has already queued nor reach into the one that is gone.
TEST(LocalLink, DriversCanGoInEitherOrder) {
    for (int order = 0; order < 2; ++order) {
        auto host = std::make_unique<CHLDriver>(1);
        auto client = std::make_unique<CHLDriver>(0);
        host->LinkLocal(client.get());
        client->LinkLocal(host.get());
        host->Update();
        client->Update();
        // A broadcast passes over connections without a player id, so the id has to be set before
        // the host sends.
        host->LocalLink()->SetPlayerId(1);
        Prototype<CMsgEvent>().destination = 0;
        Prototype<CMsgEvent>().type = MsgMoney;
        host->SendMessage(Prototype<CMsgEvent>());
        host->SendTick(1); // queued at the client, from the host's pool
        if (order == 0) {
            host.reset();
            // The queued packet came from the pool of the host that has just been destroyed, yet
            // it must still be counted and read.
            EXPECT_EQ(client->PendingTicks(), 1);
            EXPECT_EQ(Drain(*client).size(), 2u);
        } else {
            client.reset();
            ReportCapture quiet;
            host->SendTick(2);
            // With its peer gone the host reports the lost packet instead of writing to the
            // destroyed client.
            EXPECT_TRUE(quiet.Warned("No linked driver"));
        }
    }
}

TEST(HostDriver, SenderOfAClientNotYetAdmittedIsItsSerial) {
    CHLDriver host(1);
    FakeTransport tcp(host);
    host.SetLlDriver(&tcp);
    CBufferManager* c = tcp.Accept(kClientIdBase | 3);
    host.Update();
    EXPECT_EQ(c->GetLoginState(), LoginState::none); // TCP/IP asks for a login

    Bytes payload = B({5});
    // The payload is a message of one byte, type 5, followed by a tick. The last argument of
    // Deliver gives the ticks the packet holds, here one.
    Append(payload, Tick());
    ASSERT_EQ(Deliver(*c, payload, 1), 1);
    CNetMessage* m = host.ReceiveMessage();
    ASSERT_NE(m, nullptr);
    // The connection can already be found by this number, so a reply can be addressed to it before
    // any player id is given.
    EXPECT_EQ(m->sender, 0x3BEF);
    EXPECT_EQ(host.FindConnectionByPlayer(0x3BEF), c);
    // The id is changed between the message and its tick. What is delivered afterwards must carry
    // the new sender.
    c->SetPlayerId(6);
    ASSERT_NE(host.ReceiveMessage(), nullptr);
    Deliver(*c, payload, 1);
    EXPECT_EQ(host.ReceiveMessage()->sender, 6);
}

TEST(HostDriver, BroadcastSkipsClientsNotYetAdmitted) {
    CHLDriver host(1);
    FakeTransport tcp(host);
    host.SetLlDriver(&tcp);
    CBufferManager* a = tcp.Accept(kClientIdBase | 0);
    CBufferManager* b = tcp.Accept((kClientIdBase + kClientIdStep) | 1);
    host.Update();
    a->SetPlayerId(2);
    host.SendTick(5);
    ASSERT_EQ(tcp.sent.size(), 1u);
    EXPECT_EQ(tcp.sent[0].first, a->GetClientId());
    // Eight bytes of header, with the payload size 5 first and the tick count 1 last, then the
    // tick itself: type 100 and the value 5 as four bytes, low byte first.
    EXPECT_EQ(tcp.sent[0].second, B({5, 0, 0, 0, 0, 0, 0, 1, 100, 5, 0, 0, 0}));

    // Addressed to a player id: only that connection; to an unknown id: nowhere.
    b->SetPlayerId(3);
    CMsgEvent& e = Prototype<CMsgEvent>();
    e.type = MsgMoney;
    e.destination = 3;
    host.SendMessage(e);
    e.destination = 9;
    host.SendMessage(e);
    host.FlushAll();
    // One packet more than before, for player 3. The message for player 9 was written to no
    // connection, and the flush sends nothing for the connection with an empty output.
    ASSERT_EQ(tcp.sent.size(), 2u);
    EXPECT_EQ(tcp.sent[1].first, b->GetClientId());
    EXPECT_EQ(tcp.sent[1].second.size(), 8u + 9);
}

TEST(HostDriver, EmptyFlushSendsNothingAndAFailedOneIsReported) {
    ReportCapture reports;
    CHLDriver host(1);
    FakeTransport tcp(host);
    host.SetLlDriver(&tcp);
    CBufferManager* c = tcp.Accept(kClientIdBase);
    host.Update();
    c->SetPlayerId(1);
    host.FlushAll();
    EXPECT_TRUE(tcp.sent.empty());
    // Even with nothing to send, the transport has been asked once to reap this client.
    EXPECT_EQ(tcp.reaped, std::vector<DWORD>{kClientIdBase});

    tcp.failSends = true;
    host.SendTick(1);
    EXPECT_TRUE(reports.Warned("Send failed; packet lost."));

    // A connection without any transport.
    CHLDriver bare(1);
    CBufferManager* d = bare.CreateConnection(kClientIdBase);
    bare.Update();
    d->SetPlayerId(1);
    bare.SendTick(1);
    EXPECT_TRUE(reports.Warned("No transport; packet lost."));
}

// Handlers and the leave hook run in Update, not at the moment a connection is made or lost, and
// once for each connection however often it is removed.
TEST(HostDriver, ConnectionsComeAndGoAtUpdates) {
    CountingDriver host(1);
    FakeTransport modem(host, ConnKindModem);
    host.SetLlDriver(&modem);
    CBufferManager* c = modem.Accept(kClientIdBase);
    std::vector<WORD> left;
    host.SetLeaveHook([&](CBufferManager& conn) { left.push_back(conn.GetPlayerId()); });

    // Created and lost between two updates: still announced both ways.
    host.RemoveConnection(c);
    host.RemoveConnection(c); // twice is once
    host.Update();
    EXPECT_EQ(host.connected, 1);
    EXPECT_EQ(host.disconnected, 1);
    EXPECT_EQ(left.size(), 1u);
    EXPECT_TRUE(host.Connections().empty());
    EXPECT_EQ(modem.reopened, 1); // a modem host hosts again

    CBufferManager* d = modem.Accept(kClientIdBase + kClientIdStep);
    host.Update();
    // The modem transport needs no login, unlike the TCP/IP one tested above.
    EXPECT_EQ(d->GetLoginState(), LoginState::notNeeded);
    d->SetPlayerId(4);
    host.DropConnection(d);
    // The transport is told at once, while the disconnect handler waits for the next Update.
    EXPECT_EQ(modem.dropped, std::vector<DWORD>{kClientIdBase + kClientIdStep});
    host.DropConnection(d); // once only
    EXPECT_EQ(modem.dropped.size(), 1u);
    host.Update();
    // The hook can still read the player id, so an Update has to call it before the connection is
    // destroyed.
    EXPECT_EQ(left.back(), 4);
    EXPECT_EQ(host.disconnected, 2);
}

TEST(HostDriver, TrafficIsCountedPerClientAndRolled) {
    LinkedPair link;
    CMsgEvent& e = Prototype<CMsgEvent>();
    e.type = MsgMoney;
    e.destination = 1;
    link.host.SendMessage(e);
    link.host.SendTick(1);
    const TrafficRecord* r = link.host.GetTraffic(kLocalClientId);
    ASSERT_NE(r, nullptr);
    // Only payload bytes count, 9 for the event and 5 for the tick; the packet header is left out.
    EXPECT_EQ(r->current, 9 + 5);
    link.host.RollTrafficStats();
    link.host.SendTick(2);
    // The first roll closed a period of 14 bytes and this one a period of 5, so the total is 19,
    // the largest 14 and the last 5. The record pointer stays valid across rolls.
    link.host.RollTrafficStats();
    EXPECT_EQ(r->current, 0);
    EXPECT_EQ(r->last, 5);
    EXPECT_EQ(r->total, 19);
    EXPECT_EQ(r->largest, 14);
    EXPECT_EQ(r->periods, 2);
}

// A pass is a run of ReceiveMessage calls up to the first null. Each connection may give at most
// the budget in one pass, so a long queue cannot keep the others waiting.
TEST(HostDriver, ABusyPeerCannotHoldUpAPass) {
    CHLDriver host(1);
    CBufferManager* busy = host.CreateConnection(kClientIdBase);
    CBufferManager* quiet = host.CreateConnection(kClientIdBase + kClientIdStep);
    host.Update();
    busy->SetPlayerId(1);
    quiet->SetPlayerId(2);
    // 400 batches of one message each from the busy peer, one from the quiet one.
    Bytes batch = B({5});
    Append(batch, Tick());
    for (int p = 0; p < 4; ++p) {
        Bytes payload;
        for (int i = 0; i < 100; ++i)
            Append(payload, batch);
        // Each packet holds 100 batches of two messages, so four give 800 messages. That has to
        // cover two full budgets for the counts below to hold.
        ASSERT_EQ(Deliver(*busy, payload, 100), 1);
    }
    Deliver(*quiet, batch, 1);

    int fromBusy = 0, fromQuiet = 0;
    while (CNetMessage* m = host.ReceiveMessage())
        (m->sender == 1 ? fromBusy : fromQuiet)++;
    // Null came back although the busy peer had more queued: it ends the pass and does not mean
    // the input is empty.
    EXPECT_EQ(fromBusy, CHLDriver::kHostReceiveBudget);
    EXPECT_EQ(fromQuiet, 2);
    // The next pass goes on where this one stopped.
    while (CNetMessage* m = host.ReceiveMessage())
        (m->sender == 1 ? fromBusy : fromQuiet)++;
    EXPECT_EQ(fromBusy, 2 * CHLDriver::kHostReceiveBudget);
}

TEST(HostDriver, AFloodOrABatchWithoutEndIsDropped) {
    ReportCapture reports;
    CHLDriver host(1);
    host.SetInputLimit(4);
    CBufferManager* c = host.CreateConnection(kClientIdBase);
    host.Update();
    // These packets have no tick, so nothing in them can ever be read and the queue only grows.
    // Four reach the limit, and the fifth is refused and marks the connection faulty.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(Deliver(*c, B({5, 5, 5}), 0), 1);
    EXPECT_EQ(Deliver(*c, B({5}), 0), 0);
    EXPECT_TRUE(reports.Warned("Input queue full."));
    EXPECT_TRUE(c->IsFaulty());
    // A faulty connection is taken away by the next Update, not inside the delivery that failed.
    host.Update();
    EXPECT_TRUE(host.Connections().empty());
}

TEST(HostDriver, AFeederThreadQueuesWhileTheMainThreadReads) {
    ReportCapture reports;
    CHLDriver host(1);
    FakeTransport tcp(host);
    host.SetLlDriver(&tcp);

    // What a client would send: chat lines of growing length, each in its own batch.
    // The feeder may get ahead of the reader by all of them.
    CHLDriver client(0);
    FakeTransport clientTcp(client);
    client.SetLlDriver(&clientTcp);
    client.CreateConnection(kClientIdBase);
    client.Update();
    constexpr int kMessages = 2000;
    // Each chat travels in a packet of its own, so up to 2000 packets can be waiting if the reader
    // falls behind. A lower limit would turn that into a fault.
    host.SetInputLimit(kMessages + 1);
    for (int i = 0; i < kMessages; ++i) {
        CMsgText& chat = Prototype<CMsgText>();
        chat.type = MsgChat;
        chat.value = 0;
        chat.SetText(std::string(i % 200, char('a' + i % 26)).c_str());
        chat.destination = 0;
        client.SendMessage(chat);
    }
    Bytes wire;
    for (auto& [id, packet] : clientTcp.sent)
        Append(wire, packet);

    // Written by the feeder and read by the main thread, so the pointer has to be atomic.
    std::atomic<CBufferManager*> conn{nullptr};
    std::thread feeder([&] {
        CBufferManager* c = tcp.Accept(kClientIdBase);
        conn = c;
        CPacketStream stream(*c);
        // Pieces of 777 bytes ignore where packets begin and end, so the stream has to join
        // headers and payloads that are cut anywhere.
        for (size_t at = 0; at < wire.size(); at += 777)
            stream.Feed(wire.data() + at, std::min<size_t>(777, wire.size() - at));
        // Buffers also cross from this thread to the pool and back.
        for (int i = 0; i < 100; ++i)
            host.FreeBuffer(host.AllocBuffer());
    });

    int chats = 0, ticks = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool timedOut = false;
    // The clock is checked only while chats are missing, so timedOut stays false once the last one
    // has been read. Without a deadline a lost message would hang the test.
    while (chats < kMessages && !(timedOut = std::chrono::steady_clock::now() > deadline)) {
        host.Update();
        if (CBufferManager* c = conn.load())
            c->SetPlayerId(1); // main thread, once it is active
        while (CNetMessage* m = host.ReceiveMessage()) {
            if (m->type == MsgChat) {
                // The lengths run from 0 to 199 and start again, so chat 450 must have 50
                // characters. This catches lost, doubled and reordered messages.
                ASSERT_EQ(std::strlen(static_cast<CMsgText*>(m)->Text()), size_t(chats % 200));
                ++chats;
            } else {
                ++ticks;
            }
        }
        std::this_thread::yield();
    }
    // Joining comes before the assertion because a failed one returns at once, and destroying a
    // thread that has not been joined ends the program.
    feeder.join();
    ASSERT_FALSE(timedOut) << chats;
    // A pass can end between the last chat and its tick, so ticks still queued are counted here.
    while (host.ReceiveMessage()) {
        ++ticks;
    }
    EXPECT_EQ(ticks, kMessages);
    host.RemoveConnection(conn.load());
    host.Update();
    EXPECT_TRUE(host.Connections().empty());
    EXPECT_TRUE(reports.warnings.empty());
}

TEST(HostDriver, TicksSentCountTheTicksOfThePacketsHandedOn) {
    ReportCapture reports;
    CHLDriver host(1);
    FakeTransport tcp(host);
    host.SetLlDriver(&tcp);
    CBufferManager* c = tcp.Accept(kClientIdBase);
    host.Update();
    c->SetPlayerId(1);
    EXPECT_EQ(c->TicksSent(), 0u);
    host.SendTick(1);
    EXPECT_EQ(c->TicksSent(), 1u);

    // Ticks written count once their packet goes, however many it holds.
    CMsgInt& tick = Prototype<CMsgInt>();
    tick.type = MsgTick;
    tick.value = 2;
    // WriteTo only adds to the output. Both ticks share one packet, and the count goes from 1 to 3
    // in a single step when that packet is flushed.
    host.WriteTo(*c, tick);
    host.WriteTo(*c, tick);
    EXPECT_EQ(c->TicksSent(), 1u);
    host.FlushAll();
    EXPECT_EQ(c->TicksSent(), 3u);
    EXPECT_EQ(tcp.sent.size(), 2u);

    // A packet that could not be handed on never reaches the peer.
    tcp.failSends = true;
    host.SendTick(3);
    EXPECT_TRUE(reports.Warned("Send failed; packet lost."));
    // The tick was written, but its packet failed to go, so the count stays at 3.
    EXPECT_EQ(c->TicksSent(), 3u);
}

// The player index answers as a walk of the active list would: the first connection with the
// id that is not dropped, through id changes, drops, removals, shared ids and ids beyond the
// index.
TEST(HostDriver, AConnectionIsFoundByPlayerIdAsTheListGivesIt) {
    CHLDriver host(1);
    FakeTransport tcp(host);
    host.SetLlDriver(&tcp);
    std::vector<CBufferManager*> c;
    for (DWORD i = 0; i < 5; ++i)
        c.push_back(tcp.Accept((kClientIdBase + kClientIdStep * i) | i));
    host.Update();
    // The slow answer to compare with: the first connection in list order that has the id and is
    // not dropped.
    auto walk = [&](WORD id) -> CBufferManager* {
        for (CBufferManager* k : host.Connections())
            if (!k->IsDropped() && k->GetPlayerId() == id)
                return k;
        return nullptr;
    };
    // The steps build on one another and must stay in this order. For example, players 1 and 5 end
    // up sharing id 1; while the first holds it the lookup gives that one, and after its drop it
    // must give the other.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"nobody admitted", [] {}},
        {"ids given",
         [&] {
             for (size_t i = 0; i < c.size(); ++i)
                 c[i]->SetPlayerId(static_cast<WORD>(i + 1));
         }},
        {"an id moves", [&] { c[1]->SetPlayerId(7); }},
        {"an id shared", [&] { c[4]->SetPlayerId(1); }},
        {"the first holder dropped", [&] { host.DropConnection(c[0]); }},
        {"the dropped one removed", [&] { host.Update(); }},
        {"ids beyond the index",
         [&] {
             c[2]->SetPlayerId(kRefusedPlayerId);
             c[3]->SetPlayerId(kRefusedPlayerId);
             c[1]->SetPlayerId(static_cast<WORD>(kMaxPlayerId + 1));
         }},
        {"a newcomer",
         [&] {
             // The id is given before the Update that makes the connection active. Id 7 is free by
             // then, because its earlier holder moved beyond the index in the step before.
             tcp.Accept((kClientIdBase + kClientIdStep * 9) | 9)->SetPlayerId(7);
             host.Update();
         }},
        {"the highest id of the index", [&] { c[4]->SetPlayerId(kMaxPlayerId); }},
    };
    for (const auto& [name, step] : steps) {
        step();
        // Every id is asked after each step, not just the one changed, so a stale entry left under
        // an old id shows up as well.
        for (const WORD id : {0, 1, 2, 3, 4, 5, 7, 31, 32, 9999}) {
            SCOPED_TRACE(std::string(name) + ", player " + std::to_string(id));
            EXPECT_EQ(host.FindConnection(id), walk(id));
        }
    }
}

// A leave handler that looks its connection up: once the connection is gone nothing finds it.
TEST(HostDriver, ALeaveHandlersLookUpLeavesNoTraceOfTheConnection) {
    CHLDriver host(1);
    FakeTransport tcp(host);
    host.SetLlDriver(&tcp);
    CBufferManager* a = tcp.Accept(kClientIdBase);
    CBufferManager* b = tcp.Accept((kClientIdBase + kClientIdStep) | 1);
    host.Update();
    a->SetPlayerId(3);
    b->SetPlayerId(4);
    CBufferManager* seen = nullptr;
    // The hook runs while the connection is still listed, so this lookup succeeds. An answer
    // remembered from here must not outlive the connection, which the lookup after the Update
    // checks.
    host.SetLeaveHook([&](CBufferManager&) { seen = host.FindConnection(3); });
    host.RemoveConnection(a);
    host.Update();
    EXPECT_EQ(seen, a);
    EXPECT_EQ(host.FindConnection(3), nullptr);
    EXPECT_EQ(host.FindConnection(4), b);
}

// A message written once and handed to connections is what writing it into each would give:
// the same packets, traffic and ticks, for every class of message, one that outgrows the
// encoder's own room and one that runs over a packet's end.
TEST(HostDriver, AMessageWrittenOnceGoesOutAsIfWrittenForEach) {
    struct Host {
        CHLDriver driver{1};
        // Must come after the driver, since members are initialized in order and the transport
        // takes a reference to it.
        FakeTransport tcp{driver};
        std::vector<CBufferManager*> c;
        Host() {
            driver.SetLlDriver(&tcp);
            for (DWORD i = 0; i < 3; ++i)
                c.push_back(tcp.Accept((kClientIdBase + kClientIdStep * i) | i));
            driver.Update();
            // The third connection gets no player id, so neither way of sending may write to it.
            // Its traffic is checked to be zero at the end.
            c[0]->SetPlayerId(2);
            c[1]->SetPlayerId(5);
        }
    };
    Host written, encoded;
    std::vector<BYTE> types;
    // The counter is an int because a BYTE would wrap from 255 to 0 and the loop would never end.
    for (int t = 0; t < 256; ++t)
        if (FactoryClass(static_cast<BYTE>(t)) != NetClass::none)
            types.push_back(static_cast<BYTE>(t));
    for (int round = 0; round < 40; ++round) {
        for (const BYTE type : types) {
            // Covers a broadcast, one admitted player and an id that nobody holds.
            for (const WORD to : {WORD{0}, WORD{5}, WORD{9}}) {
                // Filled again for each destination, which also undoes the entries added to the
                // item list below.
                CNetMessage& m = FillSample(type);
                if (type == MsgTick)
                    continue; // the tick counts below
                if (FactoryClass(type) == NetClass::itemList && round == 0) {
                    // Larger than the encoder's own room.
                    auto& list = static_cast<CMsgItemList&>(m);
                    for (int i = 0; i < 40; ++i)
                        list.SetEntry(list.AddEntry(), static_cast<WORD>(300 + i), 2);
                }
                m.destination = to;
                written.driver.SendMessage(m);
                CEncodedMessage bytes;
                bytes.Encode(m);
                encoded.driver.SendEncoded(bytes, to);
            }
        }
        CMsgInt& tick = Prototype<CMsgInt>();
        tick.type = MsgTick;
        tick.value = round;
        tick.destination = 0;
        CEncodedMessage bytes;
        bytes.Encode(tick);
        written.driver.SendMessage(tick);
        encoded.driver.SendEncoded(bytes, 0);
        // One flush per round lets the messages of a whole round run over packet ends, and both
        // hosts have to cut them at the same places.
        written.driver.FlushAll();
        encoded.driver.FlushAll();
    }
    // Guards against two empty lists passing as equal. The ticks alone give two packets a round,
    // 80 over the 40 rounds.
    ASSERT_GT(written.tcp.sent.size(), 40u);
    // Compares the order, client ids and bytes of all packets, so a difference in where a packet
    // was cut fails as well.
    EXPECT_EQ(encoded.tcp.sent, written.tcp.sent);
    for (size_t i = 0; i < 3; ++i) {
        const DWORD id = written.c[i]->GetClientId();
        const TrafficRecord* w = written.driver.GetTraffic(id);
        const TrafficRecord* e = encoded.driver.GetTraffic(id);
        ASSERT_NE(w, nullptr);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->current, w->current);
        EXPECT_EQ(encoded.c[i]->TicksSent(), written.c[i]->TicksSent());
    }
    EXPECT_EQ(written.driver.GetTraffic(written.c[2]->GetClientId())->current, 0);

    // On the client's side each message leaves at once in a batch of its own, as a sent one.
    LinkedPair a, b;
    CNetMessage& chat = FillSample(MsgChat);
    chat.destination = 0;
    a.client.SendMessage(chat);
    CEncodedMessage bytes;
    bytes.Encode(chat);
    b.client.SendEncoded(bytes, 0);
    EXPECT_EQ(a.host.LocalLink()->QueuedTicks(), 1);
    EXPECT_EQ(b.host.LocalLink()->QueuedTicks(), 1);
    const std::vector<Bytes> sent = Drain(a.host);
    EXPECT_EQ(sent.size(), 2u); // the message and its tick
    EXPECT_EQ(Drain(b.host), sent);
}

// Traffic goes to the record of the client a connection has now, also when a client id comes
// back after its record went.
TEST(HostDriver, TrafficGoesToTheRecordOfTheClientThere) {
    CHLDriver host(1);
    FakeTransport tcp(host);
    host.SetLlDriver(&tcp);
    const DWORD id = kClientIdBase | 2;
    CBufferManager* first = tcp.Accept(id);
    host.Update();
    first->SetPlayerId(2);
    CMsgEvent& e = Prototype<CMsgEvent>();
    e.type = MsgMoney;
    e.destination = 2;
    host.SendMessage(e);
    ASSERT_NE(host.GetTraffic(id), nullptr);
    // Nothing has been flushed, so bytes are counted when they are written to the connection, not
    // when the packet goes out.
    EXPECT_EQ(host.GetTraffic(id)->current, 9);

    host.DropConnection(first);
    host.Update();
    // The record goes with the connection, so a pointer to it must not be kept past this Update.
    EXPECT_EQ(host.GetTraffic(id), nullptr);
    CBufferManager* again = tcp.Accept(id);
    host.Update();
    again->SetPlayerId(2);
    host.SendMessage(e);
    host.SendMessage(e);
    ASSERT_NE(host.GetTraffic(id), nullptr);
    // Two events of 9 bytes. A count of 27 would mean the old record was carried over, and
    // anything lower that bytes went to a record no longer in use.
    EXPECT_EQ(host.GetTraffic(id)->current, 18);
}
