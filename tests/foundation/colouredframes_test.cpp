#include "foundation/graphics/colouredframes.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tools/spritec/spritewriter.h"

namespace {

// One frame of 6 x 2: a run of indices 0..3 on row 0 and index 5 at column 4 of row 1.
std::vector<BYTE> Encoded() {
    spritec::Frame f(6, 2);
    for (int x = 0; x < 4; ++x)
        f.Set(x, 0, BYTE(x));
    f.Set(4, 1, 5);
    std::vector<BYTE> data;
    std::string error;
    EXPECT_TRUE(spritec::EncodeFrame(spritec::SetKind::Sprite256, f, &data, &error)) << error;
    return data;
}

std::array<WORD, 256> Table(WORD base) {
    std::array<WORD, 256> t;
    for (int i = 0; i < 256; ++i)
        t[size_t(i)] = WORD(base + i);
    return t;
}

std::vector<WORD> Pixels(const ColouredFrame* f) {
    return f ? f->pixels : std::vector<WORD>{};
}

TEST(ColouredFrames, AFrameHoldsItsRunsAndTheTablesColoursAsTheTableIsNow) {
    const std::vector<BYTE> data = Encoded();
    std::array<WORD, 256> t = Table(0x100);
    ColouredFrames cache;
    const ColouredFrame* f = cache.Find(3, 6, 2, data.data(), t.data());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->width, 6);
    EXPECT_EQ(f->height, 2);
    ASSERT_EQ(f->runs.size(), 2u);
    EXPECT_EQ(f->runs[0].row, 0);
    EXPECT_EQ(f->runs[0].column, 0);
    EXPECT_EQ(f->runs[0].length, 4);
    EXPECT_EQ(f->runs[1].row, 1);
    EXPECT_EQ(f->runs[1].column, 4);
    EXPECT_EQ(f->runs[1].length, 1);
    EXPECT_EQ(f->pixels, (std::vector<WORD>{0x100, 0x101, 0x102, 0x103, 0x105}));
    EXPECT_EQ(cache.Find(3, 6, 2, data.data(), t.data()), f) << "made once";

    // The same table changed in place is looked up again.
    t[5] = 0xBEEF;
    EXPECT_EQ(Pixels(cache.Find(3, 6, 2, data.data(), t.data())),
              (std::vector<WORD>{0x100, 0x101, 0x102, 0x103, 0xBEEF}));
    EXPECT_EQ(cache.Tables(), 1u);

    // A copy of the cache starts empty. Nothing is made without data or a table, or for sizes
    // the runs can't hold: those frames are drawn from their encoding.
    const ColouredFrames copy(cache);
    EXPECT_EQ(copy.Tables(), 0u);
    EXPECT_EQ(cache.Find(0, 6, 2, nullptr, t.data()), nullptr);
    EXPECT_EQ(cache.Find(0, 6, 2, data.data(), nullptr), nullptr);
    EXPECT_EQ(cache.Find(-1, 6, 2, data.data(), t.data()), nullptr);
    EXPECT_EQ(cache.Find(0, 0, 2, data.data(), t.data()), nullptr);
    EXPECT_EQ(cache.Find(0, 70000, 2, data.data(), t.data()), nullptr);
}

TEST(ColouredFrames, AFurtherTableTakesTheIdlestPlaceOnlyOnceItHasGoneUnused) {
    const std::vector<BYTE> data = Encoded();
    std::vector<std::array<WORD, 256>> tables;
    for (size_t i = 0; i <= ColouredFrames::kTables; ++i)
        tables.push_back(Table(WORD(0x1000 * (i + 1))));
    ColouredFrames cache;
    for (size_t i = 0; i < ColouredFrames::kTables; ++i)
        ASSERT_NE(cache.Find(0, 6, 2, data.data(), tables[i].data()), nullptr) << i;
    const WORD* further = tables.back().data();
    // Every kept table was drawn with lately: the further one is drawn from its encoding.
    EXPECT_EQ(cache.Find(0, 6, 2, data.data(), further), nullptr);
    // The first table goes unused while the others are drawn with.
    for (ULONGLONG n = 0; n < ColouredFrames::kIdleDraws; ++n)
        cache.Find(0, 6, 2, data.data(), tables[1 + n % (ColouredFrames::kTables - 1)].data());
    const ColouredFrame* f = cache.Find(0, 6, 2, data.data(), further);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->pixels[0], further[0]);
    EXPECT_EQ(cache.Tables(), ColouredFrames::kTables);
    // The first table now is the one that is drawn from its encoding.
    EXPECT_EQ(cache.Find(0, 6, 2, data.data(), tables[0].data()), nullptr);
}

// A frame of 80 x 3: row 0 opaque from 2 to 79 (longer than one literal run of the encoding),
// row 1 empty, row 2 two runs around a gap.
TEST(FrameSpanSet, SpansJoinTheRunsOfARowAndLeaveOutTheGaps) {
    spritec::Frame f(80, 3);
    for (int x = 2; x < 80; ++x)
        f.Set(x, 0, BYTE(x));
    for (int x : {0, 1, 2, 6, 7})
        f.Set(x, 2, 9);
    std::vector<BYTE> data;
    std::string error;
    ASSERT_TRUE(spritec::EncodeFrame(spritec::SetKind::Sprite256, f, &data, &error)) << error;

    FrameSpanSet set;
    const FrameSpans* spans = set.Find(4, 80, 3, data.data());
    ASSERT_NE(spans, nullptr);
    EXPECT_EQ(spans->width, 80);
    EXPECT_EQ(spans->height, 3);
    struct Span {
        int row, column, length;
    };
    const Span want[] = {{0, 2, 78}, {2, 0, 3}, {2, 6, 2}};
    ASSERT_EQ(spans->spans.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(spans->spans[i].row, want[i].row) << i;
        EXPECT_EQ(spans->spans[i].column, want[i].column) << i;
        EXPECT_EQ(spans->spans[i].length, want[i].length) << i;
    }
    EXPECT_EQ(set.Find(4, 80, 3, data.data()), spans) << "made once";

    // A copy starts empty; nothing is made without data or for sizes the spans can't hold.
    FrameSpanSet copy(set);
    copy = set;
    EXPECT_NE(copy.Find(4, 80, 3, data.data()), spans);
    EXPECT_EQ(set.Find(0, 80, 3, nullptr), nullptr);
    EXPECT_EQ(set.Find(-1, 80, 3, data.data()), nullptr);
    EXPECT_EQ(set.Find(1, 80, 0, data.data()), nullptr);
    EXPECT_EQ(set.Find(2, 70000, 3, data.data()), nullptr);
    set.Clear();
    EXPECT_NE(set.Find(4, 80, 3, data.data()), nullptr);
}

} // namespace
