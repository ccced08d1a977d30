// Frames on a serial line: a datagram and its CRC-32 between a start and an end byte. The bytes
// the line could take for something else (the two markers, the escape byte, XON and XOFF) are
// sent as the escape byte and the byte XOR 0x20. A damaged frame (wrong checksum, bad escape,
// too long, cut short by a new start) is dropped. Bytes outside frames are text, such as a
// modem's result lines.
#pragma once

#include <functional>
#include <vector>

#include "platform/wintypes.h"

inline constexpr BYTE kFrameStart = 0xC0;
inline constexpr BYTE kFrameEnd = 0xC1;
inline constexpr BYTE kFrameEscape = 0x7D;

// The CRC-32 of IEEE 802.3 (reflected, polynomial 0xEDB88320).
DWORD Crc32(const BYTE* data, size_t size);

// Appends the frame of a datagram.
void EncodeFrame(const BYTE* data, size_t size, std::vector<BYTE>& out);

class CFrameDecoder {
public:
    using FrameSink = std::function<void(const BYTE* data, size_t size)>;
    using TextSink = std::function<void(BYTE c)>;

    // maxSize: the longest datagram a frame may hold.
    explicit CFrameDecoder(size_t maxSize) : m_max(maxSize) {}

    void Feed(const BYTE* data, size_t size, const FrameSink& onFrame, const TextSink& onText);
    // Frames dropped as damaged so far.
    size_t Damaged() const { return m_damaged; }
    // Forgets a frame begun.
    void Reset();

private:
    enum class State { outside, inside, escape, skip };
    void Damage();

    const size_t m_max;
    State m_state = State::outside;
    std::vector<BYTE> m_body;
    size_t m_damaged = 0;
};
