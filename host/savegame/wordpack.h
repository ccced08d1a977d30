// The word compression of saved games and hero data: a run-length code over 16-bit words. The
// packed form is the word count (u32), then packets until the data ends: a run packet is the
// byte 0x80 + k (k = 1..127) and one word that stands k times; a literal packet is the byte k
// (k = 0..127) and k words as they are. All values little-endian and unaligned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/wintypes.h"

// The most bytes CompressWords writes for n words.
constexpr std::size_t CompressedBound(std::size_t n) {
    return 4 + 2 * n + (n + 125) / 126;
}

std::vector<BYTE> CompressWords(std::span<const WORD> words);

// Packs words as they come, into the packets CompressWords writes for all of them at once: a
// packet is written as soon as every word it could take is in (at most 128 words ahead), the
// rest when the data ends. The packets (without the count) are appended to the caller's
// vector, which the caller may empty between calls.
class WordPacker {
public:
    explicit WordPacker(std::vector<BYTE>& out);
    ~WordPacker();
    WordPacker(const WordPacker&) = delete;
    WordPacker& operator=(const WordPacker&) = delete;

    // Words as little-endian byte pairs; an odd byte at the end waits for the next call.
    void PutBytes(std::span<const BYTE> bytes);
    void PutWords(std::span<const WORD> words);
    // Packs the words still held as the end of the data. An odd byte still waiting is dropped:
    // put an even number of bytes.
    void Finish();
    // Words put so far.
    std::uint64_t Count() const { return m_count; }

private:
    void Pack(bool end);
    WORD* Held() { return m_held.get() + kLead; }

    static constexpr std::size_t kHeld = 32 * 1024;
    // Words before and after the held ones, which packing reads (as padding) without using.
    static constexpr std::size_t kLead = 8;
    static constexpr std::size_t kTail = 80;
    // The marks of equal pairs of the held words, 64 to a word.
    static constexpr std::size_t kMarks = kHeld / 64;
    // Short literals are copied as this many words whatever their length.
    static constexpr std::size_t kShortCopy = 16;
    std::vector<BYTE>& m_out;
    std::unique_ptr<WORD[]> m_held;
    std::unique_ptr<std::uint64_t[]> m_marks;
    std::size_t m_have = 0;
    std::uint64_t m_count = 0;
    int m_oddByte = -1;
};

// Why UnpackPackets stopped: the data ran out (at its end or inside a packet), or the next
// packet holds more words than there is room for.
enum class UnpackStop { input, room };
// Unpacks the whole packets of packed from pos on (past the count) into out as little-endian
// byte pairs, from word filled on, up to room words (out holds 2 x room bytes); pos and filled
// move past what it unpacked. A piece of the packets at a time, or all of them at once.
UnpackStop UnpackPackets(std::span<const BYTE> packed, std::size_t& pos, BYTE* out,
                         std::size_t room, std::size_t& filled);

// The words of packed data; none when it is damaged: its count is above maxWords or more than
// its packets could hold, a packet runs past the data or past the count, or the packets end
// before the count is filled.
std::optional<std::vector<WORD>> DecompressWords(std::span<const BYTE> packed,
                                                 std::size_t maxWords);
// The same words as little-endian byte pairs (2 x the count bytes), into bytes; false when the
// data is damaged (bytes is then empty).
bool DecompressWordBytes(std::span<const BYTE> packed, std::size_t maxWords,
                         std::vector<BYTE>& bytes);
