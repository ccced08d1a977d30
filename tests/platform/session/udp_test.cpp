// The local network provider on loopback: the host binds 127.0.0.1 on a free port, searches go
// to the announcement address (a loopback address here) or to a host the address names.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "platform/session/sessionwire.h"
#include "platform/session/udp.h"
#include "sessiontest.h"
#include "tests/support/sessionpeer.h"

using namespace sessiontest;
using sessionpeer::SessionPeer;

namespace {

CDpAddress Inet(const std::string& host) {
    CDpAddress a;
    a.AddProvider(DPSPGUID_TCPIP);
    a.AddText(DpAddressPart::inet, host);
    return a;
}

struct UdpHost {
    std::shared_ptr<CUdpProvider> provider;
    Machine machine;
    explicit UdpHost(CUdpSettings settings)
        : provider(std::make_shared<CUdpProvider>([&] {
              settings.bindAddress = "127.0.0.1";
              settings.port = 0;
              return settings;
          }())),
          machine(Providers(DPSPGUID_TCPIP, provider)) {}
    bool Start(DWORD maxMachines) {
        return machine.Init(Inet("")) == DP_OK && machine.Host("LAN party", maxMachines) == DP_OK;
    }
    WORD Port() const { return provider->BoundPort(); }
    // A machine of the local network that searched and found the host's session.
    std::unique_ptr<Machine> Finder(DPSESSIONDESC& session) const {
        auto m = Caller();
        const auto found = m->Search();
        EXPECT_EQ(found.size(), 1u);
        if (!found.empty())
            session = found[0];
        return m;
    }
    // A machine of the local network that searches by the host's address.
    std::unique_ptr<Machine> Caller() const {
        CUdpSettings s;
        s.announceAddress = "127.0.0.1";
        s.port = Port();
        auto m =
            std::make_unique<Machine>(Providers(DPSPGUID_TCPIP, std::make_shared<CUdpProvider>(s)));
        EXPECT_EQ(m->Init(Inet("")), DP_OK);
        return m;
    }
};

} // namespace

// Joins from senders that do not receive what the host sends them: from 8 addresses, each a
// join, then blindly a keep-alive, a confirmation with a made-up cookie and a player request; one
// more reads the join's answer but brings back another cookie. None of them holds a place: the
// search counts nobody, the host hears of no player, and two real machines take both places.
TEST(UdpSessions, AMachineTakesAPlaceOnlyByBringingBackItsAnswersCookie) {
    UdpHost host(CUdpSettings{});
    ASSERT_TRUE(host.Start(2));
    DPSESSIONDESC found;
    auto ann = host.Finder(found);
    const GUID session = found.guidInstance;

    std::vector<std::unique_ptr<SessionPeer>> blind;
    for (int address = 2; address < 10; ++address) {
        blind.push_back(
            std::make_unique<SessionPeer>("127.0.0." + std::to_string(address), host.Port()));
        ASSERT_TRUE(blind.back()->Ok());
        blind.back()->JoinBlindly(session);
    }
    SessionPeer forger("127.0.0.10", host.Port());
    ASSERT_EQ(forger.JoinOnly(session), int(kAnswerOk));
    CDatagram confirm;
    confirm.kind = DatagramKind::confirmJoin;
    confirm.session = session;
    confirm.request = 77;
    confirm.cookie = forger.CookieOfAnswer() + 1;
    forger.Send(confirm);
    CDatagram d;
    EXPECT_FALSE(forger.Take(d, 200) && d.kind == DatagramKind::joinConfirmed);

    const auto again = ann->Search(1, 0);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].dwCurrentPlayers, 0u);
    host.machine.Drain();
    EXPECT_TRUE(host.machine.got.empty()) << "the host heard of a player";
    ASSERT_EQ(ann->Join(found, "Ann"), DP_OK);
    DPSESSIONDESC seen;
    auto bob = host.Finder(seen);
    ASSERT_EQ(bob->Join(seen, "Bob"), DP_OK);
    EXPECT_TRUE(host.machine.WaitSystem(DPSYS_CREATEPLAYERORGROUP, ann->player));
    EXPECT_TRUE(host.machine.WaitSystem(DPSYS_CREATEPLAYERORGROUP, bob->player));
}

