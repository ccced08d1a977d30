// The TCP/IP transport over loopback: a host and clients in one process, each with its own
// drivers, as the game runs them in separate processes.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <random>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "net/lldriver.h"
#include "nettest.h"
#include "platform/session/modem.h"

using namespace nettest;
using Clock = std::chrono::steady_clock;

namespace {

struct Host {
    CHLDriver driver{1};
    CLlDriver ll{&driver};
    WORD nextPlayer = 1;
    bool started = false;
    std::function<bool(CBufferManager&)> logsIn = [](CBufferManager&) { return true; };
    // Whether a connection that logs in joins the game (gets a player) at once.
    bool joins = true;
    std::set<DWORD> seen;

    explicit Host(int maxClients, CTcpSettings settings = {}) {
        settings.gamePort = 0; // any free port
        settings.pingPort = 0;
        ll.SetTcpSettings(settings);
        driver.SetLlDriver(&ll);
        EXPECT_EQ(ll.SetConnectionKind(ConnKindTcp), 1);
        const CTargetRecord local = MakeTargetRecord("loopback", "127.0.0.1");
        started = ll.StartServer(maxClients, "host", &local) == 1;
    }
    // Takes in connections and admits the new ones as the world host would.
    void Update() {
        driver.Update();
        for (CBufferManager* c : driver.Connections()) {
            if (!seen.insert(c->GetClientId()).second)
                continue;
            const WORD player = nextPlayer++;
            const bool named = logsIn(*c);
            if (named)
                c->SetLoginName("player");
            if (joins || !named)
                c->SetPlayerId(player);
        }
    }
    size_t Clients() const { return driver.Connections().size(); }
    WORD Port() const { return ll.BoundGamePort(); }
};

struct Client {
    CHLDriver driver{0};
    CLlDriver ll{&driver};
    bool connected = false;

    // `from`: the local address to connect from.
    explicit Client(WORD port, CTcpSettings settings = {}, const char* from = nullptr) {
        settings.gamePort = port;
        ll.SetTcpSettings(settings);
        driver.SetLlDriver(&ll);
        EXPECT_EQ(ll.SetConnectionKind(ConnKindTcp), 1);
        const CTargetRecord local = MakeTargetRecord("loopback", from ? from : "");
        EXPECT_EQ(ll.PrepareForConnect("127.0.0.1", from ? &local : nullptr), 1);
        connected = ll.Connect("client", nullptr) == 1;
        driver.Update();
    }
    void SendOrder(WORD x, WORD unit) {
        CMsgUnitOrder& o = Prototype<CMsgUnitOrder>();
        o.Clear();
        o.type = MsgOrder;
        o.cellX = x;
        o.cellY = 7;
        o.AddUnit(unit);
        o.destination = 0;
        driver.SendMessage(o); // followed by a tick and a flush
    }
    // Reads up to the next tick: the messages before it and its value.
    bool ReadBatch(std::vector<Bytes>& messages, LONG& tick) {
        messages.clear();
        return WaitFor(
            [&] {
                while (CNetMessage* m = driver.ReceiveMessage()) {
                    if (m->type == MsgTick) {
                        tick = static_cast<CMsgInt*>(m)->value;
                        return true;
                    }
                    messages.push_back(Wire(*m));
                }
                return false;
            },
            [&] { driver.Update(); });
    }
};

// A unit update as the host sends them.
CMsgUnitUpdate& UnitUpdate(int unit, LONG step) {
    CMsgUnitUpdate& u = Prototype<CMsgUnitUpdate>();
    u.type = MsgUnitUpdate;
    u.Reset(static_cast<WORD>(unit));
    u.AddWord(UnitHitPoints, static_cast<WORD>(step));
    u.AddByte(UnitFacing, static_cast<BYTE>(unit & 7));
    u.AddDword(UnitPosition, static_cast<DWORD>(step * 1000 + unit));
    u.destination = 0;
    return u;
}

// One sub-step of the host: what arrived, then `units` unit updates to everybody and the tick.
std::vector<std::pair<WORD, Bytes>> HostStep(Host& host, LONG step, int units) {
    host.Update();
    std::vector<std::pair<WORD, Bytes>> got;
    while (CNetMessage* m = host.driver.ReceiveMessage())
        if (m->type != MsgTick)
            got.emplace_back(m->sender, Wire(*m));
    for (int i = 1; i <= units; ++i)
        host.driver.SendMessage(UnitUpdate(i, step));
    host.driver.SendTick(step);
    return got;
}

// A plain socket on loopback, for peers that misbehave.
struct RawPeer {
    int fd = -1;
    // `from`: a loopback address of its own ("127.0.0.2"), as another machine would have.
    explicit RawPeer(WORD port, int receiveBuffer = 0, const char* from = nullptr) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer)
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        if (from) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &local.sin_addr);
            ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        }
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    }
    ~RawPeer() { ::close(fd); }
    void Send(const Bytes& b) { ::send(fd, b.data(), b.size(), MSG_NOSIGNAL); }
    // The host has closed the connection (looked at without waiting; what it sent is dropped).
    bool Closed() {
        BYTE buf[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0)
                return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        }
    }
    void EndSending() { ::shutdown(fd, SHUT_WR); }
    // Everything up to the peer's close (bounded by the wait).
    Bytes ReadToEnd() {
        timeval tv{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        Bytes all;
        BYTE buf[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                closedByPeer = n == 0;
                return all;
            }
            all.insert(all.end(), buf, buf + n);
        }
    }
    bool connected = false;
    bool closedByPeer = false;
};

