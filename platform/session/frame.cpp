/*
 * Turns datagrams into escaped, checksummed frames and finds them again in a byte stream cut at
 * arbitrary points. The encoder appends start byte, escaped data, escaped little-endian CRC and
 * end byte. The decoder keeps its state and partial body between calls to Feed, so a frame may
 * span many calls. Good frames go to one sink and bytes outside frames to the other, both called
 * from within Feed.
 */
#include "platform/session/frame.h"

#include <array>

#include "platform/endian.h"

namespace {

constexpr BYTE kXon = 0x11;
constexpr BYTE kXoff = 0x13;

// Each entry is the CRC of one byte value after eight shifts. For i = 128, seven shifts bring the
// bit down to 1 and the eighth gives 0xEDB88320.
constexpr std::array<DWORD, 256> MakeCrcTable() {
    std::array<DWORD, 256> t{};
    for (DWORD i = 0; i < 256; ++i) {
        DWORD c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}
constexpr std::array<DWORD, 256> kCrcTable = MakeCrcTable();

bool NeedsEscape(BYTE b) {
    return b == kFrameStart || b == kFrameEnd || b == kFrameEscape || b == kXon || b == kXoff;
}

void PutEscaped(BYTE b, std::vector<BYTE>& out) {
    if (NeedsEscape(b)) {
        out.push_back(kFrameEscape);
        // The XOR moves all five reserved values off the reserved set: 0xC0 goes out as 0x7D 0xE0.
        out.push_back(static_cast<BYTE>(b ^ 0x20));
    } else {
        out.push_back(b);
    }
}

} // namespace

DWORD Crc32(const BYTE* data, size_t size) {
    DWORD c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        c = kCrcTable[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void EncodeFrame(const BYTE* data, size_t size, std::vector<BYTE>& out) {
    out.push_back(kFrameStart);
    for (size_t i = 0; i < size; ++i)
        PutEscaped(data[i], out);
    BYTE crc[4];
    PutLE32(crc, Crc32(data, size));
    for (BYTE b : crc)
        PutEscaped(b, out);
    out.push_back(kFrameEnd);
}

// The count of damaged frames is kept.
void CFrameDecoder::Reset() {
    m_state = State::outside;
    m_body.clear();
}

void CFrameDecoder::Damage() {
    ++m_damaged;
    m_body.clear();
}

void CFrameDecoder::Feed(const BYTE* data, size_t size, const FrameSink& onFrame,
                         const TextSink& onText) {
    for (size_t i = 0; i < size; ++i) {
        const BYTE b = data[i];
        // Escaping keeps a raw start byte out of frame contents, so one always begins a new frame,
        // whatever the state.
        if (b == kFrameStart) {
            if (m_state == State::inside || m_state == State::escape)
                Damage(); // cut short
            m_body.clear();
            m_state = State::inside;
            continue;
        }
        switch (m_state) {
        case State::outside:
            if (b != kFrameEnd && onText)
                onText(b);
            break;
        case State::skip:
            if (b == kFrameEnd)
                m_state = State::outside;
            break;
        case State::escape: {
            const BYTE v = static_cast<BYTE>(b ^ 0x20);
            // Only reserved bytes are ever escaped, so another result means damage. If the
            // offending byte is the end marker the frame is over; otherwise the rest is skipped up
            // to the next marker.
            if (!NeedsEscape(v)) {
                Damage();
                m_state = b == kFrameEnd ? State::outside : State::skip;
                break;
            }
            m_body.push_back(v);
            m_state = State::inside;
            break;
        }
        case State::inside:
            if (b == kFrameEnd) {
                m_state = State::outside;
                // The last four bytes are the CRC; the size test comes first so that the
                // subtraction can't wrap.
                if (m_body.size() < 4 || Crc32(m_body.data(), m_body.size() - 4) !=
                                             GetLE32(&m_body[m_body.size() - 4])) {
                    Damage();
                    break;
                }
                // The sink gets a pointer into m_body, which is cleared right after the call.
                if (onFrame)
                    onFrame(m_body.data(), m_body.size() - 4);
                m_body.clear();
            } else if (b == kFrameEscape) {
                m_state = State::escape;
            } else if (m_body.size() >= m_max + 4) {
                Damage();
                m_state = State::skip;
            } else {
                m_body.push_back(b);
            }
            break;
        }
        // An escaped byte is added without the length test above, so the limit of m_max data bytes
        // plus four for the CRC is enforced here.
        if (m_state == State::inside && m_body.size() > m_max + 4) {
            Damage();
            m_state = State::skip;
        }
    }
}
