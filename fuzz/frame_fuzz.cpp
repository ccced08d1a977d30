// Bytes from a serial line: frames and a modem's result lines between them. The first byte sets
// the size of the pieces the line gives (1 to 2041 bytes). A frame that is taken must encode
// back to a frame that decodes to the same bytes; the text goes through the modem's line reader.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/session/frame.h"
#include "platform/session/modem.h"
#include "platform/session/sessionwire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const size_t piece = 1 + static_cast<size_t>(data[0]) * 8;
    CFrameDecoder decoder(kMaxDatagram);
    CModemLineReader lines;
    std::string line;
    const auto onFrame = [](const BYTE* frame, size_t n) {
        if (n > kMaxDatagram)
            std::abort();
        std::vector<BYTE> encoded;
        EncodeFrame(frame, n, encoded);
        CFrameDecoder again(kMaxDatagram);
        bool same = false;
        again.Feed(
            encoded.data(), encoded.size(),
            [&](const BYTE* p, size_t m) { same = m == n && std::equal(p, p + m, frame); },
            nullptr);
        if (!same)
            std::abort();
        CDatagram d;
        ReadDatagram(frame, n, d);
    };
    const auto onText = [&](BYTE c) {
        if (lines.Put(c, line))
            ParseModemReply(line);
    };
    for (size_t at = 1; at < size; at += piece)
        decoder.Feed(data + at, std::min(piece, size - at), onFrame, onText);
    return 0;
}