Bytes Header(int length, int ticks = 0) {
    Bytes h(8, 0);
    PutLE16(h.data(), static_cast<WORD>(length));
    h[7] = static_cast<BYTE>(ticks);
    return h;
}

} // namespace

TEST(TcpTransport, TwoClientsPlayAThirdIsRefusedAndPingAnswers) {
    ReportCapture reports;
    Host host(2);
    ASSERT_TRUE(host.started);
    EXPECT_NE(host.Port(), 0);
    // One machine: the second connects once the first has logged in.
    Client a(host.Port());
    ASSERT_TRUE(a.connected);
    ASSERT_TRUE(WaitFor([&] { return host.Clients() == 1; }, [&] { host.Update(); }));
    Client b(host.Port());
    ASSERT_TRUE(b.connected);
    ASSERT_TRUE(WaitFor([&] { return host.Clients() == 2; }, [&] { host.Update(); }));
    EXPECT_EQ(host.ll.ConnectedClients(), 2);

    // A third is let in by the system and closed at once by the host.
    Client c(host.Port());
    ASSERT_TRUE(WaitFor([&] { return c.ll.HasEnded(kClientIdBase); }));
    // The accept thread closes the socket before it reports, so the report may come later.
    EXPECT_TRUE(WaitFor([&] {
        return reports.Warned("CLlDriverAcceptThreadTcp().\nClient connection refused.\n");
    }));
    c.driver.FlushAll(); // an empty flush reaps the closed connection
    c.driver.Update();
    EXPECT_FALSE(c.driver.IsConnected());
    EXPECT_TRUE(c.driver.Connections().empty());

    // The ping port answers with the client count and the game's mark, then closes.
    RawPeer ping(host.ll.BoundPingPort());
    ASSERT_TRUE(ping.connected);
    const Bytes answer = ping.ReadToEnd();
    ASSERT_EQ(answer.size(), 8u);
    EXPECT_EQ(GetLE32(answer.data()), 2u);
    EXPECT_EQ(GetLE32(answer.data() + 4), kPingIdent);
    EXPECT_TRUE(ping.closedByPeer);

    // Orders go up, unit updates and ticks come down, in order, on both clients.
    std::map<WORD, std::vector<WORD>> orders; // sender: cell x of each order
    for (LONG step = 1; step <= 40; ++step) {
        a.SendOrder(static_cast<WORD>(step), 11);
        b.SendOrder(static_cast<WORD>(1000 + step), 22);
        for (auto& [sender, wire] : HostStep(host, step, 3))
            orders[sender].push_back(GetLE16(wire.data() + 1));
        for (Client* cl : {&a, &b}) {
            std::vector<Bytes> got;
            LONG tick = 0;
            ASSERT_TRUE(cl->ReadBatch(got, tick)) << step;
            EXPECT_EQ(tick, step);
            ASSERT_EQ(got.size(), 3u);
            EXPECT_EQ(got[2], Wire(UnitUpdate(3, step)));
        }
    }
    // The last orders may still be on their way.
    ASSERT_TRUE(WaitFor([&] { return orders[1].size() == 40 && orders[2].size() == 40; },
                        [&] {
                            for (auto& [sender, wire] : HostStep(host, 41, 0))
                                orders[sender].push_back(GetLE16(wire.data() + 1));
                        }));
    for (WORD i = 0; i < 40; ++i) {
        EXPECT_EQ(orders[1][i], i + 1);
        EXPECT_EQ(orders[2][i], i + 1001);
    }

    // Shutdown: the host and both clients close within two seconds.
    const auto start = Clock::now();
    host.ll.Disconnect();
    a.ll.Disconnect();
    b.ll.Disconnect();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(host.driver.Connections().empty());
    EXPECT_FALSE(host.ll.IsActive());
    EXPECT_EQ(host.ll.ConnectedClients(), 0);
}

TEST(TcpTransport, ABadHeaderDropsOnlyThatClient) {
    for (int length : {0, 2025}) {
        SCOPED_TRACE(length);
        ReportCapture reports;
        Host host(3);
        ASSERT_TRUE(host.started);
        Client good(host.Port());
        ASSERT_TRUE(WaitFor([&] { return host.Clients() == 1; }, [&] { host.Update(); }));
        RawPeer bad(host.Port());
        ASSERT_TRUE(good.connected && bad.connected);
        ASSERT_TRUE(WaitFor([&] { return host.Clients() == 2; }, [&] { host.Update(); }));

        // A good packet first, then a header that breaks the stream, then a good packet that
        // must not be read as the next header.
        Bytes wire = Header(5, 1);
        Append(wire, Tick(1));
        Append(wire, Header(length));
        Bytes next = Header(5, 1);
        Append(next, Tick(2));
        Append(wire, next);
        bad.Send(wire);

        ASSERT_TRUE(WaitFor([&] { return host.Clients() == 1; }, [&] { HostStep(host, 1, 0); }));
        EXPECT_TRUE(WaitFor([&] {
            return reports.Warned("CLlDriverRecvThreadTcp().\nReceived invalid message.\n");
        }));
        bad.ReadToEnd();
        EXPECT_TRUE(bad.closedByPeer);
        EXPECT_EQ(host.ll.ConnectedClients(), 1);

        // The other client plays on.
        for (LONG step = 2; step < 6; ++step) {
            good.SendOrder(5, 5);
            HostStep(host, step, 1);
            std::vector<Bytes> got;
            LONG tick = 0;
            ASSERT_TRUE(good.ReadBatch(got, tick));
        }
    }
}

