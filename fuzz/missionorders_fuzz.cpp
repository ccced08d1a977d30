// Orders from connected clients into the game's host with a mission loaded: the host made as
// the program makes it (the mission loader, each mission's AI controller, the clients' orders
// through the host's dispatcher), on a dedicated server that starts the sample multiplayer map
// "fords.tvm" from the game folder with its description. The clients of the map's first two
// human sides have joined, each with a party in its start area as heroes bring one: a swordsman,
// an archer, a mage who knows every spell and a bat, with scrolls (one of them no cast-spell
// scroll) and a potion in their bags. A sack lies beside each start. The monsters' groups
// have become outposts, and the town's shop, tavern and well stand.
//
// The input is a run of packets, each a head byte, a length byte and that many bytes: the
// messages of one packet from the connection of side 1 or 2 (the head's low bit), followed by a
// tick; or, with the head's bit 5, one order as the host's driver would make it from the side
// (type 20 + the first byte modulo 19, the cell, target, extra word and unit ids of the rest)
// handed to the host's dispatcher, with an order's sub-kind even for the types that never carry
// one over the wire (21, 32, 34, 35). Then the host steps one sub-step and as many more as the
// head's bits 1 to 4 say. After the last packet the host finishes the round (its AI turn
// included). Whatever the bytes, every unit is in a group of its own player and among that
// player's units, no side holds another's unit, and the mission ends and the host goes cleanly.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "foundation/files/filesystem.h"
#include "fuzz/fuzzfiles.h"
#include "fuzz/serverroot.h"
#include "net/hldriver.h"
#include "net/msgtypes.h"
#include "net/netmsg.h"
#include "net/transport.h"
#include "program/hostgame.h"
#include "tests/net/nettest.h"
#include "world/lists/itemlist.h"
#include "world/lists/playerlist.h"
#include "world/lists/unitgroup.h"
#include "world/objects/effect.h"
#include "world/objects/human.h"
#include "world/objects/item.h"
#include "world/objects/player.h"
#include "world/objects/spell.h"
#include "world/staticdata/staticdata.h"
#include "world/world.h"

namespace {

using fuzzfiles::Check;

constexpr const char* kMap = "fords.tvm";
// Packets a run takes (each at most 255 bytes, well inside a packet's 2024).
constexpr int kMaxPackets = 8;
// The head bit of a packet that is one order handed straight to the dispatcher.
constexpr uint8_t kDirectOrder = 0x20;
// The head bits (1 to 4) of the sub-steps after a packet.
constexpr int kStepBits = 15;
// The order types, 20 to 38.
constexpr BYTE kFirstOrder = 20;
constexpr int kOrderTypes = 19;
// The side of the square round its start where a party arrives.
constexpr int kPartyArea = 5;
// Where each side's sack lies from its start, and its gold.
constexpr int kSackOffset = 4;
constexpr int kSackGold = 25;

class NullConsole final : public CWorldConsole {
public:
    void Post(const std::string&) override {}
};

struct Game {
    Game() {
        driver.SetLlDriver(&transport);
        HostSetup setup;
        setup.driver = &driver;
        setup.console = &console;
        setup.tables = &tables;
        host = std::make_unique<CGameServer>(GameHostSetup(setup));
        Check(host->Init(kServerNetwork) == kHostOk);
        Check(host->StartMission(kMap) == kHostOk);
        // The mission seeds the generator from the calendar: a run repeats with its own.
        world().Rng().Seed(1);
        int side = 0;
        PlayerListIter it;
        for (Player* p = it.First(world().Players()); p && side < 2; p = it.Next()) {
            if (p->IsComputer())
                continue;
            Join(*p, side == 0 ? 14 : 81, 14);
            ++side;
        }
        Check(side == 2);
    }
    ~Game() {
        host->EndMission();
        host.reset();
    }
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    World& world() { return host->GetWorld(); }

