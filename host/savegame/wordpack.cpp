#include "host/savegame/wordpack.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

[[maybe_unused]] BYTE* CopyWords(BYTE* at, const WORD* words, std::size_t k) {
    if constexpr (kLittleEndian) {
        std::memcpy(at, words, 2 * k);
        return at + 2 * k;
    }
    for (std::size_t j = 0; j < k; ++j)
        at = PutWord(at, words[j]);
    return at;
}

// Marks bit j of marks (j = 1 .. n - 1; 64 a word) when w[j - 1] and w[j] are equal; bit 0 and
// the bits from n to the end of the last word are clear. Reads w[-1] and up to 64 words past n
// (the caller's padding).
void MarkEqualPairs(const WORD* w, std::size_t n, std::uint64_t* marks) {
    const std::size_t blocks = (n + 63) / 64;
    for (std::size_t b = 0; b < blocks; ++b) {
        const WORD* at = w + 64 * b;
        std::uint64_t bits = 0;
#if defined(__SSE2__)
        for (int g = 0; g < 4; ++g) {
            const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * g - 1));
            const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * g));
            const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * g + 7));
            const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * g + 8));
            const __m128i eq =
                _mm_packs_epi16(_mm_cmpeq_epi16(a0, b0), _mm_cmpeq_epi16(a1, b1));
            bits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(eq)))
                    << (16 * g);
        }
#else
        for (int j = 0; j < 64; ++j)
            bits |= static_cast<std::uint64_t>(at[j - 1] == at[j]) << j;
#endif
        marks[b] = bits;
    }
    marks[0] &= ~std::uint64_t{1};
    if (n % 64 != 0)
        marks[blocks - 1] &= (std::uint64_t{1} << (n % 64)) - 1;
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
                at += b & kRunFlag ? 3 : 1 + 2 * static_cast<std::size_t>(b);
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
        if (k == 0) {
            // An empty packet writes nothing (out may be null when there is no room).
        } else if (b & kRunFlag) {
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

WordPacker::WordPacker(std::vector<BYTE>& out)
    : m_out(out), m_held(new WORD[kLead + kHeld + kTail]()), m_marks(new std::uint64_t[kMarks]) {}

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
            std::memcpy(Held() + m_have, bytes.data() + at, 2 * k);
        } else {
            for (std::size_t j = 0; j < k; ++j)
                Held()[m_have + j] = GetWord(bytes.data() + at + 2 * j);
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
        std::copy_n(words.data() + at, k, Held() + m_have);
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
//
// The packets follow from where equal pairs begin and end: with the pairs marked first, 64 to a
// word, a run region starts one word before a mark that follows none and ends at the first pair
// that differs; the words between are a literal region. A run region is written as runs of 127
// at most (a lone word left over begins the literal region after it), a literal region as
// literals of 126 at most (127 when the data ends with it).
void WordPacker::Pack(bool end) {
    WORD* const w = Held();
    const std::size_t n = m_have;
    const std::size_t stop = end ? n : n > kMaxPacket ? n - kMaxPacket : 0;
    // Padding the marking and the literals' 32-byte copies read.
    std::fill_n(w + n, kTail, WORD{0});
    MarkEqualPairs(w, n, m_marks.get());
    const std::uint64_t* marks = m_marks.get();
    const std::size_t start = m_out.size();
    // Room for every packet, and for the last one's copy of 32 bytes.
    m_out.resize(start + 2 * n + n / 126 + 2 + 2 * kShortCopy);
    BYTE* p = m_out.data() + start;
    std::size_t i = 0;

    // Literals for the words from i up to to; false when a packet would start at stop.
    const auto literals = [&](std::size_t to) {
        const std::size_t longest = end && to == n ? kMaxPacket : kMaxPacket - 1;
        while (i < to) {
            if (i >= stop)
                return false;
            std::size_t k = to - i;
            if (k > longest)
                k = kMaxPacket - 1;
            *p++ = static_cast<BYTE>(k);
            if constexpr (kLittleEndian) {
                // A literal's first 16 words whatever its length.
                std::memcpy(p, w + i, 2 * kShortCopy);
                if (k > kShortCopy)
                    std::memcpy(p + 2 * kShortCopy, w + i + kShortCopy, 2 * (k - kShortCopy));
                p += 2 * k;
            } else {
                p = CopyWords(p, w + i, k);
            }
            i += k;
        }
        return true;
    };
    // Runs for the words from i up to to (all equal); a lone word left stays at i.
    const auto runs = [&](std::size_t to) {
        while (to - i >= 2) {
            if (i >= stop)
                return false;
            const std::size_t k = std::min(to - i, kMaxPacket);
            *p++ = static_cast<BYTE>(kRunFlag + k);
            p = PutWord(p, w[i]);
            i += k;
        }
        return true;
    };

    bool inRun = false;
    bool more = true;
    std::uint64_t carry = 0;
    const std::size_t blocks = (n + 63) / 64;
    for (std::size_t b = 0; b < blocks && more; ++b) {
        const std::uint64_t m = marks[b];
        // Where the marks change, below n.
        std::uint64_t edges = m ^ (m << 1 | carry);
        carry = m >> 63;
        if (b + 1 == blocks && n % 64 != 0)
            edges &= (std::uint64_t{1} << (n % 64)) - 1;
        while (edges != 0) {
            const std::size_t j = 64 * b + static_cast<std::size_t>(std::countr_zero(edges));
            edges &= edges - 1;
            // A mark after none: a run from j - 1; one missing after marks: the run ends at j.
            more = inRun ? runs(j) : literals(j - 1);
            if (!more)
                break;
            inRun = !inRun;
        }
    }
    if (more && (!inRun || runs(n)))
        literals(n);
    m_out.resize(static_cast<std::size_t>(p - m_out.data()));
    std::memmove(w, w + i, (n - i) * sizeof(WORD));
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
