// The DirectPlay kinds of the transport: hosts, searches and joins over the session service, and
// without guaranteed delivery the transport's own numbering, acknowledgements, resending and
// reordering. Most tests run over the loopback network, whose switches lose, repeat and hold
// back messages; one runs over UDP on loopback and one over scripted modems.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "net/lldriver.h"
#include "nettest.h"
#include "platform/clock.h"
#include "platform/session/loopback.h"
#include "platform/session/modem.h"
#include "platform/session/serial.h"
#include "platform/session/udp.h"
#include "tests/platform/session/sessiontest.h"
#include "tests/support/serialline.h"
#include "tests/support/sessionpeer.h"
#include "tests/support/tempdir.h"

using namespace nettest;

namespace {

constexpr const char* kNoAck = "CLlDriver::SendDataDp().\nCannot receive acknowledgement.\n";

// The game's clock, moved by hand.
class ManualClock {
public:
    ManualClock() {
        platform::SetClockSource64([this] { return m_now.load(); });
    }
    ~ManualClock() { platform::SetClockSource64(nullptr); }
    void Advance(ULONGLONG ms) { m_now += ms; }

private:
    std::atomic<ULONGLONG> m_now{1000000};
};

// One machine of the game: its driver and the transport.
struct Player {
    CHLDriver driver;
    CLlDriver ll{&driver};
    WORD nextId = 1;

    Player(int hostSide, std::shared_ptr<const CSessionProviders> providers,
           int kind = ConnKindDpTcp)
        : driver(hostSide) {
        ll.SetSessionProviders(std::move(providers));
        driver.SetLlDriver(&ll);
        EXPECT_EQ(ll.SetConnectionKind(kind), 1);
    }
    bool Host(int maxClients, const CTargetRecord* local = nullptr) {
        return ll.StartServer(maxClients, "Host", local) == 1;
    }
    // Prepares, searches (until one session is found or the time-out) and joins the first one.
    bool Join(const char* name, const char* address = "", const CTargetRecord* entry = nullptr,
              int timeoutMs = 300) {
        if (ll.PrepareForConnect(address, entry) != 1)
            return false;
        const CSessionRecord* list = nullptr;
        int count = 0;
        // The game's clock may stand still in a test: the real one ends the search.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        const auto keepGoing = [&] { return std::chrono::steady_clock::now() < end; };
        if (ll.GetActiveServers(list, count, keepGoing, timeoutMs) != 1 || count < 1)
            return false;
        if (ll.Connect(name, &list[0]) != 1)
            return false;
        driver.Update();
        return true;
    }
    // Takes in connections and admits new clients as the world host would.
    void Update() {
        driver.Update();
        for (CBufferManager* c : driver.Connections())
            if (c->GetPlayerId() == 0)
                c->SetPlayerId(nextId++);
    }
    void SendOrder(WORD x) {
        CMsgUnitOrder& o = Prototype<CMsgUnitOrder>();
        o.Clear();
        o.type = MsgOrder;
        o.cellX = x;
        o.AddUnit(7);
        o.destination = 0;
        driver.SendMessage(o); // one packet with the order and a tick, flushed at once
    }
    // The cell x of each order received so far, by sender.
    std::map<WORD, std::vector<WORD>> orders;
    void Collect() {
        Update();
        while (CNetMessage* m = driver.ReceiveMessage())
            if (m->type == MsgOrder)
                orders[m->sender].push_back(static_cast<CMsgUnitOrder*>(m)->cellX);
    }
    // Ticks received by a client.
    std::vector<LONG> ticks;
    void CollectTicks() {
        driver.Update();
        while (CNetMessage* m = driver.ReceiveMessage())
            if (m->type == MsgTick)
                ticks.push_back(static_cast<CMsgInt*>(m)->value);
    }
};

struct Loopback {
    std::shared_ptr<CLoopbackNetwork> net;
    std::shared_ptr<CSessionProviders> providers;
    explicit Loopback(CLoopbackSettings settings = {})
        : net(std::make_shared<CLoopbackNetwork>(settings)),
          providers(
              SessionProviders({{DPSPGUID_TCPIP, std::make_shared<CLoopbackProvider>(net)}})) {}
};

// A host over UDP on 127.0.0.1 (a port the system gives it), and the providers of the game's
// machines that search it there.
struct UdpGame {
    // How long a machine has to get into the game before it can be made to make way.
    static constexpr DWORD kSessionJoinLimitMs = 300;
    std::shared_ptr<CUdpProvider> hostUdp = [] {
        CUdpSettings s;
        s.bindAddress = "127.0.0.1";
        s.port = 0;
        s.timing.joinLimitMs = kSessionJoinLimitMs;
        return std::make_shared<CUdpProvider>(s);
    }();
    Player host{1, SessionProviders({{DPSPGUID_TCPIP, hostUdp}})};
    std::shared_ptr<CSessionProviders> machines;
    GUID session{};

