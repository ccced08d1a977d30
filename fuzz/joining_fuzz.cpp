// Clients joining a host: the bytes are a script of connections made and lost, logins, join
// requests, hero choices and entries into the mission, from up to four connections of a
// recording transport, to the host as the program makes it (the mission loader and the AI
// controller) with a sample mission started from the game folder: the multiplayer map
// "fords.tvm" on a network server, or the first campaign map, whose description brings an extra
// human with its hero bag, on a single-player host; with or without a password list. Whatever the bytes,
// no two connections play one player, every connection that plays has a human player, every
// hero belongs to its player and the host can be torn down.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzzfiles.h"
#include "fuzz/serverroot.h"
#include "host/passwords/passwordlist.h"
#include "net/hldriver.h"
#include "program/hostgame.h"
#include "tests/net/nettest.h"
#include "tests/support/quietworld.h"
#include "world/lists/playerlist.h"
#include "world/lists/unitgroup.h"
#include "world/objects/player.h"
#include "world/objects/unit.h"
#include "world/staticdata/staticdata.h"

namespace {

void Check(bool holds) {
    if (!holds)
        std::abort();
}

// Names the script picks from, so that joins meet each other.
const char* const kNames[] = {"Anna", "Bert", "Self", "COMPUTER", "", "anna"};
const char* const kLogins[] = {"anna\x01pw-a", "bert\x01pw-b", "anna\x01PW-A", "x"};
constexpr int kMaxConnections = 4;


CPasswordList& Passwords() {
    static CPasswordList* list = [] {
        auto* l = new CPasswordList;
        const std::string file = fuzzfiles::Scratch() + "/passbase.txt";
        std::string error;
        if (!SetPasswordRecord(file, "anna", "pw-a", kMinPasswordCost, &error) ||
            !SetPasswordRecord(file, "bert", "pw-b", kMinPasswordCost, &error))
            std::abort();
        l->Open(file);
        return l;
    }();
    return *list;
}

class Script {
public:
    Script(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_pos < m_size; }
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    std::string Text(size_t most) {
        const size_t n = std::min<size_t>(Byte() % (most + 1), m_size - m_pos);
        std::string s(reinterpret_cast<const char*>(m_data + m_pos), n);
        m_pos += n;
        return s;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

struct Game {
    CHLDriver driver{1};
    nettest::FakeTransport transport{driver};
    testing_support::QuietConsole console;
    std::unique_ptr<CGameServer> host;
    std::vector<DWORD> open;
    DWORD next = 1;

    Game(bool multiplayer, bool logins) {
        driver.SetLlDriver(&transport);
        HostSetup setup;
        setup.driver = &driver;
        setup.console = &console;
        setup.tables = &fuzzfiles::GameTables();
        setup.passwords = logins ? &Passwords() : &m_noLogins;
        // Failed logins delay nothing: every check is done within its step.
        setup.loginChecks.firstDelayMs = 0;
        setup.loginChecks.mostDelayMs = 0;
        host = std::make_unique<CGameServer>(GameHostSetup(setup));
        Check(host->Init(multiplayer ? kServerNetwork : kServerSinglePlayer) == kHostOk);
        Check(host->StartMission(multiplayer ? "fords.tvm" : "1.tvm") == kHostOk);
        // The mission seeds the generator from the calendar: a run repeats with its own.
        host->GetWorld().Rng().Seed(1);
    }
    ~Game() {
        host->EndMission();
        host.reset();
        for (DWORD id : open)
            transport.DropClient(id);
        driver.Update();
    }

    CBufferManager* Pick(uint8_t b) {
        const auto& all = driver.Connections();
        return all.empty() ? nullptr : all[b % all.size()];
    }
    void Send(CBufferManager& c, CNetMessage& m) {
        nettest::Bytes bytes = nettest::Wire(m);
        nettest::Append(bytes, nettest::Tick());
        nettest::Deliver(c, bytes, 1);
    }
    void Step(Script& s) {
        const uint8_t op = s.Byte();
        CBufferManager* c = Pick(s.Byte());
        switch (op % 8) {
        case 0:
            if (driver.Connections().size() < kMaxConnections) {
                const DWORD id = (kClientIdBase + kClientIdStep * next) | next;
                ++next;
                transport.Accept(id);
                open.push_back(id);
            }
            break;
        case 1:
            if (c)
                transport.DropClient(c->GetClientId());
            break;
        case 2:
            if (c) {
                CMsgJoin m;
                m.type = MsgJoinRequest;
                m.value1 = s.Byte() % 3;
                m.value2 = s.Byte() % 2;
                const uint8_t pick = s.Byte();
                const std::string raw = pick >= 200 ? s.Text(31) : kNames[pick % 6];
                m.SetName(raw.c_str());
                Send(*c, m);
            }
            break;
        case 3:
            if (c) {
                CMsgText m;
                m.type = MsgLogin;
                const uint8_t pick = s.Byte();
                const std::string raw = pick >= 200 ? s.Text(40) : kLogins[pick % 4];
                m.SetText(raw.c_str());
                Send(*c, m);
                // The check's answer comes in this step, so that a run repeats.
                host->FinishLoginChecks(60000);
            }
            break;
        case 4:
            if (c) {
                CMsgEvent m;
                m.type = MsgChooseHero;
                BYTE b[6];
                for (BYTE& x : b)
                    x = s.Byte();
                m.value1 = static_cast<LONG>(b[0] | b[1] << 8 | b[2] << 16 |
                                             static_cast<DWORD>(b[3]) << 24);
                m.value2 = b[4] | b[5] << 8;
                Send(*c, m);
            }
            break;
        case 5:
            if (c) {
                CMsgEvent m;
                m.type = MsgClientEvent4;
                m.value1 = s.Byte() % 2;
                Send(*c, m);
            }
            break;
        case 6:
            host->Tick();
            break;
        default:
            driver.Update();
            host->ProcessMessages();
            break;
        }
        CheckPlayers();
    }

    void CheckPlayers() {
        World& world = host->GetWorld();
        std::vector<WORD> bound;
        for (const CBufferManager* c : driver.Connections()) {
            const WORD id = c->GetPlayerId();
            if (c->IsDropped() || id == 0 || id == kRefusedPlayerId)
                continue;
            Check(std::find(bound.begin(), bound.end(), id) == bound.end());
            bound.push_back(id);
            const Player* p = world.Players().FindById(id);
            Check(p && !p->IsComputer());
        }
        PlayerListIter it;
        for (Player* p = it.First(world.Players()); p; p = it.Next()) {
            if (Unit* hero = p->hero.Get())
                Check(hero->Owner() == p);
        }
    }

private:
    CPasswordList m_noLogins;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzfiles::UseGameAsServerRoot();
    Script script(data, size);
    const uint8_t mode = script.Byte();
    Game game((mode & 1) != 0, (mode & 2) != 0);
    for (int steps = 0; script.More() && steps < 200; ++steps)
        game.Step(script);
    game.driver.Update();
    game.host->ProcessMessages();
    game.CheckPlayers();
    return 0;
}
