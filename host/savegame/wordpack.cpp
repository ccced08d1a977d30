#include "host/savegame/wordpack.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr BYTE kRunFlag = 0x80;
constexpr std::size_t kMaxPacket = 127;

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

BYTE* PutWord(BYTE* at, WORD w) {
    at[0] = static_cast<BYTE>(w);
    at[1] = static_cast<BYTE>(w >> 8);
    return at + 2;
}

[[maybe_unused]] WORD GetWord(const BYTE* at) {
    return static_cast<WORD>(at[0] | at[1] << 8);
}

BYTE* CopyWords(BYTE* at, const WORD* words, std::size_t k) {
    if constexpr (kLittleEndian) {
        std::memcpy(at, words, 2 * k);
        return at + 2 * k;
    }
    for (std::size_t j = 0; j < k; ++j)
        at = PutWord(at, words[j]);
    return at;
}

// The first j in [from, limit) where w[j - 1] and w[j] are equal (equal) or differ (!equal);
// limit when there is none. Four pairs at a time where the words are little-endian: a lane of
// the exclusive or of w[j - 1 ..] and w[j ..] is 0 where a pair is equal (the lowest lane the
// zero test flags is always a true one).
template <bool equal>
std::size_t FirstPair(const WORD* w, std::size_t from, std::size_t limit) {
    std::size_t j = from;
    if constexpr (kLittleEndian) {
        constexpr std::uint64_t kLow = 0x0001000100010001u;
        constexpr std::uint64_t kHigh = 0x8000800080008000u;
        for (; j + 4 <= limit; j += 4) {
            std::uint64_t a = 0;
            std::uint64_t b = 0;
            std::memcpy(&a, w + j - 1, 8);
            std::memcpy(&b, w + j, 8);
            const std::uint64_t x = a ^ b;
            const std::uint64_t hit = equal ? (x - kLow) & ~x & kHigh : x;
            if (hit != 0)
                return j + static_cast<std::size_t>(std::countr_zero(hit)) / 16;
        }
    }
    for (; j < limit; ++j) {
        if ((w[j - 1] == w[j]) == equal)
            return j;
    }
    return limit;
}

// The word count of packed data, checked against the limit and against what its packets
// could hold (a run packet of 3 bytes gives the most words); -1 when it can't be right.
std::optional<std::size_t> CheckedCount(std::span<const BYTE> packed, std::size_t maxWords) {
    if (packed.size() < 4)
        return std::nullopt;
    const std::size_t n = static_cast<DWORD>(packed[0] | packed[1] << 8 | packed[2] << 16 |
                                             static_cast<DWORD>(packed[3]) << 24);
    const std::size_t most = (packed.size() - 4) / 3 * kMaxPacket + kMaxPacket;
    if (n > maxWords || n > most)
        return std::nullopt;
    return n;
}

// Both packets of up to kShortPacket words, as 32 bytes read after the packet's first byte:
// the words of a literal, or the run's word four times over in each 8 bytes.
constexpr std::size_t kShortPacket = 16;

// Unpacks the packets after the count into out, n words as little-endian byte pairs; false
// when a packet runs past the data or the count, or the packets end before the count.
bool Unpack(std::span<const BYTE> packed, std::size_t n, BYTE* out) {
    std::size_t pos = 4;
    std::size_t filled = 0;
    return UnpackPackets(packed, pos, out, n, filled) == UnpackStop::input &&
           pos == packed.size() && filled == n;
}

} // namespace

UnpackStop UnpackPackets(std::span<const BYTE> packed, std::size_t& pos, BYTE* out,
                         std::size_t room, std::size_t& filled) {
    const BYTE* in = packed.data();
    const std::size_t end = packed.size();
    std::size_t at = pos;
    std::size_t done = filled;
    UnpackStop stop = UnpackStop::input;
    for (;;) {
        const BYTE b = at < end ? in[at] : 0;
        const std::size_t k = b & 0x7F;
        // Short packets with room and data to spare, without a branch on their kind: 32 bytes
        // go out whatever the packet's length, and the next packets write over the rest.
        if constexpr (kLittleEndian) {
            if (k <= kShortPacket && end - at > 2 * kShortPacket && room - done >= kShortPacket) {
                const BYTE* from = in + at + 1;
                BYTE* to = out + 2 * done;
                const std::uint64_t run = 0 - static_cast<std::uint64_t>(b >> 7);
                std::uint64_t part = 0;
                std::memcpy(&part, from, 8);
                const std::uint64_t word = (part & 0xFFFF) * 0x0001000100010001u & run;
                for (int j = 0; j < 32; j += 8) {
                    std::memcpy(&part, from + j, 8);
                    part = word | (part & ~run);
                    std::memcpy(to + j, &part, 8);
                }
                at += 1 + (2 * k & ~run) + (2 & run);
                done += k;
                continue;
            }
        }
        if (at >= end)
            break;
        const std::size_t size = b & kRunFlag ? 2 : 2 * k;
        if (end - at - 1 < size)
            break;
        if (k > room - done) {
            stop = UnpackStop::room;
            break;
        }
        BYTE* o = out + 2 * done;
        if (b & kRunFlag) {
            const BYTE lo = in[at + 1];
            const BYTE hi = in[at + 2];
            if (lo == hi) {
                std::memset(o, lo, 2 * k);
            } else {
                for (std::size_t j = 0; j < k; ++j, o += 2) {
                    o[0] = lo;
                    o[1] = hi;
                }
            }
        } else {
            std::memcpy(o, in + at + 1, size);
        }
        at += 1 + size;
        done += k;
    }
    pos = at;
    filled = done;
    return stop;
}