TEST(TcpTransport, AClientThatStopsReadingIsDroppedWithoutStallingTheHost) {
    ReportCapture reports;
    CTcpSettings settings;
    settings.socketBufferBytes = 8192;
    settings.sendQueueLimit = 64 * 1024;
    Host host(2, settings);
    ASSERT_TRUE(host.started);
    Client reader(host.Port());
    ASSERT_TRUE(WaitFor([&] { return host.Clients() == 1; }, [&] { host.Update(); }));
    RawPeer sleeper(host.Port(), 4096); // connects and never reads
    ASSERT_TRUE(reader.connected && sleeper.connected);
    ASSERT_TRUE(WaitFor([&] { return host.Clients() == 2; }, [&] { host.Update(); }));

    auto slowest = Clock::duration::zero();
    LONG step = 0;
    while (host.Clients() == 2 && step < 3000) {
        ++step;
        const auto t0 = Clock::now();
        HostStep(host, step, 200); // about 3 KB for each client
        slowest = std::max(slowest, Clock::now() - t0);
        std::vector<Bytes> got;
        LONG tick = 0;
        ASSERT_TRUE(reader.ReadBatch(got, tick));
        ASSERT_EQ(tick, step);
        ASSERT_EQ(got.size(), 200u);
    }
    host.Update();
    EXPECT_EQ(host.Clients(), 1u);
    EXPECT_TRUE(reports.Warned("CLlDriver::SendTcp().\nClient does not take its data.\n"));
    EXPECT_LT(slowest, std::chrono::milliseconds(500));
    EXPECT_EQ(host.ll.ConnectedClients(), 1);
    // The reader was never held up.
    HostStep(host, ++step, 1);
    std::vector<Bytes> got;
    LONG tick = 0;
    ASSERT_TRUE(reader.ReadBatch(got, tick));
    EXPECT_EQ(tick, step);
}

// The buffers that slow readers' queues held go back once those readers are dropped.
TEST(TcpTransport, MemoryOfDroppedSlowReadersIsGivenBack) {
    ReportCapture reports;
    CTcpSettings settings;
    settings.socketBufferBytes = 8192;
    settings.sendQueueLimit = 512 * 1024;
    Host host(8, settings);
    ASSERT_TRUE(host.started);
    Client reader(host.Port());
    ASSERT_TRUE(WaitFor([&] { return host.Clients() == 1; }, [&] { host.Update(); }));
    std::vector<std::unique_ptr<RawPeer>> sleepers;
    for (int i = 0; i < 4; ++i)
        sleepers.push_back(std::make_unique<RawPeer>(host.Port(), 4096)); // never reads
    ASSERT_TRUE(WaitFor([&] { return host.Clients() == 5; }, [&] { host.Update(); }));
    const size_t before = host.driver.BuffersHeld();

    size_t most = 0;
    LONG step = 0;
    while (host.Clients() > 1 && step < 3000) {
        HostStep(host, ++step, 200);
        most = std::max(most, host.driver.BuffersHeld());
        std::vector<Bytes> got;
        LONG tick = 0;
        ASSERT_TRUE(reader.ReadBatch(got, tick));
    }
    host.Update();
    ASSERT_EQ(host.Clients(), 1u);
    // Four queues of 512 KB took more than a thousand buffers; all but a reserve went back.
    EXPECT_GT(most, 1000u);
    EXPECT_LE(host.driver.BuffersHeld(), std::max(before, CBufferPool::kReserve) + 16);
}

TEST(TcpTransport, APeerThatClosesIsReapedAtTheNextFlush) {
    ReportCapture reports;
    Host host(2);
    ASSERT_TRUE(host.started);
    int left = 0;
    host.driver.SetLeaveHook([&](CBufferManager&) { ++left; });
    Client a(host.Port());
    ASSERT_TRUE(WaitFor([&] { return host.Clients() == 1; }, [&] { host.Update(); }));
    const DWORD id = host.driver.Connections()[0]->GetClientId();
    EXPECT_EQ(id, host.driver.Connections()[0]->GetClientSlot() | (id & 0xFFFF0000));

    a.ll.Disconnect();
    EXPECT_FALSE(a.driver.IsConnected());
    ASSERT_TRUE(WaitFor([&] { return host.ll.HasEnded(id); }));
    for (int i = 0; i < 3; ++i)
        host.Update(); // no flush, no reaping
    EXPECT_EQ(host.Clients(), 1u);
    host.driver.FlushAll(); // nothing to send: the closed connection is reaped
    host.Update();
    EXPECT_EQ(host.Clients(), 0u);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(host.ll.ConnectedClients(), 0);
}

