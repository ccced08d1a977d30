// The session service over the loopback network: hosting, searching, joining, players coming
// and going, messages both ways, machines that fall silent, and traffic from machines that are
// not in the session.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/session/sessionwire.h"
#include "sessiontest.h"

using namespace sessiontest;

namespace {

struct Network {
    std::shared_ptr<CLoopbackNetwork> net;
    std::shared_ptr<CSessionProviders> providers;
    explicit Network(CLoopbackSettings settings = {})
        : net(std::make_shared<CLoopbackNetwork>(settings)), providers(Loopback(net)) {}
    std::unique_ptr<Machine> NewMachine() {
        auto m = std::make_unique<Machine>(providers);
        EXPECT_EQ(m->Init(LoopbackAddress()), DP_OK);
        return m;
    }
    // A machine that has found the host's session and joined it as `name`.
    std::unique_ptr<Machine> Joined(const std::string& name) {
        auto m = NewMachine();
        const auto found = m->Search();
        EXPECT_EQ(found.size(), 1u);
        if (!found.empty()) {
            EXPECT_EQ(m->Join(found[0], name), DP_OK);
        }
        return m;
    }
};

} // namespace

TEST(SessionService, HostsAreFoundJoinedAndCarryMessagesBothWays) {
    Network n;
    auto host = n.NewMachine();
    ASSERT_EQ(host->Host("Arena", 4), DP_OK);
    EXPECT_EQ(host->player, DPID_SERVERPLAYER);

    auto ann = n.Joined("Ann");
    auto bob = n.Joined("Bob");
    ASSERT_NE(ann->player, 0u);
    ASSERT_NE(bob->player, 0u);
    EXPECT_NE(ann->player, bob->player);
    EXPECT_TRUE(host->WaitSystem(DPSYS_CREATEPLAYERORGROUP, ann->player));
    EXPECT_TRUE(host->WaitSystem(DPSYS_CREATEPLAYERORGROUP, bob->player));
    // Both are in the game.
    ASSERT_EQ(host->service.SettlePlayer(ann->player), DP_OK);
    ASSERT_EQ(host->service.SettlePlayer(bob->player), DP_OK);
    EXPECT_EQ(host->service.SettlePlayer(host->player), DPERR_INVALIDPLAYER);

    // A searching machine sees the session with both machines and lists its players.
    auto watcher = n.NewMachine();
    const auto found = watcher->Search();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "Arena");
    EXPECT_EQ(found[0].dwCurrentPlayers, 2u);
    EXPECT_EQ(found[0].dwMaxPlayers, 4u);
    std::vector<std::string> names;
    ASSERT_EQ(watcher->service.EnumPlayers(&found[0].guidInstance,
                                           [&](DPID, const std::string& s) { names.push_back(s); }),
              DP_OK);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Ann", "Arena", "Bob"}));

    ASSERT_EQ(ann->SendText(DPID_SERVERPLAYER, "from Ann"), DP_OK);
    ASSERT_EQ(host->SendText(bob->player, "to Bob"), DP_OK);
    EXPECT_TRUE(host->WaitMessage(
        [&](const Received& r) { return r.from == ann->player && r.Text() == "from Ann"; }));
    EXPECT_TRUE(bob->WaitText("to Bob"));
    ann->Drain();
    EXPECT_TRUE(std::none_of(ann->got.begin(), ann->got.end(),
                             [](const Received& r) { return r.Text() == "to Bob"; }));

    // Ann leaves: the host hears it at once.
    const DPID annId = ann->player;
    ann.reset();
    EXPECT_TRUE(host->WaitSystem(DPSYS_DESTROYPLAYERORGROUP, annId));
    EXPECT_EQ(host->service.Send(host->player, annId, 0, "x", 1), DPERR_INVALIDPLAYER);
}

TEST(SessionService, AFullSessionTurnsMachinesAwayAndEachMachineHasFewPlayers) {
    Network n;
    auto host = n.NewMachine();
    ASSERT_EQ(host->Host("Duel", 5), DP_OK);
    auto ann = n.Joined("Ann");

    // Ann's machine already has one player; three more fit, a fifth does not, though the
    // session has a place left. Each player after the first holds a place of its own.
    for (int i = 0; i < 3; ++i) {
        DPID id = 0;
        EXPECT_EQ(ann->service.CreatePlayer(&id, "extra", "", nullptr, 0), DP_OK);
    }
    DPID id = 0;
    EXPECT_EQ(ann->service.CreatePlayer(&id, "one too many", "", nullptr, 0),
              DPERR_CANTCREATEPLAYER);
    // Only the host makes a server player.
    EXPECT_EQ(ann->service.CreatePlayer(&id, "boss", "", nullptr, DPPLAYER_SERVERPLAYER),
              DPERR_INVALIDPARAMS);
    auto bob = n.Joined("Bob");
    ASSERT_EQ(host->service.SettlePlayer(ann->player), DP_OK);
    ASSERT_EQ(host->service.SettlePlayer(bob->player), DP_OK);

    // Every place is held by a machine in the game: the session is full.
    auto late = n.NewMachine();
    const auto all = late->Search(1, 0);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].dwCurrentPlayers, 5u);
    int available = 0;
    EXPECT_EQ(late->service.EnumSessions(kApp, DPENUMSESSIONS_ASYNC | DPENUMSESSIONS_AVAILABLE,
                                         [&](const DPSESSIONDESC&) { ++available; }),
              DP_OK);
    EXPECT_EQ(available, 0);
    EXPECT_EQ(late->Join(all[0], "Late"), DPERR_NONEWPLAYERS);
}

