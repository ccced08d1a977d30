// The word compression of saved games and hero data: a run-length code over 16-bit words. The
// packed form is the word count (u32), then packets until the data ends: a run packet is the
// byte 0x80 + k (k = 1..127) and one word that stands k times; a literal packet is the byte k
// (k = 0..127) and k words as they are. All values little-endian and unaligned.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "platform/wintypes.h"

// The most bytes CompressWords writes for n words.
constexpr std::size_t CompressedBound(std::size_t n) {
    return 4 + 2 * n + (n + 125) / 126;
}

std::vector<BYTE> CompressWords(std::span<const WORD> words);

// The words of packed data; none when it is damaged: its count is above maxWords or more than
// its packets could hold, a packet runs past the data or past the count, or the packets end
// before the count is filled.
std::optional<std::vector<WORD>> DecompressWords(std::span<const BYTE> packed,
                                                 std::size_t maxWords);