WordPacker::WordPacker(std::vector<BYTE>& out) : m_out(out), m_held(new WORD[kHeld]) {}

WordPacker::~WordPacker() = default;

void WordPacker::PutBytes(std::span<const BYTE> bytes) {
    std::size_t at = 0;
    if (m_oddByte >= 0 && !bytes.empty()) {
        const WORD w = static_cast<WORD>(m_oddByte | bytes[0] << 8);
        m_oddByte = -1;
        at = 1;
        PutWords(std::span<const WORD>(&w, 1));
    }
    while (bytes.size() - at >= 2) {
        if (m_have == kHeld)
            Pack(false);
        const std::size_t k = std::min((bytes.size() - at) / 2, kHeld - m_have);
        if constexpr (kLittleEndian) {
            std::memcpy(m_held.get() + m_have, bytes.data() + at, 2 * k);
        } else {
            for (std::size_t j = 0; j < k; ++j)
                m_held[m_have + j] = GetWord(bytes.data() + at + 2 * j);
        }
        m_have += k;
        m_count += k;
        at += 2 * k;
    }
    if (at < bytes.size())
        m_oddByte = bytes[at];
}

void WordPacker::PutWords(std::span<const WORD> words) {
    std::size_t at = 0;
    while (at < words.size()) {
        if (m_have == kHeld)
            Pack(false);
        const std::size_t k = std::min(words.size() - at, kHeld - m_have);
        std::copy_n(words.data() + at, k, m_held.get() + m_have);
        m_have += k;
        m_count += k;
        at += k;
    }
}

void WordPacker::Finish() {
    m_oddByte = -1;
    Pack(true);
}

// The packet at i depends on the words i .. i + 127 only (and on whether the data ends among
// them), so a packet is written here once the words up to i + 127 are held, and those not
// packed wait at the front for more.
void WordPacker::Pack(bool end) {
    const WORD* w = m_held.get();
    const std::size_t n = m_have;
    const std::size_t stop = end ? n : n > kMaxPacket ? n - kMaxPacket : 0;
    const std::size_t start = m_out.size();
    m_out.resize(start + 2 * n + n / 126 + 2);
    BYTE* p = m_out.data() + start;
    std::size_t i = 0;
    while (i < stop) {
        if (i + 1 == n) {
            *p++ = 1;
            p = PutWord(p, w[i]);
            ++i;
            break;
        }
        // Both packets look at most at the words up to i + 126.
        const std::size_t limit = std::min(n, i + kMaxPacket);
        if (w[i] == w[i + 1]) {
            const std::size_t k = FirstPair<false>(w, i + 1, limit) - i;
            *p++ = static_cast<BYTE>(kRunFlag + k);
            p = PutWord(p, w[i]);
            i += k;
            continue;
        }
        const std::size_t c = FirstPair<true>(w, i + 1, limit) - i;
        // The last word looked at starts a run, or waits for the next packet, unless the data
        // ends with it.
        const std::size_t k = i + c == n ? c : c - 1;
        *p++ = static_cast<BYTE>(k);
        p = CopyWords(p, w + i, k);
        i += k;
    }
    m_out.resize(static_cast<std::size_t>(p - m_out.data()));
    std::memmove(m_held.get(), w + i, (n - i) * sizeof(WORD));
    m_have = n - i;
}

std::vector<BYTE> CompressWords(std::span<const WORD> words) {
    const std::size_t n = words.size();
    std::vector<BYTE> out;
    out.reserve(CompressedBound(n));
    const auto count = static_cast<DWORD>(n);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<BYTE>(count >> shift));
    WordPacker packer(out);
    packer.PutWords(words);
    packer.Finish();
    return out;
}

std::optional<std::vector<WORD>> DecompressWords(std::span<const BYTE> packed,
                                                 std::size_t maxWords) {
    const std::optional<std::size_t> n = CheckedCount(packed, maxWords);
    if (!n)
        return std::nullopt;
    std::vector<WORD> words(*n, 0);
    if (!Unpack(packed, *n, reinterpret_cast<BYTE*>(words.data())))
        return std::nullopt;
    if constexpr (!kLittleEndian) {
        for (WORD& w : words)
            w = GetWord(reinterpret_cast<const BYTE*>(&w));
    }
    return words;
}

bool DecompressWordBytes(std::span<const BYTE> packed, std::size_t maxWords,
                         std::vector<BYTE>& bytes) {
    bytes.clear();
    const std::optional<std::size_t> n = CheckedCount(packed, maxWords);
    if (!n)
        return false;
    bytes.resize(2 * *n);
    if (!Unpack(packed, *n, bytes.data())) {
        bytes.clear();
        return false;
    }
    return true;
}
