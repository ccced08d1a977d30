// The word compression: the packets it writes for runs and literals, round trips of random
// data within the size bound, packing a piece at a time, and packed data that is damaged in
// each way it can be.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <vector>

#include "host/savegame/wordpack.h"

namespace {

std::vector<BYTE> Packed(std::initializer_list<int> bytes) {
    std::vector<BYTE> out;
    for (int b : bytes)
        out.push_back(static_cast<BYTE>(b));
    return out;
}

TEST(WordPack, RunsAndLiteralsPackAsTheirPackets) {
    const WORD v = 0x1234;
    const std::vector<WORD> same(300, v);
    EXPECT_EQ(CompressWords(same),
              Packed({44, 1, 0, 0, 0xFF, 0x34, 0x12, 0xFF, 0x34, 0x12, 0xAE, 0x34, 0x12}))
        << "127 + 127 + 46";
    EXPECT_EQ(CompressWords(std::vector<WORD>{1, 2, 3}),
              Packed({3, 0, 0, 0, 0x03, 1, 0, 2, 0, 3, 0}));
    EXPECT_EQ(CompressWords(std::vector<WORD>{1, 2, 2}),
              Packed({3, 0, 0, 0, 0x01, 1, 0, 0x82, 2, 0}));
    EXPECT_EQ(CompressWords(std::vector<WORD>{7}), Packed({1, 0, 0, 0, 0x01, 7, 0}));
    EXPECT_EQ(CompressWords(std::vector<WORD>{}), Packed({0, 0, 0, 0}));
    // A literal packet holds 126 words, 127 only at the end of the data.
    std::vector<WORD> rising(253);
    for (size_t i = 0; i < rising.size(); ++i)
        rising[i] = static_cast<WORD>(i);
    const std::vector<BYTE> packed = CompressWords(rising);
    ASSERT_EQ(packed.size(), 4 + 1 + 2 * 126 + 1 + 2 * 127);
    EXPECT_EQ(packed[4], 126);
    EXPECT_EQ(packed[4 + 1 + 2 * 126], 127);
}

TEST(WordPack, RandomDataComesBackWithinTheBound) {
    std::mt19937 generator(2026);
    for (int round = 0; round < 400; ++round) {
        const size_t n = generator() % (round < 100 ? 20 : 3000);
        // Few values make runs; many make literals; runs of chosen lengths cross 127.
        const WORD alphabet = static_cast<WORD>(1 + generator() % (round % 3 == 0 ? 3 : 60000));
        std::vector<WORD> words;
        while (words.size() < n) {
            const WORD w = static_cast<WORD>(generator() % alphabet);
            const size_t repeat = round % 4 == 1 ? 1 + generator() % 300 : 1;
            words.insert(words.end(), std::min(repeat, n - words.size()), w);
        }
        const std::vector<BYTE> packed = CompressWords(words);
        ASSERT_LE(packed.size(), CompressedBound(n)) << round;
        const auto back = DecompressWords(packed, n);
        ASSERT_TRUE(back.has_value()) << round;
        ASSERT_EQ(*back, words) << round;
        std::vector<BYTE> bytes;
        ASSERT_TRUE(DecompressWordBytes(packed, n, bytes)) << round;
        ASSERT_EQ(bytes.size(), 2 * n) << round;
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(bytes[2 * i] | bytes[2 * i + 1] << 8, words[i]) << round << " " << i;
    }
}

// The packets as the rules give them, looking at all the words at once.
std::vector<BYTE> PackedByTheRules(const std::vector<WORD>& words) {
    const size_t n = words.size();
    std::vector<BYTE> out;
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<BYTE>(n >> shift));
    const auto put = [&](WORD w) {
        out.push_back(static_cast<BYTE>(w));
        out.push_back(static_cast<BYTE>(w >> 8));
    };
    size_t i = 0;
    while (i < n) {
        if (i + 1 == n) {
            out.push_back(1);
            put(words[i]);
            break;
        }
        if (words[i] == words[i + 1]) {
            size_t k = 1;
            while (k < 127 && i + k < n && words[i + k - 1] == words[i + k])
                ++k;
            out.push_back(static_cast<BYTE>(0x80 + k));
            put(words[i]);
            i += k;
            continue;
        }
        size_t c = 1;
        while (c < 127 && i + c < n && words[i + c - 1] != words[i + c])
            ++c;
        const size_t k = i + c == n ? c : c - 1;
        out.push_back(static_cast<BYTE>(k));
        for (size_t j = 0; j < k; ++j)
            put(words[i + j]);
        i += k;
    }
    return out;
}

