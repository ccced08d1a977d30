// A world on the host's real senders over the host's network driver, with one recorded
// connection per client's player, and what each player received, message by message.
#pragma once

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/notify/hostnotifier.h"
#include "net/hldriver.h"
#include "net/msgtypes.h"
#include "tests/net/nettest.h"
#include "tests/world/worldfakes.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"
#include "world/world.h"

namespace notify_test {

using nettest::Bytes;

// Reads a byte stream from a position on, without copying it.
class StreamIn : public CNetIn {
public:
    StreamIn(const Bytes& bytes, size_t from) : m_bytes(bytes), pos(from) {}
    bool Get(void* dest, int n) override {
        if (n < 0 || static_cast<size_t>(n) > m_bytes.size() - pos)
            return false;
        std::memcpy(dest, m_bytes.data() + pos, static_cast<size_t>(n));
        pos += static_cast<size_t>(n);
        return true;
    }

private:
    const Bytes& m_bytes;

public:
    size_t pos;
};

// Cuts a stream of messages as the client's driver does (the factory's class of the type
// byte, read from the stream and checked), each as its wire bytes; ended is told the offset
// past each tick message. Throws at a message the client's driver would drop the connection
// for.
inline std::vector<Bytes> CutMessages(const Bytes& stream,
                                      const std::function<void(size_t)>& ended = {}) {
    std::vector<Bytes> out;
    size_t pos = 0;
    while (pos < stream.size()) {
        const BYTE type = stream[pos];
        const NetClass cls = FactoryClass(type);
        if (cls == NetClass::none)
            throw std::runtime_error("a message of the unknown type " + std::to_string(type));
        CNetMessage& m = PrototypeOf(cls);
        m.type = type;
        StreamIn in(stream, pos + 1);
        if (!m.Read(in) || !CheckMessageFields(m))
            throw std::runtime_error("a message of type " + std::to_string(type) +
                                     " does not decode");
        out.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(pos),
                         stream.begin() + static_cast<std::ptrdiff_t>(in.pos));
        if (type == MsgTick && ended)
            ended(in.pos);
        pos = in.pos;
    }
    return out;
}

// What a client's driver reads from the packets a host sent it (header and payload each), in
// order: the payloads are one byte stream, so a message that fills one packet runs on into the
// next, and each packet must count the tick messages whose last byte it holds, no more and no
// fewer. Throws where the client's driver would refuse a packet or drop the connection.
inline std::vector<Bytes> ReadPackets(const std::vector<Bytes>& packets) {
    Bytes stream;
    // The offset past each packet's payload, and the ticks it counts.
    std::vector<size_t> ends;
    std::vector<int> ticks;
    for (const Bytes& p : packets) {
        if (p.size() < static_cast<size_t>(kPacketHeaderSize) || !CheckPacketHeader(p.data()))
            throw std::runtime_error("a packet header the client refuses");
        if (p[kHdrPacker] != kPackerNone)
            throw std::runtime_error("a packed packet");
        if (GetLE16(p.data() + kHdrLength) != p.size() - kPacketHeaderSize)
            throw std::runtime_error("a packet whose length is not its payload's");
        stream.insert(stream.end(), p.begin() + kPacketHeaderSize, p.end());
        ends.push_back(stream.size());
        ticks.push_back(p[kHdrTicks]);
    }
    std::vector<Bytes> out = CutMessages(stream, [&](size_t past) {
        size_t k = 0;
        while (ends[k] < past)
            ++k;
        if (--ticks[k] < 0)
            throw std::runtime_error("a tick its packet does not count");
    });
    for (int left : ticks)
        if (left != 0)
            throw std::runtime_error("a packet that counts a tick it does not hold");
    return out;
}

// The message class of the bytes, read from them.
template <class T>
std::unique_ptr<T> Decode(const Bytes& bytes) {
    auto m = std::make_unique<T>();
    m->type = bytes.at(0);
    nettest::VecIn in(Bytes(bytes.begin() + 1, bytes.end()));
    if (!m->Read(in) || in.pos != bytes.size() - 1)
        throw std::runtime_error("the bytes are not one message of the class");
    return m;
}

// Takes out of the transport's record every packet sent to the client, in order.
inline std::vector<Bytes> TakePackets(nettest::FakeTransport& transport, DWORD clientId) {
    std::vector<Bytes> packets;
    for (auto it = transport.sent.begin(); it != transport.sent.end();) {
        if (it->first != clientId) {
            ++it;
            continue;
        }
        packets.push_back(std::move(it->second));
        it = transport.sent.erase(it);
    }
    return packets;
}

// Flushes the driver and takes out of the transport's record every message sent to the client,
// in order, each as its wire bytes, read as the client's driver reads them.
inline std::vector<Bytes> TakeSent(CHLDriver& driver, nettest::FakeTransport& transport,
                                   DWORD clientId) {
    driver.FlushAll();
    return ReadPackets(TakePackets(transport, clientId));
}

inline std::vector<int> TypesOf(const std::vector<Bytes>& messages) {
    std::vector<int> types;
    for (const Bytes& m : messages)
        types.push_back(m[0]);
    return types;
}

// The relation table of the AI as the test sets it.
class RelationAi : public world_test::FakeAi {
public:
    BYTE Relation(int a, int b) const override {
        const auto it = relations.find({a, b});
        return it == relations.end() ? 0 : it->second;
    }
    std::map<std::pair<int, int>, BYTE> relations;
};

struct NotifyFixture {
    CHLDriver driver{1};
    nettest::FakeTransport transport{driver};
    CHostNotifier notifier{driver};
    world_test::RecordingConsole console;
    world_test::FakeHost host;
    RelationAi ai;
    World world{notifier, console, host};
    std::map<WORD, CBufferManager*> connections;
    // Units the test owns.
    std::vector<std::unique_ptr<Unit>> units;

    NotifyFixture() {
        driver.SetLlDriver(&transport);
        notifier.BindWorld(world);
        world.SetAi(&ai);
    }

    // A client's player with the id, in the mission, with its connection admitted.
    Player& AddClient(WORD id, bool inMission = true) {
        Player& p = AddSide(id, 0);
        p.inMission = inMission ? 1 : 0;
        p.admitted = 1;
        const DWORD clientId = (kClientIdBase + kClientIdStep * id) | id;
        CBufferManager* c = transport.Accept(clientId);
        driver.Update();
        c->SetPlayerId(id);
        connections[id] = c;
        return p;
    }
    // A player with the id (computer flag 1: a computer side without a scan bit).
    Player& AddSide(WORD id, int computerFlag) {
        auto player = std::make_unique<Player>(world);
        player->computerFlag = computerFlag;
        Player* p = world.Players().Add(std::move(player));
        p->id = id;
        p->scanBit = computerFlag == 0 ? static_cast<WORD>(1u << (id % 16)) : 0;
        return *p;
    }

    template <class U = Unit>
    U& AddUnit(WORD id, Player* owner, WORD typeCode = 70) {
        auto unit = std::make_unique<U>(world, CLocation(20, 30, nullptr), owner);
        unit->id = id;
        unit->typeCode = typeCode;
        U& u = *unit;
        units.push_back(std::move(unit));
        return u;
    }

    // Every message the player's connection received since the last call (ticks included).
    std::vector<Bytes> Received(WORD playerId) {
        return TakeSent(driver, transport, connections.at(playerId)->GetClientId());
    }
    // The type bytes of what the player received.
    std::vector<int> Types(WORD playerId) { return TypesOf(Received(playerId)); }
};

} // namespace notify_test