    explicit UdpGame(int places, const CTcpSettings& settings = {}) {
        host.ll.SetTcpSettings(settings);
        EXPECT_TRUE(host.Host(places));
        CUdpSettings s;
        s.announceAddress = "127.0.0.1";
        s.port = hostUdp->BoundPort();
        machines = SessionProviders({{DPSPGUID_TCPIP, std::make_shared<CUdpProvider>(s)}});
    }
    // A hostile machine from the address that has found the session and joined it with the
    // players (their names numbered); never in the game.
    std::unique_ptr<sessionpeer::SessionPeer> Squatter(const std::string& address, int players) {
        auto p = std::make_unique<sessionpeer::SessionPeer>(address, hostUdp->BoundPort());
        if (session == GUID{})
            session = p->Search(kApplicationGuid);
        EXPECT_EQ(p->Join(session), int(kAnswerOk)) << address;
        for (int i = 0; i < players; ++i)
            EXPECT_EQ(p->AddPlayer("Squatter" + std::to_string(i)), int(kAnswerOk)) << address;
        return p;
    }
    // Takes in what came until the host has this many connections.
    bool Connections(size_t n) {
        return WaitFor([&] { return host.driver.Connections().size() == n; },
                       [&] { host.driver.Update(); });
    }
};

// A packet's sequence number as it travels, and whether it is an acknowledgement.
DWORD Number(const CLoopbackMessage& m) {
    return m.size >= 4 ? GetLE32(m.data) : 0xFFFFFFFF;
}
bool IsAck(const CLoopbackMessage& m) {
    return m.size == kPacketHeaderSize;
}

} // namespace

TEST(DirectPlayKinds, TheProtocolListNamesTheProvidersOfTheFourKinds) {
    Loopback lo;
    auto table = std::make_shared<CSessionProviders>();
    table->Add(DPSPGUID_MODEM, "Modem", std::make_shared<CLoopbackProvider>(lo.net));
    table->Add(DPSPGUID_LOOPBACK, "Not a kind", std::make_shared<CLoopbackProvider>(lo.net));
    table->Add(DPSPGUID_SERIAL, "Serial cable", std::make_shared<CLoopbackProvider>(lo.net));
    table->Add(DPSPGUID_TCPIP, "Local network", std::make_shared<CLoopbackProvider>(lo.net));
    CHLDriver d(1);
    CLlDriver ll(&d);
    ll.SetSessionProviders(table);
    const CProtocolRecord* list = nullptr;
    int count = -1;
    ASSERT_EQ(ll.EnumProtocols(list, count), 1);
    ASSERT_EQ(count, 4);
    const std::pair<const char*, int> expected[] = {{"TCP/IP", ConnKindTcp},
                                                    {"Modem", ConnKindModem},
                                                    {"Serial cable", ConnKindSerial},
                                                    {"Local network", ConnKindDpTcp}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(list[i].name, expected[i].first);
        EXPECT_EQ(list[i].kind, expected[i].second);
    }
}

TEST(DirectPlayKinds, IpxIsNotAvailableAndOnlyDirectPlayKindsSearch) {
    ReportCapture reports;
    Loopback lo;
    CHLDriver d(1);
    CLlDriver ll(&d);
    ll.SetSessionProviders(lo.providers);
    EXPECT_EQ(ll.SetConnectionKind(ConnKindIpx), 0);
    EXPECT_EQ(ll.GetConnectionKind(), ConnKindIpx); // kept, but not ready
    EXPECT_TRUE(reports.Warned("IPX is not available on this system."));
    EXPECT_EQ(ll.StartServer(4, "s", nullptr), 0);
    EXPECT_TRUE(reports.Warned("CLlDriver::StartServer().\nUnable to connect over DirectPlay.\n"));
    EXPECT_EQ(ll.PrepareForConnect("", nullptr), 0);
    EXPECT_TRUE(reports.Warned(
        "CLlDriver::PrepareForConnect().\nUnable to initialize DirectPlay connection.\n"));
    EXPECT_EQ(ll.Connect("me", nullptr), 0);
    EXPECT_TRUE(reports.Warned("CLlDriver::Connect().\nUnable to connect over DirectPlay.\n"));
    EXPECT_FALSE(ll.IsActive());

    for (int kind : {ConnKindTcp, ConnKindNone}) {
        ll.SetConnectionKind(kind);
        const CSessionRecord* sessions = nullptr;
        int count = -1;
        EXPECT_EQ(ll.GetActiveServers(
                      sessions, count, [] { return true; }, 100),
                  0);
        EXPECT_EQ(count, 0);
        const CSessionPlayer* players = nullptr;
        EXPECT_EQ(ll.EnumConnectionEntries(nullptr, players, count), 0);
    }
}

