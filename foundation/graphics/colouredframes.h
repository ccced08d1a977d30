// The frames of one 8-bit sprite set with their colours looked up (ColouredFrame), for the few
// colour tables the set was last drawn with: drawing a frame again through the same table
// copies its pixels instead of looking each one up. A table is known by its address and checked
// by its contents at every draw, so a table changed in place is looked up afresh. Main thread
// only.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "foundation/graphics/blit.h"
#include "platform/wintypes.h"

class ColouredFrames {
public:
    // At most this many tables are kept; a further one replaces the table least recently drawn
    // with only after that one has gone unused for kIdleDraws draws of the set, so that sets
    // drawn with many tables in turn are not looked up over and over.
    static constexpr size_t kTables = 4;
    static constexpr ULONGLONG kIdleDraws = 1024;

    ColouredFrames() = default;
    // A copy starts empty.
    ColouredFrames(const ColouredFrames&) {}
    ColouredFrames& operator=(const ColouredFrames&) {
        Clear();
        return *this;
    }

    // Frame number frame (width x height, encoded at data) looked up in table, made at its first
    // draw; null when the frame is to be drawn straight from its encoding.
    const ColouredFrame* Find(LONG frame, LONG width, LONG height, const BYTE* data,
                              const WORD* table);
    // Forgets every table (the frames changed).
    void Clear() { m_tables.clear(); }
    size_t Tables() const { return m_tables.size(); }

private:
    struct Table {
        const WORD* address = nullptr;
        std::array<WORD, 256> entries{};
        ULONGLONG lastUse = 0;
        std::vector<std::unique_ptr<ColouredFrame>> frames;
    };
    Table* TableFor(const WORD* table);

    std::vector<Table> m_tables;
    ULONGLONG m_draws = 0;
};

// The spans of the frames of one 8-bit sprite set (FrameSpans), made at a frame's first
// shadow: its shadows are drawn from them without decoding the frame again. Main thread only.
class FrameSpanSet {
public:
    FrameSpanSet() = default;
    // A copy starts empty.
    FrameSpanSet(const FrameSpanSet&) {}
    FrameSpanSet& operator=(const FrameSpanSet&) {
        Clear();
        return *this;
    }

    // The spans of frame number frame (width x height, encoded at data); null when the frame is
    // to be drawn straight from its encoding.
    const FrameSpans* Find(LONG frame, LONG width, LONG height, const BYTE* data);
    // Forgets every frame (the frames changed).
    void Clear() { m_frames.clear(); }

private:
    std::vector<std::unique_ptr<FrameSpans>> m_frames;
};
