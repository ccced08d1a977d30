#include "world/map/repeatedsearches.h"

#include <cstring>

#include "world/map/location.h"

std::size_t CRepeatedSearches::SlotOf(const Key& key) {
    const std::uint32_t h =
        (std::uint32_t{key.start} * 0x9E3779B1u) ^ (std::uint32_t{key.goal} * 0x85EBCA77u);
    return (h >> 16) % kSlots;
}

const CRepeatedSearches::Answer* CRepeatedSearches::Find(const Key& key, const BYTE* flags,
                                                         const BYTE* cost) {
    if (m_slots.empty())
        return nullptr;
    const Slot& slot = m_slots[SlotOf(key)];
    if (!slot.kept || slot.key != key)
        return nullptr;
    const CPathWave::Box& b = slot.reads;
    const std::size_t width = static_cast<std::size_t>(b.x1 - b.x0 + 1);
    const BYTE* kept = slot.values.data();
    for (int pass = 0; pass < (key.terrain ? 2 : 1); ++pass) {
        const BYTE* layer = pass == 0 ? flags : cost;
        for (int y = b.y0; y <= b.y1; ++y, kept += width) {
            const BYTE* now = layer + static_cast<std::size_t>(y * kGridSize + b.x0);
            if (std::memcmp(kept, now, width) != 0)
                return nullptr;
        }
    }
    ++m_answered;
    return &slot.answer;
}

bool CRepeatedSearches::Seen(const Key& key) {
    if (m_slots.empty())
        m_slots.resize(kSlots);
    Slot& slot = m_slots[SlotOf(key)];
    if (slot.seen && slot.key == key)
        return true;
    slot.seen = true;
    slot.kept = false;
    slot.key = key;
    return false;
}

CRepeatedSearches::Answer* CRepeatedSearches::Keep(const Key& key, const CPathWave::Box& reads,
                                                   const BYTE* flags, const BYTE* cost) {
    const std::size_t width = static_cast<std::size_t>(reads.x1 - reads.x0 + 1);
    const std::size_t height = static_cast<std::size_t>(reads.y1 - reads.y0 + 1);
    if (reads.Empty() || width * height > kMostCells)
        return nullptr;
    if (m_slots.empty())
        m_slots.resize(kSlots);
    Slot& slot = m_slots[SlotOf(key)];
    slot.seen = true;
    slot.kept = true;
    slot.key = key;
    slot.reads = reads;
    slot.values.resize((key.terrain ? 2 : 1) * width * height);
    BYTE* to = slot.values.data();
    for (int pass = 0; pass < (key.terrain ? 2 : 1); ++pass) {
        const BYTE* layer = pass == 0 ? flags : cost;
        for (int y = reads.y0; y <= reads.y1; ++y, to += width)
            std::memcpy(to, layer + static_cast<std::size_t>(y * kGridSize + reads.x0), width);
    }
    slot.answer.emptied = false;
    slot.answer.cells.clear();
    return &slot.answer;
}

void CRepeatedSearches::Clear() {
    for (Slot& slot : m_slots)
        slot.seen = slot.kept = false;
}