TEST(DirectPlayKinds, HostAndClientsPlayOverTheLoopbackNetwork) {
    ReportCapture reports;
    CLoopbackSettings settings;
    settings.timing.keepAliveMs = 20;
    settings.timing.silenceLimitMs = 1500; // long enough that a loaded machine drops nobody early
    Loopback lo(settings);
    Player host(1, lo.providers), ann(0, lo.providers), bob(0, lo.providers);
    ASSERT_TRUE(host.Host(4));
    EXPECT_EQ(host.ll.GuaranteedDelivery(), 0);
    EXPECT_EQ(host.ll.ResendInterval(), static_cast<int>(settings.latencyMs));
    EXPECT_EQ(host.ll.GetBlockSize(), static_cast<int>(settings.maxMessage));
    ASSERT_TRUE(ann.Join("Ann"));
    ASSERT_TRUE(bob.Join("Bob"));
    ASSERT_TRUE(
        WaitFor([&] { return host.driver.Connections().size() == 2; }, [&] { host.Update(); }));
    EXPECT_EQ(host.ll.ConnectedClients(), 2);
    for (CBufferManager* c : host.driver.Connections())
        EXPECT_EQ(c->GetLoginState(), LoginState::notNeeded);

    // The search lists the players of the session.
    Player watcher(0, lo.providers);
    ASSERT_EQ(watcher.ll.PrepareForConnect("", nullptr), 1);
    const CSessionRecord* sessions = nullptr;
    int count = 0;
    ASSERT_EQ(watcher.ll.GetActiveServers(
                  sessions, count, [] { return true; }, 200),
              1);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(sessions[0].name, "Host");
    const CSessionPlayer* players = nullptr;
    ASSERT_EQ(watcher.ll.EnumConnectionEntries(&sessions[0], players, count), 1);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(players[i].name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Ann", "Bob", "Host"}));

    for (WORD i = 0; i < 20; ++i) {
        ann.SendOrder(i);
        bob.SendOrder(static_cast<WORD>(100 + i));
    }
    ASSERT_TRUE(WaitFor([&] { return host.orders[1].size() == 20 && host.orders[2].size() == 20; },
                        [&] { host.Collect(); }));
    for (WORD i = 0; i < 20; ++i) {
        EXPECT_EQ(host.orders[1][i], i);
        EXPECT_EQ(host.orders[2][i], 100 + i);
    }
    for (LONG step = 1; step <= 5; ++step)
        host.driver.SendTick(step);
    ASSERT_TRUE(WaitFor([&] { return ann.ticks.size() == 5; }, [&] { ann.CollectTicks(); }));
    EXPECT_EQ(ann.ticks, (std::vector<LONG>{1, 2, 3, 4, 5}));

    // Bob's machine vanishes: the session drops his player and the host his connection; Bob
    // loses the session and, at his next send, his connection.
    int left = 0;
    host.driver.SetLeaveHook([&](CBufferManager&) { ++left; });
    lo.net->Silence(lo.net->Machines()[2], true);
    ASSERT_TRUE(WaitFor([&] { return left == 1; }, [&] { host.Update(); }));
    EXPECT_EQ(host.ll.ConnectedClients(), 1);
    ASSERT_TRUE(WaitFor([&] { return !bob.ll.IsActive(); }, [&] { bob.driver.Update(); }));
    bob.driver.Update();
    EXPECT_TRUE(bob.driver.Connections().empty());

    // Ann leaves by disconnecting.
    ann.ll.Disconnect();
    ASSERT_TRUE(WaitFor([&] { return left == 2; }, [&] { host.Update(); }));
    EXPECT_EQ(host.ll.ConnectedClients(), 0);
    EXPECT_TRUE(reports.errors.empty());
}

TEST(DirectPlayKinds, PacketsOutOfOrderAreDeliveredInOrderAndRepeatsAreDropped) {
    ManualClock clock;
    Loopback lo;
    Player host(1, lo.providers), ann(0, lo.providers);
    ASSERT_TRUE(host.Host(2));
    ASSERT_TRUE(ann.Join("Ann"));
    ASSERT_TRUE(
        WaitFor([&] { return host.driver.Connections().size() == 1; }, [&] { host.Update(); }));

    // Packet 1 arrives after packet 2; packet 2 arrives twice at once; the first
    // acknowledgement of packet 2 is lost, so Ann sends it again later.
    std::mutex lock;
    std::map<DWORD, int> sent, acks;
    lo.net->SetFilter([&](const CLoopbackMessage& m) {
        std::lock_guard<std::mutex> g(lock);
        const DWORD n = Number(m);
        if (IsAck(m))
            return ++acks[n] <= 2 && n == 2 ? LoopbackFate::drop : LoopbackFate::deliver;
        const int times = ++sent[n];
        if (n == 1 && times == 1)
            return LoopbackFate::holdBack;
        if (n == 2 && times == 1)
            return LoopbackFate::duplicate;
        return LoopbackFate::deliver;
    });
    for (WORD x : {10, 11, 12})
        ann.SendOrder(x);
    ASSERT_TRUE(WaitFor([&] { return host.orders[1].size() == 3; }, [&] { host.Collect(); }));
    EXPECT_EQ(host.orders[1], (std::vector<WORD>{10, 11, 12}));

    // Both acknowledgements of packet 2 were lost: after the resend interval Ann sends it
    // again, and the host drops the repeat and acknowledges it.
    const auto ackedAll = [&] { return ann.ll.QueuedOutput(kClientIdBase) == 0; };
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> g(lock);
        return acks[2] == 2 && acks[1] == 1;
    }));
    EXPECT_FALSE(ackedAll());
    clock.Advance(lo.net->Settings().latencyMs);
    ann.driver.Update();
    ASSERT_TRUE(WaitFor(ackedAll));
    {
        std::lock_guard<std::mutex> g(lock);
        EXPECT_EQ(sent[2], 2);
        EXPECT_EQ(acks[2], 3);
    }
    for (int i = 0; i < 20; ++i)
        host.Collect();
    EXPECT_EQ(host.orders[1], (std::vector<WORD>{10, 11, 12}));
}