TEST(SessionService, MachinesThatFallSilentOrCloseAreGone) {
    CLoopbackSettings s;
    s.timing.keepAliveMs = 20;
    s.timing.silenceLimitMs = 200;
    Network n(s);
    auto host = n.NewMachine();
    ASSERT_EQ(host->Host("Arena", 4), DP_OK);
    auto ann = n.Joined("Ann");
    auto bob = n.Joined("Bob");
    const auto machines = n.net->Machines();
    ASSERT_EQ(machines.size(), 3u); // host, Ann, Bob in the order they started

    // Ann's machine vanishes: the host drops her player, Ann loses the session.
    n.net->Silence(machines[1], true);
    EXPECT_TRUE(host->WaitSystem(DPSYS_DESTROYPLAYERORGROUP, ann->player));
    EXPECT_TRUE(ann->WaitSystem(DPSYS_SESSIONLOST));
    EXPECT_EQ(ann->SendText(DPID_SERVERPLAYER, "anyone?"), DPERR_SESSIONLOST);

    // The host ends the session: Bob hears it without waiting for the silence limit.
    host.reset();
    EXPECT_TRUE(bob->WaitSystem(DPSYS_SESSIONLOST));
}

TEST(SessionService, TrafficFromOutsideTheSessionIsIgnored) {
    Network n;
    auto host = n.NewMachine();
    ASSERT_EQ(host->Host("Arena", 4), DP_OK);
    auto ann = n.Joined("Ann");
    auto bob = n.Joined("Bob");
    ASSERT_TRUE(host->WaitSystem(DPSYS_CREATEPLAYERORGROUP, bob->player));
    const auto machines = n.net->Machines(); // host, Ann, Bob

    // Datagrams as the host would read them: from a machine that never joined, from Bob
    // pretending to be Ann, to a player that is not the host's, and bytes that are no datagram.
    auto data = [&](DPID from, DPID to, const GUID& instance) {
        static const BYTE text[] = {'b', 'a', 'd'};
        CDatagram d;
        d.kind = DatagramKind::data;
        d.session = instance;
        d.from = from;
        d.to = to;
        d.message = text;
        d.messageSize = sizeof text;
        return WriteDatagram(d);
    };
    // The session's instance, as a searching machine learns it.
    auto watcher = n.NewMachine();
    const auto found = watcher->Search(1, 0);
    ASSERT_EQ(found.size(), 1u);
    const GUID instance = found[0].guidInstance;
    const std::vector<std::pair<CSessionService::Peer, std::vector<BYTE>>> hostile = {
        {999, data(ann->player, DPID_SERVERPLAYER, instance)},
        {machines[2], data(ann->player, DPID_SERVERPLAYER, instance)},
        {machines[1], data(ann->player, bob->player, instance)},
        {machines[1], data(ann->player, DPID_SERVERPLAYER, GUID{})},
        {machines[1], {0x54, 0x56, 0x53, 0x31, 8}},
        {machines[1], {}},
    };
    host->Drain();
    host->got.clear();
    for (const auto& [peer, bytes] : hostile)
        host->service.HandleDatagram(peer, bytes.data(), bytes.size());
    host->Drain();
    EXPECT_TRUE(host->got.empty());

    // The same path takes Ann's real message.
    const auto real = data(ann->player, DPID_SERVERPLAYER, instance);
    host->service.HandleDatagram(machines[1], real.data(), real.size());
    EXPECT_TRUE(host->WaitText("bad"));
}

TEST(SessionService, ReceiveAndSetUpReportWhatIsWrong) {
    Network n;
    auto host = n.NewMachine();
    EXPECT_EQ(host->Init(LoopbackAddress()), DPERR_ALREADYINITIALIZED);
    ASSERT_EQ(host->Host("Arena", 4), DP_OK);
    auto ann = n.Joined("Ann");
    ASSERT_EQ(ann->SendText(DPID_SERVERPLAYER, "twelve bytes"), DP_OK);
    ASSERT_TRUE(WaitFor([&] {
        DWORD size = 4;
        BYTE small[4];
        const HRESULT r = host->service.Receive(nullptr, nullptr, 0, small, &size);
        if (r == DP_OK)
            host->service.Receive(nullptr, nullptr, 0, small, &size); // a system message
        return r == DPERR_BUFFERTOOSMALL && size == 12;
    }));
    EXPECT_TRUE(host->WaitText("twelve bytes")); // still there

    CSessionService other(n.providers);
    CDpAddress ipx;
    ipx.AddProvider(DPSPGUID_IPX);
    EXPECT_EQ(other.InitializeConnection(ipx), DPERR_UNAVAILABLE);
    EXPECT_EQ(other.InitializeConnection(CDpAddress{}), DPERR_INVALIDPARAMS);
    DPCAPS caps;
    EXPECT_EQ(other.GetCaps(&caps, 0), DPERR_UNINITIALIZED);
    EXPECT_EQ(host->service.GetCaps(&caps, DPGETCAPS_GUARANTEED), DP_OK);
    EXPECT_EQ(caps.dwFlags & DPCAPS_GUARANTEEDSUPPORTED, 0u);
    EXPECT_EQ(caps.dwMaxPlayers, n.net->Settings().maxMachines);
    DPSESSIONDESC unknown;
    unknown.guidInstance = NewGuid();
    EXPECT_EQ(ann->service.Open(unknown, DPOPEN_JOIN), DPERR_INVALIDPARAMS); // already joined
    EXPECT_EQ(other.EnumSessions(kApp, DPENUMSESSIONS_ASYNC, [](const DPSESSIONDESC&) {}),
              DPERR_UNINITIALIZED);
}
