// The local network provider on loopback: the host binds 127.0.0.1 on a free port, searches go
// to the announcement address (a loopback address here) or to a host the address names.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/session/sessionwire.h"
#include "platform/session/udp.h"
#include "sessiontest.h"

using namespace sessiontest;

namespace {

CDpAddress Inet(const std::string& host) {
    CDpAddress a;
    a.AddProvider(DPSPGUID_TCPIP);
    a.AddText(DpAddressPart::inet, host);
    return a;
}

// A machine that sends a join from a loopback address of its own and never says more.
class FakeJoiner {
public:
    explicit FakeJoiner(const std::string& from) {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
        bound = ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    }
    ~FakeJoiner() { ::close(m_fd); }
    FakeJoiner(const FakeJoiner&) = delete;
    FakeJoiner& operator=(const FakeJoiner&) = delete;

    void Join(WORD port, const GUID& session) {
        CDatagram d;
        d.kind = DatagramKind::join;
        d.session = session;
        d.request = ++m_request;
        const std::vector<BYTE> bytes = WriteDatagram(d);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // The result of the join's answer; -1 when none came within two seconds.
    int Answer() {
        BYTE buffer[kMaxDatagram];
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd p{m_fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return -1;
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            CDatagram d;
            if (n > 0 && ReadDatagram(buffer, static_cast<size_t>(n), d) &&
                d.kind == DatagramKind::joinAnswer && d.request == m_request)
                return static_cast<int>(d.result);
        }
    }
    bool bound = false;

private:
    int m_fd = -1;
    DWORD m_request = 0;
};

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

// 256 machines from 64 addresses send a join and never speak again: they fill the session, but
// a real machine that joins takes the place of the one waiting longest, and one address gets at
// most four places.
TEST(UdpSessions, JoinsThatNeverSpeakAgainCannotKeepMachinesOut) {
    CUdpSettings settings;
    settings.timing.joinLimitMs = 60000; // only a newcomer moves them
    UdpHost host(settings);
    ASSERT_TRUE(host.Start(8));
    auto ann = host.Caller();
    const auto found = ann->Search();
    ASSERT_EQ(found.size(), 1u);
    const GUID session = found[0].guidInstance;

    std::vector<std::unique_ptr<FakeJoiner>> flood;
    for (int address = 2; address < 66; ++address)
        for (int i = 0; i < 4; ++i) {
            flood.push_back(std::make_unique<FakeJoiner>("127.0.0." + std::to_string(address)));
            ASSERT_TRUE(flood.back()->bound);
            flood.back()->Join(host.Port(), session);
        }
    for (auto& f : flood)
        EXPECT_EQ(f->Answer(), int(kAnswerOk)); // each took the place of an older one

    // The search still shows room, and a real machine gets in.
    const auto again = ann->Search();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].dwCurrentPlayers, 0u);
    ASSERT_EQ(ann->Join(found[0], "Ann"), DP_OK);
    EXPECT_TRUE(host.machine.WaitSystem(DPSYS_CREATEPLAYERORGROUP, ann->player));

    // One address: four places, then no more.
    std::vector<std::unique_ptr<FakeJoiner>> same;
    for (int i = 0; i < 6; ++i) {
        same.push_back(std::make_unique<FakeJoiner>("127.0.0.66"));
        same.back()->Join(host.Port(), session);
        EXPECT_EQ(same.back()->Answer(), int(i < 4 ? kAnswerOk : kAnswerFull)) << i;
    }
    // Ann's machine, which spoke, keeps its place.
    ASSERT_EQ(ann->SendText(DPID_SERVERPLAYER, "still here"), DP_OK);
    EXPECT_TRUE(host.machine.WaitText("still here"));
}

// A machine that does not speak after its join loses its place after the join limit.
TEST(UdpSessions, AJoinThatIsNotFollowedUpIsDroppedAfterTheJoinLimit) {
    CUdpSettings settings;
    settings.timing.joinLimitMs = 200;
    settings.timing.silenceLimitMs = 60000; // only the join limit lets them go
    UdpHost host(settings);
    ASSERT_TRUE(host.Start(8));
    auto ann = host.Caller();
    const auto found = ann->Search();
    ASSERT_EQ(found.size(), 1u);
    std::vector<std::unique_ptr<FakeJoiner>> fakes;
    auto join = [&] {
        fakes.push_back(std::make_unique<FakeJoiner>("127.0.0.2"));
        fakes.back()->Join(host.Port(), found[0].guidInstance);
        return fakes.back()->Answer();
    };
    const auto first = std::chrono::steady_clock::now();
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(join(), int(kAnswerOk));
    EXPECT_EQ(join(), int(kAnswerFull));
    // Once the first place has lapsed, the address may join again.
    ASSERT_TRUE(WaitFor([&] { return join() == int(kAnswerOk); }));
    EXPECT_GE(std::chrono::steady_clock::now() - first, std::chrono::milliseconds(200));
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
