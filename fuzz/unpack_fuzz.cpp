// Packed packets as a receiver gets them. The first byte picks the model (bit 0 set: counts from
// the next 256 bytes, each cubed; else every count is byte 0 / 2), then come the packed bits
// (u16) and the payload. Decoding must refuse what it can't read and stay inside its buffers;
// whatever decodes must pack again into bits that decode to the same bytes; and the driver must
// take or refuse the packet without harm.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/compressor.h"
#include "net/hldriver.h"
#include "net/netreport.h"
#include "platform/endian.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        net::SetReportSink([](NetReportKind, const std::string&) {});
        net::SetConsoleHook([](const std::string&) {});
        return true;
    }();
    (void)quiet;
    if (size < 1)
        return 0;
    std::array<LONG, 256> counts;
    size_t at = 1;
    if (data[0] & 1) {
        if (size < 1 + 256)
            return 0;
        for (int i = 0; i < 256; ++i)
            counts[i] = static_cast<LONG>(data[1 + i]) * data[1 + i] * data[1 + i];
        at += 256;
    } else {
        counts.fill(data[0] >> 1);
    }
    CTrafficCompressor model;
    if (!model.SetCounts(counts))
        return 0;
    if (size - at < 2)
        return 0;
    const int bits = GetLE16(data + at);
    at += 2;
    const int n = static_cast<int>(std::min<size_t>(size - at, kPacketPayloadSize));
    const BYTE* packed = data + at;

    BYTE out[kPacketPayloadSize];
    const int got = model.Decode(packed, n, bits, out, kPacketPayloadSize);
    if (got > 0 && got <= kPacketPayloadSize) {
        BYTE repacked[kPacketPayloadSize];
        const int again = model.Encode(out, got, repacked, kPacketPayloadSize);
        if (again > 0) {
            BYTE back[kPacketPayloadSize];
            if (model.Decode(repacked, (again + 7) / 8, again, back, kPacketPayloadSize) != got ||
                std::memcmp(back, out, static_cast<size_t>(got)) != 0)
                std::abort();
        }
    }

    // The same bytes as a received packet of model 1 or 2 (the other model has no tree).
    CHLDriver driver(0);
    driver.Compressors().Model(1).SetCounts(counts);
    CBufferManager* c = driver.CreateConnection(kClientIdBase);
    driver.Update();
    if (n > 0) {
        CPacketBuffer* p = driver.AllocBuffer();
        p->Write(packed, n);
        p->SetPacker(static_cast<BYTE>(1 + ((data[0] >> 7) & 1)));
        p->SetPackedBits(static_cast<WORD>(bits));
        p->SetTicks(data[0] & 2 ? 1 : 0);
        p->SetLength(static_cast<WORD>(n));
        c->ReceiveData(p);
    }
    while (driver.ReceiveMessage()) {
    }
    driver.Update();
    return 0;
}
