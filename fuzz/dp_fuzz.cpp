// Session messages as a DirectPlay host's transport reads them. The first byte picks the
// provider (bit 0: it guarantees delivery); then come records of a sender byte (0: the service
// itself; 1 to 3: the players 1001 to 1003; others: a player the host never heard of), a
// little-endian u16 size and the message. After each message the host's driver takes in what
// arrived and reads every message the factory makes of it.
#include <cstdint>
#include <string>

#include "net/hldriver.h"
#include "net/lldriver.h"
#include "net/netreport.h"
#include "platform/endian.h"
#include "platform/session/loopback.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        net::SetReportSink([](NetReportKind, const std::string&) {});
        net::SetConsoleHook([](const std::string&) {});
        return true;
    }();
    (void)quiet;
    if (size < 1)
        return 0;
    CLoopbackSettings settings;
    settings.guaranteed = data[0] & 1;
    auto providers = std::make_shared<CSessionProviders>();
    providers->Add(
        DPSPGUID_TCPIP, "loopback",
        std::make_shared<CLoopbackProvider>(std::make_shared<CLoopbackNetwork>(settings)));
    CHLDriver host(1);
    host.SetInputLimit(64);
    {
        CLlDriver ll(&host);
        host.SetLlDriver(&ll);
        CDpSettings dp;
        dp.busyLimitMs = 0;
        dp.heldLimit = 16;
        ll.SetDpSettings(dp);
        ll.SetSessionProviders(providers);
        ll.SetConnectionKind(ConnKindDpTcp);
        if (ll.StartServer(2, "fuzz", nullptr)) {
            for (size_t at = 1; at + 3 <= size;) {
                const BYTE who = data[at];
                const size_t n = std::min<size_t>(GetLE16(data + at + 1), size - at - 3);
                const DPID sender = who == 0 ? DPID_SYSMSG : who <= 3 ? 1000 + who : 2000 + who;
                ll.HandleMessageDp(sender, data + at + 3, static_cast<DWORD>(n));
                at += 3 + n;
                host.Update();
                while (host.ReceiveMessage()) {
                }
            }
        }
        ll.Disconnect();
        host.SetLlDriver(nullptr);
    }
    host.Update();
    return 0;
}