TEST(DirectPlayKinds, ALostPacketIsResentAfterTheIntervalAndALongSilenceDropsTheConnection) {
    ReportCapture reports;
    ManualClock clock;
    Loopback lo;
    Player host(1, lo.providers), ann(0, lo.providers);
    ASSERT_TRUE(host.Host(2));
    ASSERT_TRUE(ann.Join("Ann"));
    const int interval = ann.ll.ResendInterval();
    ASSERT_GT(interval, 1);

    std::atomic<int> firstSends{0};
    std::atomic<bool> cut{false};
    lo.net->SetFilter([&](const CLoopbackMessage& m) {
        if (IsAck(m))
            return LoopbackFate::deliver;
        if (cut.load())
            return LoopbackFate::drop;
        return Number(m) == 0 && firstSends++ == 0 ? LoopbackFate::drop : LoopbackFate::deliver;
    });
    ann.SendOrder(5);
    clock.Advance(interval - 1);
    ann.driver.Update();
    EXPECT_EQ(firstSends.load(), 1); // not yet
    clock.Advance(1);
    ann.driver.Update();
    EXPECT_EQ(firstSends.load(), 2);
    ASSERT_TRUE(WaitFor([&] { return host.orders[1].size() == 1; }, [&] { host.Collect(); }));
    EXPECT_EQ(host.orders[1][0], 5);
    ASSERT_TRUE(WaitFor([&] { return ann.ll.QueuedOutput(kClientIdBase) == 0; }));

    // Nothing gets through any more: past the time-out Ann's transport gives up.
    cut = true;
    ann.SendOrder(6);
    clock.Advance(3000);
    ann.driver.Update();
    EXPECT_FALSE(reports.Warned(kNoAck));
    clock.Advance(1);
    ann.driver.Update();
    EXPECT_TRUE(reports.Warned(kNoAck));
    EXPECT_FALSE(ann.ll.IsActive());
    ann.driver.Update();
    EXPECT_TRUE(ann.driver.Connections().empty());
    for (int i = 0; i < 10; ++i)
        host.Collect();
    EXPECT_EQ(host.orders[1].size(), 1u); // delivered once
}