// An internet server begins to listen before it opens its password list; a client that
// connects meanwhile sends its login at once, while its connection needs none yet. The update
// that takes the connection in once logins are needed reads that login: the client, waiting
// for the answer, sends nothing more that would make the receive thread read it.
TEST(TcpTransport, ALoginThatCameBeforeLoginsWereNeededIsReadWhenTheConnectionIsTakenIn) {
    // Before the host, which asks them until it is gone.
    std::atomic<bool> required{false};
    std::mutex lock;
    std::vector<std::string> logins;
    Host host(2);
    ASSERT_TRUE(host.started);
    host.driver.SetLoginRequired([&] { return required.load(); });
    host.driver.SetLoginReader([&](DWORD, DWORD, std::string text) {
        std::lock_guard<std::mutex> hold(lock);
        logins.push_back(std::move(text));
    });
    const auto read = [&] {
        std::lock_guard<std::mutex> hold(lock);
        return logins;
    };
    Client a(host.Port());
    ASSERT_TRUE(a.connected);
    ASSERT_TRUE(WaitFor([&] { return host.driver.IsComing(kClientIdBase); }));
    CMsgText login;
    login.type = MsgLogin;
    login.SetText("anna\x01pw-a");
    a.driver.SendMessage(login);
    // The login reaches the connection before the host takes it in.
    host.driver.WaitForInput(2000);
    EXPECT_TRUE(read().empty());

    required = true;
    host.driver.RefreshLoginRequired();
    host.driver.Update();
    ASSERT_EQ(host.Clients(), 1u);
    EXPECT_TRUE(WaitFor([&] { return !read().empty(); }, [&] { host.driver.Update(); }))
        << "the login was never read";
    EXPECT_EQ(read(), std::vector<std::string>{"anna\x01pw-a"});
    EXPECT_EQ(host.driver.Connections()[0]->GetLoginState(), LoginState::checking);
}

TEST(TcpTransport, ConnectionsThatNeverLogInAreDroppedAndFreeTheirSlot) {
    ReportCapture reports;
    CTcpSettings settings;
    settings.loginLimitMs = 300;
    Host host(2, settings);
    ASSERT_TRUE(host.started);
    host.logsIn = [](CBufferManager& c) { return (c.GetClientId() & 0xFFFF) == 0; };
    Client a(host.Port());
    ASSERT_TRUE(WaitFor([&] { return host.Clients() == 1; }, [&] { host.Update(); }));
    const auto start = Clock::now();
    Client b(host.Port());
    ASSERT_TRUE(WaitFor([&] { return host.Clients() == 2; }, [&] { host.Update(); }));

    ASSERT_TRUE(WaitFor([&] { return host.Clients() == 1; }, [&] { host.Update(); }));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(290));
    EXPECT_TRUE(reports.Warned("No login in time; connection dropped."));
    EXPECT_EQ(host.driver.Connections()[0]->GetLoginState(), LoginState::named);
    ASSERT_TRUE(WaitFor([&] { return b.ll.HasEnded(kClientIdBase); }));
    b.driver.FlushAll();
    EXPECT_FALSE(b.ll.IsActive());

    // The slot is free again.
    host.logsIn = [](CBufferManager&) { return true; };
    Client c(host.Port());
    ASSERT_TRUE(WaitFor([&] { return host.Clients() == 2; }, [&] { host.Update(); }));
    EXPECT_EQ(host.ll.ConnectedClients(), 2);
}

// Connections that never log in, from one address or several, never hold every slot; players
// from elsewhere get in, and players behind one address who have logged in are not limited.
TEST(TcpTransport, ConnectionsWaitingToLogInCannotTakeEverySlot) {
    ReportCapture reports;
    Host host(6);
    ASSERT_TRUE(host.started);
    bool admit = false;
    host.logsIn = [&](CBufferManager&) { return admit; };

    // Sixteen connects at once from one address: half the slots (3) let them wait. A burst past
    // the listening queue (as long as the slots) gets SYN cookies from the system, which keeps
    // nothing of a connection whose last handshake packet found the queue full: only the peer's
    // data, sent again until acknowledged, brings it to the host. So each one begins a packet.
    const auto flooding = [port = host.Port()] {
        auto p = std::make_unique<RawPeer>(port, 0, "127.0.0.2");
        p->Send(B({0}));
        return p;
    };
    std::vector<std::unique_ptr<RawPeer>> flood(16);
    {
        std::vector<std::thread> threads;
        for (auto& p : flood)
            threads.emplace_back([&p, &flooding] { p = flooding(); });
        for (auto& t : threads)
            t.join();
    }
    auto refused = [](std::vector<std::unique_ptr<RawPeer>>& peers) {
        return std::count_if(peers.begin(), peers.end(), [](auto& p) { return p->Closed(); });
    };
    ASSERT_TRUE(WaitFor([&] { return refused(flood) == 13 && host.Clients() == 3; },
                        [&] { host.Update(); }));
    // The accept thread reports after it closes the socket.
    EXPECT_TRUE(WaitFor([&] {
        return reports.Warned("Too many connections waiting to log in; connection refused.");
    }));

    // While that address keeps reconnecting, three players behind one other address join.
    admit = true;
    for (int player = 1; player <= 3; ++player) {
        for (auto& p : flood)
            if (p->Closed())
                p = flooding();
        Client c(host.Port(), {}, "127.0.0.3");
        ASSERT_TRUE(c.connected);
        ASSERT_TRUE(
            WaitFor([&] { return host.Clients() == size_t(3 + player); }, [&] { host.Update(); }))
            << player;
        c.ll.Disconnect(); // the slot stays until the host reaps it: keep it
        host.Update();
    }
    EXPECT_EQ(host.ll.ConnectedClients(), 6);
    host.ll.Disconnect();

    // Waiting connections from several addresses together leave a slot.
    Host many(4);
    ASSERT_TRUE(many.started);
    many.logsIn = [](CBufferManager&) { return false; };
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (const char* from : {"127.0.0.4", "127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7"})
        peers.push_back(std::make_unique<RawPeer>(many.Port(), 0, from));
    // Four slots: two may wait per address and three in all. The connection from .6 takes a
    // place from .4, which holds the most; then every address holds one, and .7 takes the
    // place of .4, which connected most often lately. One slot stays free.
    ASSERT_TRUE(WaitFor([&] { return refused(peers) == 2 && many.Clients() == 3; },
                        [&] { many.Update(); }));
    EXPECT_TRUE(peers[0]->Closed() && peers[1]->Closed());
    EXPECT_TRUE(WaitFor([&] {
        return reports.Warned("Too many connections waiting to log in; another waiting "
                              "connection was dropped.");
    }));
}

