// A world on the host's real senders over the host's network driver, with one recorded
// connection per client's player, and what each player received, message by message.
#pragma once

#include <map>
#include <memory>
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

// Cuts the payload of host packets into their messages, each as its wire bytes.
inline std::vector<Bytes> SplitMessages(const Bytes& payload) {
    std::vector<Bytes> out;
    size_t pos = 0;
    while (pos < payload.size()) {
        const BYTE type = payload[pos];
        CNetMessage& m = PrototypeOf(FactoryClass(type));
        m.type = type;
        nettest::VecIn in(
            Bytes(payload.begin() + static_cast<std::ptrdiff_t>(pos) + 1, payload.end()));
        if (!m.Read(in))
            throw std::runtime_error("a message of type " + std::to_string(type) +
                                     " does not decode");
        out.emplace_back(payload.begin() + static_cast<std::ptrdiff_t>(pos),
                         payload.begin() + static_cast<std::ptrdiff_t>(pos + 1 + in.pos));
        pos += 1 + in.pos;
    }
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

// Flushes the driver and takes out of the transport's record every message sent to the client,
// in order, each as its wire bytes.
inline std::vector<Bytes> TakeSent(CHLDriver& driver, nettest::FakeTransport& transport,
                                   DWORD clientId) {
    driver.FlushAll();
    std::vector<Bytes> out;
    for (auto it = transport.sent.begin(); it != transport.sent.end();) {
        if (it->first != clientId) {
            ++it;
            continue;
        }
        const Bytes payload(it->second.begin() + kPacketHeaderSize, it->second.end());
        for (Bytes& m : SplitMessages(payload))
            out.push_back(std::move(m));
        it = transport.sent.erase(it);
    }
    return out;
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
