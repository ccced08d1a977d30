/*
 * Keeps decoded forms of a sprite set's frames, built on first request and handed out as pointers
 * the caches own. Coloured frames hang under a copy of their colour table, and a draw counter ages
 * the tables; spans need no colours, so they are kept by frame number alone. Null results leave
 * nothing half-made behind.
 */
#include "foundation/graphics/colouredframes.h"

#include <algorithm>
#include <cstring>

ColouredFrames::Table* ColouredFrames::TableFor(const WORD* table) {
    auto it = std::find_if(m_tables.begin(), m_tables.end(),
                           [table](const Table& t) { return t.address == table; });
    if (it == m_tables.end()) {
        if (m_tables.size() < kTables) {
            it = m_tables.emplace(m_tables.end());
        } else {
            it = std::min_element(
                m_tables.begin(), m_tables.end(),
                [](const Table& a, const Table& b) { return a.lastUse < b.lastUse; });
            // With lastUse 100, a further table is refused up to draw 1123 and takes the slot at
            // draw 1124.
            if (m_draws - it->lastUse < kIdleDraws)
                return nullptr;
        }
        it->address = table;
        it->frames.clear();
        std::memcpy(it->entries.data(), table, sizeof it->entries);
    } else if (std::memcmp(it->entries.data(), table, sizeof it->entries) != 0) {
        // The kept frames hold the old colours; dropping them also ends pointers returned earlier.
        it->frames.clear();
        std::memcpy(it->entries.data(), table, sizeof it->entries);
    }
    it->lastUse = m_draws;
    return &*it;
}

const ColouredFrame* ColouredFrames::Find(LONG frame, LONG width, LONG height, const BYTE* data,
                                          const WORD* table) {
    // Counted before the lookup, so that refused draws still age the kept tables.
    ++m_draws;
    if (frame < 0 || !data || !table)
        return nullptr;
    Table* t = TableFor(table);
    if (!t)
        return nullptr;
    if (t->frames.size() <= size_t(frame))
        t->frames.resize(size_t(frame) + 1);
    std::unique_ptr<ColouredFrame>& f = t->frames[size_t(frame)];
    if (!f) {
        auto made = std::make_unique<ColouredFrame>();
        if (!ColourFrame(width, height, data, table, made.get()))
            return nullptr;
        f = std::move(made);
    }
    return f.get();
}

const FrameSpans* FrameSpanSet::Find(LONG frame, LONG width, LONG height, const BYTE* data) {
    if (frame < 0 || !data)
        return nullptr;
    if (m_frames.size() <= size_t(frame))
        m_frames.resize(size_t(frame) + 1);
    std::unique_ptr<FrameSpans>& f = m_frames[size_t(frame)];
    // A kept frame is returned without comparing data or size, so changed frames need Clear first.
    if (!f) {
        auto made = std::make_unique<FrameSpans>();
        if (!SpanFrame(width, height, data, made.get()))
            return nullptr;
        f = std::move(made);
    }
    return f.get();
}