// Four connections that never log in from each of seven addresses hold every place to wait
// (27 of 28 slots), and yet each player who comes takes a place from an address that holds
// the most.
TEST(TcpTransport, ConnectionsFromAFewAddressesCannotKeepPlayersOut) {
    ReportCapture reports;
    Host host(28);
    ASSERT_TRUE(host.started);
    bool admit = false;
    host.logsIn = [&](CBufferManager&) { return admit; };
    std::vector<std::unique_ptr<RawPeer>> attack;
    for (int address = 2; address <= 8; ++address) {
        const std::string from = "127.0.0." + std::to_string(address);
        for (int i = 0; i < 4; ++i) {
            attack.push_back(std::make_unique<RawPeer>(host.Port(), 0, from.c_str()));
            ASSERT_TRUE(attack.back()->connected);
        }
    }
    // 27 wait, as the last one took the place of the first one of its own address (no address
    // held more). Whether the host saw the replaced one before it went depends on when the
    // host updates, so the count of players it handed out is not checked. The transport warns
    // after the replaced connection is handed back and before the newcomer takes its slot.
    ASSERT_TRUE(WaitFor(
        [&] {
            if (!reports.Warned("another waiting connection was dropped."))
                return false;
            host.Update();
            return host.Clients() == 27;
        },
        [&] { host.Update(); }));
    EXPECT_TRUE(WaitFor([&] { return attack[24]->Closed(); }));

    admit = true;
    std::vector<std::unique_ptr<Client>> players;
    for (int player = 1; player <= 5; ++player) {
        players.push_back(std::make_unique<Client>(host.Port(), CTcpSettings{}, "127.0.0.9"));
        ASSERT_TRUE(players.back()->connected) << player;
        ASSERT_TRUE(WaitFor(
            [&] {
                const auto& all = host.driver.Connections();
                return std::count_if(all.begin(), all.end(), [](CBufferManager* b) {
                           return b->GetLoginState() != LoginState::none;
                       }) == player;
            },
            [&] { host.Update(); }))
            << player;
    }
    // Every slot is taken: 23 wait, and the four that went for them were the first ones of
    // four addresses in turn (each then held three).
    EXPECT_EQ(host.Clients(), 28u);
    const std::set<size_t> gone = {0, 4, 8, 12, 24};
    EXPECT_TRUE(WaitFor([&] {
        return std::all_of(gone.begin(), gone.end(), [&](size_t i) { return attack[i]->Closed(); });
    }));
    for (size_t i = 0; i < attack.size(); ++i)
        EXPECT_EQ(attack[i]->Closed(), gone.contains(i)) << i;
}

// A player's connection that waits for its login keeps its place while connections from a few
// addresses, or from many, churn through the others: an address gives up a place only when it
// holds more than the newcomer's would, and an address's only place goes only to a newcomer
// from an address that connected less often lately (or after the grace without a login).
TEST(TcpTransport, AWaitingPlayerKeepsItsPlaceWhileOthersChurn) {
    struct Scenario {
        const char* what;
        int addresses;
        int perAddress;
    };
    for (const Scenario& sc : {Scenario{"four addresses, four each", 4, 4},
                               Scenario{"twenty addresses, one each", 20, 1}}) {
        SCOPED_TRACE(sc.what);
        ReportCapture reports;
        CTcpSettings settings;
        settings.waitingGraceMs = 60000; // no place goes for its silence here
        Host host(16, settings);
        ASSERT_TRUE(host.started);
        host.logsIn = [](CBufferManager&) { return false; };
        auto attacker = [&](int i) {
            const std::string from = "127.0.1." + std::to_string(1 + i / sc.perAddress);
            return std::make_unique<RawPeer>(host.Port(), 0, from.c_str());
        };
        std::vector<std::unique_ptr<RawPeer>> attack;
        for (int i = 0; i < sc.addresses * sc.perAddress; ++i)
            attack.push_back(attacker(i));
        ASSERT_TRUE(WaitFor([&] { return host.Clients() == 15; }, [&] { host.Update(); }));

        // The player comes while every place is taken, and keeps its place through 100
        // reconnections.
        RawPeer player(host.Port(), 0, "127.0.0.9");
        ASSERT_TRUE(player.connected);
        const DWORD playerIp = 0x7F000009;
        auto playerWaits = [&] {
            const auto& all = host.driver.Connections();
            return std::any_of(all.begin(), all.end(), [&](CBufferManager* c) {
                return c->PeerAddress() == playerIp && !c->IsDropped();
            });
        };
        ASSERT_TRUE(WaitFor(playerWaits, [&] { host.Update(); }));
        for (int round = 0; round < 100; ++round) {
            const size_t i = static_cast<size_t>(round) % attack.size();
            attack[i] = attacker(static_cast<int>(i));
            host.Update();
            host.driver.FlushAll(); // reaps the ones that closed
            ASSERT_FALSE(player.Closed()) << round;
        }
        host.Update();
        EXPECT_TRUE(playerWaits());
        EXPECT_FALSE(player.Closed());
    }
}

