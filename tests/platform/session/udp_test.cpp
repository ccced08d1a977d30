// The local network provider on loopback: the host binds 127.0.0.1 on a free port, searches go
// to the announcement address (a loopback address here) or to a host the address names.
#include <gtest/gtest.h>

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

} // namespace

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