// Machines that took places and never got into the game make way for a player: one address
// whose four machines ask for four players each (every place), then four addresses of up to four
// machines each (every place Ann leaves). The machine that makes way is told it has left; one
// that has not held its place for the join limit does not make way; a machine whose player the
// host settled keeps its place, and once every place is settled a newcomer is turned away.
TEST(UdpSessions, MachinesThatNeverGetIntoTheGameMakeWayForAPlayer) {
    CUdpSettings settings;
    settings.timing.silenceLimitMs = 60000; // the squatters need not speak to stay
    settings.timing.joinLimitMs = 300;
    // The squatters have held their places past the join limit when a player comes.
    const auto aged = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(settings.timing.joinLimitMs + 100));
    };
    UdpHost host(settings);
    ASSERT_TRUE(host.Start(16));
    DPSESSIONDESC found;
    auto ann = host.Finder(found);
    const GUID session = found.guidInstance;

    std::vector<std::unique_ptr<SessionPeer>> hostile;
    const auto joined = [&](const std::string& address, int players) {
        hostile.push_back(std::make_unique<SessionPeer>(address, host.Port()));
        SessionPeer& p = *hostile.back();
        EXPECT_EQ(p.Join(session), int(kAnswerOk)) << address;
        for (int i = 0; i < players; ++i)
            EXPECT_EQ(p.AddPlayer("Squatter"), int(kAnswerOk)) << address << " player " << i;
    };
    for (int i = 0; i < 4; ++i)
        joined("127.0.0.2", 4);
    aged();
    ASSERT_EQ(ann->Join(found, "Ann"), DP_OK);
    EXPECT_TRUE(host.machine.WaitSystem(DPSYS_CREATEPLAYERORGROUP, ann->player));
    EXPECT_TRUE(WaitFor([&] {
        return std::any_of(hostile.begin(), hostile.end(), [](const auto& p) {
            p->StayAlive();
            return p->Left();
        });
    })) << "no machine was told that it has left";
    ASSERT_EQ(host.machine.service.SettlePlayer(ann->player), DP_OK);

    hostile.clear();
    for (int i = 0; i < 15; ++i)
        joined("127.0.0." + std::to_string(3 + i / 4), 1);
    {
        SessionPeer late("127.0.0.6", host.Port());
        EXPECT_EQ(late.Join(session), int(kAnswerFull)) << "a machine that just came made way";
    }
    aged();
    DPSESSIONDESC seen;
    auto bob = host.Finder(seen);
    ASSERT_EQ(bob->Join(seen, "Bob"), DP_OK);
    EXPECT_TRUE(host.machine.WaitSystem(DPSYS_CREATEPLAYERORGROUP, bob->player));
    ASSERT_EQ(host.machine.service.SettlePlayer(bob->player), DP_OK);

    // Newcomers from everywhere: Ann and Bob stay.
    for (int address = 3; address < 12; ++address)
        joined("127.0.0." + std::to_string(address), 1);
    ASSERT_EQ(ann->SendText(DPID_SERVERPLAYER, "Ann stays"), DP_OK);
    ASSERT_EQ(bob->SendText(DPID_SERVERPLAYER, "Bob stays"), DP_OK);
    EXPECT_TRUE(host.machine.WaitText("Ann stays"));
    EXPECT_TRUE(host.machine.WaitText("Bob stays"));

    // Every place settled: the search shows the session full and a newcomer is turned away.
    for (auto& p : hostile)
        p->StayAlive();
    host.machine.Drain();
    std::vector<DPID> squatters;
    for (const Received& r : host.machine.got)
        if (r.from == DPID_SYSMSG && r.Type() == DPSYS_CREATEPLAYERORGROUP)
            squatters.push_back(r.Player());
    for (DPID id : squatters)
        host.machine.service.SettlePlayer(id);
    auto cal = host.Caller();
    const auto full = cal->Search(1, 0);
    ASSERT_EQ(full.size(), 1u);
    EXPECT_EQ(full[0].dwCurrentPlayers, 16u);
    EXPECT_EQ(cal->Join(full[0], "Cal"), DPERR_NONEWPLAYERS);
}