// A connection that has logged in must join in time; one that plays stays.
TEST(TcpTransport, ConnectionsThatLogInButNeverJoinAreDropped) {
    ReportCapture reports;
    CTcpSettings settings;
    settings.joinLimitMs = 300;
    Host host(3, settings);
    ASSERT_TRUE(host.started);
    host.joins = false;
    Client a(host.Port());
    ASSERT_TRUE(WaitFor([&] { return host.Clients() == 1; }, [&] { host.Update(); }));
    host.joins = true;
    Client b(host.Port());
    ASSERT_TRUE(WaitFor([&] { return host.Clients() == 2; }, [&] { host.Update(); }));
    ASSERT_TRUE(WaitFor([&] { return host.Clients() == 1; }, [&] { host.Update(); }));
    EXPECT_TRUE(reports.Warned("No join in time; connection dropped."));
    EXPECT_NE(host.driver.Connections()[0]->GetPlayerId(), 0);
    ASSERT_TRUE(WaitFor([&] { return a.ll.HasEnded(kClientIdBase); }));
}

// Random bytes and a flood of packets without a tick drop only their senders; a player plays on.
TEST(TcpTransport, RandomStreamsAndFloodsDropOnlyTheirSenders) {
    ReportCapture reports;
    Host host(8);
    ASSERT_TRUE(host.started);
    Client good(host.Port());
    ASSERT_TRUE(WaitFor([&] { return host.Clients() == 1; }, [&] { host.Update(); }));

    std::vector<std::unique_ptr<RawPeer>> peers;
    std::mt19937 random(17);
    for (int i = 0; i < 4; ++i) {
        peers.push_back(
            std::make_unique<RawPeer>(host.Port(), 0, ("127.0.1." + std::to_string(i)).c_str()));
        Bytes noise(64 * 1024);
        for (BYTE& b : noise)
            b = static_cast<BYTE>(random());
        peers.back()->Send(noise);
    }
    // Packets of one type-only message each and never a tick: past the input queue's bound.
    peers.push_back(std::make_unique<RawPeer>(host.Port(), 0, "127.0.2.1"));
    Bytes flood;
    for (int i = 0; i < 1100; ++i) {
        Append(flood, Header(1));
        flood.push_back(3);
    }
    peers.back()->Send(flood);
    for (auto& p : peers)
        p->EndSending();

    LONG step = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            return host.Clients() == 1 &&
                   std::all_of(peers.begin(), peers.end(), [](auto& p) { return p->Closed(); });
        },
        [&] { HostStep(host, ++step, 1); }));
    EXPECT_TRUE(reports.Warned("CBufferManager::ReceiveData().\nInput queue full.\n"));
    EXPECT_EQ(host.ll.ConnectedClients(), 1);
    for (int i = 0; i < 3; ++i) {
        good.SendOrder(5, 5);
        HostStep(host, ++step, 1);
        std::vector<Bytes> got;
        LONG tick = 0;
        ASSERT_TRUE(good.ReadBatch(got, tick));
    }
}

TEST(TcpTransport, AStaleClientIdIsRefused) {
    ReportCapture reports;
    Host host(1);
    ASSERT_TRUE(host.started);
    DWORD first = 0;
    {
        Client a(host.Port());
        ASSERT_TRUE(WaitFor([&] { return host.Clients() == 1; }, [&] { host.Update(); }));
        first = host.driver.Connections()[0]->GetClientId();
    }
    ASSERT_TRUE(WaitFor([&] { return host.Clients() == 0; },
                        [&] {
                            host.driver.FlushAll();
                            host.Update();
                        }));
    Client b(host.Port());
    ASSERT_TRUE(WaitFor([&] { return host.Clients() == 1; }, [&] { host.Update(); }));
    const DWORD second = host.driver.Connections()[0]->GetClientId();
    EXPECT_EQ(second & 0xFFFF, first & 0xFFFF); // the same slot
    EXPECT_EQ(second, first + kClientIdStep);

    reports.warnings.clear();
    CPacketBuffer* buffer = host.driver.AllocBuffer();
    buffer->Write("x", 1);
    EXPECT_EQ(host.ll.SendData(first, buffer), 0);
    ASSERT_EQ(reports.warnings.size(), 2u);
    EXPECT_EQ(reports.warnings[0],
              "WARNING!\nCLlDriver::GetClientBySocketId().\nConnection with client lost.\n");
    EXPECT_EQ(reports.warnings[1], "WARNING!\nCLlDriver::SendData().\nConnection lost.\n");
    CPacketBuffer* again = host.driver.AllocBuffer();
    EXPECT_EQ(again, buffer); // back in the pool
    host.driver.FreeBuffer(again);
    EXPECT_EQ(host.Clients(), 1u);
}

