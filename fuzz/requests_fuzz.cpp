// The clients' requests into the game's host with a sample mission loaded: the host as the
// program makes it, on a network server with the multiplayer map "fords.tvm" and two clients,
// or on a single-player host with the first campaign map and its one client. Every client has
// joined through its join request, chosen a hero and entered the mission.
//
// The first byte picks the game (bit 0: single player). Then a run of packets, each a head
// byte, a length byte and that many bytes, from the connection of the head's low bit (the
// second client of a network game): with the head's bit 5 one request built from the bytes
// (its type from the list of request types, unit ids mostly the side's own, texts mostly chat
// commands and save names), else the bytes as they are, as a client's messages; each followed
// by a tick. The host takes them in a sub-step, and as many more as the head's bits 1 to 4 say.
// Whatever the bytes, after every packet: every unit is among its own player's units, in one
// of its groups, with an object id the id map holds and no other unit has; no sack shares an
// id; and no item lies in two places (units' hands, bodies and bags, sacks, shop baskets).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzzfiles.h"
#include "fuzz/serverroot.h"
#include "net/hldriver.h"
#include "net/msgtypes.h"
#include "net/netmsg.h"
#include "program/hostgame.h"
#include "tests/net/nettest.h"
#include "world/lists/itemlist.h"
#include "world/lists/playerlist.h"
#include "world/lists/sacklist.h"
#include "world/lists/unitgroup.h"
#include "world/objects/building.h"
#include "world/objects/player.h"
#include "world/objects/sack.h"
#include "world/objects/unit.h"
#include "world/staticdata/staticdata.h"
#include "world/world.h"