TEST(DirectPlayKinds, WhatAPeerSendsIsCheckedBeforeUse) {
    ReportCapture reports;
    Loopback lo;
    Player host(1, lo.providers);
    ASSERT_TRUE(host.Host(1));
    // A machine that speaks the session service directly.
    sessiontest::Machine rogue(lo.providers);
    CDpAddress address;
    address.AddProvider(DPSPGUID_TCPIP);
    rogue.app = kApplicationGuid;
    ASSERT_EQ(rogue.Init(address), DP_OK);
    const auto sessions = rogue.Search();
    ASSERT_EQ(sessions.size(), 1u);
    ASSERT_EQ(rogue.Join(sessions[0], "Rogue"), DP_OK);
    ASSERT_TRUE(
        WaitFor([&] { return host.driver.Connections().size() == 1; }, [&] { host.Update(); }));

    // A second player of the same machine finds no place: the session refuses it. A player
    // the transport is told of while every slot is taken gets none, and what comes from a
    // player without a slot is not taken.
    DPID second = 0;
    EXPECT_EQ(rogue.service.CreatePlayer(&second, "Again", "", nullptr, 0), DPERR_CANTCREATEPLAYER);
    BYTE created[kSystemMessageSize];
    PutLE32(created, DPSYS_CREATEPLAYERORGROUP);
    PutLE32(created + 4, DPPLAYERTYPE_PLAYER);
    PutLE32(created + 8, 0x999);
    EXPECT_EQ(host.ll.HandleMessageDp(DPID_SYSMSG, created, sizeof created), 0);
    EXPECT_TRUE(reports.Warned("No free connection for a new player."));
    EXPECT_EQ(host.ll.ConnectedClients(), 1);
    const BYTE stray[] = "12345678abcd";
    EXPECT_EQ(host.ll.HandleMessageDp(0x999, stray, 12), 0);
    EXPECT_TRUE(
        reports.Warned("CLlDriver::HandleMessageDp().\nMessage from disconnected client.\n"));

    // Packets of the admitted player: the acknowledgements show what the host took.
    auto packet = [](DWORD number, Bytes payload, BYTE packer = 0, BYTE ticks = 1) {
        Bytes b(8, 0);
        PutLE32(b.data(), number);
        b[4] = packer;
        b[7] = ticks;
        Append(b, payload);
        return b;
    };
    struct Case {
        const char* what;
        Bytes message;
        bool acked;
        const char* warning;
    };
    const Case cases[] = {
        {"too short", Bytes(7, 0), false, "Received invalid message."},
        {"too long", Bytes(2033, 0), false, "Received invalid message."},
        {"a bad packer", packet(0, Tick(1), 9), false, "Received invalid message."},
        {"more ticks than fit", packet(0, Tick(1), 0, 5), false, "Received invalid message."},
        {"far ahead", packet(5000, Tick(1)), false, nullptr},
        {"ahead, held", packet(1, Tick(2)), true, nullptr},
        {"the next one", packet(0, Tick(1)), true, nullptr},
        {"a repeat", packet(0, Tick(1)), true, nullptr},
        {"an acknowledgement of nothing", Bytes(8, 0x77), false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reports.warnings.clear();
        rogue.got.clear();
        ASSERT_EQ(rogue.service.Send(rogue.player, DPID_SERVERPLAYER, 0, c.message.data(),
                                     static_cast<DWORD>(c.message.size())),
                  DP_OK);
        if (c.acked) {
            EXPECT_TRUE(rogue.WaitMessage([&](const sessiontest::Received& r) {
                return r.from == DPID_SERVERPLAYER && r.data.size() == 8 &&
                       std::equal(r.data.begin(), r.data.end(), c.message.begin());
            }));
        } else if (c.warning) {
            EXPECT_TRUE(WaitFor([&] { return reports.Warned(c.warning); }));
        }
    }
    // Packets 0 and 1 were delivered once each, in order; nothing else was.
    std::vector<LONG> ticks;
    ASSERT_TRUE(WaitFor([&] { return ticks.size() == 2; },
                        [&] {
                            host.Update();
                            while (CNetMessage* m = host.driver.ReceiveMessage())
                                ticks.push_back(static_cast<CMsgInt*>(m)->value);
                        }));
    EXPECT_EQ(ticks, (std::vector<LONG>{1, 2}));
    rogue.Drain();
    for (const sessiontest::Received& r : rogue.got)
        EXPECT_NE(GetLE32(r.data.data()), 5000u) << "a packet past the held bound was taken";
}

TEST(DirectPlayKinds, GuaranteedProvidersNeedNoAcknowledgements) {
    ReportCapture reports;
    CLoopbackSettings settings;
    settings.guaranteed = true;
    Loopback lo(settings);
    Player host(1, lo.providers), ann(0, lo.providers);
    ASSERT_TRUE(host.Host(2));
    EXPECT_EQ(host.ll.GuaranteedDelivery(), 1);
    ASSERT_TRUE(ann.Join("Ann"));
    for (WORD x : {1, 2, 3})
        ann.SendOrder(x);
    ASSERT_TRUE(WaitFor([&] { return host.orders[1].size() == 3; }, [&] { host.Collect(); }));
    EXPECT_EQ(host.orders[1], (std::vector<WORD>{1, 2, 3}));

    sessiontest::Machine rogue(lo.providers);
    rogue.app = kApplicationGuid;
    CDpAddress address;
    address.AddProvider(DPSPGUID_TCPIP);
    ASSERT_EQ(rogue.Init(address), DP_OK);
    const auto sessions = rogue.Search();
    ASSERT_EQ(sessions.size(), 1u);
    ASSERT_EQ(rogue.Join(sessions[0], "Rogue"), DP_OK);
    ASSERT_TRUE(WaitFor([&] { return host.ll.ConnectedClients() == 2; }));
    const Bytes ack(8, 0);
    ASSERT_EQ(rogue.service.Send(rogue.player, DPID_SERVERPLAYER, 0, ack.data(), 8), DP_OK);
    EXPECT_TRUE(WaitFor([&] {
        return reports.Warned(
            "CLlDriver::HandleMessageDp().\nAcknoweledgement on guaranteed media.\n");
    }));
    // A packet whose length field does not match what came is refused.
    Bytes wrong(8, 0);
    PutLE16(wrong.data(), 9);
    wrong[7] = 1;
    Append(wrong, Tick(1));
    ASSERT_EQ(rogue.service.Send(rogue.player, DPID_SERVERPLAYER, 0, wrong.data(),
                                 static_cast<DWORD>(wrong.size())),
              DP_OK);
    EXPECT_TRUE(WaitFor([&] {
        return reports.Warned("CLlDriver::HandleMessageDp().\nReceived invalid message.\n");
    }));
}

TEST(DirectPlayKinds, TheSearchStopsWhenToldAndAStaysBusySendDropsTheClient) {
    ReportCapture reports;
    Loopback lo;
    Player host(1, lo.providers), ann(0, lo.providers);
    ASSERT_TRUE(host.Host(2));
    ASSERT_EQ(ann.ll.PrepareForConnect("", nullptr), 1);

    const auto start = std::chrono::steady_clock::now();
    auto keepGoing = [&] {
        return std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300);
    };
    const CSessionRecord* list = nullptr;
    int count = 0;
    ASSERT_EQ(ann.ll.GetActiveServers(list, count, keepGoing, 60000), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(list[0].name, "Host");
    const size_t searches = lo.net->SearchesSent();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(lo.net->SearchesSent(), searches); // the search stopped

    // SignalEvent ends a search at once.
    std::thread signaller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ann.ll.SignalEvent();
    });
    const auto again = std::chrono::steady_clock::now();
    ASSERT_EQ(ann.ll.GetActiveServers(
                  list, count, [] { return true; }, 60000),
              1);
    signaller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::seconds(10));
    ASSERT_GE(count, 1);

    ASSERT_EQ(ann.ll.Connect("Ann", &list[0]), 1);
    ASSERT_TRUE(
        WaitFor([&] { return host.driver.Connections().size() == 1; }, [&] { host.Update(); }));
    CDpSettings dp;
    dp.busyLimitMs = 50;
    host.ll.SetDpSettings(dp);
    lo.net->SetBusy(1000000);
    host.driver.SendTick(1);
    EXPECT_TRUE(
        reports.Warned("CLlDriver::SendDataDp().\nDirectPlay is busy, I go to sleep for 10ms.\n"));
    EXPECT_TRUE(
        reports.Warned("CLlDriver::SendDataDp().\nDirectPlay stays busy; connection dropped.\n"));
    host.Update();
    EXPECT_TRUE(host.driver.Connections().empty());
    EXPECT_EQ(host.ll.ConnectedClients(), 0);
    lo.net->SetBusy(0);
}