TEST(TcpTransport, StartingAgainWhileActiveStartsClean) {
    ReportCapture reports;
    Host host(2);
    ASSERT_TRUE(host.started);
    Client a(host.Port());
    ASSERT_TRUE(WaitFor([&] { return host.Clients() == 1; }, [&] { host.Update(); }));
    const CTargetRecord local = MakeTargetRecord("loopback", "127.0.0.1");
    ASSERT_EQ(host.ll.StartServer(2, nullptr, &local), 1);
    EXPECT_TRUE(host.ll.IsActive());
    EXPECT_TRUE(host.ll.IsServerMode());
    EXPECT_EQ(host.ll.ConnectedClients(), 0);
    EXPECT_TRUE(host.driver.Connections().empty()); // taken in by the disconnect
    EXPECT_STRNE(host.ll.ServerName(), "");         // the computer's name
    Client b(host.ll.BoundGamePort());
    ASSERT_TRUE(b.connected);
    ASSERT_TRUE(WaitFor([&] { return host.Clients() == 1; }, [&] { host.Update(); }));
}

TEST(TcpTransport, ConnectingToNoServerFails) {
    ReportCapture reports;
    // A port held by a socket that does not listen: connecting is refused.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    socklen_t len = sizeof sa;
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&sa), &len), 0);
    Client a(ntohs(sa.sin_port));
    ::close(holder);
    EXPECT_FALSE(a.connected);
    EXPECT_TRUE(reports.Warned("CLlDriver::Connect().\nUnable to connect over TCP/IP.\n"));
    EXPECT_FALSE(a.ll.IsActive());
    EXPECT_FALSE(a.driver.IsConnected());
    EXPECT_TRUE(a.driver.Connections().empty());
}

// --- Set-up without traffic

namespace {

// The system's sockets with a scripted adapter list, host name and socket creation.
class ScriptedSockets : public CPosixSockets {
public:
    Handle OpenTcp() override { return opensLeft-- > 0 ? CPosixSockets::OpenTcp() : kNoSocket; }
    std::vector<CLocalAddress> LocalAddresses() override { return addresses; }
    std::string HostName() override { return "testhost"; }
    std::vector<CLocalAddress> addresses;
    int opensLeft = 1000;
};

} // namespace

TEST(LlDriver, WirePortsAreTheGamesOwn) {
    // The game stored 8000 and 8001 without byte-order conversion.
    EXPECT_EQ(kGamePort, WORD((8000 >> 8) | ((8000 & 0xFF) << 8)));
    EXPECT_EQ(kPingPort, WORD((8001 >> 8) | ((8001 & 0xFF) << 8)));
    const CTcpSettings defaults;
    EXPECT_EQ(defaults.gamePort, 16415);
    EXPECT_EQ(defaults.pingPort, 16671);
    CHLDriver d(1);
    CLlDriver ll(&d);
    CNetAddress a;
    ASSERT_TRUE(ll.MakeAddress("10.1.2.3", a, false));
    EXPECT_EQ(a.ip, 0x0A010203u);
    EXPECT_EQ(a.port, 16415);
    EXPECT_EQ(ll.GetTimeOut(), 3000);
    EXPECT_EQ(ll.GetConnectionKind(), ConnKindNone);
}

TEST(LlDriver, AddressesFromText) {
    CHLDriver d(1);
    CLlDriver ll(&d);
    CNetAddress a;
    EXPECT_TRUE(ll.MakeAddress("localhost", a, true));
    EXPECT_EQ(a.ip >> 24, 127u);
    EXPECT_FALSE(ll.MakeAddress("localhost", a, false)); // a name needs the look-up
    EXPECT_FALSE(ll.MakeAddress("1.2.3", a, false));
    EXPECT_FALSE(ll.MakeAddress(nullptr, a, true));
    EXPECT_TRUE(ll.MakeAddress("", a, false)); // binding: any address
    EXPECT_EQ(a.ip, 0u);
    EXPECT_FALSE(ll.MakeAddress("", a, true)); // connecting: nowhere
    const std::string longText = "127.0.0.1" + std::string(400, ' ');
    EXPECT_FALSE(ll.MakeAddress(longText.c_str(), a, false));
}