// A flood of joins from the player's own address: 64 joins never brought back hold nothing, and
// of four machines of that address that joined and never got into the game, the first makes way.
// Each machine put out joins again at once and asks for its player: the round of its address's
// machines stops before the player, who still has the time to get into the game.
TEST(UdpSessions, AJoinFloodFromAPlayersOwnAddressDoesNotKeepThePlayerOut) {
    CUdpSettings settings;
    settings.timing.joinLimitMs = 1000;
    settings.timing.silenceLimitMs = 60000; // the squatters need not speak to stay
    UdpHost host(settings);
    ASSERT_TRUE(host.Start(16));
    DPSESSIONDESC found;
    auto ann = host.Finder(found); // on 127.0.0.1
    const GUID session = found.guidInstance;
    std::vector<std::unique_ptr<SessionPeer>> flood;
    for (int i = 0; i < 64; ++i) {
        flood.push_back(std::make_unique<SessionPeer>("127.0.0.1", host.Port()));
        EXPECT_EQ(flood.back()->JoinOnly(session), int(kAnswerOk)) << i;
    }
    ASSERT_EQ(ann->Join(found, "Ann"), DP_OK);
    EXPECT_TRUE(host.machine.WaitSystem(DPSYS_CREATEPLAYERORGROUP, ann->player));
    ann.reset();

    flood.clear();
    for (int i = 0; i < 4; ++i) {
        flood.push_back(std::make_unique<SessionPeer>("127.0.0.1", host.Port()));
        EXPECT_EQ(flood.back()->Join(session), int(kAnswerOk)) << i;
        EXPECT_EQ(flood.back()->AddPlayer("Squatter"), int(kAnswerOk)) << i;
    }
    // The squatters have held their places past the join limit when Bob comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(settings.timing.joinLimitMs + 100));
    DPSESSIONDESC seen;
    auto bob = host.Finder(seen);
    ASSERT_EQ(bob->Join(seen, "Bob"), DP_OK);
    EXPECT_TRUE(host.machine.WaitSystem(DPSYS_CREATEPLAYERORGROUP, bob->player));
    EXPECT_TRUE(WaitFor([&] {
        flood[0]->StayAlive();
        return flood[0]->Left();
    }));
    // The round: whoever is put out joins again at once, until the host turns one away.
    int rejoined = 0;
    bool turnedAway = false;
    for (int pass = 0; pass < 200 && !turnedAway; ++pass) {
        for (auto& f : flood) {
            f->StayAlive();
            if (!f->Left())
                continue;
            f = std::make_unique<SessionPeer>("127.0.0.1", host.Port());
            ++rejoined;
            if (f->Join(session) != int(kAnswerOk) || f->AddPlayer("Squatter") != int(kAnswerOk))
                turnedAway = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(turnedAway) << rejoined << " machines joined again and none was turned away";
    ASSERT_EQ(host.machine.service.SettlePlayer(bob->player), DP_OK);
    ASSERT_EQ(bob->SendText(DPID_SERVERPLAYER, "Bob stays"), DP_OK);
    EXPECT_TRUE(host.machine.WaitText("Bob stays"));
}

// The player list: a machine that is not in the session gets no more bytes than its request
// had (a bare request none at all), a request padded as the game pads it gets every player, and
// a searching machine lists them all.
TEST(UdpSessions, APlayerListAnswersAStrangerWithNoMoreThanItAsked) {
    UdpHost host(CUdpSettings{});
    ASSERT_TRUE(host.Start(16));
    DPSESSIONDESC found;
    auto ann = host.Finder(found);
    const GUID session = found.guidInstance;
    std::vector<std::unique_ptr<SessionPeer>> players;
    std::vector<std::string> expected = {"LAN party"};
    for (int i = 0; i < 3; ++i) {
        players.push_back(std::make_unique<SessionPeer>("127.0.0.2", host.Port()));
        ASSERT_EQ(players.back()->Join(session), int(kAnswerOk));
        for (int j = 0; j < 4; ++j) {
            const std::string name =
                "Player " + std::to_string(i) + std::to_string(j) + std::string(20, 'x');
            ASSERT_EQ(players.back()->AddPlayer(name), int(kAnswerOk));
            expected.push_back(name);
        }
    }

    SessionPeer stranger("127.0.0.9", host.Port());
    std::vector<std::string> names;
    EXPECT_EQ(stranger.ListPlayers(session, kDatagramHeaderSize + 4, &names), 0u);
    const size_t small = stranger.ListPlayers(session, 200, &names);
    EXPECT_GT(small, 0u);
    EXPECT_LE(small, 200u);
    EXPECT_LT(names.size(), expected.size());
    EXPECT_GT(stranger.ListPlayers(session, kPlayerListRequestSize, &names), 200u);
    EXPECT_EQ(names, expected);

    std::vector<std::string> listed;
    ASSERT_EQ(ann->service.EnumPlayers(&session,
                                       [&](DPID, const std::string& n) { listed.push_back(n); }),
              DP_OK);
    EXPECT_EQ(listed, expected);
}

// Player names keep to the game's rules: a host refuses a player whose name is too long, holds
// a control byte, is empty or blanks alone; a machine cuts its own long name to fit.
TEST(UdpSessions, PlayerNamesKeepToTheGamesNameRules) {
    UdpHost host(CUdpSettings{});
    ASSERT_TRUE(host.Start(16));
    DPSESSIONDESC found;
    auto ann = host.Finder(found);
    SessionPeer peer("127.0.0.2", host.Port());
    ASSERT_EQ(peer.Join(found.guidInstance), int(kAnswerOk));
    struct Case {
        std::string name;
        DWORD result;
    };
    const Case cases[] = {
        {std::string(255, 'n'), kAnswerRefused},
        {std::string(32, 'n'), kAnswerRefused},
        {"Ann\x1b[2J", kAnswerRefused},
        {"tab\there", kAnswerRefused},
        {"   ", kAnswerRefused},
        {"", kAnswerRefused},
        {std::string(31, 'n'), kAnswerOk},
        {"Bo b", kAnswerOk},
    };
    for (const Case& c : cases)
        EXPECT_EQ(peer.AddPlayer(c.name), int(c.result)) << c.name;

    const std::string longName(40, 'L');
    ASSERT_EQ(ann->Join(found, longName), DP_OK);
    std::vector<std::string> names;
    ASSERT_EQ(host.machine.service.EnumPlayers(
                  nullptr, [&](DPID, const std::string& n) { names.push_back(n); }),
              DP_OK);
    EXPECT_EQ(names, (std::vector<std::string>{"LAN party", std::string(31, 'n'), "Bo b",
                                               std::string(31, 'L')}));
    DPID id = 0;
    EXPECT_EQ(ann->service.CreatePlayer(&id, "\x07", "", nullptr, 0), DPERR_INVALIDPARAMS);
}

// One sender has at most four sessions listed, whatever it announces; the players of the
// sessions found are asked of all of them at once, and the wait for them lets its caller look
// after its window until the answers are given up.
TEST(UdpSessions, OneSenderListsFewSessionsAndTheirPlayersAreAskedAtOnce) {
    SessionPeer fake("127.0.0.9", 0);
    ASSERT_TRUE(fake.Ok());
    CUdpSettings s;
    s.announceAddress = "127.0.0.9";
    s.port = fake.Port();
    s.timing.requestTimeoutMs = 1000;
    Machine ann(Providers(DPSPGUID_TCPIP, std::make_shared<CUdpProvider>(s)));
    ASSERT_EQ(ann.Init(Inet("")), DP_OK);
    std::vector<DPSESSIONDESC> found;
    const auto search = [&] {
        found.clear();
        ann.service.EnumSessions(kApp, DPENUMSESSIONS_ASYNC,
                                 [&](const DPSESSIONDESC& d) { found.push_back(d); });
    };
    search(); // the search starts
    std::thread host([&] { fake.AnnounceFor(kApp, 64, "Fake ", 1000); });
    host.join();
    search();
    ASSERT_EQ(found.size(), 4u);

    std::vector<GUID> instances;
    for (const DPSESSIONDESC& d : found)
        instances.push_back(d.guidInstance);
    int looks = 0;
    std::vector<DWORD> asked; // the sessions' requests in the order they came
    const HRESULT r = ann.service.EnumPlayersOf(
        instances,
        [&] {
            ++looks;
            CDatagram d;
            while (fake.Take(d, 0))
                if (d.kind == DatagramKind::listPlayers)
                    for (size_t i = 0; i < instances.size(); ++i)
                        if (d.session == instances[i])
                            asked.push_back(static_cast<DWORD>(i));
            return true;
        },
        [](size_t, const std::string&) { ADD_FAILURE() << "a name came"; });
    EXPECT_EQ(r, DPERR_TIMEOUT);
    EXPECT_GT(looks, 10);
    ASSERT_GE(asked.size(), instances.size());
    std::vector<DWORD> first(asked.begin(), asked.begin() + instances.size());
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (std::vector<DWORD>{0, 1, 2, 3})) << "not asked at once";
}

TEST(UdpSessions, FoundByAnnouncementOrByNameAndCarryMessages) {
    CUdpSettings hostSettings;
    hostSettings.bindAddress = "127.0.0.1";
    hostSettings.port = 0;
    auto hostProvider = std::make_shared<CUdpProvider>(hostSettings);
    Machine host(Providers(DPSPGUID_TCPIP, hostProvider));
    ASSERT_EQ(host.Init(Inet("")), DP_OK);
    ASSERT_EQ(host.Host("LAN party", 8), DP_OK);
    const WORD port = hostProvider->BoundPort();
    ASSERT_NE(port, 0);

    struct Case {
        const char* what;
        const char* announce;
        const char* named;
    };
    const Case cases[] = {
        {"by the announcement address", "127.0.0.1", ""},
        {"by the host named in the address", "127.0.0.2", "127.0.0.1"},
    };
    std::vector<std::unique_ptr<Machine>> clients;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CUdpSettings s;
        s.announceAddress = c.announce;
        s.port = port;
        clients.push_back(std::make_unique<Machine>(
            Providers(DPSPGUID_TCPIP, std::make_shared<CUdpProvider>(s))));
        Machine& m = *clients.back();
        ASSERT_EQ(m.Init(Inet(c.named)), DP_OK);
        const auto found = m.Search();
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].name, "LAN party");
        ASSERT_EQ(m.Join(found[0], c.what), DP_OK);
        ASSERT_TRUE(host.WaitSystem(DPSYS_CREATEPLAYERORGROUP, m.player));
        ASSERT_EQ(m.SendText(DPID_SERVERPLAYER, std::string("hello ") + c.what), DP_OK);
        EXPECT_TRUE(host.WaitText(std::string("hello ") + c.what));
        ASSERT_EQ(host.SendText(m.player, "welcome"), DP_OK);
        EXPECT_TRUE(m.WaitText("welcome"));
    }

    // A second host on the same port can't start.
    CUdpSettings same = hostSettings;
    same.port = port;
    Machine second(Providers(DPSPGUID_TCPIP, std::make_shared<CUdpProvider>(same)));
    ASSERT_EQ(second.Init(Inet("")), DP_OK);
    EXPECT_EQ(second.Host("Again", 2), DPERR_NOCONNECTION);
}
