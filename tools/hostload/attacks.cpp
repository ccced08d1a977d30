/*
 * Runs a game host, scripted clients and one attack together on a single thread, and reports what
 * the real player went through. RunAttack builds a Field, which writes the password list, starts
 * the host and owns the clients, then hands it to the function for the named attack. Time moves
 * only through Field::Pass, which steps the host, polls the clients and runs the attack's step;
 * clients call it while they wait, so a blocking call such as GetIn keeps the host going. Each
 * attack fills an AttackReport whose ok flag states whether the real player's game held up.
 */
#include "tools/hostload/attacks.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

#include "host/gameserver.h"
#include "host/passwords/passwordfile.h"
#include "host/passwords/passwordlist.h"
#include "net/hldriver.h"
#include "net/msgtypes.h"
#include "net/netmsg.h"
#include "net/packet.h"
#include "platform/endian.h"
#include "tests/support/scriptedclient.h"
#include "tools/hostload/loadhost.h"
#include "world/lists/playerlist.h"
#include "world/objects/player.h"
#include "world/world.h"

namespace hostload {

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<BYTE>;
using scripted::PlayerView;
using scripted::ScriptedClient;
using namespace std::chrono_literals;

constexpr int kAccounts = 46;
// Derived from the login, so that the list written by Accounts and the clients agree without a
// table: "player2" has "pw-player2".
std::string AccountPassword(const std::string& login) {
    return "pw-" + login;
}
// The limit of each single wait. GetIn waits for login, join and entry in turn, so a silent host
// can hold it for longer than this.
constexpr auto kLimit = 10s;
// The addresses of the machines: the real player's, the attackers' from 10 up.
constexpr const char* kPlayerAddress = "127.0.0.2";

// --- Raw connections: the attacker's own sockets, and a player who reads slowly.

class VecOut final : public CNetOut {
public:
    // Keeps a reference and appends to it, so the vector must outlive this object.
    explicit VecOut(Bytes& to) : m_to(to) {}
    void Put(const void* bytes, int n) override {
        const BYTE* p = static_cast<const BYTE*>(bytes);
        m_to.insert(m_to.end(), p, p + n);
    }

private:
    Bytes& m_to;
};

// One message and a tick as a packet of its own, as a client's driver sends it.
Bytes Framed(CNetMessage& m) {
    // The payload is the message followed by a five-byte tick: its type and a little-endian 1. The
    // length in the header counts the payload without the header, so a message of 10 bytes gives
    // 15. The field is a WORD, which bounds the payload at 65535 bytes.
    Bytes payload;
    VecOut to(payload);
    m.Write(to);
    payload.push_back(MsgTick);
    BYTE v[4];
    PutLE32(v, 1);
    payload.insert(payload.end(), v, v + 4);
    Bytes out(kPacketHeaderSize, 0);
    PutLE16(out.data() + kHdrLength, static_cast<WORD>(payload.size()));
    out[kHdrTicks] = 1;
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes LoginBytes(const std::string& login, const std::string& password) {
    CMsgText m;
    m.type = MsgLogin;
    // Login and password travel as one text, parted by a byte of value 1.
    m.SetText((login + '\x01' + password).c_str());
    return Framed(m);
}

// A bare TCP connection that does only what it is told, so the caller decides how fast it reads.
// It owns its descriptor and can't be copied, since two owners would close it twice. A failed
// constructor leaves m_fd at -1, which Open() and Pump() report as closed.
class RawPeer {
public:
    RawPeer(const std::string& from, WORD port, int receiveBuffer = 0) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (m_fd < 0)
            return;
        // Set before connecting, because TCP settles its window scaling during the handshake.
        if (receiveBuffer > 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        // The port stays 0, so the system picks a free one; only the loopback address is fixed,
        // which makes the peer look like a machine of its own.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The socket still blocks here, so connect returns with a final result. It turns
        // non-blocking only afterwards.
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            Close();
            return;
        }
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    }
    ~RawPeer() { Close(); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool Open() const { return m_fd >= 0; }
    void Send(const Bytes& bytes) {
        // Queued behind whatever is still unsent, which keeps the byte order. The budget of 0
        // writes without reading, so Read() can't change during a Send.
        m_out.insert(m_out.end(), bytes.begin(), bytes.end());
        Pump(0);
    }
    // Sends what waits and reads at most `budget` bytes (all there is for a budget below 0);
    // false once the host has closed the connection.
    bool Pump(long budget) {
        if (m_fd < 0)
            return false;
        // A full socket buffer ends the loop and the rest waits for the next Pump. MSG_NOSIGNAL
        // turns a write to a closed connection into an error instead of a signal that would end
        // the process.
        while (!m_out.empty()) {
            const ssize_t n = ::send(m_fd, m_out.data(), m_out.size(), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            m_out.erase(m_out.begin(), m_out.begin() + n);
        }
        BYTE in[4096];
        // A budget of 10000 is read in pieces of at most 4096, 4096 and 1808 bytes. A negative
        // budget is never reduced, so reading goes on until nothing waits. With 0 the loop is
        // skipped, and a close by the host goes unnoticed until a later call that reads.
        while (budget != 0) {
            const size_t want = budget < 0 ? sizeof in : std::min<size_t>(sizeof in, budget);
            const ssize_t n = ::recv(m_fd, in, want, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                Close();
                return false;
            }
            if (n < 0)
                break;
            m_read += n;
            if (budget > 0)
                budget -= n;
        }
        return true;
    }
    long long Read() const { return m_read; }
    void Close() {
        if (m_fd >= 0)
            ::close(m_fd);
        // Makes a second Close harmless, as when the destructor follows a Pump that found the
        // connection closed.
        m_fd = -1;
    }

private:
    int m_fd = -1;
    Bytes m_out;
    long long m_read = 0;
};

// --- The field: the host, the real player and the attack, stepped together.

// The accounts of the field's password list: "player1" to "player46", each with the password
// AccountPassword(name), hashed at the lowest cost (the checks are not what is measured here).
std::unique_ptr<CPasswordList> Accounts(const std::string& scratchDir) {
    // The records are written to the file first and then read back through CPasswordList, so the
    // host checks logins against a list loaded from disk.
    const std::filesystem::path file = std::filesystem::path(scratchDir) / "passbase.txt";
    for (int i = 1; i <= kAccounts; ++i) {
        const std::string login = "player" + std::to_string(i);
        std::string error;
        if (!SetPasswordRecord(file, login, AccountPassword(login), kMinPasswordCost, &error))
            throw std::runtime_error("the password file can't be written: " + error);
    }
    auto list = std::make_unique<CPasswordList>();
    list->Open(file.string());
    // Catches a file that was written but only partly understood; otherwise it would show up later
    // as refused logins.
    if (list->RecordCount() != kAccounts)
        throw std::runtime_error("the password file was not read back");
    return list;
}

// Everything an attack needs, stepped by Pass on the calling thread. The order of the members
// matters: the password list is built before the host that points to it and destroyed after it,
// and the clients go before the host.
class Field {
public:
    explicit Field(const AttackOptions& o)
        : m_options(o), m_passwords(Accounts(o.scratchDir)), m_host(HostOptions(o, *m_passwords)) {
        if (!m_host.Server().SetServerStateFile("default.srv"))
            throw std::runtime_error("the state file was refused");
    }

    LoadHost& Host() { return m_host; }
    CGameServer& Server() { return m_host.Server(); }

    // A scripted client of the account's name (its login name is its player name) from the
    // address, stepped with the field while it waits.
    ScriptedClient& NewClient(const std::string& name, const std::string& address) {
        // Held by pointer, so the reference returned stays valid when later clients make the
        // vector grow.
        auto c = std::make_unique<ScriptedClient>(name);
        c->SetLocalAddress(address);
        c->SetPump([this] { Pass(); });
        m_clients.push_back(std::move(c));
        return *m_clients.back();
    }
    // Connects, logs in, joins, chooses a hero (a new player) and enters; the milliseconds it
    // took, or -1 with the reason.
    double GetIn(ScriptedClient& c, const std::string& login, std::string* why, DWORD id1 = 1000,
                 DWORD id2 = 1) {
        // The time covers the passes made while waiting, so it includes the host's own work on the
        // login, join and entry.
        const auto start = Clock::now();
        // Builds the reason from the step that failed, adding the server's code if there is one. A
        // null `why` drops the text and keeps the -1.
        const auto fail = [&](const std::string& what) {
            if (why)
                *why = what + (c.ServerError() >= 0
                                   ? " (refused with code " + std::to_string(c.ServerError()) + ")"
                                   : std::string());
            return -1.0;
        };
        if (!c.Connect("127.0.0.1", m_host.Port()))
            return fail("could not connect");
        if (!c.Login(login, AccountPassword(login), kLimit))
            return fail("its login was not answered");
        if (!c.Join(id1, id2, kLimit))
            return fail("its join was not answered");
        // A returning player already has a hero after the join. Choosing only at 0 lets
        // DropAndReturn check that the old one came back.
        if (c.HeroId() == 0)
            c.ChooseHero(20, 20, 20, 20, 1, 0);
        if (!c.Enter(kLimit))
            return fail("it did not enter the mission");
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    // The attack's step, run at every pass.
    void SetAttack(std::function<void()> step) { m_attack = std::move(step); }
    // The client whose ticks are watched: the longest real time between two of its ticks.
    void Watch(ScriptedClient* c) {
        // Starts a fresh measurement: the first gap runs from this call to the next new tick. Call
        // it once the client is in, or the time spent entering would count. Null ends the watch.
        m_watched = c;
        m_lastTick = c ? c->LastTick() : 0;
        m_lastTickAt = Clock::now();
        m_longestGapMs = 0;
    }
    double LongestGapMs() const { return m_longestGapMs; }

    // One pass: the host, every client, the attack.
    void Pass() {
        // A client that waits calls Pass through its pump. If that happens while a pass is already
        // running, the inner call returns at once, so the host is never stepped from within its
        // own step.
        if (m_inPass)
            return;
        m_inPass = true;
        m_host.Pass();
        for (auto& c : m_clients)
            c->Poll();
        if (m_attack)
            m_attack();
        if (m_watched) {
            const auto now = Clock::now();
            // A gap is closed when the tick number changes: ticks seen at 100 ms and 350 ms give
            // 250. Comparing with != only asks whether the tick is a new one.
            if (m_watched->LastTick() != m_lastTick) {
                m_lastTick = m_watched->LastTick();
                m_longestGapMs =
                    std::max(m_longestGapMs,
                             std::chrono::duration<double, std::milli>(now - m_lastTickAt).count());
                m_lastTickAt = now;
            }
        }
        // The wait is held to 0 or 1 ms: an overdue host gives a negative span and no wait, and
        // one due in 12 ms waits 1. The low cap keeps the clients and the attack's step running
        // between the host's own steps.
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_host.NextDue() - Clock::now());
        m_host.Driver().WaitForInput(static_cast<DWORD>(std::clamp<long long>(wait.count(), 0, 1)));
        m_inPass = false;
    }
    void RunFor(std::chrono::milliseconds span) {
        // Checked between passes, so the span is a minimum and a slow last pass runs over it.
        const auto end = Clock::now() + span;
        while (Clock::now() < end)
            Pass();
    }
    std::chrono::seconds Seconds() const { return std::chrono::seconds(m_options.seconds); }

private:
    // Static because it runs while the members are still being initialised. The host receives a
    // plain pointer; the Field keeps ownership of the list.
    static LoadHostOptions HostOptions(const AttackOptions& o, CPasswordList& passwords) {
        LoadHostOptions h;
        h.gameDir = o.gameDir;
        h.scratchDir = o.scratchDir;
        h.verbose = o.verbose;
        h.passwords = &passwords;
        return h;
    }

    AttackOptions m_options;
    std::unique_ptr<CPasswordList> m_passwords;
    LoadHost m_host;
    std::vector<std::unique_ptr<ScriptedClient>> m_clients;
    std::function<void()> m_attack;
    ScriptedClient* m_watched = nullptr;
    LONG m_lastTick = 0;
    Clock::time_point m_lastTickAt;
    double m_longestGapMs = 0;
    bool m_inPass = false;
};

std::string Ms(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f ms", ms);
    return text;
}

// The real player ("player1" from its own address) gets in; its report's first words.
bool RealPlayerGetsIn(Field& f, ScriptedClient& real, std::string* seen) {
    std::string why;
    // The text is filled in on both outcomes, so an attack can append to it without checking
    // whether the player got in.
    const double ms = f.GetIn(real, "player1", &why);
    if (ms < 0) {
        *seen = "the real player did not get in: " + why;
        return false;
    }
    *seen = "the real player got in in " + Ms(ms);
    return true;
}

// A connection alone isn't enough: the client must also hold a player number and have had no error
// from the server.
bool StillIn(const ScriptedClient& c) {
    return c.Connected() && c.PlayerId() != 0 && c.ServerError() < 0;
}

// --- The attacks

// A player asks to enter the mission 256 times at once: each re-sends the world and (before)
// rewrote the state file with its syncs on the stepping thread.
AttackReport ReEntry(Field& f) {
    AttackReport r{"re-entry requests", "", "", false};
    ScriptedClient& real = f.NewClient("player1", kPlayerAddress);
    // The result is kept instead of returning early, so the attack is still described in the
    // report; it counts in r.ok at the end.
    const bool in = RealPlayerGetsIn(f, real, &r.player);
    ScriptedClient& attacker = f.NewClient("player2", "127.0.0.10");
    std::string why;
    if (f.GetIn(attacker, "player2", &why) < 0) {
        r.attack = "the attacker did not get in: " + why;
        return r;
    }
    // Writes still pending from the two entries are done before the count is taken, so the
    // difference shows only what the requests cause.
    f.Server().FlushServerState();
    const unsigned long writesBefore = f.Server().ServerStateWrites();
    const long loadsBefore = attacker.Count(MsgLoadScenario);
    f.Watch(&real);
    int bursts = 0;
    auto next = Clock::now();
    // The first burst goes out on the first pass and the next ones at least 2 s apart, so 20 s
    // gives about 10 bursts, or 2560 requests. The step refers to locals of this function and must
    // be cleared before it returns.
    f.SetAttack([&] {
        if (Clock::now() < next)
            return;
        next = Clock::now() + 2s;
        ++bursts;
        CMsgEvent m;
        for (int i = 0; i < 256; ++i) {
            m.type = MsgClientEvent4;
            m.value1 = 1;
            attacker.Send(m);
        }
    });
    f.RunFor(f.Seconds());
    f.SetAttack({});
    // Time for the host to work through the last burst and for its answers to reach the attacker
    // before they are counted.
    f.RunFor(500ms);
    f.Server().FlushServerState();
    r.attack = std::to_string(bursts) +
               " bursts of 256 requests to enter again; the world re-sent " +
               std::to_string(attacker.Count(MsgLoadScenario) - loadsBefore) +
               " times; the state file written " +
               std::to_string(f.Server().ServerStateWrites() - writesBefore) + " times";
    // The real player must have got in, still be in, and have waited less than a second for any
    // tick measured.
    r.ok = in && StillIn(real) && f.LongestGapMs() < 1000;
    r.player += "; longest wait for a tick " + Ms(f.LongestGapMs()) +
                (StillIn(real) ? "; still in at the end" : "; dropped");
    return r;
}

// A player floods the chat; the real player reads at 20 KB/s.
AttackReport ChatFlood(Field& f) {
    AttackReport r{"chat flood", "", "", false};
    constexpr long kReadPerSecond = 20 * 1024;
    constexpr int kLinesPerSecond = 2400;
    // The real player, with small socket buffers.
    ScriptedClient& real = f.NewClient("player1", kPlayerAddress);
    CTcpSettings slow;
    slow.socketBufferBytes = 8192;
    // Set before RealPlayerGetsIn, which makes the connection.
    real.SetTcpSettings(slow);
    const bool in = RealPlayerGetsIn(f, real, &r.player);
    // The slow reader proper: a third player's connection of its own, read at the rate once it
    // is in. Each step waits for the host's answer to the one before.
    auto reader = std::make_unique<RawPeer>("127.0.0.3", f.Host().Port(), 8192);
    // The host lives on this thread, so waiting means passing. The loop ends when the byte count
    // moves from `before`, the host closes, or kLimit is up; the 200 ms afterwards collect the
    // rest of an answer that comes in several packets.
    const auto answered = [&](long long before) {
        const auto end = Clock::now() + kLimit;
        while (Clock::now() < end && reader->Pump(-1) && reader->Read() == before)
            f.Pass();
        f.RunFor(200ms);
        reader->Pump(-1);
    };
    reader->Send(LoginBytes("player3", AccountPassword("player3")));
    answered(0);
    {
        CMsgJoin join;
        join.type = MsgJoinRequest;
        join.value1 = 3000;
        join.value2 = 1;
        join.SetName("player3");
        // Taken before the send, so that any byte of the answer counts as a change.
        const long long before = reader->Read();
        reader->Send(Framed(join));
        answered(before);
        CMsgEvent hero;
        hero.type = MsgChooseHero;
        // Four values of 20, a byte each, lowest first: 0x14141414.
        hero.value1 = 20 | 20 << 8 | 20 << 16 | 20 << 24;
        hero.value2 = 1;
        reader->Send(Framed(hero));
        CMsgEvent enter;
        enter.type = MsgClientEvent4;
        enter.value1 = 0;
        // Hero and entry go out back to back without waiting in between; the second that follows
        // covers both.
        reader->Send(Framed(enter));
    }
    f.RunFor(1s);
    reader->Pump(-1);
    // The raw peer doesn't decode what it reads, so its entry is judged by the real client's list
    // of players.
    const PlayerView* third = real.FindPlayer("player3");
    if (!third || third->left) {
        r.attack = "the slow reader did not get in";
        return r;
    }
    ScriptedClient& flooder = f.NewClient("player2", "127.0.0.10");
    std::string why;
    if (f.GetIn(flooder, "player2", &why) < 0) {
        r.attack = "the flooder did not get in: " + why;
        return r;
    }
    const size_t linesBefore = real.Chat().size();
    long sent = 0;
    const auto start = Clock::now();
    auto readAt = start;
    bool readerIn = true;
    double readerDroppedAt = -1;
    f.Watch(&real);
    f.SetAttack([&] {
        const auto now = Clock::now();
        const double s = std::chrono::duration<double>(now - start).count();
        // Works from the total owed since the start, so a late pass catches up: at 0.5 s the total
        // must be 1200, however many passes there were. The running number makes each line
        // different.
        while (sent < static_cast<long>(s * kLinesPerSecond)) {
            flooder.Say("flood line " + std::to_string(sent));
            ++sent;
        }
        // The bytes allowed since the last read: 10 ms at 20480 bytes a second gives 204. readAt
        // moves only when the budget is above 0, so passes too short to earn a byte add up instead
        // of being lost.
        const long budget =
            static_cast<long>(std::chrono::duration<double>(now - readAt).count() * kReadPerSecond);
        if (budget > 0 && readerIn) {
            readAt = now;
            readerIn = reader->Pump(budget);
            if (!readerIn)
                readerDroppedAt = s;
        }
    });
    f.RunFor(f.Seconds());
    f.SetAttack({});
    // Counts only the flooder's lines that arrived after the flood began, as the real player's
    // client saw them.
    long lines = 0;
    for (size_t i = linesBefore; i < real.Chat().size(); ++i)
        lines += real.Chat()[i].from == flooder.PlayerId();
    r.attack = std::to_string(sent) + " chat lines in " + std::to_string(f.Seconds().count()) +
               " s; " + std::to_string(lines) + " of them reached the other players";
    // The slow reader counts too: the host must neither drop it nor let the flood push out the
    // real player.
    r.ok = in && StillIn(real) && readerIn;
    r.player +=
        "; a player reading at 20 KB/s " +
        (readerIn ? std::string("stayed in (") + std::to_string(reader->Read() / 1024) + " KB read)"
                  : "was dropped after " + Ms(readerDroppedAt * 1000)) +
        "; longest wait for a tick " + Ms(f.LongestGapMs());
    return r;
}

// The real player's link drops for two seconds, and once closes just as a new connection of the
// player logs in.
AttackReport DropAndReturn(Field& f) {
    AttackReport r{"a dropped link", "", "", false};
    ScriptedClient& real = f.NewClient("player1", kPlayerAddress);
    const bool in = RealPlayerGetsIn(f, real, &r.player);
    if (!in)
        return r;
    f.RunFor(2s);
    // The state to find again after the break; the numbers are copied because the same client
    // object logs in a second time.
    const WORD hero = real.HeroId();
    const WORD id = real.PlayerId();
    const int money = real.Money();
    const auto cell = [&](const ScriptedClient& c) {
        const auto* h = c.Hero();
        return h ? std::make_pair(h->CellX(), h->CellY()) : std::make_pair(-1, -1);
    };
    const auto at = cell(real);
    // Gone for two seconds.
    real.Vanish();
    f.RunFor(2s);
    std::string why;
    const double back = f.GetIn(real, "player1", &why);
    f.RunFor(1s);
    // `back` is tested first, since after a failed entry the other values say nothing about a
    // return.
    const bool same = back >= 0 && real.PlayerId() == id && real.HeroId() == hero &&
                      real.Money() == money && cell(real) == at;
    // Back within milliseconds on a new connection as the old one closes (while the old one
    // is open the login is refused: one connection per account).
    real.Vanish();
    // No RunFor stands between Vanish and this login, unlike the first return, so the host meets
    // the closing link and the new one close together. A second client object starts with nothing
    // remembered from the first.
    ScriptedClient& again = f.NewClient("player1", kPlayerAddress);
    const double quick = f.GetIn(again, "player1", &why);
    f.RunFor(1s);
    const bool sameAgain = quick >= 0 && again.PlayerId() == id && again.HeroId() == hero;
    r.attack = "the link dropped for 2 s, then a new connection as the old one closed";
    r.ok = same && sameAgain && StillIn(again);
    r.player += std::string("; after 2 s away: ") +
                (back < 0 ? "not back in (" + why + ")"
                          : std::string(same ? "the same player, hero, cell and money"
                                             : "a different player or hero"));
    r.player += std::string("; back at once: ") + (quick < 0   ? "refused (" + why + ")"
                                                   : sameAgain ? "the same player and hero"
                                                               : "a different player");
    return r;
}

// Another account joins under the real player's name; names and chat lines with control bytes.
AttackReport Impostor(Field& f) {
    AttackReport r{"names and control bytes", "", "", false};
    // The client's name is "player1" but GetIn logs it in with the account "player2". It goes
    // before the real player, so no player of that name is in the game yet and a refusal can't
    // come from a clash with one.
    ScriptedClient& impostor = f.NewClient("player1", "127.0.0.10");
    std::string why;
    const bool impostorIn = f.GetIn(impostor, "player2", &why) >= 0;
    // As terminal codes, the name would clear the screen and turn the text red.
    ScriptedClient& escape = f.NewClient("\x1b[2J\x1b[31mX", "127.0.0.11");
    const bool escapeIn = f.GetIn(escape, "player3", &why) >= 0;
    ScriptedClient& real = f.NewClient("player1", kPlayerAddress);
    const bool in = RealPlayerGetsIn(f, real, &r.player);
    ScriptedClient& talker = f.NewClient("player4", "127.0.0.12");
    f.GetIn(talker, "player4", &why);
    const size_t before = real.Chat().size();
    // A screen clear, a bell and a sequence that sets a terminal's window title, with the plain
    // word "hello" among them.
    talker.Say("\x1b[2J\x07hello\x1b]0;owned\x07");
    f.RunFor(1s);
    bool clean = true;
    int lines = 0;
    for (size_t i = before; i < real.Chat().size(); ++i) {
        ++lines;
        // unsigned char matters: an accented letter such as 0xE9 would be negative as a signed
        // char and fail the test. Only 0x00 to 0x1F and 0x7F count as control bytes.
        for (unsigned char ch : real.Chat()[i].text)
            clean = clean && ch >= 0x20 && ch != 0x7F;
    }
    r.attack = std::string("another account joined as player1: ") +
               (impostorIn ? "admitted" : "refused") +
               "; a name of escape sequences: " + (escapeIn ? "admitted" : "refused") +
               "; a chat line of control bytes";
    // Both odd names must be refused. At least one line must have arrived, because with none
    // `clean` would hold without having tested anything.
    r.ok = in && !impostorIn && !escapeIn && lines > 0 && clean && StillIn(real);
    r.player += "; " + std::to_string(lines) + " chat line(s) reached it, " +
                (clean ? "without control bytes" : "WITH control bytes");
    return r;
}

} // namespace

std::vector<std::string> AttackNames() {
    // These names must match the comparisons in RunAttack, which answers an unlisted one with a
    // failed report.
    return {"re-entry", "chat-flood", "dropped-link", "impostor"};
}

AttackReport RunAttack(const std::string& name, const AttackOptions& options) {
    // A fresh field for each call, so no attack inherits players or state from another. It is
    // built before the name is looked at, and its exceptions pass to the caller.
    Field f(options);
    if (name == "re-entry")
        return ReEntry(f);
    if (name == "chat-flood")
        return ChatFlood(f);
    if (name == "dropped-link")
        return DropAndReturn(f);
    if (name == "impostor")
        return Impostor(f);
    return {"?", "", "no such attack", false};
}

} // namespace hostload
