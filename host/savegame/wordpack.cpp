#include "host/savegame/wordpack.h"

namespace {

constexpr BYTE kRunFlag = 0x80;
constexpr std::size_t kMaxPacket = 127;

void PutWord(std::vector<BYTE>& out, WORD w) {
    out.push_back(static_cast<BYTE>(w));
    out.push_back(static_cast<BYTE>(w >> 8));
}

WORD GetWord(const BYTE* at) {
    return static_cast<WORD>(at[0] | at[1] << 8);
}

} // namespace

std::vector<BYTE> CompressWords(std::span<const WORD> words) {
    const std::size_t n = words.size();
    std::vector<BYTE> out;
    out.reserve(CompressedBound(n));
    const auto count = static_cast<DWORD>(n);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<BYTE>(count >> shift));

    std::size_t i = 0;
    while (i < n) {
        if (i + 1 == n) {
            out.push_back(1);
            PutWord(out, words[i]);
            break;
        }
        if (words[i] == words[i + 1]) {
            std::size_t k = 1;
            while (k < kMaxPacket && i + k < n && words[i + k - 1] == words[i + k])
                ++k;
            out.push_back(static_cast<BYTE>(kRunFlag + k));
            PutWord(out, words[i]);
            i += k;
            continue;
        }
        std::size_t c = 1;
        while (c < kMaxPacket && i + c < n && words[i + c - 1] != words[i + c])
            ++c;
        // The last word looked at starts a run, or waits for the next packet, unless the data
        // ends with it.
        const std::size_t k = i + c == n ? c : c - 1;
        out.push_back(static_cast<BYTE>(k));
        for (std::size_t j = 0; j < k; ++j)
            PutWord(out, words[i + j]);
        i += k;
    }
    return out;
}

std::optional<std::vector<WORD>> DecompressWords(std::span<const BYTE> packed,
                                                 std::size_t maxWords) {
    if (packed.size() < 4)
        return std::nullopt;
    const std::size_t n = static_cast<DWORD>(packed[0] | packed[1] << 8 | packed[2] << 16 |
                                             static_cast<DWORD>(packed[3]) << 24);
    // A run packet of 3 bytes gives the most words.
    const std::size_t most = (packed.size() - 4) / 3 * kMaxPacket + kMaxPacket;
    if (n > maxWords || n > most)
        return std::nullopt;

    std::vector<WORD> words(n, 0);
    std::size_t filled = 0;
    std::size_t pos = 4;
    const std::size_t end = packed.size();
    while (pos < end) {
        const BYTE b = packed[pos++];
        if (b & kRunFlag) {
            const std::size_t k = b - kRunFlag;
            if (end - pos < 2 || k > n - filled)
                return std::nullopt;
            const WORD value = GetWord(&packed[pos]);
            pos += 2;
            for (std::size_t j = 0; j < k; ++j)
                words[filled++] = value;
        } else {
            const std::size_t k = b;
            if ((end - pos) / 2 < k || k > n - filled)
                return std::nullopt;
            for (std::size_t j = 0; j < k; ++j, pos += 2)
                words[filled++] = GetWord(&packed[pos]);
        }
    }
    if (filled != n)
        return std::nullopt;
    return words;
}
