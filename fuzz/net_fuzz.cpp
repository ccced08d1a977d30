// One connection's received bytes: cut into packets, queued, read through the tick framing and
// the message factory. Whatever arrives, the driver must hold together; every message it hands
// out must write back exactly as many bytes as it says it has.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/hldriver.h"
#include "net/netreport.h"

namespace {

class CountingOut : public CNetOut {
public:
    void Put(const void*, int n) override { bytes += n; }
    long bytes = 0;
};

void Touch(CNetMessage& m) {
    CountingOut out;
    m.Write(out);
    if (out.bytes != m.GetSize())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        net::SetReportSink([](NetReportKind, const std::string&) {});
        net::SetConsoleHook([](const std::string&) {});
        return true;
    }();
    (void)quiet;
    if (size < 1)
        return 0;
    const bool hostSide = data[0] & 1;
    const size_t piece = 1 + (data[0] >> 1) * 16u; // 1 to 2033 bytes a feed

    CHLDriver driver(hostSide ? 1 : 0);
    driver.SetInputLimit(64);
    CBufferManager* c = driver.CreateConnection(kClientIdBase);
    driver.Update();
    c->SetPlayerId(1);
    {
        CPacketStream stream(*c);
        for (size_t at = 1; at < size; at += piece) {
            const size_t n = std::min(piece, size - at);
            const bool fed = stream.Feed(data + at, n);
            while (CNetMessage* m = driver.ReceiveMessage())
                Touch(*m);
            if (!fed)
                break;
        }
    }
    while (CNetMessage* m = driver.ReceiveMessage())
        Touch(*m);
    driver.Update();
    return 0;
}