// Long data (past the words the packer holds at a time) put in pieces of any size, odd byte
// counts included, packs as the rules pack the whole.
TEST(WordPack, PiecesPackAsTheWhole) {
    std::mt19937 generator(50);
    for (int round = 0; round < 12; ++round) {
        const size_t n = 1 + generator() % (round < 4 ? 600 : 90000);
        std::vector<WORD> words;
        while (words.size() < n) {
            const WORD w = static_cast<WORD>(generator() % (round % 2 ? 3 : 60000));
            const size_t repeat = round % 3 == 0 ? 1 + generator() % 260 : 1;
            words.insert(words.end(), std::min(repeat, n - words.size()), w);
        }
        const std::vector<BYTE> expected = PackedByTheRules(words);
        EXPECT_EQ(CompressWords(words), expected) << round;

        std::vector<BYTE> bytes;
        for (WORD w : words) {
            bytes.push_back(static_cast<BYTE>(w));
            bytes.push_back(static_cast<BYTE>(w >> 8));
        }
        std::vector<BYTE> packed(expected.begin(), expected.begin() + 4);
        std::vector<BYTE> taken;
        WordPacker packer(packed);
        for (size_t at = 0; at < bytes.size();) {
            const size_t piece = std::min<size_t>(bytes.size() - at, generator() % 5000);
            packer.PutBytes(std::span<const BYTE>(bytes.data() + at, piece));
            at += piece;
            if (generator() % 2) {
                // The caller may take the packets out between pieces.
                taken.insert(taken.end(), packed.begin(), packed.end());
                packed.clear();
            }
        }
        packer.Finish();
        taken.insert(taken.end(), packed.begin(), packed.end());
        EXPECT_EQ(packer.Count(), n) << round;
        ASSERT_EQ(taken, expected) << round;
    }
}

// Runs and literals of the lengths where packets split (16 words, the 64 pairs of a mark word,
// 126 and 127 words, twice those) one after the other in any order, starting anywhere in a
// mark word, ending the data with either kind: the packer finds the packets the rules give.
TEST(WordPack, RegionsOfEveryLengthPackAsTheRules) {
    const size_t lengths[] = {1, 2, 3, 15, 16, 17, 18, 62, 63, 64, 65, 66, 125, 126,
                              127, 128, 129, 252, 253, 254, 255};
    std::mt19937 generator(1026);
    WORD next = 1;
    for (int round = 0; round < 60; ++round) {
        std::vector<WORD> words(generator() % 64, 0);
        for (WORD& w : words)
            w = next++;
        const int regions = 2 + static_cast<int>(generator() % 40);
        for (int r = 0; r < regions; ++r) {
            const size_t n = lengths[generator() % std::size(lengths)];
            if (generator() % 2) {
                words.insert(words.end(), n, next++);
            } else {
                for (size_t j = 0; j < n; ++j)
                    words.push_back(next++);
            }
        }
        ASSERT_EQ(CompressWords(words), PackedByTheRules(words)) << round;
    }
}

TEST(WordPack, DamagedDataIsRefused) {
    struct Case {
        const char* what;
        std::vector<BYTE> packed;
        size_t maxWords;
    };
    const std::vector<Case> cases{
        {"no count", Packed({1, 0, 0}), 100},
        {"a count above the limit", Packed({3, 0, 0, 0, 0x83, 1, 0}), 2},
        {"a count no packets could hold", Packed({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0}), ~size_t{0}},
        {"a run without its value", Packed({3, 0, 0, 0, 0x83, 1}), 100},
        {"a literal past the end", Packed({3, 0, 0, 0, 0x03, 1, 0, 2, 0}), 100},
        {"a run past the count", Packed({2, 0, 0, 0, 0x83, 1, 0}), 100},
        {"a literal past the count", Packed({1, 0, 0, 0, 0x02, 1, 0, 2, 0}), 100},
        {"packets that end early", Packed({8, 0, 0, 0, 0x83, 1, 0}), 100},
        {"a count of 7 with one word", Packed({7, 0, 0, 0, 0x01, 5, 0}), 100},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(DecompressWords(c.packed, c.maxWords).has_value()) << c.what;
        std::vector<BYTE> bytes{1, 2};
        EXPECT_FALSE(DecompressWordBytes(c.packed, c.maxWords, bytes)) << c.what;
        EXPECT_TRUE(bytes.empty()) << c.what;
    }
    // Empty literal packets are no damage.
    const auto words = DecompressWords(Packed({1, 0, 0, 0, 0x00, 0x01, 9, 0, 0x00}), 100);
    ASSERT_TRUE(words.has_value());
    EXPECT_EQ(*words, std::vector<WORD>{9});
}

} // namespace
