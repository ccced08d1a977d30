// Datagrams as the session service reads them from the network. The first byte picks the
// reader (bit 0: the host of a session, else a machine that joined it) and the sender (bit 1:
// a machine the reader does not know, else its partner in the session); the rest is the
// datagram. Whatever reads as a datagram must write back to the same bytes, and the service
// must take or ignore it without harm.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/session/loopback.h"
#include "platform/session/sessionwire.h"

namespace {

constexpr GUID kApp = {0x5E551011, 0xF022, 0x4A11, {1, 2, 3, 4, 5, 6, 7, 8}};

struct Session {
    std::shared_ptr<CLoopbackNetwork> net = std::make_shared<CLoopbackNetwork>();
    CWaitEvent hostEvent, guestEvent;
    CSessionService host, guest;
    DPID hostPlayer = 0, guestPlayer = 0;

    static std::shared_ptr<CSessionProviders> Providers(std::shared_ptr<CLoopbackNetwork> net) {
        auto table = std::make_shared<CSessionProviders>();
        table->Add(DPSPGUID_LOOPBACK, "loopback", std::make_shared<CLoopbackProvider>(net));
        return table;
    }
    Session() : host(Providers(net)), guest(Providers(net)) {
        CDpAddress address;
        address.AddProvider(DPSPGUID_LOOPBACK);
        host.InitializeConnection(address);
        guest.InitializeConnection(address);
        DPSESSIONDESC desc;
        desc.guidApplication = kApp;
        desc.dwMaxPlayers = 8;
        desc.name = "fuzz";
        host.Open(desc, DPOPEN_CREATE);
        host.CreatePlayer(&hostPlayer, "host", "", &hostEvent, DPPLAYER_SERVERPLAYER);
        std::vector<DPSESSIONDESC> found;
        while (found.empty()) {
            guest.EnumSessions(kApp, DPENUMSESSIONS_ASYNC,
                               [&](const DPSESSIONDESC& d) { found.push_back(d); });
            guestEvent.Wait(5);
        }
        guest.Open(found[0], DPOPEN_JOIN);
        guest.CreatePlayer(&guestPlayer, "guest", "", &guestEvent, 0);
    }
};

void Drain(CSessionService& s) {
    BYTE buffer[kSessionMaxMessage];
    for (;;) {
        DWORD size = sizeof buffer;
        if (s.Receive(nullptr, nullptr, 0, buffer, &size) != DP_OK)
            return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Session* session = new Session; // lives for the whole run
    if (size < 1)
        return 0;
    const bool toHost = data[0] & 1;
    const bool stranger = data[0] & 2;
    const BYTE* datagram = data + 1;
    const size_t n = size - 1;

    CDatagram d;
    if (ReadDatagram(datagram, n, d)) {
        const std::vector<BYTE> again = WriteDatagram(d);
        if (again.size() != n || !std::equal(again.begin(), again.end(), datagram))
            std::abort();
    }
    // Machines are numbered by the loopback network in the order they started: host 1, guest 2.
    const CSessionService::Peer peer = stranger ? 77 : (toHost ? 2 : 1);
    CSessionService& reader = toHost ? session->host : session->guest;
    reader.HandleDatagram(peer, datagram, n);
    Drain(reader);
    return 0;
}