    // The side's client connects and its party arrives round (x, y).
    void Join(Player& p, int x, int y) {
        p.admitted = 1;
        p.inMission = 1;
        CBufferManager* c = transport.Accept((kClientIdBase + kClientIdStep * p.id) | p.id);
        driver.Update();
        c->SetPlayerId(p.id);
        players[sides++] = p.id;

        World& w = world();
        UnitGroup& group = *p.groups.Add(std::make_unique<UnitGroup>());
        const auto arrive = [&](std::unique_ptr<Unit> unit) -> Unit* {
            if (!unit->PlaceNear(x, y, kPartyArea))
                return nullptr;
            Check(w.LiveUnits().AddWithNewId(*unit) != 0);
            unit->owner = &p;
            p.units.Add(*unit);
            return group.AddUnit(std::move(unit));
        };
        const CLocation at(x, y, w.Map());
        Check(arrive(std::make_unique<Human>(w, at, "Swordsman")) != nullptr);
        Check(arrive(std::make_unique<Human>(w, at, "Archer")) != nullptr);
        Unit* mage = arrive(std::make_unique<Human>(w, at, "Mage"));
        Check(mage != nullptr);
        mage->AddSpellbook();
        for (int id = 1; id < kSpellCount; ++id)
            mage->spellbook->SetSpell(id, std::make_unique<Spell>(w, id));
        for (const char* effect : {"castSpell=fire_ball:30", "castSpell=heal:10", "tohit=2"}) {
            auto scroll = std::make_unique<Item>(w, "Scroll Fire");
            scroll->effects.Add(std::make_unique<Effect>(w, effect));
            mage->bag->Add(std::move(scroll));
        }
        mage->bag->Add(std::make_unique<Item>(w, "Potion Small Healing"));
        Check(arrive(std::make_unique<Unit>(w, at, "Bat")) != nullptr);
        // A sack beside the start, to be picked up.
        auto contents = std::make_unique<ItemList>();
        contents->Add(std::make_unique<Item>(w, "Potion Small Healing"));
        Check(w.Sacks().DropAt(CLocation(x + kSackOffset, y + kSackOffset, w.Map()), contents,
                               kSackGold) != nullptr);
    }

    // One packet from the side's connection, when it is still connected.
    void Send(int side, const uint8_t* bytes, size_t size) {
        CBufferManager* c = driver.FindConnection(players[side]);
        if (!c)
            return;
        nettest::Bytes payload(bytes, bytes + size);
        nettest::Append(payload, nettest::Tick());
        nettest::Deliver(*c, payload, 1);
    }

    // One order of the side, read from the bytes, straight to the host's dispatcher.
    void Order(int side, const uint8_t* bytes, size_t size) {
        if (size == 0)
            return;
        size_t at = 1;
        const auto word = [&]() -> WORD {
            WORD w = 0;
            for (int shift = 0; shift < 16 && at < size; shift += 8)
                w = static_cast<WORD>(w | bytes[at++] << shift);
            return w;
        };
        CMsgUnitOrder m;
        m.type = static_cast<BYTE>(kFirstOrder + bytes[0] % kOrderTypes);
        m.subKind = std::max<BYTE>(UnitOrderSubKind(m.type), 1);
        m.sender = players[side];
        m.cellX = word();
        m.cellY = word();
        m.target = word();
        m.param = word();
        while (at < size)
            m.AddUnit(word());
        host->DispatchClientMessage(m);
    }

    void Step(int subSteps) {
        for (int i = 0; i < subSteps; ++i)
            host->Tick();
    }
    // Up to the end of the round, past its AI turn.
    void FinishRound() {
        Step(1);
        while (world().subStepCounter % 16 != 0)
            Step(1);
    }

    // Every unit of a player's groups is the player's and among its units, and every unit
    // among them is the player's.
    void CheckWorld() {
        PlayerListIter pit;
        for (Player* p = pit.First(world().Players()); p; p = pit.Next()) {
            TokenListIter tit;
            for (Unit* u = tit.First(p->units); u; u = tit.Next())
                Check(u->Owner() == p);
            GroupListIter git;
            for (UnitGroup* g = git.First(p->groups); g; g = git.Next()) {
                UnitGroupIter uit;
                for (Unit* u = uit.First(g->Units()); u; u = uit.Next())
                    Check(u->Owner() == p && u->Group() == g && p->units.Contains(u));
            }
        }
    }

    CHLDriver driver{1};
    nettest::FakeTransport transport{driver};
    NullConsole console;
    CStaticData tables;
    std::unique_ptr<CGameServer> host;
    WORD players[2] = {};
    int sides = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzfiles::UseGameAsServerRoot();
    Game game;
    size_t at = 0;
    for (int packet = 0; packet < kMaxPackets && at + 2 <= size; ++packet) {
        const uint8_t head = data[at];
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        at += 2;
        if ((head & kDirectOrder) != 0)
            game.Order(head & 1, data + at, length);
        else
            game.Send(head & 1, data + at, length);
        at += length;
        game.Step(1 + (head >> 1 & kStepBits));
        game.CheckWorld();
    }
    game.FinishRound();
    game.CheckWorld();
    return 0;
}