TEST(DirectPlayKinds, TwoClientsPlayOverUdpOnLoopback) {
    ReportCapture reports;
    CUdpSettings hostSettings;
    hostSettings.bindAddress = "127.0.0.1";
    hostSettings.port = 0;
    auto hostUdp = std::make_shared<CUdpProvider>(hostSettings);
    Player host(1, SessionProviders({{DPSPGUID_TCPIP, hostUdp}}));
    ASSERT_TRUE(host.Host(4));
    CUdpSettings clientSettings;
    clientSettings.announceAddress = "127.0.0.1";
    clientSettings.port = hostUdp->BoundPort();
    const auto clientProviders =
        SessionProviders({{DPSPGUID_TCPIP, std::make_shared<CUdpProvider>(clientSettings)}});
    Player ann(0, clientProviders), bob(0, clientProviders);
    ASSERT_TRUE(ann.Join("Ann"));
    ASSERT_TRUE(bob.Join("Bob", "127.0.0.1")); // the host named in the address
    ASSERT_TRUE(
        WaitFor([&] { return host.driver.Connections().size() == 2; }, [&] { host.Update(); }));

    for (WORD step = 1; step <= 10; ++step) {
        ann.SendOrder(step);
        bob.SendOrder(static_cast<WORD>(50 + step));
        host.Collect();
        host.driver.SendTick(step);
    }
    ASSERT_TRUE(WaitFor([&] { return host.orders[1].size() == 10 && host.orders[2].size() == 10; },
                        [&] { host.Collect(); }));
    for (Player* p : {&ann, &bob})
        ASSERT_TRUE(WaitFor([&] { return p->ticks.size() == 10; }, [&] { p->CollectTicks(); }));
    EXPECT_EQ(ann.ticks, bob.ticks);
    EXPECT_EQ(ann.ticks.back(), 10);

    int left = 0;
    host.driver.SetLeaveHook([&](CBufferManager&) { ++left; });
    bob.ll.Disconnect();
    ASSERT_TRUE(WaitFor([&] { return left == 1; }, [&] { host.Update(); }));
    EXPECT_EQ(host.driver.Connections().size(), 1u);
    ann.SendOrder(99);
    ASSERT_TRUE(WaitFor([&] { return host.orders[1].size() == 11; }, [&] { host.Collect(); }));

    // The host ends the game: Ann's next send finds the session lost.
    host.ll.Disconnect();
    ASSERT_TRUE(WaitFor([&] { return !ann.ll.IsActive(); }, [&] { ann.driver.Update(); }));
}