namespace {

using fuzzfiles::Check;

constexpr int kMaxPackets = 12;
constexpr uint8_t kBuilt = 0x20;
constexpr int kStepBits = 15;

// The request types a client sends.
constexpr BYTE kRequestTypes[] = {2,  4,  5,  7,  8,  9,  12, 34, 35, 50, 51, 52, 53, 54,
                                  55, 56, 61, 62, 63, 64, 69, 70, 72, 73, 74, 145, 174, 190};

// Texts the built requests pick from: the chat commands, chat routes and save names.
const char* const kTexts[] = {
    "#Lantern",           "#create 5000 gold",   "#create 70000 Potion Small Healing",
    "#create Gold",       "#summon 1000000 NPC_Watchdog", "#summon hero Swordsman",
    "#summon 3 Archer",   "#killall",            "#kill all",
    "#kill cheaters",     "#kill Anna",          "#pickup all",
    "#modify self +god",  "#modify army +god",   "#modify self +spells",
    "#modify self +spell 3", "#modify self +knowledge", "#show map",
    "#hide map",          "#victory",            "#event 9",
    ":allies",            "hello",               "%s%n%x",
    "game0001.sav",       "..\\passbase.txt",    "C:\\x.sav",
    "a/b.sav",            "Anna",                "Bert",
};

class NullConsole final : public CWorldConsole {
public:
    void Post(const std::string&) override {}
};


class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_pos < m_size; }
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    WORD Word() { return static_cast<WORD>(Byte() | Byte() << 8); }
    LONG Long() { return static_cast<LONG>(Word() | static_cast<DWORD>(Word()) << 16); }
    std::string Rest() {
        std::string s(reinterpret_cast<const char*>(m_data + m_pos), m_size - m_pos);
        m_pos = m_size;
        return s;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

struct Game {
    explicit Game(bool single) {
        driver.SetLlDriver(&transport);
        HostSetup setup;
        setup.driver = &driver;
        setup.console = &console;
        setup.tables = &fuzzfiles::GameTables();
        host = std::make_unique<CGameServer>(GameHostSetup(setup));
        Check(host->Init(single ? kServerSinglePlayer : kServerNetwork) == kHostOk);
        Check(host->StartMission(single ? "1.tvm" : "fords.tvm") == kHostOk);
        // The mission seeds the generator from the calendar: a run repeats with its own.
        world().Rng().Seed(1);
        Join(single ? "Self" : "Anna", 1);
        if (!single)
            Join("Bert", 2);
        host->AllowRemoteSaves(ids[0], true);
        host->SetSaveWriter([](const std::string& name) {
            Check(name.find_first_of("\\/:") == std::string::npos);
        });
    }
    ~Game() {
        host->EndMission();
        host.reset();
    }
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    World& world() { return host->GetWorld(); }

    void Deliver(CBufferManager& c, CNetMessage& m) {
        nettest::Bytes bytes = nettest::Wire(m);
        nettest::Append(bytes, nettest::Tick());
        nettest::Deliver(c, bytes, 1);
    }

    // A client connects, joins under the name, chooses a hero and enters the mission.
    void Join(const char* name, WORD n) {
        const DWORD clientId = (kClientIdBase + kClientIdStep * n) | n;
        CBufferManager* c = transport.Accept(clientId);
        driver.Update();
        Check(c != nullptr);
        CMsgJoin join;
        join.type = MsgJoinRequest;
        join.value1 = n;
        join.SetName(name);
        Deliver(*c, join);
        host->ProcessMessages();
        CMsgEvent hero;
        hero.type = MsgChooseHero;
        hero.value1 = 30 | 30 << 8 | 30 << 16 | 30 << 24;
        hero.value2 = 2 | 0x01 << 8;
        Deliver(*c, hero);
        CMsgEvent enter;
        enter.type = MsgClientEvent4;
        Deliver(*c, enter);
        host->ProcessMessages();
        Check(c->GetPlayerId() != 0);
        ids[sides++] = c->GetPlayerId();
    }

    CBufferManager* Connection(int side) {
        return side < sides ? driver.FindConnection(ids[side]) : nullptr;
    }

    // A unit id: mostly one of the side's own units, else the word as it is.
    WORD UnitId(int side, Reader& r) {
        const uint8_t b = r.Byte();
        Player* p = world().Players().FindById(ids[side]);
        if (b >= 0xF0 || !p || p->units.IsEmpty())
            return r.Word();
        int i = b % p->units.Count();
        TokenListIter it;
        for (Unit* u = it.First(p->units); u; u = it.Next())
            if (i-- == 0)
                return u->Id();
        return 0;
    }

    void Built(int side, Reader& r) {
        CBufferManager* c = Connection(side);
        if (!c)
            return;
        const BYTE type = kRequestTypes[r.Byte() % std::size(kRequestTypes)];
        switch (FactoryClass(type)) {
        case NetClass::event: {
            CMsgEvent m;
            m.type = type;
            m.value1 = r.Byte() < 0x80 ? UnitId(side, r) : r.Long();
            m.value2 = r.Long();
            Deliver(*c, m);
            break;
        }
        case NetClass::text: {
            CMsgText m;
            m.type = type;
            m.value = static_cast<LONG>(r.Byte() % 40);
            const uint8_t pick = r.Byte();
            m.SetText(pick < 0xC0 ? kTexts[pick % std::size(kTexts)] : r.Rest().c_str());
            Deliver(*c, m);
            break;
        }
        case NetClass::wordParam: {
            CMsgWordParam m;
            m.type = type;
            m.value = UnitId(side, r);
            Deliver(*c, m);
            break;
        }
        case NetClass::fixed10: {
            CMsgFixed10 m;
            m.type = type;
            m.unitId = UnitId(side, r);
            m.source = r.Byte() % 10;
            m.dest = r.Byte() % 10;
            m.param1 = r.Word();
            m.param2 = r.Word();
            m.param3 = r.Byte();
            Deliver(*c, m);
            break;
        }
        case NetClass::wordArray: {
            auto m = std::make_unique<CMsgWordArray>();
            m->type = type;
            m->count = r.Byte() % 64;
            for (LONG i = 0; i < m->count; ++i)
                m->words[static_cast<size_t>(i)] = r.Byte() % 8;
            Deliver(*c, *m);
            break;
        }
        case NetClass::join: {
            CMsgJoin m;
            m.type = type;
            m.value1 = r.Byte();
            m.SetName(kTexts[r.Byte() % std::size(kTexts)]);
            Deliver(*c, m);
            break;
        }
        default: {
            CNetMessage m(type);
            Deliver(*c, m);
            break;
        }
        }
    }

    void Raw(int side, const uint8_t* bytes, size_t size) {
        CBufferManager* c = Connection(side);
        if (!c)
            return;
        nettest::Bytes payload(bytes, bytes + size);
        nettest::Append(payload, nettest::Tick());
        nettest::Deliver(*c, payload, 1);
    }

    void CollectItem(std::set<const Item*>& seen, const Item* item) {
        if (item)
            Check(seen.insert(item).second);
    }
    void CollectList(std::set<const Item*>& seen, ItemList* list) {
        if (!list)
            return;
        ItemList::Iter it;
        for (Item* item = it.First(*list); item; item = it.Next())
            CollectItem(seen, item);
    }

    void CheckWorld() {
        World& w = world();
        std::set<WORD> unitIds;
        std::set<const Unit*> units;
        std::set<const Item*> items;
        PlayerListIter players;
        for (Player* p = players.First(w.Players()); p; p = players.Next()) {
            TokenListIter it;
            for (Unit* u = it.First(p->units); u; u = it.Next()) {
                Check(units.insert(u).second);
                Check(u->Owner() == p);
                if (u->hitPoints >= 0 && u->decayStage == 0) {
                    Check(u->Id() != 0 && w.ObjectIds().IsUsed(u->Id()));
                    Check(unitIds.insert(u->Id()).second);
                }
                CollectItem(items, u->weapon.get());
                CollectItem(items, u->shield.get());
                for (int part = 1; part <= 12; ++part)
                    if (std::unique_ptr<Item>* slot = u->WornSlot(part))
                        CollectItem(items, slot->get());
                CollectList(items, u->bag.get());
            }
            GroupListIter groups;
            for (UnitGroup* g = groups.First(p->groups); g; g = groups.Next()) {
                UnitGroupIter members;
                for (Unit* u = members.First(g->Units()); u; u = members.Next())
                    Check(u->Owner() == p && u->Group() == g && p->units.Contains(u));
            }
        }
        std::set<WORD> sackIds;
        SackList::Iter sacks;
        for (Sack* s = sacks.First(w.Sacks()); s; s = sacks.Next()) {
            Check(s->Id() != 0 && w.ObjectIds().IsUsed(s->Id()));
            Check(sackIds.insert(s->Id()).second);
            Check(unitIds.count(s->Id()) == 0);
            CollectList(items, s->contents.get());
        }
        if (Shop* shop = host->CampaignShop()) {
            for (int side = 0; side < sides; ++side) {
                Player* p = w.Players().FindById(ids[side]);
                Unit* hero = p ? p->hero.Get() : nullptr;
                if (CMultiShopInstance* in = hero ? shop->Trade().FindInstance(*hero) : nullptr)
                    CollectList(items, &in->Basket());
            }
        }
    }

    CHLDriver driver{1};
    nettest::FakeTransport transport{driver};
    NullConsole console;
    std::unique_ptr<CGameServer> host;
    WORD ids[2] = {};
    int sides = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzfiles::UseGameAsServerRoot();
    if (size == 0)
        return 0;
    Game game((data[0] & 1) != 0);
    game.CheckWorld();
    size_t at = 1;
    for (int packets = 0; packets < kMaxPackets && at + 2 <= size; ++packets) {
        const uint8_t head = data[at];
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        const uint8_t* bytes = data + at + 2;
        at += 2 + length;
        const int side = head & 1;
        if (head & kBuilt) {
            Reader r(bytes, length);
            game.Built(side, r);
        } else {
            game.Raw(side, bytes, length);
        }
        game.driver.Update();
        const int steps = 1 + (head >> 1 & kStepBits);
        for (int i = 0; i < steps; ++i)
            game.host->Tick();
        game.CheckWorld();
    }
    return 0;
}
