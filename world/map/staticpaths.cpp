/*
 * Keeps two stores that age differently: answers under a 64-bit key of the whole search, emptied
 * at once when full, and wave records under a 32-bit key without goal and bound, dropped from the
 * oldest by the cells they hold. A record is taken with WaveRecord, run, then reported to
 * Recorded. Each store or-s together the masks it was given, and those decide which ground changes
 * empty it.
 */
#include "world/map/staticpaths.h"

#include <utility>

std::uint64_t CStaticPaths::Pack(const Key& key) {
    // The bound stays below 2^15 (a distance on the grid plus what a search looks ahead, or
    // the connected players' 1000); the size is a footprint's side.
    return std::uint64_t{key.start} | std::uint64_t{key.goal} << 16 |
           std::uint64_t{static_cast<BYTE>(key.size)} << 32 | std::uint64_t{key.mask} << 40 |
           std::uint64_t{key.terrain} << 48 |
           std::uint64_t{static_cast<std::uint32_t>(key.bound) & 0x7FFFFFu} << 49;
}

// The pointer leads into the store, so it must not be held over a Keep or a change of the ground,
// either of which may drop the answer.
const CStaticPaths::Answer* CStaticPaths::Find(const Key& key) const {
    if (!m_enabled)
        return nullptr;
    const auto it = m_answers.find(Pack(key));
    if (it == m_answers.end()) {
        ++m_misses;
        return nullptr;
    }
    ++m_hits;
    return &it->second;
}

void CStaticPaths::Keep(const Key& key, Answer answer) {
    // Sizes and bounds beyond what the key holds are not kept.
    if (!m_enabled || key.size < 1 || key.size > 255 || key.bound < 0 || key.bound >= (1 << 15))
        return;
    // Must come before the masks are added below, as clearing resets them and the new answer would
    // then miss later ground changes.
    if (m_answers.size() >= kLimit)
        ClearAnswers();
    m_masks |= key.mask;
    m_terrain = m_terrain || key.terrain;
    m_answers.insert_or_assign(Pack(key), std::move(answer));
}

std::uint32_t CStaticPaths::PackStart(const Key& key) {
    // Sizes up to 127 (WaveRecord keeps no others), whether steps pay terrain in bit 23.
    return std::uint32_t{key.start} | std::uint32_t{static_cast<BYTE>(key.size)} << 16 |
           std::uint32_t{key.terrain} << 23 | std::uint32_t{key.mask} << 24;
}

CPathWave::Record* CStaticPaths::WaveRecord(const Key& key) {
    if (!m_enabled || key.size < 1 || key.size > 127)
        return nullptr;
    const std::uint32_t k = PackStart(key);
    const auto [it, added] = m_records.try_emplace(k);
    if (added) {
        m_recordOrder.push_back(k);
        m_recordMasks |= key.mask;
        m_recordTerrain = m_recordTerrain || key.terrain;
    }
    m_recordsTaken += it->second.record.Generations() > 0;
    return &it->second.record;
}

void CStaticPaths::Recorded(const Key& key) {
    const auto it = m_records.find(PackStart(key));
    if (it == m_records.end())
        return;
    // Adds just the growth since the last count: a record counted at 100 cells that now holds 250
    // adds 150.
    m_recordCells += it->second.record.Size() - it->second.counted;
    it->second.counted = it->second.record.Size();
    // Age is the order of creation, not of use. The key's own record can go too, so its pointer
    // must not be used after this call.
    while (m_recordCells > kRecordLimit && !m_recordOrder.empty()) {
        const auto oldest = m_records.find(m_recordOrder.front());
        m_recordOrder.pop_front();
        m_recordCells -= oldest->second.counted;
        m_records.erase(oldest);
    }
}

void CStaticPaths::Clear() {
    ClearAnswers();
    ClearRecords();
}

void CStaticPaths::ClearAnswers() {
    m_answers.clear();
    m_masks = 0;
    m_terrain = false;
}

// Records and their order are emptied together, because Recorded looks up the oldest key without
// checking that it is found.
void CStaticPaths::ClearRecords() {
    m_records.clear();
    m_recordOrder.clear();
    m_recordCells = 0;
    m_recordMasks = 0;
    m_recordTerrain = false;
}

void CStaticPaths::Enable(bool enable) {
    m_enabled = enable;
    if (!enable)
        Clear();
}