// A search that can't run is not an empty network; each search starts afresh, so a session
// that ended since the last one is not reported again.
TEST(DirectPlayKinds, ASearchThatCantRunFailsAndEachSearchStartsAfresh) {
    ReportCapture reports;
    CUdpSettings settings;
    settings.announceAddress = "127.0.0.1";
    settings.port = 16999;
    const auto udp = SessionProviders({{DPSPGUID_TCPIP, std::make_shared<CUdpProvider>(settings)}});
    Player lost(0, udp);
    ASSERT_EQ(lost.ll.PrepareForConnect("no-such-host.invalid", nullptr), 1);
    const CSessionRecord* list = nullptr;
    int count = 0;
    EXPECT_EQ(lost.ll.GetActiveServers(list, count, [] { return true; }, 200), 0);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(reports.Warned("CLlDriver::GetActiveServers().\nUnable to search for DirectPlay "
                               "sessions.\nThe address no-such-host.invalid can't be found.\n"));

    Loopback lo;
    Player host(1, lo.providers), other(1, lo.providers), seeker(0, lo.providers);
    ASSERT_TRUE(host.Host(4));
    ASSERT_TRUE(other.ll.StartServer(4, "Other", nullptr));
    ASSERT_EQ(seeker.ll.PrepareForConnect("", nullptr), 1);
    auto search = [&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        EXPECT_EQ(seeker.ll.GetActiveServers(
                      list, count, [&] { return std::chrono::steady_clock::now() < end; }, 200),
                  1);
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i)
            names.emplace_back(list[i].name);
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(search(), (std::vector<std::string>{"Host", "Other"}));
    other.ll.Disconnect();
    EXPECT_EQ(search(), (std::vector<std::string>{"Host"}));
}

TEST(DirectPlayKinds, AModemHostAnswersPlaysAndHostsAgainAfterItsCallerHangsUp) {
    ReportCapture reports;
    testing_support::PhoneExchange exchange;
    ASSERT_TRUE(exchange.Ok());
    const auto providers = SessionProviders(
        {{DPSPGUID_MODEM, std::make_shared<CModemProvider>(sessiontest::TestModems(exchange))}});

    Player host(1, providers, ConnKindModem);
    const CTargetRecord* list = nullptr;
    int count = 0;
    ASSERT_EQ(host.ll.EnumComPorts(list, count), 1);
    ASSERT_EQ(count, 2);
    const CTargetRecord modemA = list[0];
    ASSERT_TRUE(host.Host(2, &modemA));
    EXPECT_TRUE(
        reports.Warned("CLlDriver::StartServerDp().\nUnsupported number of connections.\n"));
    EXPECT_EQ(host.ll.MaxClients(), 1);
    EXPECT_EQ(host.ll.ResendInterval(), 1000);
    EXPECT_GE(host.ll.GetTimeOut(), 10000);

    int left = 0;
    host.driver.SetLeaveHook([&](CBufferManager&) { ++left; });
    for (int call = 1; call <= 2; ++call) {
        SCOPED_TRACE(call);
        Player caller(0, providers, ConnKindModem);
        ASSERT_EQ(caller.ll.EnumComPorts(list, count), 1);
        const CTargetRecord modemB = list[1];
        // The modem dialog's search: the first session found ends it.
        ASSERT_TRUE(caller.Join("Caller", "555-0101", &modemB, 60000));
        ASSERT_TRUE(
            WaitFor([&] { return host.driver.Connections().size() == 1; }, [&] { host.Update(); }));
        caller.SendOrder(static_cast<WORD>(call));
        ASSERT_TRUE(WaitFor([&] { return host.orders[static_cast<WORD>(call)].size() == 1; },
                            [&] { host.Collect(); }));
        host.driver.SendTick(call);
        ASSERT_TRUE(
            WaitFor([&] { return caller.ticks.size() == 1; }, [&] { caller.CollectTicks(); }));
        caller.ll.Disconnect(); // hangs up
        ASSERT_TRUE(WaitFor([&] { return left == call; }, [&] { host.Update(); }));
    }
    EXPECT_EQ(exchange.Calls(), 2);
    const auto a = exchange.Commands(0);
    EXPECT_EQ(std::count(a.begin(), a.end(), "ATA"), 2);
    EXPECT_GE(std::count(a.begin(), a.end(), "ATZ"), 2); // set up again for the second call
    EXPECT_TRUE(host.ll.IsActive());
}