TEST(LlDriver, EndpointListsByKind) {
    ReportCapture reports;
    ScriptedSockets sockets;
    CHLDriver d(1);
    CLlDriver ll(&d, &sockets);
    const CTargetRecord* list = nullptr;
    int count = -1;

    ll.SetConnectionKind(ConnKindSerial);
    ASSERT_EQ(ll.EnumComPorts(list, count), 1);
    ASSERT_EQ(count, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(std::string(list[i].name), "COM" + std::to_string(i + 1));
        EXPECT_EQ(list[i].serial[0], DWORD(i + 1));
    }
    CModemSettings modems;
    modems.modems = {{"Fast modem", "/dev/null"}, {"Slow modem", "/dev/null"}};
    ll.SetSessionProviders(
        SessionProviders({{DPSPGUID_MODEM, std::make_shared<CModemProvider>(modems)}}));
    ll.SetConnectionKind(ConnKindModem);
    ASSERT_EQ(ll.EnumComPorts(list, count), 1);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(list[0].name, "Fast modem");
    EXPECT_STREQ(list[1].name, "Slow modem");
    for (int kind : {ConnKindIpx, ConnKindDpTcp, ConnKindNone}) {
        ll.SetConnectionKind(kind);
        EXPECT_EQ(ll.EnumComPorts(list, count), 0);
        EXPECT_EQ(list, nullptr);
        EXPECT_EQ(count, 0);
    }

    ll.SetConnectionKind(ConnKindTcp);
    ASSERT_EQ(ll.EnumComPorts(list, count), 1);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(list[0].name, "Default adapter");
    EXPECT_STREQ(list[0].address, "0.0.0.0");
    sockets.addresses = {{"lo", "127.0.0.1"}, {std::string(300, 'n'), "192.0.2.7"}};
    ASSERT_EQ(ll.EnumComPorts(list, count), 1);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(list[0].name, "lo");
    EXPECT_STREQ(list[1].address, "192.0.2.7");
    EXPECT_EQ(std::string(list[1].name), std::string(255, 'n')); // cut to its field
}

TEST(LlDriver, PreparingKeepsBoundedCopies) {
    CHLDriver d(0);
    CLlDriver ll(&d);
    ll.SetConnectionKind(ConnKindTcp);
    CTargetRecord entry = MakeTargetRecord("adapter", "127.0.0.1");
    std::memset(entry.address, 'x', sizeof entry.address); // no terminator
    ASSERT_EQ(ll.PrepareForConnect(std::string(500, 'a').c_str(), &entry), 1);
    EXPECT_EQ(std::string(ll.AddressText()), std::string(127, 'a'));
    EXPECT_EQ(std::strlen(ll.ConnectionEntry().address), 255u);
    EXPECT_EQ(ll.MaxClients(), 1);
    EXPECT_FALSE(ll.IsServerMode());

    ASSERT_EQ(ll.PrepareForConnect("127.0.0.1", nullptr), 1);
    const CTargetRecord& zero = ll.ConnectionEntry();
    EXPECT_TRUE(std::all_of(reinterpret_cast<const BYTE*>(&zero),
                            reinterpret_cast<const BYTE*>(&zero) + sizeof zero,
                            [](BYTE b) { return b == 0; }));
}

TEST(LlDriver, ServerStartFailuresLeaveNothingOpen) {
    for (int opens : {0, 1}) { // no game socket; a game socket but no ping socket
        SCOPED_TRACE(opens);
        ReportCapture reports;
        ScriptedSockets sockets;
        sockets.opensLeft = opens;
        CHLDriver d(1);
        CLlDriver ll(&d, &sockets);
        CTcpSettings s;
        s.gamePort = 0;
        s.pingPort = 0;
        ll.SetTcpSettings(s);
        ll.SetConnectionKind(ConnKindTcp);
        const CTargetRecord local = MakeTargetRecord("loopback", "127.0.0.1");
        EXPECT_EQ(ll.StartServer(2, nullptr, &local), 0);
        EXPECT_TRUE(reports.Warned("CLlDriver::StartServer().\nUnable to connect over TCP/IP.\n"));
        EXPECT_FALSE(ll.IsActive());
        EXPECT_STREQ(ll.ServerName(), "testhost");
        EXPECT_EQ(ll.GetBlockSize(), 0); // no socket left
    }
    ReportCapture reports;
    CHLDriver d(1);
    CLlDriver ll(&d);
    ll.SetConnectionKind(ConnKindTcp);
    const CTargetRecord nowhere = MakeTargetRecord("bad", "not an address");
    EXPECT_EQ(ll.StartServer(2, "s", &nowhere), 0);
    EXPECT_EQ(ll.StartServer(0, "s", nullptr), 0);
}

TEST(TcpTransport, OutputThatEndsNoBatchLeavesByTheNextPass) {
    ReportCapture reports;
    Host host(1);
    ASSERT_TRUE(host.started);
    Client a(host.Port());
    ASSERT_TRUE(WaitFor([&] { return host.Clients() == 1; }, [&] { host.Update(); }));
    CBufferManager& c = *host.driver.Connections()[0];
    const DWORD id = c.GetClientId();

    // Two full packets' worth without a tick: the first packet is handed to the transport.
    CMsgUnitUpdate& u = UnitUpdate(1, 1);
    for (int i = 0; i < 2 * kPacketPayloadSize / u.GetSize(); ++i)
        host.driver.SendMessage(u);
    EXPECT_GT(host.ll.QueuedOutput(id), 0u);
    host.Update(); // the main loop's pass sends it
    EXPECT_EQ(host.ll.QueuedOutput(id), 0u);
    host.driver.SendTick(1);
    std::vector<Bytes> got;
    LONG tick = 0;
    ASSERT_TRUE(a.ReadBatch(got, tick));
    EXPECT_EQ(got.size(), size_t(2 * kPacketPayloadSize / u.GetSize()));
}