// A serial or modem device that can't be opened is named in the report, with the system's reason.
TEST(DirectPlayKinds, ADeviceThatCannotBeOpenedIsNamedWithTheReason) {
    ReportCapture reports;
    testing_support::TempDir dir;
    dir.Write("plain", "not a device");
    CSerialSettings serial;
    serial.devices[0] = dir / "missing";
    serial.devices[1] = dir / "plain";
    CModemSettings modems;
    modems.modems = {{"Modem A", dir / "gone"}};
    const auto providers =
        SessionProviders({{DPSPGUID_SERIAL, std::make_shared<CSerialProvider>(serial)},
                          {DPSPGUID_MODEM, std::make_shared<CModemProvider>(modems)}});
    const struct Case {
        int kind;
        DWORD port;
        std::string reason;
    } cases[] = {
        {ConnKindSerial, 1,
         "COM1 (" + (dir / "missing") + ") can't be opened (No such file or directory).\n"},
        {ConnKindSerial, 2,
         "COM2 (" + (dir / "plain") +
             ") is not a serial device (Inappropriate ioctl for "
             "device).\n"},
        {ConnKindModem, 0,
         "The modem's device " + (dir / "gone") +
             " can't be opened (No such file or directory).\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        CTargetRecord target = MakeTargetRecord(c.kind == ConnKindModem ? "Modem A" : "COM", "");
        target.serial[0] = c.port;
        target.serial[1] = 9600;
        // As a host: the session can't be made.
        Player host(1, providers, c.kind);
        EXPECT_FALSE(host.Host(1, &target));
        EXPECT_TRUE(reports.Warned(
            "CLlDriver::StartServerDp().\nUnable to create DirectPlay session.\n" + c.reason));
        // As a caller: the search can't begin.
        Player caller(0, providers, c.kind);
        EXPECT_FALSE(caller.Join("Caller", "555-0101", &target));
        EXPECT_TRUE(reports.Warned(
            "CLlDriver::GetActiveServers().\nUnable to search for DirectPlay sessions.\n" +
            c.reason));
    }
}

// One address, four machines, four players each: every one of the host's 16 places, none of
// them in the game. A real player joins all the same: the host's transport takes its
// connection, the world host admits it and its orders arrive; a machine that made way for it is
// told that it has left.
TEST(DirectPlayKinds, PlacesHeldByMachinesThatNeverJoinGoToARealPlayer) {
    ReportCapture reports;
    UdpGame game(16);
    std::vector<std::unique_ptr<sessionpeer::SessionPeer>> squatters;
    for (int i = 0; i < 4; ++i)
        squatters.push_back(game.Squatter("127.0.0.2", 4));
    ASSERT_TRUE(game.Connections(16));
    std::set<DWORD> theirs;
    for (const CBufferManager* c : game.host.driver.Connections())
        theirs.insert(c->GetClientId());
    // They have held their places past the session's join limit when the player comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(UdpGame::kSessionJoinLimitMs + 100));

    Player ann(0, game.machines);
    ASSERT_TRUE(ann.Join("Ann"));
    CBufferManager* annOnHost = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (CBufferManager* c : game.host.driver.Connections())
                if (!theirs.count(c->GetClientId()))
                    annOnHost = c;
            return annOnHost != nullptr;
        },
        [&] { game.host.driver.Update(); }))
        << "the host has no connection for the real player";
    annOnHost->SetPlayerId(1);
    ann.SendOrder(7);
    ASSERT_TRUE(WaitFor([&] { return game.host.orders[1] == std::vector<WORD>{7}; },
                        [&] {
                            game.host.driver.Update();
                            while (CNetMessage* m = game.host.driver.ReceiveMessage())
                                if (m->type == MsgOrder)
                                    game.host.orders[m->sender].push_back(
                                        static_cast<CMsgUnitOrder*>(m)->cellX);
                        }));
    EXPECT_TRUE(WaitFor([&] {
        return std::any_of(squatters.begin(), squatters.end(), [](const auto& p) {
            p->StayAlive();
            return p->Left();
        });
    }));
    EXPECT_FALSE(reports.Warned("No free connection"));
}

// Every place is held by a player in the game: the newcomer is refused, and its connection
// fails, so the client knows it has none.
TEST(DirectPlayKinds, AClientTheHostHasNoPlaceForIsToldSo) {
    ReportCapture reports;
    UdpGame game(2);
    auto players = game.Squatter("127.0.0.2", 2); // one machine with two players in the game
    ASSERT_TRUE(game.Connections(2));
    WORD id = 1;
    for (CBufferManager* c : game.host.driver.Connections())
        c->SetPlayerId(id++);
    game.host.driver.Update(); // the session learns that they are in the game
    Player ann(0, game.machines);
    EXPECT_FALSE(ann.Join("Ann"));
    EXPECT_FALSE(ann.ll.IsActive());
    game.host.driver.Update();
    EXPECT_EQ(game.host.driver.Connections().size(), 2u);
}

// The join limit runs for session games too: a connection whose client has not joined a game
// within it is dropped, and its machine is told it has left the session.
TEST(DirectPlayKinds, AConnectionWhoseClientNeverJoinsIsDroppedAfterTheJoinLimit) {
    ReportCapture reports;
    ManualClock clock;
    CTcpSettings settings;
    settings.joinLimitMs = 5000;
    UdpGame game(4, settings);
    auto squatter = game.Squatter("127.0.0.2", 1);
    ASSERT_TRUE(game.Connections(1));
    clock.Advance(4999);
    game.host.driver.Update();
    EXPECT_EQ(game.host.driver.Connections().size(), 1u);
    clock.Advance(2);
    game.host.driver.Update();
    game.host.driver.Update();
    EXPECT_TRUE(game.host.driver.Connections().empty());
    EXPECT_TRUE(reports.Warned("No join in time; connection dropped."));
    EXPECT_TRUE(WaitFor([&] {
        squatter->StayAlive();
        return squatter->Left();
    }));
}
